// The message layer between processes: this test against a peer process (the test program
// itself started with --peer), over the owner-only local socket. No display needed.

#include "browser/child/childprocess.h"
#include "browser/child/childwebhost.h"
#include "platform/ipcendpoint.h"
#include "platform/ipcpeer.h"
#include "platform/messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QUuid>
#include <QtEndian>

namespace {

// Runs the same binary in two roles: started with --peer and a name, it becomes a peer that
// listens on that name and serves PeerWindow with a fixed set of numbered commands; otherwise it
// runs the test class. Before each test, init starts such a peer under a fresh UUID name, keeps
// trying LMIpcPeer::connectTo, and waits for the greeting that names the peer's main window. Tests
// then send or post commands to PeerWindow through LMMessages, and the peer replies to TestWindow,
// where Recorder logs what arrives. The last two tests check name sanitizing and child argument
// parsing without using the peer.
constexpr LMHandle PeerWindow = 0x5000;
constexpr LMHandle TestWindow = 0x7000;

// Command numbers known to both processes: the 100s are handled by the peer's window and the 200s
// by the test window, where Recorder answers Times.
enum : uint {
    Add = 100,         // answer wParam + lParam
    Hang = 101,        // sleep 3 s, answer 1
    Nested = 102,      // send Times to the test window with wParam, answer its result + 1
    PostBack = 103,    // post Posted to the test window
    Garbage = 104,     // write the garbage case wParam to the test
    Announce = 105,    // announce the window wParam as the peer's
    PostRefused = 106, // post Refused to the test window
    Times = 200,       // (test window) answer wParam * 10
    Posted = 201,
    Refused = 202,
};

// Bytes the peer writes straight onto the connection for the Garbage command, chosen by its
// wParam; the data table uses cases 0 to 2, and garbageToPeerDropsOnlyTheConnection writes case 1
// in the other direction.
QByteArray garbage(int index)
{
    switch (index) {
    case 0: return QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n").repeated(20);
    case 1: return QByteArray(4, '\xff') + QByteArray(64, 'x');             // length far too big
    case 2: return QByteArray::fromHex("2c000000") + '\x63' + QByteArray(43, '\0'); // unknown kind
    default: return QByteArray::fromHex("03000000") + "abc";                 // shorter than a header
    }
}

// The test window's receiver. It records every message and returns true for all of them, so every
// message counts as handled. It answers Times with wParam * 10, so 3 gives 30 and 5 gives 50.
class Recorder final : public LMMessageReceiver
{
public:
    bool winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result) override
    {
        received.append(message);
        // The null check lets the recorder take calls that have no answer slot.
        if (message == Times && result)
            *result = qintptr(wParam * 10);
        Q_UNUSED(lParam);
        return true;
    }
    bool copyData(LMHandle from, quintptr code, const QByteArray &payload) override
    {
        copies.append({from, code, payload});
        return true;
    }

    struct Copy { LMHandle from; quintptr code; QByteArray payload; };
    QList<uint> received;
    QList<Copy> copies;
};

// The peer process' window.
class PeerReceiver final : public LMMessageReceiver
{
public:
    // Set by runPeer before listen; Garbage and Announce need it.
    LMIpcEndpoint *endpoint = nullptr;

    // The first connection on the endpoint, or null when there is none, which is why Garbage
    // checks it before writing.
    LMIpcPeer *peer() const { return endpoint->peers().value(0); }

    // Returning false for an unknown message makes the sender get 0, as sendIsAnswered expects.
    // Hang blocks the peer's thread for 3 s, longer than the default send timeout. Nested sends
    // back to the test window while the test is still waiting: with wParam 5, Times answers 50 and
    // the peer answers 51.
    bool winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result) override
    {
        qintptr answer = 0;
        switch (message) {
        case Add: answer = qintptr(wParam + lParam); break;
        case Hang: QThread::sleep(3); answer = 1; break;
        case Nested: answer = LMMessages::sendMessage(TestWindow, Times, wParam) + 1; break;
        case PostBack: LMMessages::postMessage(TestWindow, Posted); break;
        case PostRefused: LMMessages::postMessage(TestWindow, Refused); break;
        // writeRaw bypasses the normal framing, so the test side receives these bytes unframed.
        case Garbage: if (peer()) peer()->writeRaw(garbage(int(wParam))); break;
        // Claims the window number given in wParam as one of the peer's windows on the test side.
        case Announce: endpoint->announceWindow(LMHandle(wParam)); break;
        default: return false;
        }
        *result = answer;
        return true;
    }
    // Sends the payload back reversed, with the same from and code, before answering, so "abc\0"
    // comes back as "\0cba". It answers true only for code 7, so the sender sees true for 7 and
    // false for 8.
    bool copyData(LMHandle from, quintptr code, const QByteArray &payload) override
    {
        QByteArray reversed;
        for (auto it = payload.crbegin(); it != payload.crend(); ++it)
            reversed.append(*it);
        LMMessages::sendCopyData(TestWindow, from, code, reversed);
        return code == 7;
    }
};

// Exits with 2 if listening fails. Otherwise it returns the event loop's code, which is 0 after
// the quit triggered when the test side disconnects.
int runPeer(const QString &name)
{
    PeerReceiver receiver;
    LMMessages::registerWindow(PeerWindow, &receiver);
    LMIpcEndpoint endpoint;
    receiver.endpoint = &endpoint;
    // With only one connection expected, losing it ends the peer process.
    QObject::connect(&endpoint, &LMIpcEndpoint::peerDisconnected, qApp, &QCoreApplication::quit);
    if (!endpoint.listen(name, PeerWindow))
        return 2;
    return QCoreApplication::exec();
}

} // namespace

class TestIpcPeer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sendIsAnswered();
    void postsAndCopyDataTravel();
    void nestedSendWhileWaiting();
    void hungPeerIsWaitedForBoundedly();
    void onlyAcceptedMessagesArrive();
    void peerCannotTakeOverLocalWindows();
    void garbageFromPeerDropsIt_data();
    void garbageFromPeerDropsIt();
    void garbageToPeerDropsOnlyTheConnection();
    void deadPeerWindowsVanish();
    void endpointPath_data();
    void endpointPath();
    void childArguments_data();
    void childArguments();

private:
    // The peer process, restarted for each test.
    QProcess m_process;
    // The connection to the peer; owned here and deleted in cleanup.
    LMIpcPeer *m_peer = nullptr;
    // Registered as TestWindow for the whole test.
    Recorder m_recorder;
};

void TestIpcPeer::init()
{
    LMMessages::registerWindow(TestWindow, &m_recorder);
    // Assignment clears the recorded lists but keeps the object's address, so the registration
    // above stays valid.
    m_recorder = Recorder();
    // A fresh name for each test keeps endpoints from earlier runs out of the way.
    const QString name = QUuid::createUuid().toString(QUuid::WithBraces);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peer"), name});
    QVERIFY(m_process.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    // The peer may not be listening yet right after it starts, so connecting is retried every 10
    // ms for up to 10 s.
    while (!(m_peer = LMIpcPeer::connectTo(name, TestWindow)) && timer.elapsed() < 10000)
        QThread::msleep(10);
    QVERIFY(m_peer);
    QCOMPARE(m_peer->processId(), m_process.processId());
    // After the greeting, the peer's main window exists on this side and maps to this connection.
    QVERIFY(m_peer->waitForGreeting(5000));
    QCOMPARE(m_peer->remoteMainWindow(), PeerWindow);
    QVERIFY(LMMessages::isWindow(PeerWindow));
    QCOMPARE(LMIpcPeer::peerOf(PeerWindow), m_peer);
}

void TestIpcPeer::cleanup()
{
    delete m_peer;
    m_peer = nullptr;
    // The peer should quit on its own once the connection is gone. If it is still running after 3
    // s it is killed, and the test waits up to 1 s more for it to end.
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(1000);
    LMMessages::unregisterWindow(TestWindow);
}

void TestIpcPeer::sendIsAnswered()
{
    // Add answers wParam + lParam: 2 + 3 = 5.
    QCOMPARE(LMMessages::sendMessage(PeerWindow, Add, 2, 3), qintptr(5));
    QCOMPARE(LMMessages::sendMessage(PeerWindow, Add, 40, 2), qintptr(42));
    // A message the peer's window does not handle answers 0.
    QCOMPARE(LMMessages::sendMessage(PeerWindow, 999, 1, 1), qintptr(0));
}

void TestIpcPeer::postsAndCopyDataTravel()
{
    QVERIFY(LMMessages::postMessage(PeerWindow, PostBack));
    // A post is asynchronous, so the test waits until Posted arrives.
    QTRY_VERIFY(m_recorder.received.contains(Posted));
    // Copy data: from (dwData) and code travel unchanged; the answer is the peer's.
    QVERIFY(LMMessages::sendCopyData(PeerWindow, 42, 7, QByteArray("abc\0", 4)));
    QVERIFY(!LMMessages::sendCopyData(PeerWindow, 42, 8, QByteArray("x")));
    // No waiting is needed here, because the peer sends each reversed copy before it answers.
    QCOMPARE(m_recorder.copies.size(), 2);
    QCOMPARE(m_recorder.copies.at(0).from, LMHandle(42));
    QCOMPARE(m_recorder.copies.at(0).code, quintptr(7));
    QCOMPARE(m_recorder.copies.at(0).payload, QByteArray("\0cba", 4));
    // The largest payload passes, a larger one is not sent at all.
    QVERIFY(LMMessages::sendCopyData(PeerWindow, 1, 7, QByteArray(LMIpcPeer::MaxPayload, 'a')));
    QVERIFY(!LMMessages::sendCopyData(PeerWindow, 1, 7, QByteArray(LMIpcPeer::MaxPayload + 1, 'a')));
    // An oversized payload that was refused leaves the connection usable: Add 1 + 1 still answers
    // 2.
    QCOMPARE(LMMessages::sendMessage(PeerWindow, Add, 1, 1), qintptr(2));
}

void TestIpcPeer::nestedSendWhileWaiting()
{
    // The peer asks this side while this side waits for its answer: served at once.
    QCOMPARE(LMMessages::sendMessage(PeerWindow, Nested, 5), qintptr(51));
}

void TestIpcPeer::hungPeerIsWaitedForBoundedly()
{
    QElapsedTimer timer;
    timer.start();
    // Hang sleeps for 3 s, so the send gives up after the default timeout and answers 0; the check
    // allows 500 ms of slack.
    QCOMPARE(LMMessages::sendMessage(PeerWindow, Hang), qintptr(0));
    QVERIFY2(timer.elapsed() < LMIpcPeer::DefaultSendTimeoutMs + 500, qPrintable(QString::number(timer.elapsed())));
    // Once the peer answers again, its late answer is not mistaken for a newer one.
    m_peer->setSendTimeout(5000);
    QCOMPARE(LMMessages::sendMessage(PeerWindow, Add, 20, 3), qintptr(23));
}

void TestIpcPeer::onlyAcceptedMessagesArrive()
{
    // The filter sits on this side and accepts only Posted.
    m_peer->setAcceptedMessages({Posted});
    LMMessages::postMessage(PeerWindow, PostRefused);
    LMMessages::postMessage(PeerWindow, PostBack);
    QTRY_VERIFY(m_recorder.received.contains(Posted));
    // Refused is posted before PostBack. After Posted has arrived and a synchronous round trip has
    // finished, Refused would already have been recorded if it had been let through.
    QCOMPARE(LMMessages::sendMessage(PeerWindow, Add, 1, 2), qintptr(3));
    QVERIFY(!m_recorder.received.contains(Refused));
    // Copy data is a message of its own in that set.
    QVERIFY(!LMMessages::sendCopyData(PeerWindow, 1, 7, "x") || m_recorder.copies.isEmpty());
    QVERIFY(m_recorder.copies.isEmpty());
}

void TestIpcPeer::peerCannotTakeOverLocalWindows()
{
    // Announcing an existing local window must not remap it to the peer, while the unknown 0x9000
    // becomes the peer's window.
    LMMessages::sendMessage(PeerWindow, Announce, TestWindow);
    LMMessages::sendMessage(PeerWindow, Announce, 0x9000);
    QTRY_VERIFY(LMMessages::isWindow(0x9000));
    QCOMPARE(LMIpcPeer::peerOf(0x9000), m_peer);
    QVERIFY(!LMIpcPeer::peerOf(TestWindow));
    // Times still reaches the local recorder: 3 * 10 = 30.
    QCOMPARE(LMMessages::sendMessage(TestWindow, Times, 3), qintptr(30));
}

void TestIpcPeer::garbageFromPeerDropsIt_data()
{
    QTest::addColumn<int>("garbage");
    QTest::newRow("text") << 0;
    QTest::newRow("huge length") << 1;
    // Only cases 0 to 2 are tested here; the short default case is not used.
    QTest::newRow("unknown kind") << 2;
}

void TestIpcPeer::garbageFromPeerDropsIt()
{
    QFETCH(int, garbage);
    QSignalSpy gone(m_peer, &LMIpcPeer::disconnected);
    LMMessages::postMessage(PeerWindow, Garbage, quintptr(garbage));
    // One disconnected signal is emitted, the peer's windows are removed, and sends to them answer
    // 0.
    QTRY_COMPARE(gone.size(), 1);
    QVERIFY(!m_peer->isConnected());
    QVERIFY(!LMMessages::isWindow(PeerWindow));
    QCOMPARE(LMMessages::sendMessage(PeerWindow, Add, 1, 1), qintptr(0));
}

void TestIpcPeer::garbageToPeerDropsOnlyTheConnection()
{
    QSignalSpy gone(m_peer, &LMIpcPeer::disconnected);
    m_peer->writeRaw(garbage(1));
    QTRY_COMPARE(gone.size(), 1);
    // The peer did not crash: it runs on, or ended normally once its only connection was gone.
    QTest::qWait(200);
    if (m_process.state() == QProcess::NotRunning) {
        QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_process.exitCode(), 0);
    }
}

void TestIpcPeer::deadPeerWindowsVanish()
{
    LMMessages::sendMessage(PeerWindow, Announce, 0x9100);
    QTRY_VERIFY(LMMessages::isWindow(0x9100));
    // Killing the peer is enough to remove both its main window and the window it announced,
    // within 1 s.
    m_process.kill();
    QTRY_VERIFY_WITH_TIMEOUT(!LMMessages::isWindow(PeerWindow) && !LMMessages::isWindow(0x9100), 1000);
    QVERIFY(!LMIpcPeer::peerOf(0x9100));
}

// An empty ending means an empty path is expected. The rows show that braces, dots and slashes are
// dropped, that a name with nothing usable gives an empty path, that 300 characters are cut to 64,
// and that the result starts with the /lmgamebox- prefix.
void TestIpcPeer::endpointPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ending");
    QTest::newRow("guid") << QStringLiteral("{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}")
                          << QStringLiteral("/lmgamebox-0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    QTest::newRow("path tricks") << QStringLiteral("../../etc/passwd") << QStringLiteral("/lmgamebox-etcpasswd");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("nothing usable") << QStringLiteral("äöü/ .") << QString();
    QTest::newRow("too long") << QString(300, QLatin1Char('a')) << QStringLiteral("/lmgamebox-") + QString(64, QLatin1Char('a'));
}

void TestIpcPeer::endpointPath()
{
    QFETCH(QString, name);
    QFETCH(QString, ending);
    // Only the ending is checked, since the directory in front of it is not fixed here.
    const QString path = LMIpcPeer::endpointPath(name);
    if (ending.isEmpty())
        QVERIFY(path.isEmpty());
    else
        QVERIFY2(path.endsWith(ending), qPrintable(path));
}

// The rows show the rules: exactly four arguments, the first two in a fixed order, names in any
// case, a hall value that is a nonzero number, and a non-empty name that is cut to 511 characters
// (600 becomes 511).
void TestIpcPeer::childArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qlonglong>("hall");
    QTest::addColumn<QString>("name");
    QTest::newRow("as started") << QStringList{"-LMGameBox", "-LMGameBoxChildProcess", "-LMHallWnd=4194315", "-ChildIPCWndName={ab}"}
                                << true << 4194315LL << QStringLiteral("{ab}");
    QTest::newRow("any case") << QStringList{"-lmgamebox", "-LMGAMEBOXCHILDPROCESS", "-lmhallwnd=12", "-childipcwndname=x"}
                              << true << 12LL << QStringLiteral("x");
    QTest::newRow("zero hall") << QStringList{"-LMGameBox", "-LMGameBoxChildProcess", "-LMHallWnd=0", "-ChildIPCWndName=x"}
                               << false << 0LL << QString();
    QTest::newRow("not a number") << QStringList{"-LMGameBox", "-LMGameBoxChildProcess", "-LMHallWnd=abc", "-ChildIPCWndName=x"}
                                  << false << 0LL << QString();
    QTest::newRow("empty name") << QStringList{"-LMGameBox", "-LMGameBoxChildProcess", "-LMHallWnd=5", "-ChildIPCWndName="}
                                << false << 0LL << QString();
    QTest::newRow("order") << QStringList{"-LMGameBoxChildProcess", "-LMGameBox", "-LMHallWnd=5", "-ChildIPCWndName=x"}
                           << false << 0LL << QString();
    QTest::newRow("three") << QStringList{"-LMGameBox", "-LMGameBoxChildProcess", "-LMHallWnd=5"} << false << 0LL << QString();
    QTest::newRow("long name") << QStringList{"-LMGameBox", "-LMGameBoxChildProcess", "-LMHallWnd=5",
                                              "-ChildIPCWndName=" + QString(600, QLatin1Char('n'))}
                               << true << 5LL << QString(511, QLatin1Char('n'));
}

void TestIpcPeer::childArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, valid);
    QFETCH(qlonglong, hall);
    QFETCH(QString, name);
    LMHandle parsedHall = 0;
    QString parsedName;
    QCOMPARE(ChildProcess::parseArguments(arguments, &parsedHall, &parsedName), valid);
    if (valid) {
        QCOMPARE(qlonglong(parsedHall), hall);
        QCOMPARE(parsedName, name);
        // What the hall builds is what the child reads.
        LMHandle again = 0;
        QString againName;
        // Round trip: the arguments ChildWebHost builds must parse back to the same values.
        QVERIFY(ChildProcess::parseArguments(ChildWebHost::childArguments(parsedHall, parsedName), &again, &againName));
        QCOMPARE(again, parsedHall);
        QCOMPARE(againName, parsedName);
    }
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Exactly "--peer name" selects the peer role; any other command line runs the tests.
    if (argc == 3 && qstrcmp(argv[1], "--peer") == 0)
        return runPeer(QString::fromLocal8Bit(argv[2]));
    TestIpcPeer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ipcpeer.moc"
