#pragma once

#include <QColor>
#include <QLineEdit>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QPixmap;

// Input field with a hint text, an icon area at the left, a border coloured by focus and
// hover, and an optional captcha picture at the right end that reloads when clicked.
// A password field shows dots only while the user's own text is in it.
class LMLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit LMLineEdit(QWidget *parent = nullptr);
    LMLineEdit(QWidget *parent, const QString &icon, const QColor &borderColor, int iconWidth,
               bool password);
    ~LMLineEdit() override;

    void setAppearance(const QColor &borderColor, const QColor &idleColor, const QString &icon,
                       int iconWidth, bool password);
    void setDefaultText(const QString &text);
    bool isDefaultText() const;
    void setCaptchaUrl(const QString &url);

    QString captchaUrl() const { return m_strCaptchaUrl; }
    // The loaded captcha picture (null when none has arrived).
    QPixmap captcha() const;
    bool isHover() const { return m_bHover; }
    // The colour the border is painted in now.
    QColor currentBorderColor() const;
    QNetworkAccessManager *manager() const { return m_pManager; }

public slots:
    void replyFinished(QNetworkReply *reply);

signals:
    // A captcha request went out (the address it asked for).
    void captchaRequested(const QString &url);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void createManager();
    void clearDefaultForInput();
    void requestCaptcha();

    bool m_bHover = false;
    int m_nIconWidth = 0;
    QString m_strIcon;
    QColor m_borderColor;
    QColor m_idleColor;
    QString m_strDefault;
    QString m_strCaptchaUrl;
    QPixmap *m_pCaptcha = nullptr;
    QNetworkAccessManager *m_pManager = nullptr;
    bool m_bPassword = false;
};
