#pragma once

#include "core/lmcombineddata.h"
#include "widgets/lmbaseforewidget.h"

#include <QColor>
#include <QList>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>

namespace Ui {
class LMHallWidget;
}

class LMAdCarousel;
class LMBoxPlugins;
class LMChildMessages;
class LMGameTabs;
class LMGameWidget;
class LMPagePlacement;
class LMPageWatcher;
class LMSparePageHost;
struct LMSmallInfo;
class LMGlobalShortcut;
class LMGiftWidget;
class LMIEWidget;
class LMSmallHomeWidget;
class LMToolButton;
class QMenu;
class QNetworkReply;
struct LMUserInfo;

// The hall: the client's main window. Created once, hidden, at start-up (its handle is
// g_hwndHall); message 2026 signs a user in and shows it. The home area holds three site
// pages; game tabs hold the games, whose page windows sit in the game area.
class LMHallWidget : public LMBaseForeWidget
{
    Q_OBJECT

public:
    LMHallWidget();
    ~LMHallWidget() override;

    // Home true: the home area is shown; false: a game tab's game area stays empty.
    void setHomeLayout(bool home);
    // A picture as the left-side button of a tab (its size less 5 x 5).
    void setTabIcon(int index, const QString &image);

    // Game tabs: each runs its game in a page host process whose page fills the game area.
    void openGame(const QString &title, const QString &address, int kind);
    void showCurrentPage();
    void hideAllPages();
    void placeCurrentPage(int flags);
    void raiseCurrentPage();
    void togglePageFullScreen();
    bool refreshCurrentPage();
    int splitCurrentTab(bool smallAccount);
    void removeGameTab(int index);
    void closeAllTabs();

    // The credential query of the signed-in user ("?uid=..&token=.."), empty before.
    QString credential() const { return m_strCredential; }
    LMIEWidget *mainBrowser() const { return m_pMainBrowser; }
    LMIEWidget *myGamesBrowser() const { return m_pMyGamesBrowser; }
    LMIEWidget *recentBrowser() const { return m_pRecentBrowser; }
    bool isBossHidden() const { return m_bBossHidden; }
    bool isPageFullScreen() const { return m_bPageFullScreen; }
    QList<_combined_data> splitList() const { return m_splitList; }
    // The delay of the update check after a sign-in (3000 ms); negative: no check.
    void setUpdateCheckDelay(int ms);
    // The idle time after which a page host is started ahead of the next game (a few
    // seconds); negative: never.
    void setSpareHostDelay(int ms);

    bool winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result) override;
    bool copyData(LMHandle from, quintptr code, const QByteArray &payload) override;

signals:
    void signal_kill_splited();
    void signal_visible_splited(bool bvis);

public slots:
    void slotTabClosedReqed();
    void slotLMtoolClicked();
    void slotCurrentChanged(int index);
    void slotBeginGame(QString name, int argc, void *argv);
    void slot_tbuser_clicked();
    void slot_combined(_combined_data data);
    void slotUsersafe();
    void slotSwitchuser();
    void slotSetting();
    void slotHomepage();
    void slotBBS();
    void slotQuestion();
    void slotCheckUpdate();
    void slotAbout();
    void slotQuit();
    void slotCheckUpdateAfterLogin();
    void slot_hotkey_activated(int ntype);
    void slot_ad_finished(QNetworkReply *reply);
    void slot_ad_request();
    void slot_ad_carousel();
    void slot_ad_openurl();
    void slot_addtab_by_inputurl();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    void drawBackground(QPainter &painter) override;
    void initUi() override;
    void initConnections() override;
    void initWindow() override;
    void applyLayeredStyle() override;
    void createShadow() override;

    void onMove(const LMNativeMessage &msg, qintptr *result) override;
    void onSize(const LMNativeMessage &msg, qintptr *result) override;
    bool onNcHitTest(const LMNativeMessage &msg, qintptr *result) override;
    void onSysCommand(const LMNativeMessage &msg, qintptr *result) override;
    void onNcLButtonDown(const LMNativeMessage &msg, qintptr *result) override;
    void onActivate(const LMNativeMessage &msg, qintptr *result) override;
    void onNcActivate(const LMNativeMessage &msg, qintptr *result) override;

    // Reserved for windows derived from the hall; does nothing here.
    virtual void onReserved(int value);

private:
    void createMenus();
    void setButtonImages();
    void signIn(const LMUserInfo &user);
    void showHall();
    void postToggleMaximized();
    void bossKey();
    void nextTab();
    void showNoGameMessage();
    void openRedirect(const QString &target);
    // Game id of the current tab (its page record's text); empty on the home tab and for a
    // tab opened from a typed address.
    QString currentGameId() const;
    bool isHomeTab() const;
    void openGameAs(const QString &title, const QString &address, int kind, const QString &account);
    void startGame(const QString &title, const QString &gameAddress, const QString &gameId, bool small,
                   const QString &account);
    void onSmallGame(const LMSmallInfo &info);
    void onPageCreated(quintptr cookie, LMHandle page);
    void onPageTitle(LMHandle page, const QString &text, const QByteArray &raw);
    void onPageGone(LMHandle page);
    void onPageCrashed(LMHandle page);
    void showCrashMessage(const QString &text, const QString &title, QWidget *parent);
    QRect gameArea() const;
    void fillGameArea(const QColor &color);

    Ui::LMHallWidget *m_pUi;
    QList<LMToolButton *> m_titleButtons;
    QList<LMToolButton *> m_sideButtons;
    QList<LMToolButton *> m_navButtons;
    QList<LMToolButton *> m_gameButtons;
    QWidget *m_pSidePanel = nullptr;
    LMIEWidget *m_pRecentBrowser = nullptr;
    LMIEWidget *m_pMyGamesBrowser = nullptr;
    LMIEWidget *m_pMainBrowser = nullptr;
    QString m_strCredential;
    QMutex m_mutex;
    QMenu *m_pSetMenu = nullptr;
    QMenu *m_pHomeMenu = nullptr;
    QMenu *m_pUserMenu = nullptr;
    LMSmallHomeWidget *m_pSmallHome = nullptr;
    bool m_bBossHidden = false;
    bool m_bPageFullScreen = false;
    LMBoxPlugins *m_pBoxPlugins = nullptr;
    LMGiftWidget *m_pGiftWidget = nullptr;
    QList<_combined_data> m_splitList;
    LMAdCarousel *m_pAdCarousel = nullptr;   // m_adList, m_pAdManager and m_pAdTimer
    LMGlobalShortcut *m_pUrlShortcut = nullptr;

    LMGameTabs *m_pTabs = nullptr;
    LMPagePlacement *m_pPlacement = nullptr;
    LMPageWatcher *m_pWatcher = nullptr;
    LMChildMessages *m_pChildMessages = nullptr;
    LMSparePageHost *m_pSpare = nullptr;
    QList<QPointer<LMGameWidget>> m_gameWidgets;
    int m_updateCheckDelayMs = 3000;
};
