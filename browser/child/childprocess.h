#pragma once

#include "platform/messages.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <thread>

class LMIpcEndpoint;
class QWebEngineProfile;
class QWindow;
class WebPage;

// The page-host process ("-LMGameBox -LMGameBoxChildProcess -LMHallWnd=<handle>
// -ChildIPCWndName=<name>"): its IPC window takes the hall's requests over the endpoint
// named after the IPC name, its pages report to the hall, and it ends within about two
// seconds after the hall has gone (at once when the hall process dies).
//
// The pages share this process' GUI thread: Qt WebEngine runs there only. The renderer
// runs inside the process too (LMWebSwitches): a page that crashes ends its own host
// and no other game.
class ChildProcess final : public QObject, public LMMessageReceiver
{
    Q_OBJECT

public:
    static constexpr int WatchdogMs = 1000;
    // How long after a page settles the process gives its freed heap back.
    static constexpr int TrimDelayMs = 2000;
    static constexpr int HeapArenas = 2;

    // The four switches, case-insensitively; false when they do not match, the handle is
    // zero or the name is empty.
    static bool parseArguments(const QStringList &arguments, LMHandle *hallWindow, QString *ipcName);
    // The run mode: arguments are those after the program name. Returns the exit code.
    static int run(const QStringList &arguments);

    ChildProcess(LMHandle hallWindow, const QString &ipcName);
    ~ChildProcess() override;

    // Creates the IPC window and its endpoint and starts the watchdog.
    bool start();
    LMHandle ipcWindow() const { return m_ipcWnd; }
    LMHandle hallWindow() const { return m_hallWnd; }
    QList<WebPage *> pages() const;

    bool winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result) override;
    bool copyData(LMHandle from, quintptr code, const QByteArray &payload) override;

private:
    WebPage *createPage(const QByteArray &url);
    WebPage *findPage(LMHandle handle) const;
    void onPageClosing(LMHandle handle);
    bool warmUp();
    void dropReadyPage();
    void onIpcTimer();
    void destroyIpcWindow();
    void watchdog();
    bool hallExists() const;

    LMHandle m_hallWnd;
    QString m_ipcName;
    QWebEngineProfile *m_profile = nullptr;
    // A host started ahead of its game whose engine allows one profile makes it at start,
    // without storage; the game's key gives it its folders.
    QWebEngineProfile *m_aheadProfile = nullptr;
    // Set once the profile is settled: at start from the environment, or by the hall later.
    bool m_profileChosen = false;
    LMHandle m_ipcWnd = 0;
    // The first game page, made with the engine and its renderer before its address came.
    WebPage *m_readyPage = nullptr;
    QByteArray m_pendingUrl;
    QList<QPointer<WebPage>> m_pages;
    QWindow *m_ipcWindow = nullptr;
    LMIpcEndpoint *m_endpoint = nullptr;
    QTimer m_ipcTimer;
    QTimer m_trimTimer;
    std::atomic<bool> m_hallSeen {false};
    std::atomic<bool> m_stopping {false};
    std::thread m_watchdog;
};
