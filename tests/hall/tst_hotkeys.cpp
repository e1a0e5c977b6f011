// The user's hotkeys: "hotkey.ini" read once per process, combinations stored at once,
// and a pressed combination reported with its type.
#include "core/lmpaths.h"
#include "hall/lmhotkey.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

// Each test starts with nothing loaded and no ini file for "demo" or "other". init sets this up
// and cleanup unloads again, so the registry that one test's loadHotkeys builds is never what the
// next test reads.
class TestHotkeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loadReadsFile_data();
    void loadReadsFile();
    void loadsOncePerProcess();
    void setKeyStoresAtOnce_data();
    void setKeyStoresAtOnce();
    void pressedKeyReportsType();

private:
    void writeIni(const QString &user, const QByteArray &text);
    QMap<int, QString> keysByType() const;
};

// The folder name is set once, before any test asks LMHotkey::iniPath where a user's file lies.
void TestHotkeys::initTestCase()
{
    LMPaths::instance().setFolderName(QStringLiteral("lmgamebox"));
}

void TestHotkeys::init()
{
    // Unloading clears the registry and the once-per-process load, which would otherwise make
    // every later loadHotkeys call a no-op. Removing both users' files gives the "no file" row a
    // file that truly does not exist.
    LMHotkey::unloadHotkeys();
    for (const char *user : {"demo", "other"})
        QFile::remove(LMHotkey::iniPath(QString::fromLatin1(user)));
}

void TestHotkeys::cleanup()
{
    LMHotkey::unloadHotkeys();
}

void TestHotkeys::writeIni(const QString &user, const QByteArray &text)
{
    // Truncate makes sure a shorter text never keeps the tail of an earlier file. A failed QVERIFY
    // returns only from this helper, so the calling test still goes on.
    QFile file(LMHotkey::iniPath(user));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Flattens the static s_hotkeys registry into type → key text, so one comparison checks every
// entry. An entry whose type() differs from its map key, or whose user is not "demo", adds a row
// under -1. No expected list contains that row, so the compare fails and names the type.
QMap<int, QString> TestHotkeys::keysByType() const
{
    QMap<int, QString> keys;
    for (auto it = LMHotkey::s_hotkeys.cbegin(); it != LMHotkey::s_hotkeys.cend(); ++it) {
        keys.insert(it.key(), it.value()->key());
        if (it.value()->type() != it.key() || it.value()->user() != QLatin1String("demo"))
            keys.insert(-1, QStringLiteral("type or user wrong for %1").arg(it.key()));
    }
    return keys;
}

void TestHotkeys::loadReadsFile_data()
{
    // A default-built QByteArray is null, while QByteArray("") is empty but not null. This is what
    // keeps the "no file" and "empty file" rows apart.
    QTest::addColumn<QByteArray>("ini");      // null: no file
    QTest::addColumn<QStringList>("expected"); // "type=key", one per registry entry
    // Types 1 to 8 are always in the registry with an empty key, even with no file or an empty
    // file.
    const QStringList none = {"1=", "2=", "3=", "4=", "5=", "6=", "7=", "8="};
    QTest::newRow("no file") << QByteArray() << none;
    QTest::newRow("empty file") << QByteArray("") << none;
    QTest::newRow("one set, one cleared")
        << QByteArray("[LMHotkey]\n5=Ctrl+Alt+H\n7=\n")
        << QStringList{"1=", "2=", "3=", "4=", "5=Ctrl+Alt+H", "6=", "7=", "8="};
    // "abc" is no number and reads as 0, so it adds a ninth entry. QMap orders it first, ahead of
    // types 1 to 8.
    QTest::newRow("key that is no number is type 0")
        << QByteArray("[LMHotkey]\nabc=Ctrl+Q\n")
        << QStringList{"0=Ctrl+Q", "1=", "2=", "3=", "4=", "5=", "6=", "7=", "8="};
    QTest::newRow("other group ignored") << QByteArray("[Other]\n5=Ctrl+Alt+H\n") << none;
    // An unclosed group header, an empty name and control bytes come before the real group. Only
    // the entry under [LMHotkey] is taken.
    QTest::newRow("broken lines")
        << QByteArray("[LMHotkey\n=\n\x01\x02\n[LMHotkey]\n3=Shift+Alt+C\n")
        << QStringList{"1=", "2=", "3=Shift+Alt+C", "4=", "5=", "6=", "7=", "8="};
    QTest::newRow("not a key sequence")
        << QByteArray("[LMHotkey]\n6=Ctrl+Nonsense\n")
        << QStringList{"1=", "2=", "3=", "4=", "5=", "6=Ctrl+Nonsense", "7=", "8="};
}

void TestHotkeys::loadReadsFile()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, expected);
    if (!ini.isNull())
        writeIni(QStringLiteral("demo"), ini);
    LMHotkey::loadHotkeys(QStringLiteral("demo"));
    QStringList got;
    const QMap<int, QString> keys = keysByType();
    // QMap iterates keys in ascending order, so got reads e.g. "0=Ctrl+Q", "1=", … "8=", the same
    // order as the expected lists.
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        got << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    QCOMPARE(got, expected);
    // A combination that is no key sequence never holds a system key.
    if (LMHotkey *six = LMHotkey::s_hotkeys.value(6))
        QVERIFY(!six->isRegistered() || !six->key().contains(QLatin1String("Nonsense")));
}

// A second load for another user leaves the first registry in place. Type 5 is the same object,
// still with demo's Ctrl+Alt+H, even though other's file holds Ctrl+Alt+O.
void TestHotkeys::loadsOncePerProcess()
{
    writeIni(QStringLiteral("demo"), "[LMHotkey]\n5=Ctrl+Alt+H\n");
    writeIni(QStringLiteral("other"), "[LMHotkey]\n5=Ctrl+Alt+O\n");
    LMHotkey::loadHotkeys(QStringLiteral("demo"));
    LMHotkey *five = LMHotkey::s_hotkeys.value(5);
    LMHotkey::loadHotkeys(QStringLiteral("other"));
    QCOMPARE(LMHotkey::s_hotkeys.value(5), five);
    QCOMPARE(five->key(), QStringLiteral("Ctrl+Alt+H"));
    QCOMPARE(five->user(), QStringLiteral("demo"));
}

void TestHotkeys::setKeyStoresAtOnce_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("set") << "Ctrl+Shift+K";
    QTest::newRow("cleared") << "";
}

// A fresh QSettings on the same file already sees the new value right after setKey returns. The
// cleared row shows an empty key is written as an empty value, not removed, since contains() must
// be true. Registration is checked only on xcb: a set key holds one and a cleared key holds none.
void TestHotkeys::setKeyStoresAtOnce()
{
    QFETCH(QString, key);
    writeIni(QStringLiteral("demo"), "[LMHotkey]\n7=Alt+R\n");
    LMHotkey::loadHotkeys(QStringLiteral("demo"));
    LMHotkey *seven = LMHotkey::s_hotkeys.value(7);
    QVERIFY(seven->setKey(key));
    QCOMPARE(seven->key(), key);
    QSettings ini(LMHotkey::iniPath(QStringLiteral("demo")), QSettings::IniFormat);
    QVERIFY(ini.contains(QStringLiteral("LMHotkey/7")));
    QCOMPARE(ini.value(QStringLiteral("LMHotkey/7")).toString(), key);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QCOMPARE(seven->isRegistered(), !key.isEmpty());
}

// xdotool presses Ctrl+Alt+S through the X server. Within 10 s, activated must arrive with type 8
// as its first argument.
void TestHotkeys::pressedKeyReportsType()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X11 display");
    writeIni(QStringLiteral("demo"), "[LMHotkey]\n8=Ctrl+Alt+S\n");
    LMHotkey::loadHotkeys(QStringLiteral("demo"));
    QSignalSpy spy(LMHotkey::s_hotkeys.value(8), &LMHotkey::activated);
    QVERIFY(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+s")}) == 0);
    QVERIFY(spy.wait(10000));
    QCOMPARE(spy.first().first().toInt(), 8);
}

QTEST_MAIN(TestHotkeys)
#include "tst_hotkeys.moc"
