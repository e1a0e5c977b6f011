// Every resource path the sources name exists among the compiled-in resources, and every
// compiled-in picture loads.
#include "widgets/lmwidgethelpers.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

class TestResources final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void namedPathsExist();
    void everyPictureLoads();
    void styleSheets();

private:
    // path -> first file that names it
    QMap<QString, QString> namedPaths() const;
};

void TestResources::initTestCase()
{
    // No registration call: linking the resources is enough.
    QVERIFY(QFile::exists(QStringLiteral(":/qss/gameqss")));
}

QMap<QString, QString> TestResources::namedPaths() const
{
    // ":/group/name" as the code, forms and style sheets write it; "://" (URLs) never matches.
    static const QRegularExpression re(QStringLiteral(R"((?<![A-Za-z0-9_]):/([a-z]+)/([A-Za-z0-9_]+))"));
    // The macro names the source root; each relative path below starts with "/" after it.
    const QString root = QStringLiteral(LM_SOURCE_DIR);
    // The client's sources only: the site server compiles in resources of its own, and tests
    // may name missing pictures on purpose.
    const QStringList skipDirs = {QStringLiteral("/build"), QStringLiteral("/.git"), QStringLiteral("/tests/"),
                                  QStringLiteral("/site/"), QStringLiteral("/resources/images")};
    QMap<QString, QString> found;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui"),
                           QStringLiteral("*.qss")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString rel = file.mid(root.size());
        // An entry matches at the start of rel, or anywhere deeper when followed by "/":
        // "/client/build/x.cpp" is skipped through "/build/".
        if (std::any_of(skipDirs.begin(), skipDirs.end(), [&](const QString &d) { return rel.startsWith(d) || rel.contains(d + '/'); }))
            continue;
        QFile f(file);
        // Files that cannot be read are passed over without failing.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        auto matches = re.globalMatch(text);
        while (matches.hasNext()) {
            const auto m = matches.next();
            // Qt's own resources (web channel script and the like) are not ours.
            if (m.captured(1).startsWith(QLatin1String("qt")))
                continue;
            const QString path = m.captured(0);
            // Only the first file naming each path is kept, for the failure message; the map also
            // sorts the report by path.
            if (!found.contains(path))
                found.insert(path, rel);
        }
    }
    return found;
}

void TestResources::namedPathsExist()
{
    const QMap<QString, QString> paths = namedPaths();
    // Six or fewer paths means the scan missed the sources, not that nothing is missing.
    QVERIFY2(paths.size() > 5, "the scan found too few resource paths: wrong source folder?");
    QStringList missing;
    for (auto it = paths.begin(); it != paths.end(); ++it) {
        if (!QFile::exists(it.key()))
            missing << it.key() + QStringLiteral(" (") + it.value() + QLatin1Char(')');
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing: ") + missing.join(QStringLiteral(", "))));
}

void TestResources::everyPictureLoads()
{
    int count = 0;
    // Only these groups are loaded as pictures; styleSheets checks the qss group.
    const QStringList groups = {"pub", "hall", "login", "reg", "small", "split",
                                "install", "uninstall", "update", "clean"};
    for (const QString &group : groups) {
        // Lists a single folder level without subfolders.
        QDirIterator it(QStringLiteral(":/") + group, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            QImageReader reader(path);
            const QImage image = reader.read();
            // The reader's error text names the cause when a picture fails to load.
            QVERIFY2(!image.isNull(), qPrintable(path + QStringLiteral(": ") + reader.errorString()));
            ++count;
        }
    }
    // More than 100 pictures guards against an empty or partial resource set.
    QVERIFY(count > 100);
    QImageReader wait(QStringLiteral(":/pub/waitgif"));
    QVERIFY(wait.supportsAnimation());
    // More than one frame, so the animation has not been flattened to a still picture.
    QVERIFY(wait.imageCount() > 1);
    QImageReader progress(QStringLiteral(":/install/progressgif"));
    QVERIFY(progress.supportsAnimation());
    // The install progress animation must report frames of 602 × 24.
    QCOMPARE(progress.size(), QSize(602, 24));
}

void TestResources::styleSheets()
{
    for (const char *path : {":/qss/gameqss", ":/qss/menuqss"}) {
        QFile f(QString::fromLatin1(path));
        QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
        const QByteArray text = f.readAll();
        QVERIFY(!text.isEmpty());
        // Equal counts of braces serve as a rough check that no rule block was cut off.
        QCOMPARE(text.count('{'), text.count('}'));
    }
}

int main(int argc, char **argv)
{
    // Offscreen unless a platform is already set, so the test runs without a display; QImageReader
    // needs only a QGuiApplication.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestResources test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_resources.moc"
