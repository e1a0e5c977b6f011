/*
 * Tests the per-user settings layout that LMPaths and the LMUserInfo functions keep under the XDG
 * data home. init gives every test function a fresh temporary root, points XDG_DATA_HOME one level
 * below it, and resets the folder name; cleanup deletes the whole tree. Tests write through
 * saveUserInfo, updateUserInfoKey and takeLegacyPassword, then read back through loadUserInfo,
 * QSettings or raw file text. The fileText and filesUnderRoot helpers let a test see exactly what
 * reached the disk, including stray files.
 */
#include "core/lmpaths.h"
#include "core/lmuserinfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The data folder and the two INI files, each case in a data home of its own.
class TestUserInfo : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this before each test function, so no test sees files or a folder name left by
    // another.
    void init();
    void cleanup();

    void folders();
    void roundTrip_data();
    void roundTrip();
    void userFolderNamesNeverCollide();
    void iniLayout();
    void passwordNeverWritten();
    void remPassZeroKeepsOldPassword();
    void takeLegacyPassword();
    void updateKeyOnNeverSavedUser();
    void updateKeyOnlyWhenPresent();
    void twoUsers();
    void readsEscapedNonAscii();
    void corruptFilesGiveDefaults();

private:
    QString fileText(const QString &path) const;
    QStringList filesUnderRoot() const;

    // Owned here: created in init and deleted in cleanup, and deleting it removes every file a
    // test wrote.
    QTemporaryDir *m_root = nullptr;
};

void TestUserInfo::init()
{
    m_root = new QTemporaryDir;
    QVERIFY(m_root->isValid());
    // The data home lies one level below the root, so that writes beside it would show.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_root->path() + QStringLiteral("/share")));
    // folders() switches the folder name to "other", so it is set back here before every test.
    LMPaths::instance().setFolderName(QStringLiteral("lmgamebox"));
}

void TestUserInfo::cleanup()
{
    delete m_root;
    m_root = nullptr;
}

// An entry that cannot be opened, such as a directory from filesUnderRoot, reads as an empty
// string, so a text search on it finds nothing.
QString TestUserInfo::fileText(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Lists every entry below the root, directories included, hidden and system ones too, as full
// paths. An unchanged tree gives the same list, so two calls can be compared directly.
QStringList TestUserInfo::filesUnderRoot() const
{
    QStringList files;
    QDirIterator it(m_root->path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Each getter returns a path ending in '/' and creates the folder. The false argument to
// settingsDir only computes the path.
void TestUserInfo::folders()
{
    LMPaths &paths = LMPaths::instance();
    const QString data = m_root->path() + QStringLiteral("/share/lmgamebox/");
    // dataDir is XDG_DATA_HOME plus the folder name, here root + "/share/lmgamebox/".
    QCOMPARE(paths.dataDir(), data);
    QVERIFY(QFileInfo(data).isDir());
    QCOMPARE(paths.settingsDir(), data + QStringLiteral("settings/"));
    QCOMPARE(paths.settingsDir(QStringLiteral("bob")), data + QStringLiteral("settings/bob/"));
    QCOMPARE(paths.updateDir(), data + QStringLiteral("update/"));
    QCOMPARE(paths.gamePluginsDir(), data + QStringLiteral("gameplugins/"));
    QCOMPARE(paths.boxPluginsDir(), data + QStringLiteral("boxplugins/"));
    for (const QString &dir : {QStringLiteral("settings/bob"), QStringLiteral("update"),
                               QStringLiteral("gameplugins"), QStringLiteral("boxplugins")})
        QVERIFY2(QFileInfo(data + dir).isDir(), qPrintable(dir));
    QCOMPARE(paths.tempDir(), QDir::tempPath() + QLatin1Char('/'));
    QVERIFY(paths.tempDir().endsWith(QLatin1Char('/')));

    // Computing a path without creating it leaves the disk alone.
    QCOMPARE(paths.settingsDir(QStringLiteral("ghost"), false), data + QStringLiteral("settings/ghost/"));
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("settings/ghost")));

    // A new folder name takes effect on the next call, with no restart.
    paths.setFolderName(QStringLiteral("other"));
    QCOMPARE(paths.dataDir(), m_root->path() + QStringLiteral("/share/other/"));
}

// An empty folder column means the mapped name is checked only for the general rules in roundTrip.
// The rows show the mapping: "../x" becomes "%..%2Fx", with a leading '%' and the slash encoded.
// "%41" becomes "%%2541", because a literal '%' is encoded as %25. "latest.ini" becomes
// "%latest.ini", so it cannot be mistaken for the settings file. A name stays unchanged only when
// it is safe and at most 255 bytes; 100 Chinese characters are 300 UTF-8 bytes.
void TestUserInfo::roundTrip_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("folder"); // expected folder name below settings/, empty: any mapped name

    QTest::newRow("ascii") << "player1" << "player1";
    QTest::newRow("chinese") << QString::fromUtf8("张三") << QString::fromUtf8("张三");
    QTest::newRow("spaces and symbols") << "a b;c=d[e]" << "a b;c=d[e]";
    QTest::newRow("backslash") << "..\\x" << "..\\x";
    QTest::newRow("parent") << "../x" << "%..%2Fx";
    QTest::newRow("deep parent") << "../../../../etc" << "";
    QTest::newRow("slash") << "a/b" << "%a%2Fb";
    QTest::newRow("absolute") << "/tmp/evil" << "";
    QTest::newRow("dot") << "." << "%.";
    QTest::newRow("dot dot") << ".." << "%..";
    QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << "%a%00b";
    QTest::newRow("percent start") << "%41" << "%%2541";
    QTest::newRow("settings file name") << "latest.ini" << "%latest.ini";
    QTest::newRow("255 bytes") << QString(255, QLatin1Char('n')) << QString(255, QLatin1Char('n'));
    QTest::newRow("256 bytes") << QString(256, QLatin1Char('n')) << "";
    QTest::newRow("100 chinese (300 bytes)") << QString(100, QChar(0x4E2D)) << "";
    QTest::newRow("very long with slashes") << QString(5000, QLatin1Char('/')) << "";
}

// uid, token and password are set before saving but must come back empty, so only the photo, the
// name and the five option flags survive a save.
void TestUserInfo::roundTrip()
{
    QFETCH(QString, username);
    QFETCH(QString, folder);

    LMUserInfo saved;
    saved.uid = QStringLiteral("u1");
    saved.token = QStringLiteral("t1");
    // left(10) keeps the photo path short even for the 5000-character rows.
    saved.photo = QStringLiteral("/pics/") + username.left(10);
    saved.username = username;
    saved.password = QStringLiteral("secret");
    saved.nrempass = 2;
    saved.nautologin = 2;
    saved.nautostart = 0;
    saved.nquit = 1;
    saved.nsparehost = 0;
    QVERIFY(saveUserInfo(saved));

    LMUserInfo loaded;
    QVERIFY(loadUserInfo(loaded));
    QCOMPARE(loaded.username, username);
    QCOMPARE(loaded.photo, saved.photo);
    QCOMPARE(loaded.nrempass, 2);
    QCOMPARE(loaded.nautologin, 2);
    QCOMPARE(loaded.nautostart, 0);
    QCOMPARE(loaded.nquit, 1);
    QCOMPARE(loaded.nsparehost, 0);
    QVERIFY(loaded.uid.isEmpty());
    QVERIFY(loaded.token.isEmpty());
    QVERIFY(loaded.password.isEmpty());

    // The user's folder is one entry directly below settings/.
    const QString settings = LMPaths::instance().settingsDir();
    const QString userDir = LMPaths::instance().settingsDir(username);
    QVERIFY(userDir.startsWith(settings));
    // Strips the settings prefix and the trailing '/'. For example, ".../settings/%..%2Fx/" gives
    // "%..%2Fx".
    const QString name = userDir.mid(settings.size()).chopped(1);
    QVERIFY(!name.isEmpty());
    QVERIFY(!name.contains(QLatin1Char('/')));
    QVERIFY(name != QLatin1String(".") && name != QLatin1String(".."));
    // 255 bytes is the usual limit for one file name, counted in the encoding the file system
    // uses.
    QVERIFY(QFile::encodeName(name).size() <= 255);
    if (!folder.isEmpty())
        QCOMPARE(name, folder);
    QVERIFY(QFileInfo(userDir + QStringLiteral("login.ini")).isFile());

    // Nothing lands anywhere but the two files (and their folders).
    const QSet<QString> expected = {m_root->path() + QStringLiteral("/share"),
                                    m_root->path() + QStringLiteral("/share/lmgamebox"),
                                    settings.chopped(1), userDir.chopped(1),
                                    userDir + QStringLiteral("login.ini"),
                                    settings + QStringLiteral("latest.ini")};
    const QStringList files = filesUnderRoot();
    for (const QString &file : files)
        QVERIFY2(expected.contains(file), qPrintable(QStringLiteral("unexpected file ") + file));
    // The loop rejects any extra entry, and this size check catches a missing one.
    QCOMPARE(files.size(), expected.size());
}

// The list mixes raw names with ones shaped like the encoded forms of others. It includes the
// empty name, and 300 and 301 'x' characters, which are both over the limit and must still map
// apart.
void TestUserInfo::userFolderNamesNeverCollide()
{
    const QStringList names = {QStringLiteral("a/b"), QStringLiteral("%a%2Fb"), QStringLiteral("a%2Fb"),
                               QStringLiteral("."), QStringLiteral("%."), QStringLiteral(".."),
                               QStringLiteral("%.."), QString(), QStringLiteral("%"),
                               QStringLiteral("latest.ini"), QStringLiteral("%latest.ini"),
                               QString(300, QLatin1Char('x')), QString(301, QLatin1Char('x')),
                               QStringLiteral("%#") + QString(64, QLatin1Char('0'))};
    QSet<QString> folders;
    for (const QString &name : names)
        folders.insert(LMPaths::userFolderName(name));
    // An equal count means no two of the 14 names share a folder.
    QCOMPARE(folders.size(), names.size());
    // Ordinary names keep their own folder, so existing folders go on working.
    QCOMPARE(LMPaths::userFolderName(QString::fromUtf8("玩家 01")), QString::fromUtf8("玩家 01"));
    QCOMPARE(LMPaths::userFolderName(QStringLiteral("a%2Fb")), QStringLiteral("a%2Fb"));
}

// info never sets nquit or nsparehost, so the file shows the values a default LMUserInfo carries:
// 0 and 1.
void TestUserInfo::iniLayout()
{
    LMUserInfo info;
    info.username = QStringLiteral("bob");
    info.photo = QStringLiteral(":/photo/1");
    info.nrempass = 2;
    info.nautostart = 2;
    QVERIFY(saveUserInfo(info));

    QSettings login(LMPaths::instance().settingsDir(QStringLiteral("bob")) + QStringLiteral("login.ini"),
                    QSettings::IniFormat);
    // LMUser is the only group, and its keys leave out uid, token and password.
    QCOMPARE(login.childGroups(), QStringList{QStringLiteral("LMUser")});
    login.beginGroup(QStringLiteral("LMUser"));
    QStringList keys = login.childKeys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"nautologin", "nautostart", "nquit", "nrempass", "nsparehost", "photo", "username"}));
    QCOMPARE(login.value("username").toString(), QStringLiteral("bob"));
    const QString text = fileText(login.fileName());
    // The group header comes first and lines end in "\n".
    QVERIFY(text.startsWith(QLatin1String("[LMUser]\n")));
    QVERIFY(text.contains(QLatin1String("\nnrempass=2\n")));
    QVERIFY(text.contains(QLatin1String("\nnautostart=2\n")));
    QVERIFY(text.contains(QLatin1String("\nnquit=0\n")));
    QVERIFY(text.contains(QLatin1String("\nnsparehost=1\n")));

    // A file of an earlier version, without the key, leaves the option on.
    login.remove(QStringLiteral("nsparehost"));
    login.endGroup();
    login.sync();
    LMUserInfo earlier;
    // Presetting 0 proves that loading writes the default 1 and does not just keep the old value.
    earlier.nsparehost = 0;
    QVERIFY(loadUserInfo(earlier));
    QCOMPARE(earlier.nsparehost, 1);

    // latest.ini holds only the name of the last user saved, in its own group.
    QCOMPARE(fileText(LMPaths::instance().settingsDir() + QStringLiteral("latest.ini")),
             QStringLiteral("[LMUser-LatestLogin]\nusername=bob\n"));
}

// Even with nrempass 2, the typed password must not appear in any file under the root.
void TestUserInfo::passwordNeverWritten()
{
    LMUserInfo info;
    info.username = QStringLiteral("carol");
    info.password = QStringLiteral("Pa55-w0rd-unique");
    info.nrempass = 2;
    QVERIFY(saveUserInfo(info));
    for (const QString &file : filesUnderRoot())
        QVERIFY2(!fileText(file).contains(info.password), qPrintable(file));
}

// Saving with nrempass 0 leaves a password already stored in login.ini alone and does not write
// the typed one, so loadUserInfo still returns the old one.
void TestUserInfo::remPassZeroKeepsOldPassword()
{
    const QString ini = LMPaths::instance().settingsDir(QStringLiteral("dave")) + QStringLiteral("login.ini");
    {
        QSettings old(ini, QSettings::IniFormat);
        old.setValue(QStringLiteral("LMUser/password"), QStringLiteral("old-secret"));
        old.setValue(QStringLiteral("LMUser/nrempass"), 2);
    }
    LMUserInfo info;
    info.username = QStringLiteral("dave");
    info.password = QStringLiteral("typed");
    info.nrempass = 0;
    QVERIFY(saveUserInfo(info));

    LMUserInfo loaded;
    loadUserInfo(loaded);
    QCOMPARE(loaded.username, QStringLiteral("dave"));
    QCOMPARE(loaded.password, QStringLiteral("old-secret"));
    QCOMPARE(loaded.nrempass, 0);
    QVERIFY(!fileText(ini).contains(QLatin1String("typed")));
}

// When there is no file, the call returns false, leaves the out-parameter unchanged and creates no
// folder. On success, it returns the stored password and removes only that key, keeping the
// others.
void TestUserInfo::takeLegacyPassword()
{
    QString password = QStringLiteral("untouched");
    QVERIFY(!::takeLegacyPassword(QStringLiteral("nobody"), password));
    QCOMPARE(password, QStringLiteral("untouched"));
    QVERIFY(!QFileInfo::exists(LMPaths::instance().settingsDir() + QStringLiteral("nobody")));

    const QString user = QString::fromUtf8("李四");
    const QString ini = LMPaths::instance().settingsDir(user) + QStringLiteral("login.ini");
    {
        QSettings old(ini, QSettings::IniFormat);
        old.setValue(QStringLiteral("LMUser/username"), user);
        old.setValue(QStringLiteral("LMUser/password"), QString::fromUtf8("密码 & more"));
        old.setValue(QStringLiteral("LMUser/nquit"), 1);
    }
    QVERIFY(::takeLegacyPassword(user, password));
    QCOMPARE(password, QString::fromUtf8("密码 & more"));
    QVERIFY(!fileText(ini).contains(QLatin1String("password")));
    QVERIFY(fileText(ini).contains(QLatin1String("nquit=1")));
    // With the key gone, a second call finds nothing.
    QVERIFY(!::takeLegacyPassword(user, password));
}

// A user with no login.ini gets false, and the file tree stays exactly as before.
void TestUserInfo::updateKeyOnNeverSavedUser()
{
    LMUserInfo info;
    info.username = QStringLiteral("never");
    const QStringList before = filesUnderRoot();
    QVERIFY(!updateUserInfoKey(info, QStringLiteral("nquit"), 1));
    QCOMPARE(filesUnderRoot(), before);
}

// updateUserInfoKey only overwrites keys already in the file. An unknown key such as nfoo returns
// false and is not added.
void TestUserInfo::updateKeyOnlyWhenPresent()
{
    LMUserInfo info;
    info.username = QStringLiteral("erin");
    info.nquit = 0;
    QVERIFY(saveUserInfo(info));
    QVERIFY(updateUserInfoKey(info, QStringLiteral("nquit"), 1));
    QVERIFY(updateUserInfoKey(info, QStringLiteral("nautostart"), 2));
    QVERIFY(!updateUserInfoKey(info, QStringLiteral("nfoo"), 7));

    QSettings login(LMPaths::instance().settingsDir(QStringLiteral("erin")) + QStringLiteral("login.ini"),
                    QSettings::IniFormat);
    QCOMPARE(login.value(QStringLiteral("LMUser/nquit")).toInt(), 1);
    QCOMPARE(login.value(QStringLiteral("LMUser/nautostart")).toInt(), 2);
    QVERIFY(!login.contains(QStringLiteral("LMUser/nfoo")));
}

// Each user gets a separate folder, and latest.ini names the last one saved. Loading therefore
// gives the second user's values: nquit is 0, not the first user's 1.
void TestUserInfo::twoUsers()
{
    LMUserInfo first;
    first.username = QStringLiteral("first");
    first.photo = QStringLiteral("p1");
    first.nquit = 1;
    LMUserInfo second;
    second.username = QString::fromUtf8("第二");
    second.photo = QStringLiteral("p2");
    second.nautologin = 2;
    QVERIFY(saveUserInfo(first));
    QVERIFY(saveUserInfo(second));

    QDir settings(LMPaths::instance().settingsDir());
    QStringList users = settings.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    users.sort();
    QCOMPARE(users, (QStringList{QStringLiteral("first"), QString::fromUtf8("第二")}));

    LMUserInfo loaded;
    loadUserInfo(loaded);
    QCOMPARE(loaded.username, second.username);
    QCOMPARE(loaded.photo, QStringLiteral("p2"));
    QCOMPARE(loaded.nautologin, 2);
    QCOMPARE(loaded.nquit, 0);
}

// The files use "\r\n" line ends and "\x" escapes, and the photo path's escaped backslashes must
// read back as single ones.
void TestUserInfo::readsEscapedNonAscii()
{
    // Files written by earlier versions carry non-ASCII text as "\x" escapes.
    const QString settings = LMPaths::instance().settingsDir();
    // The raw name works as the folder because an ordinary name maps to itself.
    QDir().mkpath(settings + QString::fromUtf8("张三"));
    QFile latest(settings + QStringLiteral("latest.ini"));
    QVERIFY(latest.open(QIODevice::WriteOnly));
    latest.write("[LMUser-LatestLogin]\r\nusername=\\x5f20\\x4e09\r\n");
    latest.close();
    QFile login(settings + QString::fromUtf8("张三/login.ini"));
    QVERIFY(login.open(QIODevice::WriteOnly));
    login.write("[LMUser]\r\nusername=\\x5f20\\x4e09\r\nphoto=C:\\\\pic\\\\\\x5934.png\r\nnrempass=2\r\nnquit=1\r\n");
    login.close();

    LMUserInfo loaded;
    QVERIFY(loadUserInfo(loaded));
    QCOMPARE(loaded.username, QString::fromUtf8("张三"));
    QCOMPARE(loaded.photo, QString::fromUtf8("C:\\pic\\头.png"));
    QCOMPARE(loaded.nrempass, 2);
    QCOMPARE(loaded.nquit, 1);
}

// latest.ini is filled with 4096 bytes that are not INI text. Loading still succeeds, gives an
// empty name and resets nquit from the preset 5 to 0.
void TestUserInfo::corruptFilesGiveDefaults()
{
    const QString settings = LMPaths::instance().settingsDir();
    QFile latest(settings + QStringLiteral("latest.ini"));
    QVERIFY(latest.open(QIODevice::WriteOnly));
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919) % 256));
    latest.write(garbage);
    latest.close();

    LMUserInfo loaded;
    loaded.nquit = 5;
    QVERIFY(loadUserInfo(loaded));
    QVERIFY(loaded.username.isEmpty());
    QCOMPARE(loaded.nquit, 0);

    // A user folder that is really a file: saving reports it and loses nothing else.
    QFile blocker(settings + QStringLiteral("frank"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LMUserInfo frank;
    frank.username = QStringLiteral("frank");
    QVERIFY(!saveUserInfo(frank));
}

// Runs without a GUI application object, because only files and settings are tested.
QTEST_GUILESS_MAIN(TestUserInfo)
#include "tst_userinfo.moc"
