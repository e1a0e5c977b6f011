#include "platform/modules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

// Modules carried inside the executable: written once to the cache, checked before use,
// loaded from memory when the cache cannot be used, and refused with a reason when broken.
class TestModules final : public QObject
{
    Q_OBJECT

private:
    QByteArray m_image;
    QTemporaryDir m_cache;

    QString cachedFile() const
    {
        return m_cache.filePath(QStringLiteral("lmgamebox/modules/lmtest-%1.so").arg(m_image.size()));
    }
    // Loads the image (or another) and calls its function; -1 when it did not load.
    int answer(const QByteArray &image, QString *error = nullptr)
    {
        void *module = LMModules::loadCarried("lmtest", image.constData(), image.constData() + image.size(), error);
        auto function = reinterpret_cast<int (*)()>(LMModules::resolve(module, "lmTestModuleAnswer"));
        return function ? function() : -1;
    }

private slots:
    void initTestCase()
    {
        QFile file(QStringLiteral(LM_TEST_MODULE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_image = file.readAll();
        QVERIFY(m_image.size() > 1000);
        QVERIFY(m_cache.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
    }

    void writtenOnceThenReused()
    {
        QFile::remove(cachedFile());
        QCOMPARE(answer(m_image), 42);
        QVERIFY(QFileInfo::exists(cachedFile()));
        const QDateTime written = QFileInfo(cachedFile()).lastModified();
        QCOMPARE(answer(m_image), 42);
        QCOMPARE(QFileInfo(cachedFile()).lastModified(), written);
        // No private copies are left behind.
        QCOMPARE(QDir(QFileInfo(cachedFile()).path()).entryList(QDir::Files).size(), 1);
    }

    // A cached copy that differs (an older build of the same size, or a changed file) is
    // replaced, never loaded.
    void changedCopyIsReplaced_data()
    {
        QTest::addColumn<int>("offset");
        QTest::newRow("header") << 0;
        QTest::newRow("middle") << -2;
        QTest::newRow("last byte") << -1;
    }
    void changedCopyIsReplaced()
    {
        QFETCH(int, offset);
        QVERIFY(QDir().mkpath(QFileInfo(cachedFile()).path()));
        QByteArray changed = m_image;
        const int at = offset == -1 ? changed.size() - 1 : offset == -2 ? changed.size() / 2 : offset;
        changed[at] = char(changed.at(at) ^ 0x5a);
        // Put in place as the loader does (a new file renamed over the name): the copy this
        // process may have loaded before stays mapped as it was.
        QFile file(cachedFile() + ".new");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(changed);
        file.close();
        QVERIFY(std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(cachedFile()).constData()) == 0);
        QCOMPARE(answer(m_image), 42);
        QFile again(cachedFile());
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), m_image);
    }

    void unusableCacheLoadsFromMemory()
    {
        // The cache folder's place is taken by a file.
        QTemporaryDir other;
        QFile blocker(other.filePath(QStringLiteral("lmgamebox")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("XDG_CACHE_HOME", QFile::encodeName(other.path()));
        const int result = answer(m_image);
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
        QCOMPARE(result, 42);
    }

    void brokenImagesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a module") << QByteArray(4096, 'x');
        QTest::newRow("cut short") << QByteArray();  // filled in below
    }
    void brokenImagesAreRefused()
    {
        QFETCH(QByteArray, image);
        if (QByteArray(QTest::currentDataTag()) == "cut short")
            image = m_image.left(m_image.size() / 3);
        QString error;
        QCOMPARE(answer(image, &error), -1);
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestModules)
#include "tst_modules.moc"
