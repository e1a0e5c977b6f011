#pragma once

#include <QString>
#include <QToolButton>

// Image button for tool bars, tabs and title rows: hover and selection painting in three
// decoration modes (0 frame, 1 bottom bar, 2 left bar with gradient). A press emits
// clicked(false) without pressing the button down; callers act on released().
class LMToolButton : public QToolButton
{
    Q_OBJECT

public:
    explicit LMToolButton(QWidget *parent = nullptr, int index = -1);

    void setImages(int mode, const QString &normal, const QString &hover, bool textMode,
                   int left, int right, int top, int bottom);
    void setSelected(bool selected);
    void setPlain(bool plain);

    int index() const { return m_nIndex; }
    void decreaseIndex();

    bool isSelected() const { return m_bSelected; }
    bool isHover() const { return m_bHover; }
    bool isPlain() const { return m_bPlain; }
    bool isTextMode() const { return m_bTextMode; }
    int mode() const { return m_nMode; }
    QString normalImage() const { return m_strNormal; }
    QString hoverImage() const { return m_strHover; }

public slots:
    void setMouseRelease();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Margins
    {
        int left = 0;
        int right = 0;
        int top = 0;
        int bottom = 0;
    };

    void drawImage(QPainter &painter, const QString &path);
    void fillGradient(QPainter &painter, int a, int b, int c);
    void drawModeDecoration(QPainter &painter, int thickness);

    bool m_bSelected = false;
    bool m_bHover = false;
    int m_nMode = 0;
    QString m_strNormal;
    QString m_strHover;
    bool m_bPlain = false;
    bool m_bTextMode = false;
    int m_nIndex = -1;
    Margins m_margins;
};
