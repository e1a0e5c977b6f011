// The hall's game-tab pieces on their own: the game address rules, the decoding of what
// page hosts send, the tab records with their close buttons, and the page watcher.

#include "browser/child/childipc.h"
#include "browser/child/childwebhost.h"
#include "core/lmwindowmessages.h"
#include "hall/lmchildmessages.h"
#include "hall/lmgameaddress.h"
#include "hall/lmgametabs.h"
#include "hall/lmpagewatcher.h"
#include "widgets/lmtoolbutton.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include <memory>

using namespace LMChildIpc;

namespace {

// The raw bytes of the text's UTF-16 code units, plus the zero unit when terminator is set: "ab"
// gives 6 bytes with it and 4 without.
QByteArray utf16(const QString &text, bool terminator = true)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), int((text.size() + (terminator ? 1 : 0)) * 2));
}

// Stands in for the hall: records which close button asked.
class CloseTarget final : public QObject
{
    Q_OBJECT
public:
    // Indexes of the buttons that fired, in firing order.
    QList<int> asked;
public slots:
    void closeRequested()
    {
        // The index is read when the button fires, so it shows any renumbering done after the tab
        // was added.
        if (auto *button = qobject_cast<LMToolButton *>(sender()))
            asked << button->index();
    }
};

} // namespace

class TestGameTabs : public QObject
{
    Q_OBJECT

private slots:
    void addressRules_data();
    void addressRules();
    void profileKeys();
    void copyDataDecoding_data();
    void copyDataDecoding();
    void messageDecoding();
    void closeButtonsRenumber();
    void recordLookup();
    void watcherReportsUnknownPageOnce();
    void postToReusedWindowNumberIsDropped();
};

void TestGameTabs::addressRules_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("browser");
    QTest::addColumn<QString>("launched");
    const QString base = QStringLiteral("http://127.0.0.1:8765/app/box_game/play");
    // Only jump_to=pc sends a game to the browser; jump_to=box appends uid and token; every other
    // address comes back unchanged, with gid kept as text, so 0042 stays 0042.
    QTest::newRow("plain") << base + "?gid=1001" << false << base + "?gid=1001";
    QTest::newRow("leading zeros kept") << base + "?gid=0042&sid=1" << false << base + "?gid=0042&sid=1";
    QTest::newRow("box adds credential") << base + "?gid=1002&jump_to=box" << false
                                         << base + "?gid=1002&jump_to=box&uid=7&token=abc";
    QTest::newRow("pc opens browser") << base + "?gid=1003&jump_to=pc" << true << QString();
    QTest::newRow("no game id") << base + "?sid=1" << false << base + "?sid=1";
    QTest::newRow("gid without digit") << base + "?gid=x1" << false << base + "?gid=x1";
    QTest::newRow("jump_to is case-sensitive") << base + "?gid=5&JUMP_TO=PC" << false << base + "?gid=5&JUMP_TO=PC"
                                              ;
}

void TestGameTabs::addressRules()
{
    QFETCH(QString, address);
    QFETCH(bool, browser);
    QFETCH(QString, launched);
    QCOMPARE(LMGameAddress::opensInBrowser(address), browser);
    // withCredential is checked only for addresses that stay in the client.
    if (!browser)
        QCOMPARE(LMGameAddress::withCredential(address, QStringLiteral("7"), QStringLiteral("abc")), launched);
}

void TestGameTabs::profileKeys()
{
    // Accounts of one game never share a profile; hostile names still make a safe key.
    const QString demo = LMGameAddress::profileKey(QStringLiteral("demo"), QStringLiteral("1001"));
    // The key starts with the game id and a dash, then something that depends on the account.
    QVERIFY(demo.startsWith(QLatin1String("1001-")));
    QVERIFY(demo != LMGameAddress::profileKey(QStringLiteral("xiaohao01"), QStringLiteral("1001")));
    QVERIFY(demo != LMGameAddress::profileKey(QStringLiteral("demo"), QStringLiteral("1002")));
    // The same account and game give the same key each time.
    QCOMPARE(demo, LMGameAddress::profileKey(QStringLiteral("demo"), QStringLiteral("1001")));
    const QString hostile = LMGameAddress::profileKey(QStringLiteral("../../etc"), QStringLiteral("../x"));
    // Input made of path parts still gives a key with no '/' and no '.'.
    QVERIFY(!hostile.contains(QLatin1Char('/')) && !hostile.contains(QLatin1Char('.')));
    QCOMPARE(LMGameAddress::smallGameTitle(QStringLiteral("贪吃蛇大作战"), QStringLiteral("xiaohao01")),
             QStringLiteral("贪吃蛇大作战-xiaohao01"));
}

void TestGameTabs::copyDataDecoding_data()
{
    QTest::addColumn<quintptr>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("title") << quintptr(CopyTitle) << utf16(QStringLiteral("砖块英雄 - 一区")) << true
                           << QStringLiteral("砖块英雄 - 一区");
    // The title is decoded from UTF-16 up to the first zero unit or the end; a trailing odd byte
    // is dropped, and nothing after the zero unit is read.
    QTest::newRow("no terminator: only what arrived") << quintptr(CopyTitle) << utf16(QStringLiteral("abc"), false)
                                                      << true << QStringLiteral("abc");
    QTest::newRow("odd byte count") << quintptr(CopyTitle) << utf16(QStringLiteral("ab"), false) + 'x' << true
                                    << QStringLiteral("ab");
    QTest::newRow("stops at terminator") << quintptr(CopyTitle) << utf16(QStringLiteral("a")) + utf16(QStringLiteral("hidden"))
                                         << true << QStringLiteral("a");
    QTest::newRow("empty") << quintptr(CopyTitle) << QByteArray() << true << QString();
    QTest::newRow("navigated is no title") << quintptr(CopyNavigated) << utf16(QStringLiteral("http://x/")) << false
                                           << QString();
    // The row expects a title for CopyNavigated with bit 0x10000 set, and none for code 10.
    QTest::newRow("code 2 with a flag counts") << quintptr(CopyNavigated | 0x10000) << utf16(QStringLiteral("t")) << true
                                               << QStringLiteral("t");
    QTest::newRow("code 10 ignored") << quintptr(10) << utf16(QStringLiteral("t")) << false << QString();
}

void TestGameTabs::copyDataDecoding()
{
    QFETCH(quintptr, code);
    QFETCH(QByteArray, payload);
    QFETCH(bool, title);
    QFETCH(QString, text);
    LMChildMessages decoder;
    QSignalSpy titles(&decoder, &LMChildMessages::pageTitle);
    // decodeCopyData returns true on every row, even an ignored code; only the signal count
    // differs.
    QVERIFY(decoder.decodeCopyData(LMHandle(0x1234), code, payload));
    QCOMPARE(titles.size(), title ? 1 : 0);
    if (title) {
        QCOMPARE(titles.at(0).at(0).value<LMHandle>(), LMHandle(0x1234));
        QCOMPARE(titles.at(0).at(1).toString(), text);
    }
}

void TestGameTabs::messageDecoding()
{
    LMChildMessages decoder;
    QSignalSpy created(&decoder, &LMChildMessages::pageCreated);
    QSignalSpy crashed(&decoder, &LMChildMessages::pageCrashed);
    QSignalSpy gone(&decoder, &LMChildMessages::pageGone);
    QSignalSpy small(&decoder, &LMChildMessages::smallGameRequested);
    QVERIFY(decoder.decode(WM_IPC_PAGECREATED, 0, 0x77));
    // quintptr(-1) marks a page host that failed to make its page, so pageCreated fires only for
    // the first call.
    QVERIFY(decoder.decode(WM_IPC_PAGECREATED, quintptr(-1), 0)); // a failed page: nothing to add
    // A click notice returns true but none of the watched signals fires.
    QVERIFY(decoder.decode(WM_IPC_PAGENOTIFY, NotifyClick, 0x77));
    QVERIFY(decoder.decode(WM_IPC_PAGENOTIFY, NotifyCrashed, 0x77));
    QVERIFY(decoder.decode(LMChildMessages::PageGoneMessage, 0, 0x78));
    LMSmallInfo info;
    info.username = QStringLiteral("xiaohao01");
    QVERIFY(decoder.decode(LMWindowMessage::OpenSmallGame, quintptr(&info), 0));
    // A null info pointer is taken and returns true, but no signal fires, so small stays at one.
    QVERIFY(decoder.decode(LMWindowMessage::OpenSmallGame, 0, 0));
    // An unhandled message returns false.
    QVERIFY(!decoder.decode(2026, 0, 0));
    QCOMPARE(created.size(), 1);
    // The page handle is the second argument of pageCreated.
    QCOMPARE(created.at(0).at(1).value<LMHandle>(), LMHandle(0x77));
    QCOMPARE(crashed.size(), 1);
    QCOMPARE(gone.size(), 1);
    QCOMPARE(gone.at(0).at(0).value<LMHandle>(), LMHandle(0x78));
    QCOMPARE(small.size(), 1);
    QCOMPARE(small.at(0).at(0).value<LMSmallInfo>().username, QStringLiteral("xiaohao01"));
}

void TestGameTabs::closeButtonsRenumber()
{
    QWidget owner;
    QTabBar bar(&owner);
    // Index 0 is the home tab, so game tabs start at 1.
    bar.addTab(QStringLiteral("我的游戏"));
    CloseTarget target;
    // Each close button is wired to target's closeRequested slot.
    LMGameTabs tabs(&bar, &owner, &target, SLOT(closeRequested()));
    ChildWebHost a, b, c;
    // addTab returns the new tab's index, and the tab last added becomes current.
    QCOMPARE(tabs.addTab(QStringLiteral("a"), &a), 1);
    QCOMPARE(tabs.addTab(QStringLiteral("b"), &b), 2);
    QCOMPARE(tabs.addTab(QStringLiteral("c"), &c), 3);
    QCOMPARE(tabs.current(), 3);
    // Removing b moves c from 3 to 2.
    tabs.removeTab(2);
    // The last tab's button now names its new index and asks for that tab.
    auto *last = qobject_cast<LMToolButton *>(bar.tabButton(2, QTabBar::RightSide));
    QVERIFY(last);
    QCOMPARE(last->index(), 2);
    // Emitting released sends the button's current index, 2, to the target.
    emit last->released();
    QCOMPARE(target.asked, QList<int>{2});
    QCOMPARE(tabs.record(2), &c);
    QCOMPARE(tabs.record(1), &a);
    // The home tab is never removed and has no record.
    tabs.removeTab(0);
    // removeTab(0) leaves the home tab in place, so the count stays 3.
    QCOMPARE(bar.count(), 3);
    QCOMPARE(tabs.record(0), nullptr);
    // Records come in tab order, with no entry for the home tab.
    QCOMPARE(tabs.records(), (QList<ChildWebHost *>{&a, &c}));
}

void TestGameTabs::recordLookup()
{
    QWidget owner;
    QTabBar bar(&owner);
    bar.addTab(QStringLiteral("我的游戏"));
    CloseTarget target;
    LMGameTabs tabs(&bar, &owner, &target, SLOT(closeRequested()));
    ChildWebHost a, b;
    // Each host lists the pages it owns; indexOfPage maps a page handle to the tab of its host.
    a.addEntry(LMHandle(0x100));
    b.addEntry(LMHandle(0x200));
    tabs.addTab(QString(), &a);
    tabs.addTab(QString(), &b);
    QCOMPARE(tabs.indexOfPage(LMHandle(0x200)), 2);
    QCOMPARE(tabs.indexOfPage(LMHandle(0x300)), -1);
    // Handle 0 matches no tab, like an unknown handle.
    QCOMPARE(tabs.indexOfPage(0), -1);
    // A record without a process is nobody's owner.
    QCOMPARE(tabs.indexOfProcess(0), -1);
    tabs.setText(1, QStringLiteral("贪吃蛇"));
    // setText also sets the tab's tooltip.
    QCOMPARE(bar.tabToolTip(1), QStringLiteral("贪吃蛇"));
    // A tab added through addTab is not a small-game tab.
    QVERIFY(!tabs.isSmall(1));
}

void TestGameTabs::watcherReportsUnknownPageOnce()
{
    LMPageWatcher watcher;
    QSignalSpy gone(&watcher, &LMPageWatcher::pageGone);
    // No window answers to this handle, so the watcher reports it gone on a later check.
    watcher.watch(LMHandle(0x5151), 0);
    QVERIFY(gone.wait(5000));
    QCOMPARE(gone.at(0).at(0).value<LMHandle>(), LMHandle(0x5151));
    QVERIFY(!watcher.isWatching(LMHandle(0x5151)));
    // Once reported, the handle is dropped: three more intervals bring no second report.
    QVERIFY(!gone.wait(LMPageWatcher::IntervalMs * 3));
    QCOMPARE(gone.size(), 1);
}

// Closing a tab posts to its page host's windows; a page host started right after may get
// the same window numbers, and must not receive what was meant for the old one.
void TestGameTabs::postToReusedWindowNumberIsDropped()
{
    struct Receiver final : LMMessageReceiver {
        QList<uint> got;
        // Records each message number and claims the message, so delivery order can be compared.
        bool winEvent(uint message, quintptr, quintptr, qintptr *) override
        {
            got << message;
            return true;
        }
    };
    // Both receivers use this one handle, as a reused window number would.
    const LMHandle handle = 0x7e57;
    Receiver old;
    Receiver fresh;
    LMMessages::registerWindow(handle, &old);
    QVERIFY(LMMessages::postMessage(handle, WM_CLOSE));
    // WM_CLOSE is still queued when the old receiver leaves; the queue must not hand it to the new
    // one.
    LMMessages::unregisterWindow(handle);
    LMMessages::registerWindow(handle, &fresh);
    QVERIFY(LMMessages::postMessage(handle, WM_IPC_CLOSEPAGE));
    QTRY_COMPARE(fresh.got, QList<uint>{WM_IPC_CLOSEPAGE});
    // The extra wait gives a late WM_CLOSE time to arrive, so the next compare would catch it.
    QTest::qWait(50);
    QCOMPARE(fresh.got, QList<uint>{WM_IPC_CLOSEPAGE});
    QVERIFY(old.got.isEmpty());
    // The receivers live on the stack, so the handle must not stay registered after the case ends.
    LMMessages::unregisterWindow(handle);
}

QTEST_MAIN(TestGameTabs)
#include "tst_gametabs.moc"
