/*
 * Draws a drop shadow as a separate, input-transparent tool window placed around an owner widget
 * and kept in step with it through an event filter on the owner. attach records the owner and the
 * shadow width and picks, by whether the compositor is active, between a rendered translucent
 * gradient image and a masked one-pixel grey outline. The shadow window spans the owner's width
 * plus the width on each side and starts that far below the owner's top, so it shows at the left,
 * right and bottom. It is hidden while the owner is hidden, minimised, maximised or full screen,
 * and shown first only after the owner's first paint has reached the screen.
 */
#include "widgets/lmshadow.h"

#include "platform/compositor.h"
#include "widgets/lmfirstpaint.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

// Signed distance from p to the outline of a rectangle with rounded corners of radius r
// (negative inside).
double roundRectDistance(double px, double py, double w, double h, double r)
{
    // Worked: w = 100, h = 50, r = 12 at the centre (50,25) gives qx = -38, qy = -13, no outside
    // part, so the result is -13 - 12 = -25, i.e. 25 inside the nearest edge.
    const double qx = std::abs(px - w / 2) - (w / 2 - r);
    const double qy = std::abs(py - h / 2) - (h / 2 - r);
    const double ox = std::max(qx, 0.0);
    const double oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

} // namespace

LMShadow::LMShadow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput
                           | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
{
    // With the window flags, this keeps the shadow from taking focus or clicks away from the
    // owner.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

LMShadow::~LMShadow()
{
    if (m_owner)
        m_owner->removeEventFilter(this);
}

void LMShadow::attach(QWidget *owner, int width)
{
    // Re-attaching drops the filter on the previous owner, so only one owner drives the shadow.
    if (m_owner)
        m_owner->removeEventFilter(this);
    m_owner = owner;
    m_nWidth = width;
    // Decided per attach: the chosen mode stays until attach is called again.
    m_bTranslucent = LMCompositor::isActive();
    // An owner that is already visible counts as painted, so the shadow may show at once.
    m_bOwnerPainted = m_owner && m_owner->isVisible();
    setAttribute(Qt::WA_TranslucentBackground, m_bTranslucent);
    if (m_owner) {
        m_owner->installEventFilter(this);
        // The owner's first frame does not wait for a second window: the shadow comes once
        // that frame is on the screen.
        if (!m_bOwnerPainted) {
            // The QPointer covers a shadow deleted before the owner's first paint arrives.
            LMFirstPaint::whenPainted(m_owner, [shadow = QPointer<LMShadow>(this)] {
                if (shadow) {
                    shadow->m_bOwnerPainted = true;
                    shadow->followOwner();
                }
            });
        }
        if (m_owner->isVisible())
            followOwner();
    }
}

QImage LMShadow::renderShadow(const QSize &size, int s)
{
    const int w = size.width();
    const int h = size.height();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Too small for any band outside the owner, the image stays fully transparent; with s = 10 it
    // needs w > 20 and h > 10.
    if (w <= 2 * s || h <= s)
        return image;
    // A gradient from transparent at the outline to black a tenth of the way to the centre,
    // at a constant opacity of 240; the part behind the owner stays clear.
    const double radius = 12.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The owner covers columns s to w - s - 1 from the top down to row h - s - 1, so only
            // the left, right and bottom bands are filled.
            const bool behindOwner = x >= s && x < w - s && y < h - s;
            if (behindOwner)
                continue;
            const double inside = -roundRectDistance(x + 0.5, y + 0.5, w, h, radius);
            // Pixels beyond the rounded outline, which are the image's corners, stay clear.
            if (inside <= 0)
                continue;
            const bool side = x < s || x >= w - s;
            const double toCentre = side ? w / 2.0 : h / 2.0;
            // Worked: a side pixel of a 220-wide image has toCentre 110, so the ramp is full at 11
            // pixels in; the pixel whose centre is 5.5 in gets f = 0.5, alpha 120, grey 127 and c
            // = 59.
            const double f = std::min(1.0, inside / (0.1 * toCentre));
            const int alpha = int(240 * f);
            const int grey = int(255 * (1.0 - f));
            // Premultiplied: colour channels scaled by alpha.
            const int c = grey * alpha / 255;
            image.setPixel(x, y, qRgba(c, c, c, alpha));
        }
    }
    return image;
}

void LMShadow::updateShadow()
{
    if (!m_owner)
        return;
    const QRect o = m_owner->frameGeometry();
    const int s = m_nWidth;
    // Worked: an owner at (100,100) sized 400x300 with s = 10 gives (90,110) sized 420x300,
    // reaching 10 below the owner's bottom but not above its top.
    const QRect r(o.left() - s, o.top() + s, o.width() + 2 * s, o.height());
    // The image or mask is rebuilt only on a size change or first use; a plain move only
    // repositions the window.
    if (r.size() != size() || m_image.isNull()) {
        if (m_bTranslucent) {
            m_image = renderShadow(r.size(), s);
            clearMask();
        } else {
            // One grey pixel line just outside the owner's left, right and bottom edges.
            QRegion line(s - 1, 0, 1, r.height() - s + 1);
            line += QRegion(r.width() - s, 0, 1, r.height() - s + 1);
            line += QRegion(s - 1, r.height() - s, r.width() - 2 * s + 2, 1);
            m_image = QImage();
            // The mask limits the window to those lines, so paintEvent's grey fill shows only
            // there.
            setMask(line);
        }
    }
    setGeometry(r);
    update();
}

void LMShadow::followOwner()
{
    if (!m_owner)
        return;
    const Qt::WindowStates state = m_owner->windowState();
    // Any of these states hides the shadow; a WindowStateChange back to normal brings it back
    // through the filter.
    if (!m_owner->isVisible() || (state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        hide();
        return;
    }
    updateShadow();
    // Before the owner's first paint the geometry is kept current but the window stays hidden.
    if (!isVisible() && m_bOwnerPainted)
        show();
}

bool LMShadow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_owner) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowActivate:
        case QEvent::WindowStateChange:
            followOwner();
            break;
        case QEvent::Hide:
            hide();
            break;
        default:
            break;
        }
    }
    // Events pass on unchanged; the filter only mirrors the owner's geometry and visibility.
    return QWidget::eventFilter(watched, event);
}

void LMShadow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_bTranslucent) {
        // Source mode writes the image's premultiplied pixels as they are instead of blending them
        // over the window's transparent surface.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, m_image);
    } else {
        painter.fillRect(rect(), QColor(160, 160, 160));
    }
}
