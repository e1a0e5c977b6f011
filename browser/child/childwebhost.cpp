/*
 * Starts a page-host process from the chosen executable with the page-host switches and a new UUID
 * as its IPC name, passing the profile key and the "ahead" flag through its environment. It then
 * connects to the child's endpoint, either blocking in start() or by timer polls in
 * startInBackground(), and keeps only a peer whose process id is the one it launched. Once
 * greeted, requests go to the child's IPC window as copy-data messages, and accepted page windows
 * become ChildWebEntry objects this host owns. Destruction deletes the entries, lets the peer go
 * later and ends the process after a delay without waiting.
 */
#include "browser/child/childwebhost.h"

#include "browser/child/childipc.h"
#include "browser/child/childwebentry.h"
#include "browser/lmgameprofile.h"
#include "platform/ipcpeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUuid>

using namespace LMChildIpc;

namespace {
// Shared by every host; empty means executable() falls back to this application's own file.
QString g_executable;
}

ChildWebHost::ChildWebHost(QObject *parent)
    : QObject(parent)
{
}

ChildWebHost::~ChildWebHost()
{
    // Each entry's destructor posts WM_CLOSE to its page window and a close-page request to
    // m_ipcWnd, which is still set here, so entries must go before the IPC window is asked to
    // close.
    qDeleteAll(m_entries);
    m_entries.clear();
    if (m_peer) {
        if (m_ipcWnd)
            m_peer->post(m_ipcWnd, WM_CLOSE, 0, 0);
        // Its windows are gone for the hall from now on.
        m_peer->forgetRemoteWindows();
        // The host may be deleted by a handler of one of the peer's own messages: the
        // connection goes when that handling is over.
        m_peer->setParent(nullptr);
        m_peer->deleteLater();
    }
    // Null when launch() never ran.
    if (!m_process)
        return;
    // The process object outlives the host until the child has gone: 100 ms to close by
    // itself (more when it stores game data), then it is ended. Nothing here waits, so a
    // hung child cannot hold the hall.
    QProcess *process = m_process;
    m_process = nullptr;
    process->setParent(nullptr);
    // A process that has already ended would never emit finished, so it is deleted at once.
    if (process->state() == QProcess::NotRunning) {
        delete process;
        return;
    }
    // The timer below has the process as its context, so once the process deletes itself on
    // finishing, the kill lambda never runs.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // With an empty key the child gets 100 ms; with a key, for example a game's, it gets 1500 ms
    // before kill().
    QTimer::singleShot(m_profileKey.isEmpty() ? EndDelayMs : StoringEndDelayMs, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
}

void ChildWebHost::setExecutable(const QString &path)
{
    g_executable = path;
}

QString ChildWebHost::executable()
{
    return g_executable.isEmpty() ? QCoreApplication::applicationFilePath() : g_executable;
}

QStringList ChildWebHost::childArguments(LMHandle hallWindow, const QString &ipcName)
{
    return {QStringLiteral("-LMGameBox"), QStringLiteral("-LMGameBoxChildProcess"),
            QStringLiteral("-LMHallWnd=%1").arg(qlonglong(hallWindow)),
            QStringLiteral("-ChildIPCWndName=%1").arg(ipcName)};
}

bool ChildWebHost::launch(LMHandle hallWindow, bool ahead)
{
    if (m_process)
        return false;
    m_hallWnd = hallWindow;
    // A fresh name per launch; adopt() still checks the process id, since a name alone does not
    // prove who answers.
    m_ipcName = QUuid::createUuid().toString(QUuid::WithBraces);
    m_process = new QProcess(this);
    // The child's stdout and stderr go straight to the hall's.
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The inherited value is removed first so a child without a key never receives the hall's own;
    // the ahead variable is treated the same way.
    environment.remove(QString::fromLatin1(LMGameProfile::environmentName()));
    if (!m_profileKey.isEmpty())
        environment.insert(QString::fromLatin1(LMGameProfile::environmentName()), m_profileKey);
    environment.remove(QString::fromLatin1(LMGameProfile::aheadEnvironmentName()));
    if (ahead)
        environment.insert(QString::fromLatin1(LMGameProfile::aheadEnvironmentName()), QStringLiteral("1"));
    m_process->setProcessEnvironment(environment);
    m_process->start(executable(), childArguments(m_hallWnd, m_ipcName));
    // On failure m_process stays set, so a later launch() returns false and the object lives until
    // the destructor.
    if (!m_process->waitForStarted(StartTimeoutMs)) {
        qWarning("ChildWebHost: cannot start the page host: %s", qPrintable(m_process->errorString()));
        return false;
    }
    m_processId = m_process->processId();
    return true;
}

bool ChildWebHost::adopt(LMIpcPeer *peer)
{
    // Only the process started here may answer under that name.
    if (peer->processId() != m_processId) {
        qWarning("ChildWebHost: endpoint %s belongs to process %lld, not %lld", qPrintable(m_ipcName),
                 peer->processId(), m_processId);
        // The peer is deleted here; callers must not touch it after false.
        delete peer;
        return false;
    }
    m_peer = peer;
    // Only these four message kinds are taken from the child.
    m_peer->setAcceptedMessages({WM_IPC_PAGECREATED, WM_IPC_NEWHOST, WM_IPC_PAGENOTIFY, WM_COPYDATA});
    connect(m_peer, &LMIpcPeer::disconnected, this, &ChildWebHost::processGone);
    return true;
}

int ChildWebHost::start(LMHandle hallWindow)
{
    QElapsedTimer elapsed;
    elapsed.start();
    if (!launch(hallWindow, false))
        return -1;

    // The counterpart of looking for the child's IPC window every 10 ms: its endpoint.
    LMIpcPeer *peer = nullptr;
    // connectTo fails until the child has made its endpoint; this blocks the calling thread,
    // polling every 10 ms until 1999 ms pass or the child exits.
    while (!(peer = LMIpcPeer::connectTo(m_ipcName, m_hallWnd, this))) {
        if (elapsed.elapsed() > StartTimeoutMs || m_process->state() == QProcess::NotRunning)
            return -1;
        QThread::msleep(StartPollMs);
    }
    if (!adopt(peer))
        return -1;
    // The greeting gets what is left of the budget: connected after 1500 ms leaves 499 ms, and
    // qMax keeps at least 1 ms once it is spent.
    if (!m_peer->waitForGreeting(int(qMax<qint64>(1, StartTimeoutMs - elapsed.elapsed()))))
        return -1;
    // The greeting carries the child's IPC window, the target of every later request.
    m_ipcWnd = m_peer->remoteMainWindow();
    return 0;
}

void ChildWebHost::startInBackground(LMHandle hallWindow, int timeoutMs)
{
    if (!launch(hallWindow, true)) {
        // Queued, so a receiver connected just after this call still gets the signal.
        QMetaObject::invokeMethod(this, [this] { emit started(false); }, Qt::QueuedConnection);
        return;
    }
    // Looked for on the event loop, so the hall goes on meanwhile.
    auto *poll = new QTimer(this);
    poll->setInterval(StartPollMs);
    // poll stops on the first call, so started is emitted once even if timeout, process death and
    // greeting all reach finish.
    auto finish = [this, poll](bool ok) {
        if (!poll->isActive())
            return;
        poll->stop();
        poll->deleteLater();
        emit started(ok);
    };
    // Parented to poll, this check is dropped once poll is deleted; it fails only if no IPC window
    // has come yet.
    QTimer::singleShot(timeoutMs, poll, [this, finish] {
        if (!m_ipcWnd)
            finish(false);
    });
    connect(poll, &QTimer::timeout, this, [this, poll, finish] {
        if (!m_process || m_process->state() == QProcess::NotRunning) {
            finish(false);
            return;
        }
        // After adoption the ticks only watch for the child's death while the greeting is awaited.
        if (m_peer)
            return;
        LMIpcPeer *peer = LMIpcPeer::connectTo(m_ipcName, m_hallWnd, this);
        if (!peer)
            return;
        if (!adopt(peer)) {
            finish(false);
            return;
        }
        auto greeted = [this, finish] {
            m_ipcWnd = m_peer->remoteMainWindow();
            finish(m_ipcWnd != 0);
        };
        // The greeting may already have come during connectTo; the connection otherwise dies with
        // poll.
        if (m_peer->remoteMainWindow())
            greeted();
        else
            connect(m_peer, &LMIpcPeer::greeted, poll, greeted);
    });
    poll->start();
}

bool ChildWebHost::assignProfile(const QString &key)
{
    // The profile can change only before the first page is accepted.
    if (!m_ipcWnd || !LMMessages::isWindow(m_ipcWnd) || !m_entries.isEmpty())
        return false;
    // The key goes as Latin-1 with a trailing NUL; an empty key sends an empty payload.
    const QByteArray payload = key.isEmpty() ? QByteArray() : key.toLatin1() + '\0';
    if (!LMMessages::sendCopyData(m_ipcWnd, 0, CopySetProfile, payload))
        return false;
    // Kept only when the send succeeded; a non-empty key also selects the longer end delay.
    m_profileKey = key;
    return true;
}

bool ChildWebHost::warmUp()
{
    if (!m_ipcWnd || !LMMessages::isWindow(m_ipcWnd) || !m_entries.isEmpty())
        return false;
    return LMMessages::sendCopyData(m_ipcWnd, 0, CopyWarmUp, QByteArray());
}

int ChildWebHost::openPage(const QByteArray &url, quintptr cookie)
{
    if (!m_ipcWnd || !LMMessages::isWindow(m_ipcWnd))
        return -1;
    const QByteArray payload = url.isEmpty() ? QByteArray() : url + '\0';
    // The send's result is not checked: 0 only means the IPC window existed.
    LMMessages::sendCopyData(m_ipcWnd, cookie, CopyOpenPage, payload);
    return 0;
}

bool ChildWebHost::isConnected() const
{
    return m_peer && m_peer->isConnected();
}

ChildWebEntry *ChildWebHost::addEntry(LMHandle pageWindow)
{
    auto *entry = new ChildWebEntry(this, pageWindow);
    m_entries.append(entry);
    return entry;
}

LMHandle ChildWebHost::firstPageWindow() const
{
    return m_entries.isEmpty() ? 0 : m_entries.first()->pageWindow();
}

qint64 ChildWebHost::processIdOfWindow(LMHandle window)
{
    // Windows without a peer give 0.
    const LMIpcPeer *peer = LMIpcPeer::peerOf(window);
    return peer ? peer->processId() : 0;
}
