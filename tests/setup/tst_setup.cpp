// The installer, uninstaller and updater in process: their work on real files, desktop
// entries and the file-backed registry, their windows driven by object name, and the
// update against a real local site server.
#include "core/lmpackagesignature.h"
#include "core/lmpaths.h"
#include "core/lmurls.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"
#include "setup/lminstaller.h"
#include "setup/lminstallwidget.h"
#include "setup/lmsetupnames.h"
#include "setup/lmuninsokwidget.h"
#include "setup/lmuninstaller.h"
#include "setup/lmuninstallwidget.h"
#include "setup/lmupdatepackage.h"
#include "setup/lmupdatewidget.h"
#include "tests/common/lmsitefixture.h"
#include "tests/common/lmtestprocesses.h"
#include "tests/common/lmtestsigning.h"
#include "tests/core/localhttpserver.h"
#include "tests/setup/lmisolatedmain.h"
#include "ui_lminstallwidget.h"
#include "ui_lmuninstallwidget.h"
#include "ui_lmupdatewidget.h"
#include "widgets/lmmsgbox.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <sodium.h>
#include <zip.h>

// Lets QTest data columns and QFETCH carry LMInstallOptions by value, as the install-option rows
// below do.
Q_DECLARE_METATYPE(LMInstallOptions)

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one; content checks on absent files rely on that.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parent folders are created first, so callers can write into paths that do not exist yet. The
// result is true only when every byte was written; opening WriteOnly truncates any file already
// there.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A zip archive with the given entries, made with minizip.
QByteArray makeZip(const QList<QPair<QString, QByteArray>> &entries)
{
    // minizip writes to a path, so the archive is built in a temporary folder. The folder and the
    // zip are deleted when `dir` goes out of scope, after the bytes have been read back.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("a.zip"));
    // Returns an empty array if the archive cannot be created; callers then sign or unpack empty
    // data.
    zipFile zf = zipOpen(path.constData(), APPEND_STATUS_CREATE);
    if (!zf)
        return QByteArray();
    for (const auto &entry : entries) {
        // All file info fields are zeroed, so every entry is written with the same zeroed
        // metadata.
        zip_fileinfo info{};
        const QByteArray name = entry.first.toUtf8();
        // Each entry is deflated at level 6 under its UTF-8 name, so an entry name such as
        // "dir/box" puts the entry below the top level.
        zipOpenNewFileInZip(zf, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
        zipWriteInFileInZip(zf, entry.second.constData(), unsigned(entry.second.size()));
        zipCloseFileInZip(zf);
    }
    // The archive is only complete once it is closed, so reading it back must come after this
    // call.
    zipClose(zf, nullptr);
    return readFile(dir.filePath("a.zip"));
}

// Answers the next message box from inside its own loop and keeps its text.
class MessageBoxAnswerer final : public QObject
{
public:
    // The timer starts at once and fires every 20 ms, also inside the modal loop of a box opened
    // by a click. So the answerer must exist before the click that opens the box. Each tick
    // accepts every visible LMMsgBox, each one adding one to the count.
    MessageBoxAnswerer()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<LMMsgBox *>(w);
                if (box && box->isVisible()) {
                    // The text of every label in the box is kept, so saw() matches one label's
                    // whole text exactly, not a part of it.
                    const QList<QLabel *> labels = box->findChildren<QLabel *>();
                    for (QLabel *label : labels)
                        m_texts << label->text();
                    ++m_answered;
                    box->accept();
                }
            }
        });
        m_timer.start(20);
    }
    int answered() const { return m_answered; }
    bool saw(const QString &text) const { return m_texts.contains(text); }

private:
    // Owned by the answerer, so polling stops when the answerer is destroyed at the end of the
    // case.
    QTimer m_timer;
    QStringList m_texts;
    int m_answered = 0;
};

// The eleven value names read from the uninstall key, in the same order as the expected values
// built in installWritesWhatOptionsName; the two lists are compared index by index.
const QStringList UninstallValues{"AppGuid", "NoRepair", "NoModify", "DisplayName", "DisplayVersion", "DisplayIcon",
                                  "UninstallString", "InstallLocation", "InstallDate", "EstimatedSize", "Publisher"};

} // namespace

// QtTest runs the private slots in declared order, calling init before and cleanup after each case
// and each data row.
class TestSetup final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void packageName_data();
    void packageName();
    void packageFilesKeepTheirNames();
    void startParametersKeepTheFolderWhole();
    void uninstallArguments_data();
    void uninstallArguments();
    void plausibleInstallFolder_data();
    void plausibleInstallFolder();
    void packageSignature_data();
    void packageSignature();
    void unpackPackage_data();
    void unpackPackage();
    void privateTempFolder();

    void installWritesWhatOptionsName_data();
    void installWritesWhatOptionsName();
    void installEndsRunningClient();
    void installGivesUpWhenCopyKeepsFailing();
    void uninstallRemovesWhatOptionsName_data();
    void uninstallRemovesWhatOptionsName();
    void uninstallRefusesImplausibleFolder();
    void settingsGoOnlyWithTheInstallFolder_data();
    void settingsGoOnlyWithTheInstallFolder();

    void quickInstallNeedsAgreement();
    void quickInstallUsesQuickOptions();
    void customInstallIntoChosenFolder();
    void backResetsFolderButKeepsField();
    void pageHeights_data();
    void pageHeights();
    void uninstallWindowRemovesAndShowsFinished();
    void uninstallWindowTellsAboutImplausibleFolder();

    void updateWindowUpToDate();
    void updateReplacesClientAndStartsIt();
    void updateRefusesTamperedPackage();

private:
    QString freshFolder(const QString &name);
    bool install(const QString &folder, const LMInstallOptions &options);
    void requireIsolation();
    void answerFolderDialog(const QString &folder);

    // One temporary folder for the whole run; every case's install folders are made inside it and
    // removed with it at the end.
    QTemporaryDir m_dir;
    QString m_binary;
    // Only ever increased, so folders asked for under the same name in different rows or cases
    // never collide.
    int m_counter = 0;
};

void TestSetup::initTestCase()
{
    // libsodium must be initialised before any signing or verifying; sodium_init returns 0, or 1
    // if already done, and -1 only on failure.
    QVERIFY(sodium_init() >= 0);
    // LM_BINARY_DIR is a string literal pasted in front of the name, giving the built client that
    // every install copies.
    m_binary = QStringLiteral(LM_BINARY_DIR "/lmgamebox");
    QVERIFY2(QFileInfo(m_binary).isExecutable(), "build/lmgamebox must be built first");
    QVERIFY(m_dir.isValid());
    // Set before any path is asked for, so settings, data and update folders are derived from this
    // folder name.
    LMPaths::instance().setFolderName(QStringLiteral("lmgamebox"));
    // The file dialog of the toolkit itself, which the test can answer.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void TestSetup::init()
{
    // The signing key and site base are cleared before every case, so a key or server set by one
    // case never reaches the next; cases that verify packages set their own.
    setPackageSigningKey(QByteArray());
    LMUrls::setSiteBase(QString());
}

void TestSetup::cleanup()
{
    // Clients started by a case end with it; they run inside this test's namespace.
    if (isolatedFromOtherProcesses())
        QProcess::execute(QStringLiteral("pkill"), {QStringLiteral("-KILL"), QStringLiteral("-x"), QStringLiteral("lmgamebox")});
    // Windows left by a case are hidden so the message-box and dialog pollers of later cases do
    // not find them.
    for (QWidget *w : QApplication::topLevelWidgets())
        w->hide();
    // The uninstall key and the menu, desktop and autostart entries live outside the temporary
    // folder, so they are removed here; otherwise existence checks in the next case would see the
    // last case's files.
    deleteRegistryTree(LMInstaller::uninstallKey());
    for (const QString &entry : {LMInstaller::menuClientEntry(), LMInstaller::menuUninstallerEntry(),
                                 LMInstaller::desktopEntry(), LMInstaller::autostartEntry()})
        QFile::remove(entry);
}

// The counter is bumped before use, so names are unique across the run. For example, if three
// folders were made earlier, freshFolder("install") gives "<tmp>/install-4/". The trailing slash
// lets callers append file names directly; cases that need a bare folder chop it.
QString TestSetup::freshFolder(const QString &name)
{
    const QString folder = m_dir.filePath(QStringLiteral("%1-%2").arg(name).arg(++m_counter));
    QDir().mkpath(folder);
    return folder + QLatin1Char('/');
}

void TestSetup::requireIsolation()
{
    // Called first by each case whose path ends running clients by name.
    if (!isolatedFromOtherProcesses())
        QSKIP("no PID namespace: the installer would end other runs' clients");
}

// A fresh installer per call, copying the built client; the result is whether install() succeeded.
bool TestSetup::install(const QString &folder, const LMInstallOptions &options)
{
    LMInstaller installer;
    installer.setSourceExecutable(m_binary);
    return installer.install(folder, options);
}

// The polling timer is started before the click that opens the folder dialog, because that
// dialog's own loop blocks the click until it closes. Only the widget-based dialog asked for in
// initTestCase can be filled in this way.
void TestSetup::answerFolderDialog(const QString &folder)
{
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [timer, folder] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped at the first dialog found, so a later dialog in the same case is not answered by
        // this timer; the timer deletes itself once its event loop returns.
        timer->stop();
        timer->deleteLater();
        // The whole path typed into the dialog's own field, as a user could.
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!field)
            return;
        field->setText(folder);
        static_cast<QDialog *>(dialog)->accept();
    });
    timer->start(20);
}

void TestSetup::packageName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("described") << "http://h/app/download/update/box_1.0.2.0.zip" << "box_1.0.2.0";
    QTest::newRow("no dot") << "http://h/app/download/box" << "box";
    QTest::newRow("last extension only") << "http://h/a/b.c.d" << "b.c";
    // Segments that are empty, only dots, only an extension, or that hold a query or backslash
    // before the extension all give an empty name.
    QTest::newRow("ends with slash") << "http://h/app/" << "";
    QTest::newRow("dot dot") << "http://h/app/.." << "";
    QTest::newRow("only an extension") << "http://h/app/.zip" << "";
    QTest::newRow("query in the extension") << "http://h/app/box.zip?x=1" << "box";
    QTest::newRow("query in the name") << "http://h/app/box?x=1.zip" << "";
    QTest::newRow("backslash") << "http://h/app/..\\..\\x.zip" << "";
}

void TestSetup::packageName()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(LMUpdatePackage::packageName(url), name);
}

void TestSetup::packageFilesKeepTheirNames()
{
    const QString suffix = QLatin1String(LMExecutableSuffix);
    // Both paths are the base joined directly to the name, so the base must already end in a
    // slash; the archive is the executable's name with ".zip" added.
    QCOMPARE(LMUpdatePackage::executablePath("/u/", "box_1.0.2.0"), "/u/box_1.0.2.0" + suffix);
    QCOMPARE(LMUpdatePackage::archivePath("/u/", "box_1.0.2.0"), "/u/box_1.0.2.0" + suffix + ".zip");
}

void TestSetup::startParametersKeepTheFolderWhole()
{
    // The folder is quoted so its space survives splitting, and a trailing slash is added:
    // "/opt/my games/lmgamebox" comes back as the two arguments "-StartUpdate" and "/opt/my
    // games/lmgamebox/".
    const QString parameters = LMUpdatePackage::startParameters("/opt/my games/lmgamebox");
    QCOMPARE(QProcess::splitCommand(parameters), (QStringList{"-StartUpdate", "/opt/my games/lmgamebox/"}));
}

void TestSetup::uninstallArguments_data()
{
    QTest::addColumn<QStringList>("args");
    // The expected values are listed in the order CreateShortcut, QuickTaskBar, AutoStart.
    QTest::addColumn<QList<int>>("options");
    QTest::addColumn<QString>("path");
    QTest::newRow("as the launcher passes them")
        << QStringList{"p", "-CreateShortcut=2", "-QuickTaskBar=0", "-AutoStart=2", "-UninstallPath=/a b/"}
        << QList<int>{2, 0, 2} << "/a b/";
    QTest::newRow("one counts too")
        << QStringList{"p", "-CreateShortcut=1", "-QuickTaskBar=1", "-AutoStart=1", "-UninstallPath=/x/"}
        << QList<int>{1, 1, 1} << "/x/";
    // Values that are not whole numbers parse as 0.
    QTest::newRow("not a number")
        << QStringList{"p", "-CreateShortcut=yes", "-QuickTaskBar=", "-AutoStart=2x", "-UninstallPath=/x/"}
        << QList<int>{0, 0, 0} << "/x/";
    // The same keys in another order all give 0, so the parser reads each option by its argument
    // position, not by its key.
    QTest::newRow("read by position")
        << QStringList{"p", "-AutoStart=2", "-CreateShortcut=2", "-QuickTaskBar=2", "-UninstallPath=/x/"}
        << QList<int>{0, 0, 0} << "/x/";
}

void TestSetup::uninstallArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QList<int>, options);
    QFETCH(QString, path);
    const LMUninstallArguments parsed = LMUninstaller::parseArguments(args);
    QCOMPARE((QList<int>{parsed.bCreateShortcut, parsed.bQuickTaskBar, parsed.bAutoStart}), options);
    QCOMPARE(parsed.uninstallPath, path);
}

void TestSetup::plausibleInstallFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("plausible");
    QTest::newRow("install folder") << "install" << true;
    QTest::newRow("no uninstaller") << "no-uninstaller" << false;
    QTest::newRow("no client") << "no-client" << false;
    QTest::newRow("client is a folder") << "client-folder" << false;
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("relative") << "relative" << false;
    QTest::newRow("home") << "home" << false;
    QTest::newRow("above home") << "above-home" << false;
    QTest::newRow("root") << "root" << false;
    QTest::newRow("empty") << "empty" << false;
}

void TestSetup::plausibleInstallFolder()
{
    QFETCH(QString, kind);
    QFETCH(bool, plausible);
    QString folder = freshFolder("plausible");
    // The trailing slash is dropped so the kinds below can join names with "/" and test a folder
    // given without one.
    folder.chop(1);
    // Each placed file holds the single byte "x"; only its existence and kind matter.
    const auto put = [](const QString &path) { QVERIFY(writeFile(path, "x")); };
    if (kind == "install" || kind == "no-client")
        put(folder + "/lmunins000");
    if (kind == "install" || kind == "no-uninstaller")
        put(folder + "/lmgamebox");
    // The uninstaller is present but the client's name is a folder, which must not count as an
    // installed client.
    if (kind == "client-folder") {
        put(folder + "/lmunins000");
        QDir().mkpath(folder + "/lmgamebox");
    }
    if (kind == "missing")
        folder += "/gone";
    if (kind == "relative")
        folder = QDir::current().relativeFilePath(folder);
    if (kind == "home" || kind == "above-home") {
        // Even holding both files, the home folder and its parents are never install folders.
        folder = kind == "home" ? QDir::homePath() : QFileInfo(QDir::homePath()).absolutePath();
        put(folder + "/lmgamebox");
        put(folder + "/lmunins000");
    }
    if (kind == "root")
        folder = "/";
    if (kind == "empty")
        folder.clear();
    QCOMPARE(LMUninstaller::isPlausibleInstallFolder(folder), plausible);
    if (kind == "home" || kind == "above-home") {
        QFile::remove(folder + "/lmgamebox");
        QFile::remove(folder + "/lmunins000");
    }
}

void TestSetup::packageSignature_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("valid");
    QTest::newRow("signed") << "" << true;
    QTest::newRow("one byte changed") << "data" << false;
    QTest::newRow("signature cut short") << "short" << false;
    QTest::newRow("no signature") << "none" << false;
    QTest::newRow("another key") << "key" << false;
    QTest::newRow("no key set") << "nokey" << false;
}

void TestSetup::packageSignature()
{
    QFETCH(QString, change);
    QFETCH(bool, valid);
    // A fresh key pair per row; the archive is signed before any change below is made.
    const LMTestKeyPair keys;
    QByteArray data = makeZip({{"box_1.0.0.2", "program"}});
    QByteArray signature = keys.sign(data);
    setPackageSigningKey(keys.publicKey);
    if (change == "data")
        data[data.size() / 2] = char(data.at(data.size() / 2) ^ 0x01);
    if (change == "short")
        signature.chop(1);
    if (change == "none")
        signature.clear();
    if (change == "key")
        setPackageSigningKey(LMTestKeyPair().publicKey);
    // A five-byte key is not a usable public key, so no signature can verify against it.
    if (change == "nokey")
        setPackageSigningKey("short");
    QString error;
    QCOMPARE(verifyPackageSignature(data, signature, &error), valid);
    // The error text must be empty exactly when the signature is valid, and set on every refusal.
    QCOMPARE(error.isEmpty(), valid);
}

void TestSetup::unpackPackage_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("tamper");
    QTest::addColumn<bool>("unpacked");
    // "stored" is whether the downloaded archive is kept in the update folder; it is kept once the
    // signature holds, even when the expected entry is then not found.
    QTest::addColumn<bool>("stored");
    QTest::newRow("signed package") << "http://h/update/box_1.0.0.2.zip" << "box_1.0.0.2" << false << true << true;
    QTest::newRow("entry in any letter case") << "http://h/update/box_1.0.0.2.zip" << "BOX_1.0.0.2" << false << true << true;
    QTest::newRow("tampered") << "http://h/update/box_1.0.0.2.zip" << "box_1.0.0.2" << true << false << false;
    QTest::newRow("entry missing") << "http://h/update/box_1.0.0.2.zip" << "other" << false << false << true;
    QTest::newRow("entry below top level") << "http://h/update/box_1.0.0.2.zip" << "dir/box_1.0.0.2" << false << false << true;
    // A URL that names no package fails before anything is written.
    QTest::newRow("address names no package") << "http://h/update/" << "box_1.0.0.2" << false << false << false;
}

void TestSetup::unpackPackage()
{
    QFETCH(QString, url);
    QFETCH(QString, entry);
    QFETCH(bool, tamper);
    QFETCH(bool, unpacked);
    QFETCH(bool, stored);
    const LMTestKeyPair keys;
    setPackageSigningKey(keys.publicKey);
    const QByteArray program = "#!/bin/sh\nexit 0\n";
    QByteArray archive = makeZip({{entry, program}});
    const QByteArray signature = keys.sign(archive);
    // The signature was made over the untouched archive, so flipping one bit 30 bytes from its end
    // makes verification fail and nothing is stored.
    if (tamper)
        archive[archive.size() - 30] = char(archive.at(archive.size() - 30) ^ 0x40);
    const QString updateDir = freshFolder("update");

    QString executable;
    QString error;
    QCOMPARE(LMUpdatePackage::unpack(url, archive, signature, updateDir, &executable, &error), unpacked);
    QCOMPARE(error.isEmpty(), unpacked);
    // The archive is stored under the package name taken from the URL plus ".zip", not under the
    // entry's name.
    QCOMPARE(QFileInfo::exists(updateDir + "box_1.0.0.2.zip"), stored);
    if (unpacked) {
        QCOMPARE(executable, updateDir + "box_1.0.0.2");
        QCOMPARE(readFile(executable), program);
        // unpack gives the written program execute permission.
        QVERIFY(QFileInfo(executable).isExecutable());
    } else {
        QVERIFY(!QFileInfo::exists(updateDir + "box_1.0.0.2"));
    }
}

void TestSetup::privateTempFolder()
{
    const QString a = createPrivateTempFolder("lmunins000-");
    const QString b = createPrivateTempFolder("lmunins000-");
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    QVERIFY(a != b);
    QVERIFY(a.startsWith(QDir::tempPath() + "/lmunins000-"));
    // Masking with 0x0077 keeps only the group and other bits, which must all be clear.
    QCOMPARE(QFileInfo(a).permissions() & 0x0077, QFileDevice::Permissions());
    QVERIFY(isPrivateTempFolder(a, "lmunins000-"));
    // A folder anyone may enter, or one elsewhere, is not one of ours.
    QFile::setPermissions(b, QFile::permissions(b) | QFileDevice::ReadOther | QFileDevice::ExeOther);
    QVERIFY(!isPrivateTempFolder(b, "lmunins000-"));
    // A folder outside the temp folder does not count, even with a matching prefix in its name.
    QVERIFY(!isPrivateTempFolder(freshFolder("lmunins000-x"), "lmunins000-"));
    QVERIFY(!isPrivateTempFolder(a, "other-"));
    QVERIFY(QDir(a).removeRecursively() && QDir(b).removeRecursively());
}

void TestSetup::installWritesWhatOptionsName_data()
{
    QTest::addColumn<LMInstallOptions>("options");
    // Options are CreateShortcut, QuickTaskBar and AutoStart; 2 asks for the item and 0 does not.
    QTest::newRow("quick") << LMInstallOptions{2, 0, 0};
    QTest::newRow("all three") << LMInstallOptions{2, 2, 2};
    QTest::newRow("none") << LMInstallOptions{0, 0, 0};
    QTest::newRow("start-up only") << LMInstallOptions{0, 0, 2};
}

void TestSetup::installWritesWhatOptionsName()
{
    requireIsolation();
    QFETCH(LMInstallOptions, options);
    const QString folder = freshFolder("install");
    LMInstaller installer;
    installer.setSourceExecutable(m_binary);
    QSignalSpy progress(&installer, &LMInstaller::progressChanged);
    QVERIFY(installer.install(folder, options));
    QList<float> steps;
    for (const QList<QVariant> &signal : progress)
        steps << signal.at(0).toFloat();
    // Exactly four progress signals, in this order, with the last at 1.0.
    QCOMPARE(steps, (QList<float>{0.15f, 0.35f, 0.65f, 1.0f}));

    QCOMPARE(readFile(folder + "lmgamebox"), readFile(m_binary));
    // The client and the uninstaller are both copies of the same built binary.
    QCOMPARE(readFile(folder + "lmunins000"), readFile(m_binary));
    QVERIFY(QFileInfo(folder + "lmgamebox").isExecutable());
    QSettings dat(folder + "lmunins000.dat", QSettings::IniFormat);
    QCOMPARE(dat.value("bCreateShortcut").toInt(), options.bCreateShortcut);
    QCOMPARE(dat.value("bQuickTaskBar").toInt(), options.bQuickTaskBar);
    QCOMPARE(dat.value("bAutoStart").toInt(), options.bAutoStart);

    QStringList entries{LMInstaller::menuClientEntry(), LMInstaller::menuUninstallerEntry()};
    // The desktop and autostart entries exist only for a value of 2; QuickTaskBar leaves no file
    // that is checked here.
    QCOMPARE(QFileInfo::exists(LMInstaller::desktopEntry()), options.bCreateShortcut == 2);
    QCOMPARE(QFileInfo::exists(LMInstaller::autostartEntry()), options.bAutoStart == 2);
    if (options.bCreateShortcut == 2)
        entries << LMInstaller::desktopEntry();
    if (options.bAutoStart == 2)
        entries << LMInstaller::autostartEntry();
    // The two menu entries are always made; each entry made must pass desktop-file-validate within
    // 30 seconds.
    for (const QString &entry : entries) {
        QVERIFY2(QFileInfo::exists(entry), qPrintable(entry));
        QProcess validate;
        validate.start("desktop-file-validate", {entry});
        QVERIFY(validate.waitForFinished(30000));
        QVERIFY2(validate.exitCode() == 0, validate.readAll().constData());
        const QSettings desktop(entry, QSettings::IniFormat);
        const bool uninstaller = entry == LMInstaller::menuUninstallerEntry();
        // The Exec line quotes the full installed path, pointing at the uninstaller for its menu
        // entry and at the client for the others.
        QVERIFY(readFile(entry).contains(QString("Exec=\"%1\"").arg(folder + (uninstaller ? "lmunins000" : "lmgamebox")).toUtf8()));
    }
    QVERIFY(readFile(LMInstaller::menuUninstallerEntry()).contains("Name=卸载 Lumo游戏盒子\n"));

    const QString key = LMInstaller::uninstallKey();
    QVERIFY(key.endsWith("\\Uninstall\\Lumo游戏盒子"));
    // Index-aligned with UninstallValues. EstimatedSize is the client's size in whole KiB, e.g.
    // 2,500,000 bytes gives 2441, and InstallDate is today's date as yyyy-MM-dd.
    const QStringList want{"{0C9E2B71-6A54-4D38-B1F7-2E6A9D03C4B5}", "1", "1", "Lumo游戏盒子",
                           QString("%1.%2.%3.%4").arg(buildVersion().major).arg(buildVersion().minor)
                               .arg(buildVersion().build).arg(buildVersion().revision),
                           folder + "lmgamebox", folder + "lmunins000", folder,
                           QDate::currentDate().toString("yyyy-MM-dd"),
                           QString::number(QFileInfo(folder + "lmgamebox").size() / 1024), "Lumo网络"};
    for (int i = 0; i < UninstallValues.size(); ++i)
        QCOMPARE(readRegistryValue(key, UninstallValues.at(i)).toString(), want.at(i));
}

void TestSetup::installEndsRunningClient()
{
    requireIsolation();
    const QString folder = freshFolder("busy");
    // Something running under the client's name, started from the folder being installed to.
    QVERIFY(QFile::copy("/bin/sleep", folder + "lmgamebox"));
    QProcess running;
    running.start(folder + "lmgamebox", {"600"});
    QVERIFY(running.waitForStarted());
    QVERIFY(install(folder, {2, 0, 0}));
    // Install must end the running process by name and then overwrite the file; the wait allows 30
    // seconds for the process to go.
    QTRY_COMPARE_WITH_TIMEOUT(running.state(), QProcess::NotRunning, 30000);
    QCOMPARE(readFile(folder + "lmgamebox"), readFile(m_binary));
}

void TestSetup::installGivesUpWhenCopyKeepsFailing()
{
    requireIsolation();
    const QString folder = freshFolder("blocked");
    // A folder in the client's place can never be replaced by a file.
    QVERIFY(QDir().mkpath(folder + "lmgamebox"));
    LMInstaller installer;
    installer.setSourceExecutable(m_binary);
    // Bounds the copy retries so the case ends quickly; a folder in the client's place makes every
    // pass fail.
    installer.setMaxCopyPasses(3);
    QVERIFY(!installer.install(folder, {2, 2, 2}));
    // After a failed copy nothing else is written: no uninstall key, menu or desktop entries, and
    // no option file.
    QVERIFY(!registryKeyExists(LMInstaller::uninstallKey()));
    QVERIFY(!QFileInfo::exists(LMInstaller::menuClientEntry()));
    QVERIFY(!QFileInfo::exists(LMInstaller::desktopEntry()));
    QVERIFY(!QFileInfo::exists(folder + "lmunins000.dat"));
}

void TestSetup::uninstallRemovesWhatOptionsName_data()
{
    QTest::addColumn<int>("value");
    QTest::newRow("two") << 2;
    // A value of 1 removes the shortcut just as 2 does.
    QTest::newRow("one counts as made") << 1;
    QTest::newRow("zero touches no other shortcut") << 0;
}

void TestSetup::uninstallRemovesWhatOptionsName()
{
    requireIsolation();
    QFETCH(int, value);
    const QString folder = freshFolder("remove");
    // All three items are made first, so each option value decides whether its existing entry is
    // removed.
    QVERIFY(install(folder, {2, 2, 2}));
    // Files of others beside ours stay.
    const QString menuOther = specialFolderPath(LMSpecialFolder::Programs) + "other.desktop";
    const QString desktopOther = specialFolderPath(LMSpecialFolder::Desktop) + "notes.txt";
    QVERIFY(writeFile(menuOther, "x") && writeFile(desktopOther, "x"));

    LMUninstaller uninstaller;
    QSignalSpy progress(&uninstaller, &LMUninstaller::progressChanged);
    const QString v = QString::number(value);
    QVERIFY(uninstaller.uninstall(LMUninstaller::parseArguments(
        {"p", "-CreateShortcut=" + v, "-QuickTaskBar=" + v, "-AutoStart=" + v, "-UninstallPath=" + folder})));

    // The install folder, both menu entries, the menu folder and the uninstall key go whatever the
    // values.
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!QFileInfo::exists(LMInstaller::menuClientEntry()));
    QVERIFY(!QFileInfo::exists(LMInstaller::menuUninstallerEntry()));
    QVERIFY(!QFileInfo::exists(LMInstaller::menuFolder()));
    QVERIFY(!registryKeyExists(LMInstaller::uninstallKey()));
    // With 0 the desktop and autostart entries are left; cleanup removes them afterwards.
    QCOMPARE(QFileInfo::exists(LMInstaller::desktopEntry()), value == 0);
    QCOMPARE(QFileInfo::exists(LMInstaller::autostartEntry()), value == 0);
    QVERIFY(QFileInfo::exists(menuOther) && QFileInfo::exists(desktopOther));
    QList<float> steps;
    for (const QList<QVariant> &signal : progress)
        steps << signal.at(0).toFloat();
    // Uninstall reports five progress steps, in this order.
    QCOMPARE(steps, (QList<float>{0.15f, 0.35f, 0.51f, 0.7f, 1.0f}));
    QFile::remove(menuOther);
    QFile::remove(desktopOther);
}

void TestSetup::uninstallRefusesImplausibleFolder()
{
    requireIsolation();
    const QString folder = freshFolder("half");
    QVERIFY(install(folder, {2, 0, 2}));
    // Without the uninstaller the folder is no longer plausible as an install folder.
    QVERIFY(QFile::remove(folder + "lmunins000"));
    LMUninstaller uninstaller;
    QSignalSpy progress(&uninstaller, &LMUninstaller::progressChanged);
    QVERIFY(!uninstaller.uninstall(LMUninstaller::parseArguments(
        {"p", "-CreateShortcut=2", "-QuickTaskBar=0", "-AutoStart=2", "-UninstallPath=" + folder})));
    // Refused before any step: no progress signal, and the client, entries and uninstall key all
    // remain.
    QCOMPARE(progress.count(), 0);
    QVERIFY(QFileInfo::exists(folder + "lmgamebox"));
    QVERIFY(QFileInfo::exists(LMInstaller::menuClientEntry()));
    QVERIFY(QFileInfo::exists(LMInstaller::desktopEntry()));
    QVERIFY(QFileInfo::exists(LMInstaller::autostartEntry()));
    QVERIFY(registryKeyExists(LMInstaller::uninstallKey()));
}

void TestSetup::settingsGoOnlyWithTheInstallFolder_data()
{
    QTest::addColumn<bool>("intoDataFolder");
    QTest::newRow("default install into the data folder") << true;
    QTest::newRow("custom folder") << false;
}

void TestSetup::settingsGoOnlyWithTheInstallFolder()
{
    requireIsolation();
    QFETCH(bool, intoDataFolder);
    // A saved login under the settings folder, used to see whether uninstall takes the settings
    // with it.
    const QString latest = LMPaths::instance().settingsDir() + "latest.ini";
    QVERIFY(writeFile(latest, "[LMUser-LatestLogin]\nusername=demo\n"));
    const QString folder = intoDataFolder ? LMPaths::instance().dataDir() : freshFolder("custom");
    QVERIFY(install(folder, {0, 0, 0}));
    LMUninstaller uninstaller;
    QVERIFY(uninstaller.uninstall(LMUninstaller::parseArguments(
        {"p", "-CreateShortcut=0", "-QuickTaskBar=0", "-AutoStart=0", "-UninstallPath=" + folder})));
    // The settings go only when the install folder is the data folder itself; after a custom
    // install they stay.
    QCOMPARE(QFileInfo::exists(latest), !intoDataFolder);
    QVERIFY(!QFileInfo::exists(folder + "lmgamebox"));
    QFile::remove(latest);
}

void TestSetup::quickInstallNeedsAgreement()
{
    requireIsolation();
    const QString folder = freshFolder("agree");
    LMInstallWidget window(nullptr, folder);
    window.installer()->setSourceExecutable(m_binary);
    window.show();
    // Page 1 is the page shown first.
    QCOMPARE(window.form()->stack->currentIndex(), 1);
    window.form()->cbxieyi->setChecked(false);
    // Created before the click because the message box blocks inside it.
    MessageBoxAnswerer answerer;
    QTest::mouseClick(window.form()->pbquickinstall, Qt::LeftButton);
    // With the agreement unchecked, exactly one message is shown, the page stays, and nothing is
    // installed.
    QCOMPARE(answerer.answered(), 1);
    QVERIFY(answerer.saw("您尚未同意Lumo用户协议!"));
    QCOMPARE(window.form()->stack->currentIndex(), 1);
    QVERIFY(!QFileInfo::exists(folder + "lmgamebox"));
    QVERIFY(!registryKeyExists(LMInstaller::uninstallKey()));
}

void TestSetup::quickInstallUsesQuickOptions()
{
    requireIsolation();
    const QString folder = freshFolder("quick");
    LMInstallWidget window(nullptr, folder);
    window.installer()->setSourceExecutable(m_binary);
    window.show();
    // Whatever the custom page shows, the quick install makes only the desktop shortcut.
    window.form()->cbtask->setChecked(true);
    window.form()->cbselfauto->setChecked(true);
    window.form()->cbshortcut->setChecked(false);
    QSignalSpy finished(&window, &LMInstallWidget::installFinished);
    QTest::mouseClick(window.form()->pbquickinstall, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    // Page 3 is the page shown after a finished install, with progress at 1.0.
    QCOMPARE(window.form()->stack->currentIndex(), 3);
    QCOMPARE(window.form()->progress->progress(), 1.0f);
    const LMInstallOptions options = window.installOptions();
    // The quick install always uses the options 2, 0, 0: desktop shortcut only.
    QCOMPARE((QList<int>{options.bCreateShortcut, options.bQuickTaskBar, options.bAutoStart}), (QList<int>{2, 0, 0}));
    QVERIFY(QFileInfo::exists(folder + "lmgamebox"));
    QVERIFY(QFileInfo::exists(LMInstaller::desktopEntry()));
    QVERIFY(!QFileInfo::exists(LMInstaller::autostartEntry()));
}

void TestSetup::customInstallIntoChosenFolder()
{
    requireIsolation();
    const QString dataFolder = freshFolder("data");
    QString chosen = freshFolder("my games");
    // Chosen without a trailing slash; the window appends "/lmgamebox/" to whatever folder is
    // picked.
    chosen.chop(1);
    LMInstallWidget window(nullptr, dataFolder);
    window.installer()->setSourceExecutable(m_binary);
    window.show();
    QTest::mouseClick(window.form()->lbcustom, Qt::LeftButton);
    QCOMPARE(window.form()->stack->currentIndex(), 0);
    // The free-space label shows whole gigabytes with one decimal, e.g. "可用空间12.5GB".
    QVERIFY(QRegularExpression("^可用空间[0-9]+\\.[0-9]GB$").match(window.form()->label_2->text()).hasMatch());

    // Armed before the click on tbpath, because that click blocks in the dialog until it is
    // answered.
    answerFolderDialog(chosen);
    QTest::mouseClick(window.form()->tbpath, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window.installFolder(), chosen + "/lmgamebox/", 30000);
    QCOMPARE(window.form()->lepath->text(), chosen + "/lmgamebox/");

    window.form()->cbshortcut->setChecked(true);
    window.form()->cbtask->setChecked(true);
    window.form()->cbselfauto->setChecked(true);
    QSignalSpy finished(&window, &LMInstallWidget::installFinished);
    QTest::mouseClick(window.form()->pbinstall, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QCOMPARE(window.form()->stack->currentIndex(), 3);
    QVERIFY(QFileInfo::exists(chosen + "/lmgamebox/lmgamebox"));
    QVERIFY(QFileInfo::exists(chosen + "/lmgamebox/lmunins000"));
    // The data folder given to the window stays empty once another folder is chosen.
    QVERIFY(!QFileInfo::exists(dataFolder + "lmgamebox"));
    QSettings dat(chosen + "/lmgamebox/lmunins000.dat", QSettings::IniFormat);
    QCOMPARE(dat.value("bQuickTaskBar").toInt(), 2);
    QVERIFY(QFileInfo::exists(LMInstaller::autostartEntry()));
    // The uninstall key records the chosen folder with its trailing slash.
    QCOMPARE(readRegistryValue(LMInstaller::uninstallKey(), "InstallLocation").toString(), chosen + "/lmgamebox/");
}

void TestSetup::backResetsFolderButKeepsField()
{
    const QString dataFolder = freshFolder("data");
    // This folder keeps freshFolder's trailing slash, so "lmgamebox/" is joined directly, unlike
    // customInstallIntoChosenFolder.
    const QString chosen = freshFolder("D-Games");
    LMInstallWidget window(nullptr, dataFolder);
    window.show();
    QTest::mouseClick(window.form()->lbcustom, Qt::LeftButton);
    answerFolderDialog(chosen);
    QTest::mouseClick(window.form()->tbpath, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window.installFolder(), chosen + "lmgamebox/", 30000);
    // Back returns to page 1 and resets the install folder to the data folder, while the path
    // field keeps the chosen path.
    QTest::mouseClick(window.form()->pblast, Qt::LeftButton);
    QCOMPARE(window.form()->stack->currentIndex(), 1);
    QCOMPARE(window.installFolder(), dataFolder);
    QCOMPARE(window.form()->lepath->text(), chosen + "lmgamebox/");
}

void TestSetup::pageHeights_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("height");
    // Expected stack heights per page: 469 - 261 = 208 for custom and start, 469 - 326 = 143 for
    // progress.
    QTest::newRow("custom") << 0 << 469 - 261;
    QTest::newRow("progress") << 2 << 469 - 326;
    QTest::newRow("start") << 3 << 469 - 261;
}

void TestSetup::pageHeights()
{
    QFETCH(int, page);
    QFETCH(int, height);
    LMInstallWidget window(nullptr, freshFolder("pages"));
    window.show();
    window.form()->stack->setCurrentIndex(page);
    QCOMPARE(window.form()->stack->height(), height);
    // The stack's bottom row must be the window's last row, e.g. in a window 469 high, bottom() is
    // 468.
    QCOMPARE(window.form()->stack->geometry().bottom(), window.height() - 1);
}

void TestSetup::uninstallWindowRemovesAndShowsFinished()
{
    requireIsolation();
    const QString folder = freshFolder("window");
    QVERIFY(install(folder, {2, 0, 0}));
    LMUninstallWidget window;
    // takeArguments parses the same argument list as LMUninstaller::parseArguments and keeps the
    // folder as given.
    window.takeArguments({"p", "-CreateShortcut=2", "-QuickTaskBar=0", "-AutoStart=0", "-UninstallPath=" + folder});
    QCOMPARE(window.uninstallPath(), folder);
    window.show();
    QSignalSpy finished(&window, &LMUninstallWidget::uninstallFinished);
    QTest::mouseClick(window.form()->pbbegin, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    // On success the uninstall window hides and the finished window shows instead.
    QVERIFY(!window.isVisible());
    QVERIFY(window.finishedWindow()->isVisible());
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!QFileInfo::exists(LMInstaller::desktopEntry()));
}

void TestSetup::uninstallWindowTellsAboutImplausibleFolder()
{
    // The folder holds neither client nor uninstaller, so it is not a plausible install folder and
    // nothing is ended or removed.
    const QString folder = freshFolder("nothing-here");
    QVERIFY(writeFile(folder + "keep.txt", "mine"));
    LMUninstallWidget window;
    window.takeArguments({"p", "-CreateShortcut=2", "-QuickTaskBar=2", "-AutoStart=2", "-UninstallPath=" + folder});
    window.show();
    MessageBoxAnswerer answerer;
    QSignalSpy finished(&window, &LMUninstallWidget::uninstallFinished);
    QTest::mouseClick(window.form()->pbbegin, Qt::LeftButton);
    // The refusal comes within the click: the finished signal is already emitted once, with false,
    // after exactly one message.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(answerer.answered(), 1);
    QVERIFY(!window.finishedWindow()->isVisible());
    QCOMPARE(readFile(folder + "keep.txt"), QByteArray("mine"));
}

void TestSetup::updateWindowUpToDate()
{
    LMSiteFixture site;
    QVERIFY(writeFile(site.dataDir() + "/update/version", "1.0.0.1\n"));
    QVERIFY2(site.start(), qPrintable(site.errorString()));
    LMUrls::setSiteBase(site.baseUrl());
    LMUpdateWidget window;
    // Whether a new version exists is known right after construction, before the window is shown.
    QVERIFY(!window.hasNewVersion());
    QCOMPARE(window.form()->lbinfo->text(), QString("恭喜，您的盒子已经最新版!\n当前版本：1.0.0.1"));
    QCOMPARE(window.form()->pbok->text(), QString("确定"));
    window.show();
    QTest::mouseClick(window.form()->pbok, Qt::LeftButton);
    QVERIFY(!window.isVisible());
    // OK closes the window with result 1.
    QCOMPARE(window.result(), 1);
}

void TestSetup::updateReplacesClientAndStartsIt()
{
    requireIsolation();
    LMSiteFixture site;
    // The new client: this build with a mark at its end, so the copy in place can be told apart.
    const QByteArray newClient = readFile(m_binary) + "\nnew client 1.0.0.2\n";
    QVERIFY(writeFile(site.dataDir() + "/update/lmgamebox", newClient));
    QFile::setPermissions(site.dataDir() + "/update/lmgamebox", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(writeFile(site.dataDir() + "/update/version", "1.0.0.2\n"));
    QVERIFY2(site.start(), qPrintable(site.errorString()));
    LMUrls::setSiteBase(site.baseUrl());
    // The site's public key, read as hex, must decode to 32 bytes, the size of a libsodium signing
    // public key.
    setPackageSigningKey(parseSigningKeyHex(readFile(site.signingKeyFile())));
    QCOMPARE(packageSigningKey().size(), 32);

    const QString folder = freshFolder("installed");
    QVERIFY(install(folder, {0, 0, 0}));
    LMUpdateWidget window;
    // The client folder is given without its trailing slash.
    window.setClientFolder(folder.chopped(1));
    QVERIFY(window.hasNewVersion());
    QCOMPARE(window.form()->lbinfo->text(), QString("当前版本：1.0.0.1\n最新版本：1.0.0.2"));
    QCOMPARE(window.form()->pbok->text(), QString("开始更新"));
    window.show();
    QSignalSpy started(&window, &LMUpdateWidget::packageStarted);
    QTest::mouseClick(window.form()->pbok, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 60000);
    // packageStarted carries the started package's path first and whether it started second.
    QCOMPARE(started.at(0).at(1).toBool(), true);
    const QString updateDir = LMPaths::instance().updateDir();
    // The package is unpacked and its archive kept in the shared update folder, named after the
    // version in the download URL.
    QCOMPARE(started.at(0).at(0).toString(), updateDir + "box_1.0.0.2");
    QVERIFY(QFileInfo::exists(updateDir + "box_1.0.0.2.zip"));
    // The package puts itself in place as client and uninstaller and starts the new client.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(folder + "lmgamebox"), newClient, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(folder + "lmunins000"), newClient, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!runningProcessesOf(folder + "lmgamebox").isEmpty(), 60000);
    QVERIFY(!window.isVisible());
}

void TestSetup::updateRefusesTamperedPackage()
{
    requireIsolation();
    LMSiteFixture site;
    QVERIFY(writeFile(site.dataDir() + "/update/version", "1.0.0.2\n"));
    QByteArray program(8192, 0);
    // Random bytes do not compress, so the site's package is well over 1000 bytes and the middle
    // byte below falls inside real data.
    randombytes_buf(program.data(), size_t(program.size()));
    QVERIFY(writeFile(site.dataDir() + "/update/lmgamebox", program));
    QVERIFY2(site.start(), qPrintable(site.errorString()));
    // The site's real package and signature, with one byte of the package changed on the way.
    QByteArray archive = LMSiteFixture::get(site.appUrl("/download/update/box_1.0.0.2.zip"));
    const QByteArray signature = LMSiteFixture::get(site.appUrl("/download/update/box_1.0.0.2.zip.sig"));
    QVERIFY(archive.size() > 1000);
    QCOMPARE(signature.size(), 64);
    // The package and its 64-byte signature are the site's own, so only this one flipped bit
    // separates them.
    archive[archive.size() / 2] = char(archive.at(archive.size() / 2) ^ 0x01);
    setPackageSigningKey(parseSigningKeyHex(LMSiteFixture::get(site.appUrl("/download/pubkey"))));
    QCOMPARE(packageSigningKey().size(), 32);

    LocalHttpServer server;
    QVERIFY(server.start());
    // A second local server hands out the tampered archive with the real signature, and the
    // version reply points the download at it.
    const QByteArray url = server.base().toUtf8() + "/app/download/update/box_1.0.0.2.zip";
    server.setReply("/app/box_client/newversion", 200,
                    R"({"status":200,"message":"ok","data":{"version":"1.0.0.2","download_url":")" + url + "\"}}");
    server.setReply("/app/download/update/box_1.0.0.2.zip", 200, archive);
    server.setReply("/app/download/update/box_1.0.0.2.zip.sig", 200, signature);
    LMUrls::setSiteBase(server.base());

    const QString folder = freshFolder("kept");
    QVERIFY(install(folder, {0, 0, 0}));
    const QString updateDir = LMPaths::instance().updateDir();
    // The update folder is shared with the previous case, so its files are removed first; their
    // absence below then shows this case wrote none.
    QFile::remove(updateDir + "box_1.0.0.2");
    QFile::remove(updateDir + "box_1.0.0.2.zip");
    LMUpdateWidget window;
    window.setClientFolder(folder.chopped(1));
    QVERIFY(window.hasNewVersion());
    window.show();
    MessageBoxAnswerer answerer;
    QSignalSpy started(&window, &LMUpdateWidget::packageStarted);
    QTest::mouseClick(window.form()->pbok, Qt::LeftButton);
    // The refusal comes within the click: packageStarted is emitted once with false, and a message
    // names the failed download.
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(1).toBool(), false);
    QVERIFY(answerer.saw("更新包下载错误，请前往官网下载"));
    QVERIFY(!QFileInfo::exists(updateDir + "box_1.0.0.2"));
    QVERIFY(!QFileInfo::exists(updateDir + "box_1.0.0.2.zip"));
    // The installed client is unchanged and not running, so nothing from the tampered package was
    // put in place or started.
    QCOMPARE(readFile(folder + "lmgamebox"), readFile(m_binary));
    QVERIFY(runningProcessesOf(folder + "lmgamebox").isEmpty());
}

// The test's main: it enters the PID namespace when possible, then runs these cases as QTEST_MAIN
// would.
LM_ISOLATED_TEST_MAIN(TestSetup)
#include "tst_setup.moc"
