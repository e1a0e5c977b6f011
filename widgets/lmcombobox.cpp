/*
 * Keeps a hint text in the editable field whenever it is empty and idle, and paints a two-pixel
 * border and an icon area over the standard combo box. The hint is cleared on hover, on a press
 * and when the inner line edit gains focus, which is seen through the event filter installed in
 * the constructor. It comes back on leave or focus-out only if the field is empty and the other of
 * hover and focus no longer holds. The border's alpha follows the same hover and focus state.
 */
#include "widgets/lmcombobox.h"
#include "widgets/lmwidgethelpers.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

LMComboBox::LMComboBox(QWidget *parent, const QString &icon, const QColor &borderColor, int iconWidth)
    : QComboBox(parent)
    , m_nIconWidth(iconWidth)
    , m_strIcon(icon)
    , m_borderColor(borderColor)
{
    // Editable so that lineEdit() exists; the filter installation below and every hint step rely
    // on it.
    setEditable(true);
    lineEdit()->installEventFilter(this);
}

bool LMComboBox::hasEditFocus() const
{
    // Focus may sit on the combo itself or on its inner line edit; either counts as editing.
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == this || focus == lineEdit());
}

bool LMComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit()) {
        if (event->type() == QEvent::FocusIn) {
            clearDefault();
            update();
        } else if (event->type() == QEvent::FocusOut) {
            // The hint comes back once the field is left empty.
            if (currentText().isEmpty() && !m_bHover)
                setEditText(m_strDefault);
            update();
        }
    }
    // The filter only watches; the base implementation still decides whether the event goes on.
    return QComboBox::eventFilter(watched, event);
}

void LMComboBox::setDefaultText(const QString &text)
{
    m_strDefault = text;
    setEditText(text);
}

bool LMComboBox::isDefaultText() const
{
    return currentText() == m_strDefault;
}

QColor LMComboBox::currentBorderColor() const
{
    QColor c = m_borderColor;
    if (hasEditFocus())
        return c;
    // The alpha passed in with the colour is kept only while editing; otherwise hover gives 200
    // and rest gives 150, so (0,173,250,255) at rest paints at alpha 150.
    c.setAlpha(m_bHover ? 200 : 150);
    return c;
}

void LMComboBox::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(currentBorderColor(), 2));
    // The 2-pixel pen is centred on the path, so the inset of 1 keeps the whole stroke inside the
    // widget.
    painter.drawRect(QRectF(0, 0, width(), height()).adjusted(1, 1, -1, -1));
    drawIconArea(painter, m_nIconWidth, height(), m_strIcon, 0.7);
}

void LMComboBox::clearDefault()
{
    // Only the hint itself is removed; anything the user typed stays.
    if (currentText() == m_strDefault)
        setEditText(QString());
}

void LMComboBox::enterEvent(QEnterEvent *event)
{
    clearDefault();
    m_bHover = true;
    update();
    QComboBox::enterEvent(event);
}

void LMComboBox::leaveEvent(QEvent *event)
{
    // An empty field that still has focus keeps no hint, so typing is not disturbed.
    if (currentText().isEmpty() && !hasEditFocus())
        setEditText(m_strDefault);
    m_bHover = false;
    update();
    QComboBox::leaveEvent(event);
}

void LMComboBox::mousePressEvent(QMouseEvent *event)
{
    // The base press handler is skipped, so a press on the combo only clears the hint.
    clearDefault();
    event->accept();
}
