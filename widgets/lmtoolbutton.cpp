/*
 * Paints an image tool button's normal, hover and selected looks on top of the stock QToolButton
 * painting. setImages chooses text or icon style and records the two image paths, the decoration
 * mode and the margins. Enter, leave and setSelected flip the hover and selected flags and
 * schedule a repaint, and paintEvent picks the image and decoration from those flags. Mouse
 * presses and releases are accepted here and turned into clicked(false) and released(), so
 * QToolButton's own press handling never runs.
 */
#include "widgets/lmtoolbutton.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

LMToolButton::LMToolButton(QWidget *parent, int index)
    : QToolButton(parent)
    , m_nIndex(index)
{
    setFocusPolicy(Qt::StrongFocus);
}

void LMToolButton::setImages(int mode, const QString &normal, const QString &hover, bool textMode,
                             int left, int right, int top, int bottom)
{
    m_bTextMode = textMode;
    // An empty hover path falls back to the normal image, so the hover and selected states still
    // show a picture.
    m_strHover = hover.isEmpty() ? normal : hover;
    m_strNormal = normal;
    m_nMode = mode;
    m_margins = {left, right, top, bottom};
    if (textMode) {
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        setStyleSheet(QStringLiteral("border-left-width:%1px;border-right-width:%2px;"
                                     "border-top-width:%3px;border-bottom-width:%4px;")
                          .arg(left).arg(right).arg(top).arg(bottom));
    } else {
        setToolButtonStyle(Qt::ToolButtonIconOnly);
        setStyleSheet(QStringLiteral("border:0px;color:rgb(152,152,152);padding:0px;"));
        const QPixmap image(normal);
        // Icon buttons take the normal image's size plus 3 pixels each way; for example, a 24x24
        // image gives a 27x27 button.
        setFixedSize(image.size() + QSize(3, 3));
    }
}

void LMToolButton::setSelected(bool selected)
{
    m_bSelected = selected;
    // Hover is cleared on every selection change, so a deselected button shows its normal image
    // even with the cursor over it, until the next enter event.
    m_bHover = false;
    update();
    // A frame-mode selection is only a flash: it goes back to normal by itself.
    if (m_bSelected && m_nMode == 0)
        QTimer::singleShot(1500, this, &LMToolButton::setMouseRelease);
}

void LMToolButton::setMouseRelease()
{
    m_bSelected = false;
    m_bHover = false;
    update();
}

void LMToolButton::setPlain(bool plain)
{
    m_bPlain = plain;
    update();
}

void LMToolButton::decreaseIndex()
{
    // -1 means the button has no index and is left as it is; only real indexes count down.
    if (m_nIndex != -1)
        --m_nIndex;
}

void LMToolButton::drawImage(QPainter &painter, const QString &path)
{
    const QPixmap source(path);
    if (source.isNull())
        return;
    QPixmap image(source.size());
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.drawPixmap(0, 0, source);
    }
    const int y = (height() - image.height()) / 2;
    // In text mode the image ends at the left margin, inside the left border set by the style
    // sheet; for example, a left margin of 30 and a 20-wide image give x = 10. The image is
    // centred vertically: a height of 30 and an image 20 high give y = 5.
    const int x = m_bTextMode ? m_margins.left - image.width() : 0;
    painter.drawPixmap(x, y, image);
}

void LMToolButton::fillGradient(QPainter &painter, int a, int b, int c)
{
    painter.setPen(QPen(Qt::transparent, 1));
    QLinearGradient gradient(rect().topLeft(), rect().bottomLeft());
    // a, b and c are the alpha of a light grey at the top, middle and bottom. With 0, 0, 0 the
    // fill is fully transparent.
    gradient.setColorAt(0.0, QColor(230, 230, 230, a));
    gradient.setColorAt(0.5, QColor(230, 230, 230, b));
    gradient.setColorAt(1.0, QColor(230, 230, 230, c));
    painter.setBrush(gradient);
    // The fill is inset by 1 pixel, which leaves the outer ring for the frame lines drawn
    // afterwards.
    painter.drawRect(1, 1, width() - 2, height() - 2);
    painter.setBrush(Qt::NoBrush);
}

// The selected (thickness 2) or hovered (thickness 1) look of a text button.
void LMToolButton::drawModeDecoration(QPainter &painter, int thickness)
{
    const QColor accent(0, 173, 255);
    // Mode 0 draws a 1-pixel grey frame whatever the thickness. Mode 2 draws a gradient that
    // darkens toward the bottom plus a left accent bar `thickness` wide. Any other mode draws only
    // a bottom accent bar.
    if (m_nMode == 0) {
        fillGradient(painter, 0, 0, 0);
        painter.setPen(QPen(QColor(205, 205, 205), 1));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    } else if (m_nMode == 2) {
        fillGradient(painter, 0, 80, 130);
        painter.fillRect(0, 0, thickness, height(), accent);
    } else {
        painter.fillRect(0, height() - thickness, width(), thickness, accent);
    }
}

void LMToolButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    // Plain buttons keep only the stock QToolButton painting.
    if (m_bPlain)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (toolButtonStyle() == Qt::ToolButtonTextOnly) {
        // In text mode the hover image is drawn in every state. Selected and hovered add a
        // decoration, while the plain state paints the normal image over it at the same place.
        drawImage(painter, m_strHover);
        if (m_bSelected) {
            drawModeDecoration(painter, 2);
        } else if (m_bHover) {
            drawModeDecoration(painter, 1);
        } else {
            drawImage(painter, m_strNormal);
        }
    } else if (toolButtonStyle() == Qt::ToolButtonIconOnly) {
        if (m_bSelected || m_bHover) {
            drawImage(painter, m_strHover);
            // Only buttons without an index get the grey frame in icon mode; indexed buttons just
            // switch image.
            if (m_nIndex == -1) {
                fillGradient(painter, 0, 0, 0);
                painter.setPen(QPen(QColor(205, 205, 205), 2));
                painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
            }
        } else {
            drawImage(painter, m_strNormal);
        }
    }
}

void LMToolButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked(false);
    event->accept();
}

void LMToolButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit released();
    event->accept();
}

void LMToolButton::enterEvent(QEnterEvent *event)
{
    m_bHover = true;
    update();
    QToolButton::enterEvent(event);
}

void LMToolButton::leaveEvent(QEvent *event)
{
    m_bHover = false;
    update();
    QToolButton::leaveEvent(event);
}
