#pragma once

#include "core/lmcombineddata.h"
#include "widgets/lmbaseforewidget.h"

#include <QColor>
#include <QList>
#include <QMutex>
#include <QString>

namespace Ui {
class LMHallWidget;
}

class LMAdCarousel;
class LMBoxPlugins;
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

    // Game tabs. Until the game-tab work fills them in, a tab has no page record and these
    // act on an empty list of game pages.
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

    bool winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result) override;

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
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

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
    QRect gameArea() const;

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

    // Colour forced on the game area by the next paint (erase-background messages).
    QColor m_eraseColor;
};
