/*
 * Runs the main hall window. It has a home tab with three embedded browser panes and one tab per
 * game, each game backed by a ChildWebHost page-host process whose page window LMPagePlacement
 * keeps over the transparent game area. Native messages and copy data from page hosts, the page
 * watcher and other windows reach winEvent and copyData, where LMChildMessages turns them into
 * signals for the onPage slots. A game can be split into an LMGameWidget and combined back, and
 * m_splitList and m_gameWidgets track the detached windows. Sign-in loads the panes, plug-ins,
 * adverts and spare host.
 */
#include "hall/lmhallwidget.h"
#include "ui_lmhallwidget.h"

#include "alt/lmsmallhomewidget.h"
#include "browser/lmiewidget.h"
#include "core/lmglobals.h"
#include "core/lmmanager.h"
#include "core/lmservice.h"
#include "core/lmsmallinfo.h"
#include "core/lmsystemhelpers.h"
#include "core/lmurls.h"
#include "core/lmuserinfo.h"
#include "core/lmwindowmessages.h"
#include "browser/child/childipc.h"
#include "browser/child/childwebhost.h"
#include "hall/lmchildmessages.h"
#include "hall/lmgameaddress.h"
#include "hall/lmgametabs.h"
#include "hall/lmgamewidget.h"
#include "hall/lmpageplacement.h"
#include "hall/lmpagewatcher.h"
#include "hall/lmadcarousel.h"
#include "hall/lmgiftwidget.h"
#include "hall/lmhotkey.h"
#include "hall/lminputurlwidget.h"
#include "hall/lmresizeedges.h"
#include "hall/lmsparepagehost.h"
#include "hall/lmwindowbuttons.h"
#include "hall/lmtray.h"
#include "platform/crashhandler.h"
#include "plugins/lmboxplugins.h"
#include "platform/processlife.h"
#include "platform/windowfront.h"
#include "platform/browser.h"
#include "platform/globalshortcut.h"
#include "platform/sysinfo.h"
#include "tools/lmcleanwidget.h"
#include "tools/lmsettingwidget.h"
#include "setup/lmupdatewidget.h"
#include "widgets/lmmsgbox.h"
#include "widgets/lmtoolbutton.h"
#include "widgets/lmwidgethelpers.h"

#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QCursor>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QNetworkReply>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// Heights of the painted bands: the picture band, the top region above the game area
// and the bottom row below it.
constexpr int kTopBand = 38;
// With gameArea these give the game rectangle: a 1000x700 window yields 998x596 at (1, 76).
constexpr int kTopRegion = 76;
constexpr int kBottomRow = 28;

// Fill for the game area on the home tab, and for the first erase during a tab switch.
const QColor kHomeColor(237, 241, 250);

// The layered window's transparency key: the page window behind shows through it.
QColor gameAreaColor()
{
    // On Windows XP a fully transparent colour is used instead of pure green.
    return isWindowsXP() ? QColor(0, 0, 0, 0) : QColor(0, 255, 0);
}

void traySetVisible(bool visible)
{
    // The tray may not exist yet; in that case nothing happens.
    if (g_tray)
        g_tray->setVisible(visible);
}

// SetWindowPos flags the placement calls pass on.
enum : int { SwpShowWindow = 0x0040, SwpAsyncWindowPos = 0x4000 };

// The alt-account list window: made on first use and kept, asked for its list, shown.
void showSmallHome(LMSmallHomeWidget *&home)
{
    // The pointer is taken by reference, so the window made on the first call is stored in the
    // hall's member, which the destructor deletes.
    if (!home)
        home = new LMSmallHomeWidget(nullptr);
    home->requestList();
    home->showActive();
}

} // namespace

LMHallWidget::LMHallWidget()
    : LMBaseForeWidget(nullptr, QString(), true, true)
    , m_pUi(new Ui::LMHallWidget)
{
    initUi();
    setObjectName(QStringLiteral("LMHallWidget"));
    createMenus();
    m_pSmallHome = nullptr;
    m_bBossHidden = false;
    m_bPageFullScreen = false;
    // Created after initUi because it wraps the tab bar that setupUi makes. Close buttons reach
    // slotTabClosedReqed through the old-style slot text.
    m_pTabs = new LMGameTabs(m_pUi->gametab, this, this, SLOT(slotTabClosedReqed()));
    m_pPlacement = new LMPagePlacement(this);
    m_pWatcher = new LMPageWatcher(this);
    // The watcher's report is posted to the hall's own window rather than handled at once, so
    // onPageGone runs later from the queue through winEvent.
    connect(m_pWatcher, &LMPageWatcher::pageGone, this, [this](LMHandle page) {
        LMMessages::postMessage(handle(), LMChildMessages::PageGoneMessage, 0, page);
    });
    m_pChildMessages = new LMChildMessages(this);
    m_pSpare = new LMSparePageHost(this);
    connect(m_pChildMessages, &LMChildMessages::pageCreated, this, &LMHallWidget::onPageCreated);
    connect(m_pChildMessages, &LMChildMessages::pageTitle, this, &LMHallWidget::onPageTitle);
    connect(m_pChildMessages, &LMChildMessages::pageGone, this, &LMHallWidget::onPageGone);
    connect(m_pChildMessages, &LMChildMessages::pageCrashed, this, &LMHallWidget::onPageCrashed);
    connect(m_pChildMessages, &LMChildMessages::smallGameRequested, this, &LMHallWidget::onSmallGame);
    // Both objects have no parent and are deleted in the destructor.
    m_pBoxPlugins = new LMBoxPlugins;
    m_pGiftWidget = new LMGiftWidget;
    // The global Ctrl+Alt+J opens the custom-address dialog.
    m_pUrlShortcut = new LMGlobalShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+J"), QKeySequence::PortableText), this);
    connect(m_pUrlShortcut, &LMGlobalShortcut::activated, this, &LMHallWidget::slot_addtab_by_inputurl);
}

LMHallWidget::~LMHallWidget()
{
    delete m_pBoxPlugins;
    delete m_pSmallHome;
    delete m_pGiftWidget;
    delete m_pUi;
}

void LMHallWidget::initUi()
{
    m_pUi->setupUi(this);

    m_pSidePanel = new QWidget(this);
    // The fixed-width side panel holds my-games (295 pixels high) above recent games; the main
    // browser takes the rest of the home widget.
    m_pSidePanel->setFixedWidth(327);
    m_pRecentBrowser = new LMIEWidget(this, true, false);
    m_pMyGamesBrowser = new LMIEWidget(this, true, false);
    m_pMyGamesBrowser->setFixedHeight(295);
    m_pMainBrowser = new LMIEWidget(this, true, false);
    auto *sideLayout = new QVBoxLayout(m_pSidePanel);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    sideLayout->addWidget(m_pMyGamesBrowser);
    sideLayout->addWidget(m_pRecentBrowser);
    auto *homeLayout = new QHBoxLayout(m_pUi->homewidget);
    homeLayout->setContentsMargins(1, 0, 1, 0);
    homeLayout->setSpacing(0);
    homeLayout->addWidget(m_pSidePanel);
    homeLayout->addWidget(m_pMainBrowser);

    // Tab 0 is the home tab. LMGameTabs never gives it a record, and slotCurrentChanged swaps its
    // left-side icon.
    m_pUi->gametab->addTab(QStringLiteral("我的游戏"));
    setTabIcon(0, QStringLiteral(":/hall/mygameselect"));

    setButtonImages();
    m_titleButtons = {m_pUi->min, m_pUi->max, m_pUi->set, m_pUi->close, m_pUi->back};
    m_sideButtons = {m_pUi->tbcharge, m_pUi->tbjiasu, m_pUi->tbcustom, m_pUi->tbhome};
    m_navButtons = {m_pUi->tbhomepage, m_pUi->tbgame};
    m_gameButtons = {m_pUi->tbsplit, m_pUi->tbhide, m_pUi->tbfull, m_pUi->tbsilence, m_pUi->tblibao, m_pUi->tbrefresh};
    m_pUi->tbhomepage->setSelected(true);
    m_pUi->gametab->setElideMode(Qt::ElideRight);
    m_pUi->gametab->setExpanding(false);
    setHomeLayout(true);
    m_pUi->lbname->setStyleSheet(QStringLiteral("color:white;"));
    m_pUi->tbhuodong->setStyleSheet(m_pUi->tbhuodong->styleSheet() + QStringLiteral("color:rgb(60,163,247);"));

    // Page 0 of the tool stack holds the home tools; slotCurrentChanged switches to page 1 for
    // game tabs.
    m_pUi->toolstack->setCurrentIndex(0);
    m_pAdCarousel = new LMAdCarousel(m_pUi->tbhuodong, this);

    initConnections();
    initWindow();

    m_pUi->tbsilence->hide();
    m_pUi->tbxiaoxi->hide();
}

void LMHallWidget::setButtonImages()
{
    m_pUi->min->setStyleSheet(LMWindowButtons::minStyle());
    m_pUi->max->setStyleSheet(LMWindowButtons::maxStyle());
    m_pUi->close->setStyleSheet(LMWindowButtons::closeStyle());
    m_pUi->set->setStyleSheet(LMWindowButtons::imageStyle(QStringLiteral(":/pub/"), QStringLiteral("set")));
    m_pUi->tbuser->setStyleSheet(LMWindowButtons::imageStyle(QStringLiteral(":/pub/"), QStringLiteral("arrow")));
    // The feedback button shows its normal image while pressed.
    m_pUi->back->setStyleSheet(QStringLiteral("QToolButton{border:none;border-image:url(:/hall/feedback)}"
                                              "QToolButton:hover{border-image:url(:/hall/feedbackhover)}"
                                              "QToolButton:pressed{border-image:url(:/hall/feedback)}"));
    for (LMToolButton *button : {m_pUi->min, m_pUi->max, m_pUi->close, m_pUi->set, m_pUi->tbuser, m_pUi->back})
        button->setPlain(true);

    // Each row goes to setImages field by field, followed by two zeros. Rows with textMode false
    // pass zero for both left and right.
    struct Images {
        LMToolButton *button;
        int mode;
        const char *normal;
        const char *hover;
        bool textMode;
        int left;
        int right;
    };
    const Images images[] = {
        {m_pUi->tbsmall, 0, ":/hall/small", "", true, 22, 6},
        {m_pUi->tbhomepage, 1, ":/hall/homepage", ":/hall/homepageselect", true, 43, 26},
        {m_pUi->tbgame, 1, ":/hall/gamestore", ":/hall/gamestoreselect", true, 36, 15},
        {m_pUi->tball_libao, 1, ":/hall/liwu", ":/hall/liwuhoverclick", true, 31, 10},
        {m_pUi->tblibao, 0, ":/hall/liwu", "", true, 22, 6},
        {m_pUi->tbsplit, 0, ":/hall/split", "", true, 22, 6},
        {m_pUi->tbsilence, 0, ":/hall/nosilence", "", true, 22, 6},
        {m_pUi->tbfull, 0, ":/hall/full", "", true, 25, 6},
        {m_pUi->tbrefresh, 0, ":/hall/refresh", "", true, 22, 6},
        {m_pUi->tbhide, 0, ":/hall/hide", "", true, 22, 6},
        {m_pUi->tbcharge, 0, ":/hall/charge", "", false, 0, 0},
        {m_pUi->tbcustom, 0, ":/hall/custom", "", false, 0, 0},
        {m_pUi->tbhome, 0, ":/hall/enterhome", "", false, 0, 0},
        {m_pUi->tbjiasu, 0, ":/hall/jiasu", "", false, 0, 0},
        {m_pUi->tbhuodong, 0, ":/hall/huodong", ":/hall/huodonghc", true, 22, 6},
        {m_pUi->tbxiaoxi, 0, ":/hall/message", ":/hall/messagehc", true, 22, 6},
    };
    for (const Images &i : images)
        i.button->setImages(i.mode, QLatin1String(i.normal), QLatin1String(i.hover), i.textMode, i.left, i.right, 0, 0);
    for (LMToolButton *button : {m_pUi->tbhomepage, m_pUi->tbgame, m_pUi->tball_libao})
        setFontPixelSize(button, 14);
}

void LMHallWidget::createMenus()
{
    struct Entry {
        const char *text;
        void (LMHallWidget::*slot)();
    };
    // Each menu is parented to the hall and uses the global menu style. Each entry's text is read
    // as UTF-8, and its triggered signal calls the listed member slot.
    auto build = [this](const QString &name, std::initializer_list<Entry> entries) {
        auto *menu = new QMenu(this);
        menu->setObjectName(name);
        menu->setStyleSheet(g_menuStyleSheet);
        for (const Entry &entry : entries) {
            QAction *action = menu->addAction(QString::fromUtf8(entry.text));
            connect(action, &QAction::triggered, this, entry.slot);
        }
        return menu;
    };
    m_pSetMenu = build(QStringLiteral("msetmenu"), {{"系统设置", &LMHallWidget::slotSetting},
                                                   {"官方网站", &LMHallWidget::slotHomepage},
                                                   {"官方论坛", &LMHallWidget::slotBBS},
                                                   {"常见问题", &LMHallWidget::slotQuestion},
                                                   {"版本更新", &LMHallWidget::slotCheckUpdate},
                                                   {"关于", &LMHallWidget::slotAbout},
                                                   {"退出", &LMHallWidget::slotQuit}});
    m_pHomeMenu = build(QStringLiteral("mhomemenu"), {{"官网", &LMHallWidget::slotHomepage},
                                                     {"论坛", &LMHallWidget::slotBBS}});
    m_pUserMenu = build(QStringLiteral("musermenu"), {{"账号安全", &LMHallWidget::slotUsersafe},
                                                     {"切换账号", &LMHallWidget::slotSwitchuser}});
}

void LMHallWidget::initConnections()
{
    connect(m_pUi->gametab, &QTabBar::currentChanged, this, &LMHallWidget::slotCurrentChanged);
    // Every listed button, plus the gift-overview and alt-account buttons, goes to
    // slotLMtoolClicked, which branches on the sender.
    QList<LMToolButton *> buttons = m_titleButtons + m_sideButtons + m_navButtons + m_gameButtons;
    buttons << m_pUi->tball_libao << m_pUi->tbsmall;
    for (LMToolButton *button : buttons)
        connect(button, &QToolButton::released, this, &LMHallWidget::slotLMtoolClicked);
    // The connection is direct, so slotBeginGame runs inside the pane's emit and can set the
    // event's cancel flag before the pane acts on it.
    for (LMIEWidget *pane : {m_pRecentBrowser, m_pMyGamesBrowser, m_pMainBrowser})
        connect(pane, &LMIEWidget::signal, this, &LMHallWidget::slotBeginGame, Qt::DirectConnection);
    connect(m_pUi->tbuser, &QToolButton::released, this, &LMHallWidget::slot_tbuser_clicked);
    // The carousel answers its own replies and timer.
    connect(m_pUi->tbhuodong, &QToolButton::released, this, &LMHallWidget::slot_ad_openurl);
}

void LMHallWidget::initWindow()
{
    LMBaseForeWidget::initWindow();
}

void LMHallWidget::applyLayeredStyle()
{
    // The one-pixel border the window style would add is part of drawBackground here.
    LMBaseForeWidget::applyLayeredStyle();
}

void LMHallWidget::createShadow()
{
    // The hall has no drop shadow.
}

void LMHallWidget::onReserved(int value)
{
    Q_UNUSED(value);
}

// ---- layout -------------------------------------------------------------------------

void LMHallWidget::setHomeLayout(bool home)
{
    // On the home tab the spacer is a fixed 20x0 and the home widget shows. On a game tab the
    // widget hides and the spacer expands into its place, leaving the game area empty for the page
    // window.
    if (home)
        m_pUi->homeLayoutSpacer->changeSize(20, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    else
        m_pUi->homeLayoutSpacer->changeSize(20, 20, QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_pUi->homewidget->setVisible(home);
    // invalidate makes the main layout pick up the new spacer size.
    m_pUi->mainLayout->invalidate();
}

void LMHallWidget::setTabIcon(int index, const QString &image)
{
    const QPixmap pixmap(image);
    auto *label = new QLabel(this);
    label->setPixmap(pixmap);
    // The label is 5 pixels smaller than the image each way, so a 30x30 image gives a 25x25 label.
    // A left-side widget also marks an alt-account tab when it is split.
    label->setFixedSize(pixmap.size() - QSize(5, 5));
    m_pUi->gametab->setTabButton(index, QTabBar::LeftSide, label);
}

bool LMHallWidget::isHomeTab() const
{
    return m_pUi->gametab->currentIndex() == 0;
}

QRect LMHallWidget::gameArea() const
{
    return rect().adjusted(1, kTopRegion, -1, -kBottomRow);
}

// ---- painting -----------------------------------------------------------------------

// The erase fills go straight onto the window, as the system's erase does: the hall's own
// paint, which builds its whole picture anew, does not run for them, and the children keep
// what they show.
void LMHallWidget::fillGameArea(const QColor &color)
{
    QBackingStore *store = backingStore();
    // Nothing is drawn while the window is hidden or not exposed.
    if (!store || !isVisible() || !windowHandle() || !windowHandle()->isExposed())
        return;
    QRegion region(gameArea());
    // Visible direct children are cut out, so the fill reaches only the parts of the game area
    // that no child covers.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible() && !child->isWindow())
            region -= child->geometry();
    }
    if (region.isEmpty())
        return;
    store->beginPaint(region);
    if (QPaintDevice *device = store->paintDevice()) {
        QPainter painter(device);
        for (const QRect &rect : region)
            painter.fillRect(rect, color);
    }
    store->endPaint();
    // Flushed at once, so the colour reaches the screen without waiting for a paint event.
    store->flush(region);
}

void LMHallWidget::drawBackground(QPainter &painter)
{
    const int w = width();
    const int h = height();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap top(QStringLiteral(":/hall/halltop"));
    // A missing image leaves the band unpainted.
    if (!top.isNull())
        painter.drawPixmap(0, 0, top.scaled(w, kTopBand, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));

    // The body is the window below the 38-pixel band, less 1 pixel of frame at each side and at
    // the bottom.
    const int bodyHeight = h - 39;
    if (w > 2 && bodyHeight > 0) {
        QPixmap body(w - 2, bodyHeight);
        body.fill(Qt::white);
        QPainter bodyPainter(&body);
        // The middle band starts 38 pixels into the body (76 in the window) and leaves 28 rows at
        // the bottom. For h = 700 the body is 661 tall and the band covers 595 rows from window y
        // 76.
        const int middle = bodyHeight - 66;
        if (middle > 0) {
            QColor fill = isHomeTab() ? kHomeColor : gameAreaColor();
            // Source mode writes the colour's alpha as it is, so the fully transparent XP key
            // replaces the white instead of being blended onto it.
            bodyPainter.setCompositionMode(QPainter::CompositionMode_Source);
            bodyPainter.fillRect(0, 38, w - 2, middle, fill);
        }
        bodyPainter.end();
        painter.drawPixmap(1, kTopBand, body);
    }

    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    const QPoint outline[] = {{0, kTopBand}, {0, h}, {w, h}, {w, kTopBand}};
    // Open at the top: only the left side, the bottom and the right side are drawn, starting at
    // the band.
    painter.drawPolyline(outline, 4);
}

// ---- window events ------------------------------------------------------------------

bool LMHallWidget::event(QEvent *event)
{
    // The native window is made again when the first page view joins it: the handle the
    // other windows post to follows.
    const LMHandle before = handle();
    const bool handled = LMBaseForeWidget::event(event);
    // The global is updated only when it pointed at this window's old handle, so a global set to
    // some other window is left alone.
    if (event->type() == QEvent::WinIdChange && before && g_hwndHall == before)
        g_hwndHall = handle();
    return handled;
}

void LMHallWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int y = event->position().toPoint().y();
    if (y > 0 && y <= 37)
        postToggleMaximized();
}

void LMHallWidget::postToggleMaximized()
{
    // Posted rather than applied here, so the change arrives later as a system command on the
    // window's own queue.
    LMMessages::postMessage(handle(), LMWm::SysCommand, isMaximized() ? LMSc::Restore : LMSc::Maximize);
}

void LMHallWidget::closeEvent(QCloseEvent *event)
{
    // Tabs and their page hosts end before the window accepts the close.
    closeAllTabs();
    event->accept();
}

void LMHallWidget::onMove(const LMNativeMessage &, qintptr *)
{
    // placeCurrentPage ignores the flags; the page is re-placed on every move.
    placeCurrentPage(SwpAsyncWindowPos | SwpShowWindow);
}

void LMHallWidget::onSize(const LMNativeMessage &, qintptr *)
{
    // Geometry is recomputed first, so the placement uses the new size.
    m_pPlacement->updateGeometry();
    placeCurrentPage(SwpAsyncWindowPos | SwpShowWindow);
}

void LMHallWidget::onNcLButtonDown(const LMNativeMessage &, qintptr *)
{
    debugLog(QStringLiteral("onNcLButtonDown"));
    placeCurrentPage(SwpAsyncWindowPos | SwpShowWindow);
}

void LMHallWidget::onNcActivate(const LMNativeMessage &msg, qintptr *)
{
    // A zero wParam is the deactivating case and changes nothing.
    if (msg.wParam == 0)
        return;
    debugLog(QStringLiteral("ncactive"));
    placeCurrentPage(SwpAsyncWindowPos | SwpShowWindow);
}

void LMHallWidget::onActivate(const LMNativeMessage &msg, qintptr *)
{
    // Activation of a minimised window, or with a low word other than the active state, is
    // ignored.
    if (isMinimized() || quintptr(lmLowWord(msg.wParam)) != LMWa::Active)
        return;
    debugLog(QStringLiteral("WA_ACTIVE"));
    placeCurrentPage(SwpAsyncWindowPos | SwpShowWindow);
}

void LMHallWidget::onSysCommand(const LMNativeMessage &msg, qintptr *)
{
    // The pages are not part of this window, so minimise hides them and restore brings the current
    // one back.
    if (msg.wParam == LMSc::Minimize) {
        hideAllPages();
    } else if (msg.wParam == LMSc::Restore) {
        debugLog(QStringLiteral("SC_RESTORE"));
        showCurrentPage();
    }
}

bool LMHallWidget::onNcHitTest(const LMNativeMessage &msg, qintptr *result)
{
    return LMResizeEdges::hitTest(this, msg.pos, &m_bDragFullWindows, result);
}

bool LMHallWidget::winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result)
{
    switch (message) {
    case LMWm::EraseBkgnd:
        // 1000 and 2000 are the values slotCurrentChanged passes before and after a switch: first
        // the home colour, then pure green. Any other erase paints nothing but is still answered
        // with 1.
        if (lParam == 1000) {
            debugLog(QStringLiteral("repaint bkg"));
            fillGameArea(kHomeColor);
        } else if (lParam == 2000) {
            debugLog(QStringLiteral("repaint bkg 2"));
            fillGameArea(QColor(0, 255, 0));
        }
        *result = 1;
        return true;
    case LMWindowMessage::QuitHall:
        // The window closes first, ending every tab, and then the loop is told to end.
        close();
        QCoreApplication::exit(0);
        return true;
    case LMWindowMessage::OpenSmallGame:
    case LMChildIpc::WM_IPC_PAGECREATED:
        // Decoded and answered here without reaching the base class.
        m_pChildMessages->decode(message, wParam, lParam);
        return true;
    case LMChildIpc::WM_IPC_PAGENOTIFY:
    case LMChildMessages::PageGoneMessage:
        // Decoded, then passed on to the base class as well, like the close-all message.
        m_pChildMessages->decode(message, wParam, lParam);
        break;
    case LMWindowMessage::CloseAllGames:
        closeAllTabs();
        break;
    case LMSettingWidget::SpareHostOptionChanged:
        m_pSpare->optionChanged();
        return true;
    case LMWindowMessage::ShowHall:
        // A non-zero wParam points to the user signing in; sign-in runs before the window shows.
        if (wParam)
            signIn(*reinterpret_cast<const LMUserInfo *>(wParam));
        showHall();
        return true;
    default:
        break;
    }
    return LMBaseForeWidget::winEvent(message, wParam, lParam, result);
}

bool LMHallWidget::copyData(LMHandle from, quintptr code, const QByteArray &payload)
{
    // Every copy-data message is claimed, whatever its code.
    return m_pChildMessages->decodeCopyData(from, code, payload);
}

void LMHallWidget::setUpdateCheckDelay(int ms)
{
    // A negative delay turns off the update check that signIn schedules.
    m_updateCheckDelayMs = ms;
}

void LMHallWidget::setSpareHostDelay(int ms)
{
    m_pSpare->setIdleDelay(ms);
}

void LMHallWidget::signIn(const LMUserInfo &user)
{
    // The first user's hotkeys serve the whole process; each is connected once, so a
    // user switch does not deliver a press twice.
    LMHotkey::loadHotkeys(user.username);
    for (LMHotkey *hotkey : std::as_const(LMHotkey::s_hotkeys))
        connect(hotkey, &LMHotkey::activated, this, &LMHallWidget::slot_hotkey_activated, Qt::UniqueConnection);
    const QPixmap photo(user.photo);
    // A photo that fails to load shows as empty; any other photo is scaled to fit 64x64 and keeps
    // its shape.
    m_pUi->lbphoto->setPixmap(photo.isNull() ? QPixmap()
                                             : photo.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_pUi->lbname->setText(user.username);
    // The credential query is appended to each pane's address below and to later site addresses.
    m_strCredential = LMUrls::credentialQuery(user.uid, user.token);

    const QString myGames = LMUrls::myGames() + m_strCredential;
    m_pMyGamesBrowser->Navigate(myGames);
    debugLog(myGames);
    const QString recent = LMUrls::recentGames() + m_strCredential;
    m_pRecentBrowser->Navigate(recent);
    debugLog(recent);
    const QString index = LMUrls::boxClientIndex() + m_strCredential;
    m_pMainBrowser->Navigate(index);
    debugLog(index);

    m_pBoxPlugins->requestCatalogue();
    if (m_updateCheckDelayMs >= 0)
        QTimer::singleShot(m_updateCheckDelayMs, this, &LMHallWidget::slotCheckUpdateAfterLogin);
    slot_ad_request();
    // The spare page host starts last, with the hall's current handle.
    m_pSpare->activate(handle());
}

void LMHallWidget::showHall()
{
    if (isMinimized())
        debugLog(QStringLiteral("WM_SHOWHALL_SC_RESTORE"));
    // The tray switches to the hall state and the window shows before the current page is raised.
    takeTrayAndShow(LMTrayState::Hall);
    raiseCurrentPage();
}

// ---- tool buttons and menus ---------------------------------------------------------

void LMHallWidget::slotLMtoolClicked()
{
    // The checks are separate ifs, but each compares against a different button, so at most one
    // branch acts.
    QObject *s = sender();
    if (s == m_pUi->tbhide) {
        hideAllPages();
        hideself();
    }
    if (s == m_pUi->tbfull)
        postToggleMaximized();
    if (s == m_pUi->tbrefresh)
        refreshCurrentPage();
    if (s == m_pUi->tblibao) {
        // On the home tab the game id is empty, so the address ends in an empty game_id.
        m_pGiftWidget->navigate(LMUrls::gift() + m_strCredential + QStringLiteral("&game_id=") + currentGameId());
        m_pGiftWidget->showActive();
    }
    if (s == m_pUi->tbcharge)
        openRedirect(LMUrls::payment());
    if (s == m_pUi->tbcustom)
        slotQuestion();
    if (s == m_pUi->tbhome) {
        const int x = m_pUi->tbhome->mapTo(this, QPoint(0, 0)).x();
        // The menu opens under the button, at the button's x in the window and at y 76; the
        // settings menu opens at y 38.
        m_pHomeMenu->popup(mapToGlobal(QPoint(x, 76)));
    }
    if (s == m_pUi->tbjiasu) {
        auto *clean = new LMCleanWidget;
        // The cleaner runs modally and is deleted once it returns.
        clean->execModal();
        delete clean;
    }
    if (s == m_pUi->set) {
        const int x = m_pUi->set->mapTo(this, QPoint(0, 0)).x();
        m_pSetMenu->popup(mapToGlobal(QPoint(x, 38)));
    }
    if (s == m_pUi->tbsmall)
        showSmallHome(m_pSmallHome);
    if (s == m_pUi->tbsplit) {
        debugLog(QStringLiteral("split released"));
        const int index = m_pUi->gametab->currentIndex();
        // The current tab's left-side icon marks an alt-account game. The result is only logged.
        const int split = splitCurrentTab(m_pUi->gametab->tabButton(index, QTabBar::LeftSide) != nullptr);
        debugLog(split);
    }
    if (s == m_pUi->tbgame) {
        m_pMainBrowser->Navigate2(LMUrls::gameHall() + m_strCredential);
        m_pSidePanel->hide();
    }
    if (s == m_pUi->tbhomepage) {
        m_pMainBrowser->Navigate2(LMUrls::boxClientIndex() + m_strCredential);
        m_pSidePanel->show();
    }
    if (s == m_pUi->tball_libao) {
        m_pGiftWidget->navigate(LMUrls::giftGameInfo() + m_strCredential);
        m_pGiftWidget->execModal();
    }
    if (s == m_pUi->close) {
        const LMUserInfo *user = LMManager::instance()->currentUser();
        // A non-zero nquit quits the program. Otherwise the pages and the window hide and the
        // program keeps running.
        if (user && user->nquit != 0) {
            slotQuit();
        } else {
            hideAllPages();
            hideself();
        }
    }
    if (s == m_pUi->min)
        slotMinimized();
    if (s == m_pUi->max)
        postToggleMaximized();
    if (s == m_pUi->back)
        openRedirect(LMUrls::helpThread());
    auto *clicked = qobject_cast<LMToolButton *>(s);
    // Only a side, navigation or game button changes the selection, and it becomes the only
    // selected button in its own list. Title buttons select nothing.
    for (const QList<LMToolButton *> *list : {&m_sideButtons, &m_navButtons, &m_gameButtons}) {
        if (!clicked || !list->contains(clicked))
            continue;
        for (LMToolButton *button : *list)
            button->setSelected(button == clicked);
    }
}

void LMHallWidget::slot_tbuser_clicked()
{
    // The user menu opens at the right edge of the user button, under the band.
    const int x = m_pUi->tbuser->mapTo(this, QPoint(m_pUi->tbuser->width(), m_pUi->tbuser->height())).x();
    m_pUserMenu->popup(mapToGlobal(QPoint(x, 38)));
}

void LMHallWidget::openRedirect(const QString &target)
{
    openUrl(LMUrls::redirectUrl(m_strCredential, target));
}

void LMHallWidget::slotUsersafe()
{
    openRedirect(LMUrls::customerService());
}

void LMHallWidget::slotHomepage()
{
    openRedirect(LMUrls::siteHome());
}

void LMHallWidget::slotBBS()
{
    openRedirect(LMUrls::forum());
}

void LMHallWidget::slotQuestion()
{
    openRedirect(LMUrls::customerService());
}

void LMHallWidget::slotSwitchuser()
{
    // All games end and the hall hides before the login window is asked to show.
    closeAllTabs();
    hideself();
    if (m_pSmallHome)
        m_pSmallHome->hide();
    LMMessages::postMessage(g_hwndLogin, LMWindowMessage::ShowLogin);
}

void LMHallWidget::slotSetting()
{
    LMMessages::postMessage(g_hwndSetting, LMWindowMessage::ShowSetting);
}

void LMHallWidget::slotCheckUpdate()
{
    debugLog(QStringLiteral("slotCheckUpdate"));
    LMUpdateWidget update;
    update.execModal();
}

void LMHallWidget::slotCheckUpdateAfterLogin()
{
    debugLog(QStringLiteral("slotCheckUpdateAfterLogin"));
    QString current;
    QString latest;
    QString downloadUrl;
    // The version texts are not used here; a newer version only opens the update dialog.
    if (checkNewVersion(current, latest, downloadUrl))
        slotCheckUpdate();
}

void LMHallWidget::slotAbout()
{
    // Uses the running file's version, or the built-in one when the file's version cannot be read.
    const LMFileVersion version = getFileVersion(QCoreApplication::applicationFilePath()).value_or(buildVersion());
    const QString text = QStringLiteral("当前版本号：%1.%2.%3.%4\n%5")
                             .arg(version.major)
                             .arg(version.minor)
                             .arg(version.build)
                             .arg(version.revision)
                             .arg(QStringLiteral("Lumo游戏盒子，玩网页游戏更方便"));
    LMMsgBox box;
    box.setMessage(text, false, QStringLiteral("Lumo游戏盒子"));
    box.exec();
}

void LMHallWidget::slotQuit()
{
    // The tray icon hides before the window closes.
    traySetVisible(false);
    close();
    // Like a posted quit message: the loop ends once this handler has returned.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// ---- hotkeys ------------------------------------------------------------------------

void LMHallWidget::slot_hotkey_activated(int ntype)
{
    // A message box below runs a nested loop; a hotkey arriving meanwhile is dropped
    // rather than waiting for a lock its own thread holds.
    if (!m_mutex.tryLock())
        return;
    // Types 1, 4, 5, 6, 7 and 8 map to the alt-account list, split, boss key, page full screen,
    // refresh and next tab; any other type does nothing. Split and refresh show a message when no
    // game is shown.
    switch (ntype) {
    case 1:
        showSmallHome(m_pSmallHome);
        break;
    case 4: {
        const int index = m_pUi->gametab->currentIndex();
        if (splitCurrentTab(m_pUi->gametab->tabButton(index, QTabBar::LeftSide) != nullptr) == -1)
            showNoGameMessage();
        break;
    }
    case 5:
        bossKey();
        break;
    case 6:
        togglePageFullScreen();
        break;
    case 7:
        if (!refreshCurrentPage())
            showNoGameMessage();
        break;
    case 8:
        nextTab();
        break;
    default:
        break;
    }
    m_mutex.unlock();
}

void LMHallWidget::showNoGameMessage()
{
    LMMsgBox box(this);
    box.setMessage(QStringLiteral("当前无显示的游戏窗体！"), false, QStringLiteral("提示"));
    box.exec();
}

void LMHallWidget::bossKey()
{
    // Each press flips between hiding everything (tray icon, pages, hall and detached windows) and
    // showing it all again with the current page raised.
    m_bBossHidden = !m_bBossHidden;
    traySetVisible(!m_bBossHidden);
    if (m_bBossHidden)
        hideAllPages();
    else
        raiseCurrentPage();
    setVisible(!m_bBossHidden);
    emit signal_visible_splited(!m_bBossHidden);
}

void LMHallWidget::nextTab()
{
    // The counter is shared by all calls and is not tied to the current tab. With 3 tabs,
    // successive presses go to 0, 1, 2, 0, whatever the user picked in between.
    static int c = 0;
    m_pUi->gametab->setCurrentIndex(c);
    ++c;
    if (c > m_pUi->gametab->count() - 1)
        c = 0;
}

// ---- games --------------------------------------------------------------------------

void LMHallWidget::slotBeginGame(QString name, int argc, void *argv)
{
    Q_UNUSED(argc);
    auto *event = static_cast<LMIEEvent *>(argv);
    if (!event)
        return;
    // A new-window request from a pane is always cancelled. The game hall address switches the
    // main pane, and any other address opens as a game.
    if (name.startsWith(QLatin1String("NewWindow3("))) {
        const QString gameHall = LMUrls::gameHall();
        // Host (with its port, if any) and path, whatever the scheme.
        const QString hallHostPath = QUrl(gameHall).toString(QUrl::RemoveScheme).mid(2);
        if (event->url.contains(hallHostPath)) {
            for (LMToolButton *button : std::as_const(m_navButtons))
                button->setSelected(button == m_pUi->tbgame);
            m_pMainBrowser->Navigate2(gameHall + m_strCredential);
            m_pSidePanel->hide();
        } else {
            const QUrl url = QUrl::fromEncoded(event->url.toUtf8(), QUrl::TolerantMode);
            // Percent escapes are decoded, so the address goes on in readable form.
            const QString address = QUrl::fromPercentEncoding(url.toEncoded());
            // The pane's own handler must not wait for a page host to start.
            QMetaObject::invokeMethod(this, [this, address] { openGame(QString(), address, 0); },
                                      Qt::QueuedConnection);
        }
        if (event->cancel)
            *event->cancel = true;
    } else if (name.startsWith(QLatin1String("BeforeNavigate2("))) {
        debugLog(event->url);
    }
}

void LMHallWidget::openGame(const QString &title, const QString &address, int kind)
{
    const LMUserInfo *user = LMManager::instance()->currentUser();
    // Games opened this way play under the current user's name, or under an empty account when
    // nobody is signed in.
    openGameAs(title, address, kind, user ? user->username : QString());
}

void LMHallWidget::openGameAs(const QString &title, const QString &address, int kind, const QString &account)
{
    // Browser addresses are checked before credentials are added, so they open unchanged.
    if (LMGameAddress::opensInBrowser(address)) {
        openUrl(address);
        return;
    }
    const LMUserInfo *user = LMManager::instance()->currentUser();
    const QString a = user ? LMGameAddress::withCredential(address, user->uid, user->token) : address;
    const GamePluginSet plugins = m_pBoxPlugins->queryGamePlugins(a);
    debugLog(a);
    debugLog(plugins.gameAddress);
    // A game id of -1 from the plug-in query stops the game with a message.
    if (plugins.gameId == QLatin1String("-1")) {
        LMMsgBox::ask(this, QStringLiteral("打开游戏失败！"));
        return;
    }
    m_pBoxPlugins->installGamePlugins(plugins, this);
    // A plug-in query that failed still opens the game rather than a blank tab.
    const QString gameAddress = plugins.gameAddress.isEmpty() ? a : plugins.gameAddress;
    // Each account a game plays as keeps its data apart.
    startGame(title, gameAddress, plugins.gameId, kind == 1, account);
}

void LMHallWidget::startGame(const QString &title, const QString &gameAddress, const QString &gameId, bool small,
                             const QString &account)
{
    const QString profileKey = LMGameAddress::profileKey(account, gameId);
    // A page host started ahead takes the game at once; without one the game starts its own.
    ChildWebHost *record = m_pSpare->take(profileKey);
    // A warm record is already running and is not started again. A new record gets the profile key
    // before it starts.
    const bool warm = record;
    if (!record) {
        record = new ChildWebHost;
        record->setProfileKey(profileKey);
    }
    m_pSpare->noteActivity();
    record->setText(gameId);
    // The tab is added and made current before the page opens; the page window arrives later
    // through onPageCreated.
    const int n = m_pTabs->addTab(title, record);
    if (small)
        setTabIcon(n, QStringLiteral(":/small/smallgameclick"));
    // start runs only for a cold record. The process is registered for crash handling when the
    // record is warm, when start returns 0 or when a process runs anyway. It is unregistered when
    // the record is destroyed.
    if (warm || record->start(handle()) == 0 || record->processId() > 0) {
        const qint64 pid = record->processId();
        addCrashGameProcess(pid);
        connect(record, &QObject::destroyed, this, [pid] { removeCrashGameProcess(pid); });
    }
    // The address is sent as UTF-8 bytes.
    record->openPage(gameAddress.toUtf8(), 0);
}

void LMHallWidget::onSmallGame(const LMSmallInfo &info)
{
    showActive();
    // The window shows even when there is no address to open. A game opened here gets the
    // alt-account icon and plays under the alt account's name.
    if (!info.url.isEmpty())
        openGameAs(LMGameAddress::smallGameTitle(info.game_name_public, info.username), info.url, 1, info.username);
}

void LMHallWidget::onPageCreated(quintptr cookie, LMHandle page)
{
    Q_UNUSED(cookie);
    // The tab is found by the process that owns the new page window. A page from a process without
    // a tab is still watched below.
    const int owner = m_pTabs->indexOfProcess(ChildWebHost::processIdOfWindow(page));
    if (owner > 0) {
        m_pTabs->record(owner)->addEntry(page);
        // Only the current tab's page is shown; a page arriving for a background tab is hidden at
        // once.
        if (owner == m_pTabs->current())
            showCurrentPage();
        else
            m_pPlacement->hidePage(m_pTabs->record(owner), false);
    }
    setHomeLayout(isHomeTab());
    m_pWatcher->watch(page, ChildWebHost::processIdOfWindow(page));
    m_pSpare->noteActivity();
}

void LMHallWidget::onPageTitle(LMHandle page, const QString &text, const QByteArray &raw)
{
    for (int i = 1; i < m_pTabs->count(); ++i) {
        ChildWebHost *record = m_pTabs->record(i);
        if (!record || record->firstPageWindow() != page)
            continue;
        debugLog(QString::fromLatin1(raw.toHex()));
        if (LMGameAddress::isTitle(text))
            m_pTabs->setText(i, text);
    }
}

void LMHallWidget::onPageGone(LMHandle page)
{
    debugLog(QStringLiteral("wm_removetab"));
    // Window numbers come back: a page host started after another one ended may get the
    // same number for its page. A page that is there now is not the one that went.
    if (LMMessages::isWindow(page) && LMProcessLife::isRunning(ChildWebHost::processIdOfWindow(page)))
        return;
    // Tabs are searched first; a page that belongs to a detached window falls through to the loop
    // below.
    const int index = m_pTabs->indexOfPage(page);
    if (index > 0) {
        const QString title = m_pTabs->text(index);
        ChildWebHost *record = m_pTabs->record(index);
        removeGameTab(index);
        delete record;
        showCrashMessage(QStringLiteral("抱歉,%1崩溃了,请重启游戏!").arg(title), QStringLiteral("提示"), nullptr);
        return;
    }
    QString title;
    bool matched = false;
    // If several split entries match, the last one's title is used.
    for (const _combined_data &entry : std::as_const(m_splitList)) {
        if (entry.hwndPage != page)
            continue;
        matched = true;
        title = entry.strTitle;
    }
    if (!matched)
        return;
    for (const QPointer<LMGameWidget> &window : std::as_const(m_gameWidgets)) {
        // Closing a matching window removes its entry and window through eventFilter, and its
        // closeEvent drops the record.
        if (window && window->data().hwndPage == page)
            window->close();
    }
    showCrashMessage(QStringLiteral("抱歉,%1崩溃了,请重启游戏!").arg(title), QStringLiteral("提示"), nullptr);
}

void LMHallWidget::onPageCrashed(LMHandle page)
{
    const int index = m_pTabs->indexOfPage(page);
    if (index <= 0)
        return;
    // The title is read before the tab goes. This message box is parented to the hall, unlike the
    // one for a gone page.
    const QString text = QStringLiteral("游戏<%1>崩溃，请重启游戏").arg(m_pTabs->text(index));
    ChildWebHost *record = m_pTabs->record(index);
    removeGameTab(index);
    delete record;
    showCrashMessage(text, QStringLiteral("错误提示"), this);
}

void LMHallWidget::showCrashMessage(const QString &text, const QString &title, QWidget *parent)
{
    // Shown after the handler has returned: the report may come from inside a page host's
    // message, which must not wait for the user.
    QMetaObject::invokeMethod(this, [text, title, parent = QPointer<QWidget>(parent)] {
        // The parent is carried as a QPointer, so a parent deleted before the call runs gives a
        // box with no parent.
        LMMsgBox::ask(parent, text, false, title);
    }, Qt::QueuedConnection);
}

void LMHallWidget::slotCurrentChanged(int index)
{
    debugLog(QStringLiteral("slotCurrentIndex:") + QString::number(index));
    qintptr ignored = 0;
    // winEvent is called directly: the game area is filled with the home colour before the switch
    // and with green after it.
    winEvent(LMWm::EraseBkgnd, 0, 1000, &ignored);
    auto *label = qobject_cast<QLabel *>(m_pUi->gametab->tabButton(0, QTabBar::LeftSide));
    // The home tab's icon shows its selected image only while the home tab is current.
    if (label)
        label->setPixmap(QPixmap(index != 0 ? QStringLiteral(":/hall/mygame") : QStringLiteral(":/hall/mygameselect")));
    m_pUi->toolstack->setCurrentIndex(index != 0 ? 1 : 0);
    setHomeLayout(index == 0);
    showCurrentPage();
    winEvent(LMWm::EraseBkgnd, 0, 2000, &ignored);
}

void LMHallWidget::slotTabClosedReqed()
{
    if (!m_mutex.tryLock())
        return;
    auto *button = qobject_cast<LMToolButton *>(sender());
    // LMGameTabs::removeTab keeps the button's index current. A sender that is not a tool button
    // gives -1 and no record, so nothing happens.
    const int index = button ? button->index() : -1;
    if (ChildWebHost *record = m_pTabs->record(index)) {
        // A game closed by hand is the likeliest to come back.
        if (!record->profileKey().isEmpty())
            m_pSpare->setLikelyProfile(record->profileKey());
        // The record is deleted before its tab is removed. A tab without a record is left alone.
        delete record;
        removeGameTab(index);
    }
    m_mutex.unlock();
}

void LMHallWidget::slot_combined(_combined_data data)
{
    // The detached window's entry is dropped first. A minimised hall is passed a restore system
    // command through winEvent directly.
    m_splitList.removeOne(data);
    if (isMinimized()) {
        qintptr ignored = 0;
        winEvent(LMWm::SysCommand, LMSc::Restore, 0, &ignored);
    } else {
        showActive();
    }
    // The record comes back as a new tab at the end, made current.
    const int n = m_pTabs->addTab(data.strTitle, data.pProcess);
    m_pTabs->setText(n, data.strTitle);
    if (data.nSmall == 1)
        setTabIcon(n, QStringLiteral(":/small/smallgameclick"));
    showCurrentPage();
    // Closed once the page has left it: the page window lives inside the window's body.
    if (auto *window = qobject_cast<LMGameWidget *>(sender()))
        window->close();
}

void LMHallWidget::showCurrentPage()
{
    m_pPlacement->updateGeometry();
    const int current = m_pTabs->current();
    // The game area is marked visible only on a game tab; on the home tab every page hides.
    m_pPlacement->setGameAreaVisible(current > 0);
    if (current <= 0) {
        hideAllPages();
        return;
    }
    for (int i = 1; i < m_pTabs->count(); ++i) {
        // Every other tab's page hides first, then the current one shows.
        if (i != current)
            m_pPlacement->hidePage(m_pTabs->record(i), !isMinimized());
    }
    m_pPlacement->showPage(m_pTabs->record(current));
}

void LMHallWidget::hideAllPages()
{
    for (ChildWebHost *record : m_pTabs->records())
        m_pPlacement->hidePage(record, true);
}

void LMHallWidget::placeCurrentPage(int flags)
{
    Q_UNUSED(flags);
    m_pPlacement->updateGeometry();
    // In page full screen the page is left where setFullScreen put it.
    if (m_pTabs->current() > 0 && !m_bPageFullScreen)
        m_pPlacement->placePage(m_pTabs->record(m_pTabs->current()));
}

void LMHallWidget::raiseCurrentPage()
{
    bringToFront(handle(), true);
    // The hall comes to the front first, and the page is raised after it.
    if (m_pTabs->current() > 0)
        m_pPlacement->raisePage(m_pTabs->record(m_pTabs->current()));
}

void LMHallWidget::togglePageFullScreen()
{
    const int current = m_pTabs->current();
    if (current <= 0) {
        showNoGameMessage();
        return;
    }
    // The flag flips first and flips back when the current tab has no page yet, which leaves
    // everything as it was.
    m_bPageFullScreen = !m_bPageFullScreen;
    ChildWebHost *record = m_pTabs->record(current);
    if (!record || !record->firstPageWindow()) {
        m_bPageFullScreen = !m_bPageFullScreen;
        return;
    }
    if (m_bPageFullScreen) {
        // The hall hides while the page is full screen. The cursor position is passed to the
        // placement in both directions.
        hideself();
        m_pPlacement->setFullScreen(record, true, QCursor::pos());
    } else {
        m_pPlacement->setFullScreen(record, false, QCursor::pos());
        showActive();
        raiseCurrentPage();
    }
}

bool LMHallWidget::refreshCurrentPage()
{
    // The home tab has no record, so refresh fails there and the caller may show a message.
    ChildWebHost *record = m_pTabs->record(m_pTabs->current());
    if (!record)
        return false;
    // The reload goes as copy data with an empty payload to the page host's IPC window, together
    // with the first page window.
    LMMessages::sendCopyData(record->ipcWindow(), record->firstPageWindow(), LMChildIpc::CopyReload, {});
    return true;
}

int LMHallWidget::splitCurrentTab(bool smallAccount)
{
    const int n = m_pTabs->current();
    ChildWebHost *record = m_pTabs->record(n);
    // Returns -1 when there is no page to split and 0 when the page moved to a new window.
    if (!record || !record->firstPageWindow())
        return -1;
    auto *window = new LMGameWidget;
    connect(window, &LMGameWidget::signal_combined, this, &LMHallWidget::slot_combined);
    connect(this, &LMHallWidget::signal_kill_splited, window, &LMGameWidget::slot_kill_webprocess);
    connect(this, &LMHallWidget::signal_visible_splited, window, &LMGameWidget::slot_visible_splited);
    // Its own close button ends the game there: the hall forgets the entry then.
    window->installEventFilter(this);
    _combined_data e;
    e.hwndPage = record->firstPageWindow();
    e.hwndHost = record->ipcWindow();
    e.hwndWindow = window->handle();
    e.nSmall = smallAccount ? 1 : 0;
    e.strTitle = m_pTabs->text(n);
    // The split entry and the window hold the same record pointer. The tab is removed without
    // deleting the record.
    e.pProcess = record;
    m_splitList.append(e);
    m_gameWidgets.append(window);
    window->attach(e);
    removeGameTab(n);
    return 0;
}

bool LMHallWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close) {
        if (auto *window = qobject_cast<LMGameWidget *>(watched)) {
            // Any close of a game window, whether by its own button, by combining or after a
            // crash, drops its entry and schedules its deletion.
            m_splitList.removeOne(window->data());
            m_gameWidgets.removeAll(window);
            window->deleteLater();
        }
    }
    return LMBaseForeWidget::eventFilter(watched, event);
}

void LMHallWidget::removeGameTab(int index)
{
    m_pTabs->removeTab(index);
}

void LMHallWidget::closeAllTabs()
{
    m_pSpare->deactivate();
    // Works from the last tab down, so no close button right of a removed tab needs renumbering.
    // Each record is deleted after its tab goes.
    for (int i = m_pTabs->count() - 1; i >= 1; --i) {
        ChildWebHost *record = m_pTabs->record(i);
        m_pTabs->removeTab(i);
        delete record;
    }
    // Detached windows are told to kill their page hosts' processes.
    emit signal_kill_splited();
    // Games ended on purpose are no crash: their detached windows close now, before their
    // page watchers could report the pages gone.
    const QList<QPointer<LMGameWidget>> windows = m_gameWidgets;
    // Iterates over a copy, since each close removes its window from m_gameWidgets through
    // eventFilter.
    for (const QPointer<LMGameWidget> &window : windows) {
        if (window)
            window->close();
    }
    QThread::msleep(100);
}

// ---- advertisements, custom address ------------------------------------------------

void LMHallWidget::slot_ad_finished(QNetworkReply *reply)
{
    // The advert slots only pass their work on to the carousel.
    m_pAdCarousel->finished(reply);
}

void LMHallWidget::slot_ad_request()
{
    m_pAdCarousel->request(m_strCredential);
}

void LMHallWidget::slot_ad_carousel()
{
    m_pAdCarousel->carousel();
}

void LMHallWidget::slot_ad_openurl()
{
    m_pAdCarousel->openUrl();
}

void LMHallWidget::slot_addtab_by_inputurl()
{
    auto *dialog = new LMInputURLWidget;
    // The typed text is read before the dialog is deleted. Only an answer of 1 goes on, and an
    // empty game address ends it.
    const int answer = dialog->execModal();
    const QString typed = dialog->text();
    delete dialog;
    if (answer != 1)
        return;
    const QString a = LMInputURLWidget::gameAddress(typed);
    if (a.isEmpty())
        return;
    // A typed address opens without the game rules: no jump target, credentials, game id
    // or plug-ins; the tab text comes from the page's first title.
    const LMUserInfo *user = LMManager::instance()->currentUser();
    // The game id is empty, so the profile key uses game 0.
    startGame(QString(), a, QString(), false, user ? user->username : QString());
}

QString LMHallWidget::currentGameId() const
{
    // The home tab has no game; game tabs carry their page record's text.
    const int index = m_pTabs->current();
    const ChildWebHost *record = index > 0 ? m_pTabs->record(index) : nullptr;
    return record ? record->text() : QString();
}
