/*
 * A top-level window that hosts one game taken out of the hall. attach receives the split record,
 * sets the title and moves the page view into the native body widget; moves, sizes, activation,
 * restore and the front message then call placePage to keep the page over the body. The combine
 * button hands the record back through signal_combined and marks the window so that closeEvent
 * leaves the record alive. Any other close schedules the record's deletion.
 */
#include "hall/lmgamewidget.h"
#include "ui_lmgamewidget.h"

#include "browser/child/childwebhost.h"
#include "core/lmglobals.h"
#include "core/lmmanager.h"
#include "core/lmsystemhelpers.h"
#include "core/lmurls.h"
#include "core/lmuserinfo.h"
#include "hall/lmpageview.h"
#include "hall/lmresizeedges.h"
#include "hall/lmwindowbuttons.h"
#include "platform/browser.h"
#include "platform/processlife.h"
#include "platform/sysinfo.h"
#include "platform/windowfront.h"
#include "widgets/lmshadow.h"
#include "widgets/lmtoolbutton.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {

// Height of the title row. The body and the page start below it, inside a 1-pixel frame.
constexpr int kTopRow = 29;
// A message with this number asks the window to come to the front together with its page.
constexpr uint kFrontMessage = 2224;

} // namespace

LMGameWidget::LMGameWidget()
    : LMBaseForeWidget(nullptr, QString(), true, true)
    , m_pUi(new Ui::LMGameWidget)
{
    setObjectName(QStringLiteral("LMGameWidget"));
    initUi();
}

LMGameWidget::~LMGameWidget()
{
    delete m_pUi;
}

QRect LMGameWidget::pageRect(const QRect &window)
{
    // For an 800x600 window this gives 798x570 at (1, 29), the same area the body widget gets.
    return window.adjusted(1, kTopRow, -1, -1);
}

void LMGameWidget::createTitleBar()
{
}

void LMGameWidget::initUi()
{
    createTitleBar();
    m_pUi->setupUi(this);
    m_windowButtons = {m_pUi->min, m_pUi->max, m_pUi->close};
    for (LMToolButton *button : {m_pUi->min, m_pUi->max, m_pUi->close, m_pUi->tbcombine, m_pUi->tbsilence,
                                 m_pUi->tbcharge, m_pUi->tbcustom, m_pUi->tbhide})
        button->setPlain(true);
    m_pUi->min->setStyleSheet(LMWindowButtons::minStyle());
    m_pUi->max->setStyleSheet(LMWindowButtons::maxStyle());
    m_pUi->close->setStyleSheet(LMWindowButtons::closeStyle());
    const QString split = QStringLiteral(":/split/");
    m_pUi->tbcombine->setStyleSheet(LMWindowButtons::imageStyle(split, QStringLiteral("combine")));
    m_pUi->tbsilence->setStyleSheet(LMWindowButtons::imageStyle(split, QStringLiteral("silence")));
    m_pUi->tbcharge->setStyleSheet(LMWindowButtons::imageStyle(split, QStringLiteral("charge")));
    m_pUi->tbcustom->setStyleSheet(LMWindowButtons::imageStyle(split, QStringLiteral("custom")));
    m_pUi->tbhide->setStyleSheet(LMWindowButtons::imageStyle(split, QStringLiteral("hide")));
    m_toolButtons = {m_pUi->tbcombine, m_pUi->tbsilence, m_pUi->tbcharge, m_pUi->tbcustom, m_pUi->tbhide};

    // The page of another process is embedded into this native widget.
    m_pBody = new QWidget(this);
    m_pBody->setObjectName(QStringLiteral("gamebody"));
    // Set before the body becomes native, so that only the body gets its own native window and its
    // siblings do not.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    m_pBody->setAttribute(Qt::WA_NativeWindow);
    // Same geometry as pageRect, relative to the window. resizeEvent repeats this because the body
    // does not follow the window's size by itself.
    m_pBody->setGeometry(QRect(QPoint(1, kTopRow), size() - QSize(2, kTopRow + 1)));

    initWindow();
    initConnections();
    m_pUi->tbsilence->hide();
}

void LMGameWidget::initConnections()
{
    for (LMToolButton *button : std::as_const(m_windowButtons))
        connect(button, &LMToolButton::released, this, &LMGameWidget::slotLMtoolClicked);
    for (LMToolButton *button : std::as_const(m_toolButtons))
        connect(button, &LMToolButton::released, this, &LMGameWidget::slotLMtoolClicked);
}

void LMGameWidget::initWindow()
{
    LMBaseForeWidget::initWindow();
}

void LMGameWidget::applyLayeredStyle()
{
    LMBaseForeWidget::applyLayeredStyle();
}

void LMGameWidget::createShadow()
{
    if (m_pShadow)
        return;
    m_pShadow = new LMShadow;
    m_pShadow->attach(this, 8);
}

void LMGameWidget::attach(const _combined_data &data)
{
    // Without a current user, the credential from any earlier attach stays as it was.
    if (const LMUserInfo *user = LMManager::instance()->currentUser())
        m_strCredential = LMUrls::credentialQuery(user->uid, user->token);
    m_data = data;
    setWindowTitle(data.strTitle);
    m_pUi->title->setText(data.strTitle);
    showActive();
    placePage(true);
}

void LMGameWidget::placePage(bool show)
{
    // Without a view for the record there is nothing to place. show is true only from attach, the
    // front message and restore.
    LMPageView *view = LMPageView::of(m_data.pProcess);
    if (!view)
        return;
    view->placeIn(m_pBody);
    if (show)
        view->show();
}

void LMGameWidget::resizeEvent(QResizeEvent *event)
{
    LMBaseForeWidget::resizeEvent(event);
    if (m_pBody)
        m_pBody->setGeometry(QRect(QPoint(1, kTopRow), size() - QSize(2, kTopRow + 1)));
}

void LMGameWidget::openRedirect(const QString &target)
{
    openUrl(LMUrls::redirectUrl(m_strCredential, target));
}

void LMGameWidget::slotLMtoolClicked()
{
    QObject *s = sender();
    if (s == m_pUi->tbcombine) {
        // The hall's handle goes into the data before it is emitted. m_bCombined keeps closeEvent
        // from deleting the record the hall takes back, and the hall closes this window
        // afterwards.
        m_data.hwndWindow = g_hwndHall;
        m_bCombined = true;
        emit signal_combined(m_data);
        return;
    }
    if (s == m_pUi->tbcharge) {
        openRedirect(LMUrls::payment());
        return;
    }
    if (s == m_pUi->tbcustom) {
        openRedirect(LMUrls::customerService());
        return;
    }
    if (s == m_pUi->tbhide) {
        slotMinimized();
        return;
    }
    auto *button = qobject_cast<LMToolButton *>(s);
    // A sender that is not one of the three window buttons is ignored.
    if (!button || !m_windowButtons.contains(button))
        return;
    if (s == m_pUi->close) {
        // The process is killed first; close then runs closeEvent, which schedules the record's
        // deletion.
        slot_kill_webprocess();
        close();
    } else if (s == m_pUi->min) {
        slotMinimized();
    } else if (s == m_pUi->max) {
        toggleMaximized();
    }
}

void LMGameWidget::slot_kill_webprocess()
{
    // The page host that owns the game's IPC window; nothing when it has gone.
    const qint64 pid = ChildWebHost::processIdOfWindow(m_data.hwndHost);
    if (pid > 0)
        LMProcessLife::killProcess(pid);
}

void LMGameWidget::slot_visible_splited(bool bvis)
{
    setVisible(bvis);
    // The page goes and comes back with the window, and knows when it is out of sight.
    if (LMPageView *view = LMPageView::of(m_data.pProcess)) {
        if (bvis)
            view->show();
        else
            view->hide();
    }
}

void LMGameWidget::closeEvent(QCloseEvent *event)
{
    // A game given back belongs to the hall again; otherwise the record (and with it the
    // page host) ends with the window.
    if (!m_bCombined && m_data.pProcess) {
        ChildWebHost *record = m_data.pProcess;
        // The member is cleared first, so a second close event finds no record and schedules
        // nothing a second time.
        m_data.pProcess = nullptr;
        record->deleteLater();
    }
    event->accept();
}

bool LMGameWidget::winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result)
{
    if (message == kFrontMessage) {
        // An active window is left alone. Otherwise the frame comes to the front first and the
        // page after it, then the page is re-placed and shown; the message is answered with 0 and
        // not passed on.
        if (!isActiveWindow()) {
            bringToFront(handle(), true);
            bringToFront(m_data.hwndPage, true);
            placePage(true);
        }
        *result = 0;
        return true;
    }
    return LMBaseForeWidget::winEvent(message, wParam, lParam, result);
}

void LMGameWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    const qreal y = event->position().y();
    if (y > 0 && y <= 37)
        toggleMaximized();
}

void LMGameWidget::drawBackground(QPainter &painter)
{
    const int w = width();
    const int h = height();
    painter.fillRect(0, 0, w, kTopRow, QColor(51, 117, 214));
    // The body pixmap is the window less the frame and the top row, and at least 1x1. For 800x600
    // it is 798x570 at (1, 29), filled with the same colour choice the hall uses for its game
    // area.
    QPixmap body(qMax(1, w - 2), qMax(1, h - 30));
    body.fill(isWindowsXP() ? QColor(0, 0, 0, 0) : QColor(0, 255, 0));
    painter.drawPixmap(1, kTopRow, body);
    painter.setPen(Qt::black);
    // The frame is open at the top: it runs from the bottom-left of the top row down, across the
    // bottom and up the right side.
    painter.drawPolyline(QPolygon({QPoint(0, kTopRow), QPoint(0, h), QPoint(w, h), QPoint(w, kTopRow)}));
}

void LMGameWidget::onMove(const LMNativeMessage &, qintptr *)
{
    placePage(false);
}

void LMGameWidget::onSize(const LMNativeMessage &, qintptr *)
{
    placePage(false);
}

void LMGameWidget::onActivate(const LMNativeMessage &msg, qintptr *)
{
    // Only the active state in the low word re-places the page; any other low word is ignored.
    if (quintptr(lmLowWord(msg.wParam)) != LMWa::Active)
        return;
    debugLog(QStringLiteral("WA_ACTIVE"));
    placePage(false);
}

void LMGameWidget::onSysCommand(const LMNativeMessage &msg, qintptr *)
{
    LMPageView *view = LMPageView::of(m_data.pProcess);
    if (!view)
        return;
    // Minimise hides the page with the window, and restore puts the page back and shows it. Other
    // commands leave the page as it is.
    if (msg.wParam == LMSc::Minimize) {
        view->hide(true);
    } else if (msg.wParam == LMSc::Restore) {
        placePage(true);
    }
}

void LMGameWidget::onNcLButtonDown(const LMNativeMessage &, qintptr *)
{
}

bool LMGameWidget::onNcHitTest(const LMNativeMessage &msg, qintptr *result)
{
    return LMResizeEdges::hitTest(this, msg.pos, &m_bDragFullWindows, result);
}
