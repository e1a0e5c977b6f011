/*
 * Base for frameless top-level windows that paint their own title band and background and take
 * native-style window messages. Qt events are rewritten as LMNativeMessage values and passed to
 * the on* hooks. winEvent takes the same messages from LMMessages via the registered handle and
 * from the window's own calls. For SysCommand, winEvent runs onSysCommand and then runSysCommand,
 * which makes the actual state change; m_inSysCommand and m_lastState keep changeEvent from
 * reporting that change again. Presses on free surface start m_drag. Subclasses call initWindow
 * once built; it starts reading the back image, registers the handle and adds the shadow.
 * execModal runs a local loop that any hide ends.
 */
#include "widgets/lmbaseforewidget.h"

#include "widgets/lmfirstpaint.h"
#include "widgets/lmshadow.h"
#include "widgets/lmtoolbutton.h"
#include "widgets/lmwidgethelpers.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWindow>

namespace {

const char kMinStyle[] = "QToolButton{border:none;border-image:url(:/pub/mini)}"
                         "QToolButton:hover{border-image:url(:/pub/minihover)}"
                         "QToolButton:pressed{border-image:url(:/pub/miniclick)}";
const char kCloseStyle[] = "QToolButton{border:none;border-image:url(:/pub/close)}"
                           "QToolButton:hover{border-image:url(:/pub/closehover)}"
                           "QToolButton:pressed{border-image:url(:/pub/closeclick)}";

// Resize hit codes map to the edges they move; Caption and every other code give no edges.
Qt::Edges edgesForHit(qintptr hit)
{
    switch (hit) {
    case LMHt::Left: return Qt::LeftEdge;
    case LMHt::Right: return Qt::RightEdge;
    case LMHt::Top: return Qt::TopEdge;
    case LMHt::Bottom: return Qt::BottomEdge;
    case LMHt::TopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case LMHt::TopRight: return Qt::TopEdge | Qt::RightEdge;
    case LMHt::BottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case LMHt::BottomRight: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
    }
}

Qt::CursorShape cursorForHit(qintptr hit)
{
    switch (hit) {
    case LMHt::Left:
    case LMHt::Right: return Qt::SizeHorCursor;
    case LMHt::Top:
    case LMHt::Bottom: return Qt::SizeVerCursor;
    case LMHt::TopLeft:
    case LMHt::BottomRight: return Qt::SizeFDiagCursor;
    case LMHt::TopRight:
    case LMHt::BottomLeft: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
    }
}

} // namespace

LMBaseForeWidget::LMBaseForeWidget(QWidget *parent, const QString &title, bool hasMin, bool hasClose)
    : QWidget(parent)
    , m_strTitle(title)
    , m_bHasMin(hasMin)
    , m_bHasClose(hasClose)
{
    // Resources are registered before any ":/pub" image is loaded.
    lmInitResources();
    // A frameless top-level window from the start, also when it has a parent.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Handed to the window system once the window has painted: loading the icon engine and
    // drawing the icon at the sizes the window system takes would hold up the first frame.
    LMFirstPaint::whenPainted(this, [this] { setWindowIcon(QIcon(QStringLiteral(":/pub/appico256"))); });
    // Mouse tracking makes mouseMoveEvent arrive with no button held, which the resize-cursor
    // update needs.
    setMouseTracking(true);
}

LMBaseForeWidget::~LMBaseForeWidget()
{
    if (m_handle)
        LMMessages::unregisterWindow(m_handle);
    // A still-running execModal loop is left; its guard then sees the deletion and returns 0.
    if (m_pEventLoop)
        m_pEventLoop->exit(0);
    // The shadow is created without a parent, so it is deleted here.
    delete m_pShadow;
}

int LMBaseForeWidget::execModal()
{
    // A window made once and run again starts without the previous run's answer.
    m_nResult = 0;
    // The previous modality is restored after the run.
    const bool wasModal = testAttribute(Qt::WA_ShowModal);
    setAttribute(Qt::WA_ShowModal, true);
    QPointer<LMBaseForeWidget> guard(this);
    show();
    // Showing can run events (before the application loop starts): a window already
    // answered or closed by then has no loop to leave.
    if (guard && isVisible()) {
        QEventLoop loop;
        m_pEventLoop = &loop;
        // Ends when setVisible(false) exits it, whether through accept, reject, hide or close.
        loop.exec(QEventLoop::DialogExec);
    }
    // If the window was deleted during the loop, no member is touched.
    if (!guard)
        return 0;
    m_pEventLoop = nullptr;
    setAttribute(Qt::WA_ShowModal, wasModal);
    return m_nResult;
}

void LMBaseForeWidget::showActive()
{
    show();
    raise();
    activateWindow();
    // Activation is also requested on the native window, in addition to activateWindow.
    if (QWindow *w = windowHandle())
        w->requestActivate();
}

QString LMBaseForeWidget::closeStyleSheet()
{
    return QLatin1String(kCloseStyle);
}

void LMBaseForeWidget::takeTrayAndShow(LMTrayState::State state)
{
    if (LMTrayHost *tray = LMTrayHost::current())
        tray->takeTray(this, state);
    if (isMinimized()) {
        // Through the window's own system command, so that it can show what it holds.
        qintptr ignored = 0;
        // Passing through winEvent also runs onSysCommand before the restore.
        winEvent(LMWm::SysCommand, LMSc::Restore, 0, &ignored);
    }
    showActive();
}

void LMBaseForeWidget::toggleMaximized()
{
    qintptr ignored = 0;
    winEvent(LMWm::SysCommand, isMaximized() ? LMSc::Restore : LMSc::Maximize, 0, &ignored);
}

void LMBaseForeWidget::setVisible(bool visible)
{
    // The loop is exited before hiding, so execModal picks up m_nResult, which accept and reject
    // set beforehand.
    if (!visible && m_pEventLoop)
        m_pEventLoop->exit(0);
    QWidget::setVisible(visible);
}

bool LMBaseForeWidget::winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result)
{
    LMNativeMessage msg;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // pos is always the current cursor position, not one decoded from lParam.
    msg.pos = QCursor::pos();
    switch (message) {
    // Returning true means handled with *result as the answer; false leaves the message to default
    // handling after the hook has seen it.
    case LMWm::EraseBkgnd:
        *result = 1;
        return true;
    case LMWm::Activate:
        onActivate(msg, result);
        return false;
    case LMWm::NcLButtonDown:
        onNcLButtonDown(msg, result);
        return false;
    case LMWm::SysCommand:
        onSysCommand(msg, result);
        // The hook sees the command first; runSysCommand then carries it out.
        runSysCommand(wParam);
        *result = 0;
        return true;
    case LMWm::ShowWindow:
        onShowWindow(msg, result);
        return false;
    case LMWm::Move:
        onMove(msg, result);
        return false;
    case LMWm::Size:
        onSize(msg, result);
        return false;
    case LMWm::NcHitTest:
        return onNcHitTest(msg, result);
    case LMWm::GetMinMaxInfo:
        onGetMinMaxInfo(msg, result);
        *result = 0;
        return true;
    case LMWm::NcActivate:
        onNcActivate(msg, result);
        *result = 1;
        return true;
    case LMWm::NcCalcSize:
        *result = 1;
        return true;
    default:
        return false;
    }
}

void LMBaseForeWidget::accept()
{
    // The result is set before hiding so execModal returns 1.
    m_nResult = 1;
    setVisible(false);
}

void LMBaseForeWidget::reject()
{
    m_nResult = 0;
    setVisible(false);
}

void LMBaseForeWidget::slotMinimized()
{
    qintptr ignored = 0;
    winEvent(LMWm::SysCommand, LMSc::Minimize, 0, &ignored);
}

void LMBaseForeWidget::hideself()
{
    slotMinimized();
    hide();
}

void LMBaseForeWidget::drawBackground(QPainter &painter)
{
    const int w = width();
    const int h = height();
    const int t = m_nTitleHeight;
    if (m_strBackImage.isEmpty()) {
        // qMax keeps the band pixmap at least one pixel high, so it is valid even when the title
        // height is 0.
        QPixmap band(w, qMax(t, 1));
        band.fill(m_titleColor);
        painter.drawPixmap(0, 0, band);
        if (h > t) {
            QPixmap body(w, h - t);
            body.fill(Qt::white);
            painter.drawPixmap(0, t, body);
        }
        return;
    }
    // May read the file synchronously when no read-ahead result is ready.
    const QPixmap image = backImage();
    if (image.isNull())
        return;
    // Where a slice, scaled keeping its proportions, falls short of the window, the band
    // colour and white show rather than black.
    painter.fillRect(0, 0, w, t, m_titleColor);
    painter.fillRect(0, t, w, h - t, Qt::white);
    // The slice is the image's first t rows. For an 800-wide image with t = 31 in a 400-wide
    // window, it becomes 400×15 (31 × 400 / 800 rounded down), and the remaining row shows band
    // colour.
    const QPixmap top = image.copy(0, 0, image.width(), t)
                            .scaled(w, t, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawPixmap(0, 0, top);
    // The body slice is drawn only when both the image and the window extend below the band.
    if (image.height() > t && h > t) {
        const QPixmap body = image.copy(0, t, image.width(), image.height() - t)
                                 .scaled(w, h - t, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawPixmap(0, t, body);
    }
}

void LMBaseForeWidget::createTitleBar()
{
    m_pMainLayout = new QVBoxLayout(this);
    m_pTitleLabel = new QLabel(this);
    m_pTitleLabel->setIndent(8);
    m_pTitleLabel->setText(m_strTitle);
    m_pTitleLabel->setStyleSheet(QStringLiteral("color:white"));
    if (m_bHasMin) {
        // Each title button exists only if the constructor asked for it; initConnections checks
        // for null.
        m_pMinButton = new LMToolButton(this, -1);
        m_pMinButton->setFixedSize(29, 29);
        m_pMinButton->setPlain(true);
        m_pMinButton->setStyleSheet(QLatin1String(kMinStyle));
    }
    if (m_bHasClose) {
        m_pCloseButton = new LMToolButton(this, -1);
        m_pCloseButton->setFixedSize(29, 29);
        m_pCloseButton->setPlain(true);
        m_pCloseButton->setStyleSheet(QLatin1String(kCloseStyle));
    }
    auto *row = new QHBoxLayout;
    row->addWidget(m_pTitleLabel);
    row->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (m_pMinButton)
        row->addWidget(m_pMinButton);
    if (m_pCloseButton)
        row->addWidget(m_pCloseButton);
    row->setSpacing(1);
    row->setContentsMargins(0, 0, 0, 0);
    m_pMainLayout->addLayout(row);
    // Only the left side gets a margin, kBorderWidth wide.
    m_pMainLayout->setContentsMargins(kBorderWidth, 0, 0, 0);
    m_pMainLayout->setSpacing(0);
}

void LMBaseForeWidget::initConnections()
{
    if (m_pMinButton)
        connect(m_pMinButton, &LMToolButton::released, this, &LMBaseForeWidget::slotMinimized);
    if (m_pCloseButton)
        connect(m_pCloseButton, &LMToolButton::released, this, &QWidget::hide);
}

void LMBaseForeWidget::initWindow()
{
    // Read-ahead starts first so the file loads while the handle and shadow are set up.
    readBackImageAhead();
    applyLayeredStyle();
}

void LMBaseForeWidget::readBackImageAhead()
{
    // Skipped with no path, or while a read is already pending.
    if (m_strBackImage.isEmpty() || m_backImageAhead.valid())
        return;
    try {
        // Loads into a QImage on a worker thread, with the path captured by value. std::async
        // throws if no thread can be started, which the catch absorbs.
        m_backImageAhead = std::async(std::launch::async, [path = m_strBackImage] { return QImage(path); });
        // Set only when the read started, so backImage sees a matching path.
        m_backPixmapPath = m_strBackImage;
    } catch (...) {
        // No thread: the first paint reads the picture itself.
    }
}

QPixmap LMBaseForeWidget::backImage()
{
    // The picture read ahead becomes the kept one.
    if (m_backImageAhead.valid()) {
        try {
            // get() rethrows any exception from the worker and leaves the future invalid, so the
            // conversion happens once.
            m_backPixmap = QPixmap::fromImage(m_backImageAhead.get());
        } catch (...) {
            m_backPixmap = QPixmap();
        }
    }
    // A path changed since the read, or a failed load, falls back to a synchronous read. A missing
    // file stays null and is read again on every paint.
    if (m_backPixmapPath != m_strBackImage || m_backPixmap.isNull()) {
        m_backPixmap = QPixmap(m_strBackImage);
        m_backPixmapPath = m_strBackImage;
    }
    return m_backPixmap;
}

void LMBaseForeWidget::applyLayeredStyle()
{
    if (!(windowFlags() & Qt::FramelessWindowHint))
        setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint);
    registerHandle();
    createShadow();
}

void LMBaseForeWidget::createShadow()
{
    // Repeated initWindow calls keep the single shadow.
    if (m_pShadow)
        return;
    m_pShadow = new LMShadow;
    m_pShadow->attach(this, 6);
}

bool LMBaseForeWidget::onNcHitTest(const LMNativeMessage &msg, qintptr *result)
{
    const QPoint pos = mapFromGlobal(msg.pos);
    // Maximised, or over a child, returns false so the child gets the mouse. Otherwise every free
    // spot answers Caption, never an edge code.
    if (isMaximized() || childAt(pos))
        return false;
    *result = LMHt::Caption;
    return true;
}

void LMBaseForeWidget::onGetMinMaxInfo(const LMNativeMessage &msg, qintptr *result)
{
    Q_UNUSED(result);
    // lParam carries a pointer to the struct to fill; a null pointer leaves nothing to do.
    auto *info = reinterpret_cast<LMMinMaxInfo *>(msg.lParam);
    if (!info)
        return;
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect a = s ? s->availableGeometry() : QRect();
    // For an available area of 1920×1040 this gives 1920×1039.
    info->maxSize = QSize(a.width(), a.height() - 1);
    info->maxPosition = QPoint(0, 0);
    info->minTrackSize = QSize(minimumWidth(), minimumHeight());
    info->maxTrackSize = QSize(a.width(), a.height() - 1);
}

void LMBaseForeWidget::paintEvent(QPaintEvent *)
{
    QPixmap pixmap(size());
    // Anything drawBackground leaves unpainted shows as black. The inner painter ends before the
    // pixmap is copied to the window.
    pixmap.fill(Qt::black);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        drawBackground(painter);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap);
}

void LMBaseForeWidget::showEvent(QShowEvent *event)
{
    // Restoring from the task bar is not a new show; a maximised window stays where it is.
    if (!event->spontaneous() && !isMaximized() && !isFullScreen())
        centerOnShow();
    QWidget::showEvent(event);
    // Show and hide reach onShowWindow with wParam 1 and 0.
    LMNativeMessage msg{LMWm::ShowWindow, 1, 0, QCursor::pos(), event};
    qintptr r = 0;
    onShowWindow(msg, &r);
}

void LMBaseForeWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    LMNativeMessage msg{LMWm::ShowWindow, 0, 0, QCursor::pos(), event};
    qintptr r = 0;
    onShowWindow(msg, &r);
}

qintptr LMBaseForeWidget::hitTest(const QPoint &globalPos)
{
    LMNativeMessage msg{LMWm::NcHitTest, 0, lmMakeLParam(globalPos.x(), globalPos.y()), globalPos, nullptr};
    qintptr hit = LMHt::Client;
    // A false answer from the hook counts as Client.
    if (!onNcHitTest(msg, &hit))
        return LMHt::Client;
    return hit;
}

void LMBaseForeWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    const qintptr hit = hitTest(global);
    // Client and Nowhere go to normal widget handling, so children and subclasses get the press.
    if (hit == LMHt::Client || hit == LMHt::Nowhere) {
        QWidget::mousePressEvent(event);
        return;
    }
    LMNativeMessage msg{LMWm::NcLButtonDown, quintptr(hit), lmMakeLParam(global.x(), global.y()), global, event};
    qintptr r = 0;
    onNcLButtonDown(msg, &r);
    // A maximised window stays where it is, whatever the hit test answered.
    const Qt::Edges edges = edgesForHit(hit);
    // A drag starts for Caption or any edge code.
    if ((hit == LMHt::Caption || edges) && !isMaximized() && !isFullScreen())
        m_drag.begin(this, edges, global);
    event->accept();
}

void LMBaseForeWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint global = event->globalPosition().toPoint();
    // While a drag is active it consumes every move.
    if (m_drag.mouseMoved(global))
        return;
    // The cursor changes only while no button is held.
    if (event->buttons() == Qt::NoButton) {
        const Qt::CursorShape shape = cursorForHit(hitTest(global));
        if (shape == Qt::ArrowCursor)
            unsetCursor();
        else
            setCursor(shape);
    }
    QWidget::mouseMoveEvent(event);
}

void LMBaseForeWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_drag.mouseReleased())
        return;
    QWidget::mouseReleaseEvent(event);
}

void LMBaseForeWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    qintptr r = 0;
    if (event->type() == QEvent::ActivationChange) {
        // Activation is passed to both hooks with the same Active or Inactive value.
        const quintptr active = isActiveWindow() ? LMWa::Active : LMWa::Inactive;
        LMNativeMessage msg{LMWm::Activate, active, 0, QCursor::pos(), event};
        onActivate(msg, &r);
        msg.message = LMWm::NcActivate;
        onNcActivate(msg, &r);
    } else if (event->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates now = windowState();
        // A state change the window manager made (task bar, keyboard) is told to the
        // handlers as the system command it stands for.
        if (!m_inSysCommand && now != m_lastState) {
            quintptr command = LMSc::Restore;
            if (now & Qt::WindowMinimized)
                command = LMSc::Minimize;
            else if ((now & Qt::WindowMaximized) && !(m_lastState & Qt::WindowMaximized))
                command = LMSc::Maximize;
            LMNativeMessage msg{LMWm::SysCommand, command, 0, QCursor::pos(), event};
            onSysCommand(msg, &r);
        }
        // Updated on every state change, including those made by runSysCommand.
        m_lastState = now;
    }
}

void LMBaseForeWidget::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    LMNativeMessage msg{LMWm::Move, 0, lmMakeLParam(x(), y()), QCursor::pos(), event};
    qintptr r = 0;
    onMove(msg, &r);
}

void LMBaseForeWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    quintptr kind = LMSize::Restored;
    if (isMinimized())
        kind = LMSize::Minimized;
    else if (isMaximized())
        kind = LMSize::Maximized;
    LMNativeMessage msg{LMWm::Size, kind, lmMakeLParam(width(), height()), QCursor::pos(), event};
    qintptr r = 0;
    onSize(msg, &r);
}

bool LMBaseForeWidget::event(QEvent *event)
{
    // Re-registers only a window already registered, under its new id.
    if (event->type() == QEvent::WinIdChange && m_handle)
        registerHandle();
    return QWidget::event(event);
}

void LMBaseForeWidget::runSysCommand(quintptr command)
{
    m_inSysCommand = true;
    // The low four bits of the command are ignored when matching.
    switch (command & 0xFFF0) {
    case LMSc::Minimize:
        showMinimized();
        break;
    case LMSc::Maximize:
        // maximizeToLimits records the normal geometry that Restore later puts back.
        if (!isMaximized())
            maximizeToLimits();
        break;
    case LMSc::Restore:
        if (isMinimized()) {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            show();
        } else if (isMaximized()) {
            setWindowState(windowState() & ~Qt::WindowMaximized);
            // The normal geometry is restored only if maximizeToLimits recorded one.
            if (m_normalGeometry.isValid())
                setGeometry(m_normalGeometry);
        }
        break;
    case LMSc::Close:
        close();
        break;
    case LMSc::Move:
        // Move starts a drag with no edges at the cursor.
        m_drag.begin(this, {}, QCursor::pos());
        break;
    default:
        break;
    }
    m_lastState = windowState();
    m_inSysCommand = false;
}

void LMBaseForeWidget::registerHandle()
{
    const LMHandle now = LMHandle(winId());
    // The old handle is dropped only when the id has changed.
    if (m_handle && m_handle != now)
        LMMessages::unregisterWindow(m_handle);
    m_handle = now;
    LMMessages::registerWindow(m_handle, this);
}

void LMBaseForeWidget::centerOnShow()
{
    QRect ref;
    if (QWidget *p = parentWidget()) {
        // Centred over the parent where it is on the screen.
        ref = QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
    } else {
        QScreen *s = QGuiApplication::screenAt(QCursor::pos());
        if (!s)
            s = QGuiApplication::primaryScreen();
        if (!s)
            return;
        ref = s->availableGeometry();
    }
    // For an available area of 0,0,1920,1040 and a 400×300 window, the window moves to 760,370.
    move(ref.left() + (ref.width() - width()) / 2, ref.top() + (ref.height() - height()) / 2);
    raise();
}

void LMBaseForeWidget::maximizeToLimits()
{
    LMMinMaxInfo info;
    LMNativeMessage msg{LMWm::GetMinMaxInfo, 0, reinterpret_cast<quintptr>(&info), QCursor::pos(), nullptr};
    qintptr r = 0;
    onGetMinMaxInfo(msg, &r);
    // Saved before the geometry changes so Restore can return to it.
    m_normalGeometry = geometry();
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QPoint origin = s ? s->availableGeometry().topLeft() : QPoint();
    // Placed by hand as well, so that it also works without a window manager.
    if (info.maxSize.isValid())
        setGeometry(QRect(origin + info.maxPosition, info.maxSize));
    setWindowState(windowState() | Qt::WindowMaximized);
}
