// System-wide shortcuts over a real X server: keys pressed with xdotool reach the
// shortcut whichever window has the focus.
#include "platform/globalshortcut.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Runs xdotool and waits for it to finish. Anything but exit code 0 is false, including xdotool
// failing to start.
bool pressKeys(const QString &keys)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

// Every test but withoutX11IsUnavailable needs an xcb display with xdotool. Each one grabs its own
// combination, so tests do not catch each other's presses.
class TestGlobalShortcut : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void pressFires_data();
    void pressFires();
    void lockKeysDoNotBlock_data();
    void lockKeysDoNotBlock();
    void unsetStopsFiring();
    void badSequencesAreRefused_data();
    void badSequencesAreRefused();
    void heldCombinationIsRefused();
    void disabledDoesNotFire();
    void withoutX11IsUnavailable();
};

// Off X11, everything is skipped except withoutX11IsUnavailable. That test skips itself on X11, so
// one run covers only one side.
void TestGlobalShortcut::init()
{
    if (!onX11() && QString::fromLatin1(QTest::currentTestFunction()) != QLatin1String("withoutX11IsUnavailable"))
        QSKIP("needs an X11 display");
}

void TestGlobalShortcut::pressFires_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("keys");
    QTest::newRow("ctrl alt letter") << "Ctrl+Alt+K" << "ctrl+alt+k";
    QTest::newRow("shift alt letter") << "Shift+Alt+Z" << "shift+alt+z";
    QTest::newRow("ctrl shift function key") << "Ctrl+Shift+F5" << "ctrl+shift+F5";
    QTest::newRow("alt digit") << "Alt+1" << "alt+1";
    QTest::newRow("meta letter") << "Meta+Q" << "super+q";
}

// PortableText parses the sequence the same way in any locale, and shortcut() must return that
// same sequence. xdotool uses X key names, so Meta is pressed as "super".
void TestGlobalShortcut::pressFires()
{
    QFETCH(QString, sequence);
    QFETCH(QString, keys);
    LMGlobalShortcut shortcut;
    QVERIFY(shortcut.setShortcut(QKeySequence::fromString(sequence, QKeySequence::PortableText)));
    QCOMPARE(shortcut.shortcut(), QKeySequence::fromString(sequence, QKeySequence::PortableText));
    QSignalSpy spy(&shortcut, &LMGlobalShortcut::activated);
    QVERIFY(pressKeys(keys));
    QVERIFY(spy.wait(10000));
}

void TestGlobalShortcut::lockKeysDoNotBlock_data()
{
    QTest::addColumn<QString>("lock");
    QTest::newRow("NumLock") << "Num_Lock";
    QTest::newRow("CapsLock") << "Caps_Lock";
}

// Fires with the lock modifier active. fired is stored before the lock is pressed again, so a
// failing row still turns the lock off for the rows after it.
void TestGlobalShortcut::lockKeysDoNotBlock()
{
    QFETCH(QString, lock);
    LMGlobalShortcut shortcut;
    QVERIFY(shortcut.setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+L"))));
    QSignalSpy spy(&shortcut, &LMGlobalShortcut::activated);
    QVERIFY(pressKeys(lock));   // the lock is on now
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+l")));
    const bool fired = spy.wait(10000);
    QVERIFY(pressKeys(lock));   // and off again, for the other cases
    QVERIFY(fired);
}

// After unset, the sequence is empty and a press goes unreported. Setting it again restores it.
void TestGlobalShortcut::unsetStopsFiring()
{
    LMGlobalShortcut gone;
    LMGlobalShortcut marker;
    QVERIFY(gone.setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+U"))));
    QVERIFY(marker.setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+M"))));
    QVERIFY(gone.unsetShortcut());
    QVERIFY(gone.shortcut().isEmpty());
    QSignalSpy goneSpy(&gone, &LMGlobalShortcut::activated);
    QSignalSpy markerSpy(&marker, &LMGlobalShortcut::activated);
    // The X server delivers in order: once the marker's press is in, the first one has
    // been handled too.
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+u")));
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+m")));
    QVERIFY(markerSpy.wait(10000));
    QCOMPARE(goneSpy.count(), 0);

    // Set again, it fires again.
    QVERIFY(gone.setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+U"))));
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+u")));
    QVERIFY(goneSpy.wait(10000));
}

void TestGlobalShortcut::badSequencesAreRefused_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::newRow("empty") << "";
    QTest::newRow("no key text") << "abc";
    QTest::newRow("two keys") << "Ctrl+Alt+J, Ctrl+K";
    QTest::newRow("unknown key") << "Ctrl+Alt+Nonsense";
}

// Each row must be refused: empty text, text that is no key, a two-chord sequence and an unknown
// key name.
void TestGlobalShortcut::badSequencesAreRefused()
{
    QFETCH(QString, sequence);
    LMGlobalShortcut shortcut;
    QVERIFY(!shortcut.setShortcut(QKeySequence::fromString(sequence, QKeySequence::PortableText)));
}

// While first holds Ctrl+Alt+H, second cannot set it, and only first reports the press.
void TestGlobalShortcut::heldCombinationIsRefused()
{
    LMGlobalShortcut first;
    LMGlobalShortcut second;
    QVERIFY(first.setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+H"))));
    QVERIFY(!second.setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+H"))));
    QSignalSpy firstSpy(&first, &LMGlobalShortcut::activated);
    QSignalSpy secondSpy(&second, &LMGlobalShortcut::activated);
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+h")));
    QVERIFY(firstSpy.wait(10000));
    QCOMPARE(secondSpy.count(), 0);

    // The refused one did not take the grab away when it was released.
    second.unsetShortcut();
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+h")));
    // The spy already holds one signal, and wait() waits for a new one.
    QVERIFY(firstSpy.wait(10000));
}

// A shortcut disabled with setEnabled(false) reports nothing for its press. The later marker press
// shows the first press was already handled.
void TestGlobalShortcut::disabledDoesNotFire()
{
    LMGlobalShortcut quiet;
    LMGlobalShortcut marker;
    QVERIFY(quiet.setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+D"))));
    QVERIFY(marker.setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+E"))));
    quiet.setEnabled(false);
    QSignalSpy quietSpy(&quiet, &LMGlobalShortcut::activated);
    QSignalSpy markerSpy(&marker, &LMGlobalShortcut::activated);
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+d")));
    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+e")));
    QVERIFY(markerSpy.wait(10000));
    QCOMPARE(quietSpy.count(), 0);
}

void TestGlobalShortcut::withoutX11IsUnavailable()
{
    if (onX11())
        QSKIP("runs on a display without X11 (tst_globalshortcut_nox11)");
    // ignoreMessage makes the test fail unless this warning appears.
    QTest::ignoreMessage(QtWarningMsg, "global shortcuts are not available: the display is not X11");
    QVERIFY(!LMGlobalShortcut::isAvailable());
    // Said once: the second ask and a refused set stay quiet.
    LMGlobalShortcut shortcut;
    QVERIFY(!shortcut.setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+K"))));
    QVERIFY(!LMGlobalShortcut::isAvailable());
}

QTEST_MAIN(TestGlobalShortcut)
#include "tst_globalshortcut.moc"
