/*
 * Declares the editable combo whose hint text and border alpha depend on hover and focus.
 */
#pragma once

#include <QColor>
#include <QComboBox>
#include <QString>

// Editable combo box with the look of LMLineEdit: icon area, hint text, coloured border.
class LMComboBox : public QComboBox
{
    Q_OBJECT

public:
    LMComboBox(QWidget *parent, const QString &icon, const QColor &borderColor, int iconWidth);

    void setDefaultText(const QString &text);
    bool isDefaultText() const;
    bool isHover() const { return m_bHover; }
    QColor currentBorderColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clearDefault();
    bool hasEditFocus() const;

    // Set on enter and cleared on leave; while set, focus-out does not bring the hint back.
    bool m_bHover = false;
    int m_nIconWidth = 0;
    QString m_strIcon;
    QColor m_borderColor;
    // isDefaultText compares against this, so typed text equal to the hint reads as default.
    QString m_strDefault;
};
