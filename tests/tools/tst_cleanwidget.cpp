// The clean window: its texts, the memory figure, the order of what a clean shows, and
// the browser cache it empties (the client's own web profile).
#include "browser/lmwebprofile.h"
#include "core/lmcookiejar.h"
#include "core/lmpaths.h"
#include "tools/lmcleanwidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QNetworkCookie>
#include <QPushButton>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtTest>

namespace {

// One mebibyte; the rows build byte counts from it so that the percentages come out exact.
constexpr quint64 kMiB = 1048576;

// Builds a memory reading for the probes; the other fields keep their default values.
LMMemoryStatus status(quint64 availableBytes, quint64 totalBytes)
{
    LMMemoryStatus s;
    s.availableBytes = availableBytes;
    s.totalBytes = totalBytes;
    return s;
}

// Answers the first message box that shows, from inside its own loop, and keeps its texts.
struct BoxAnswerer
{
    // Every label text of the answered box, in findChildren order.
    QStringList texts;
    // Only visible buttons are kept, so their count tells how many choices the box offered.
    QStringList buttons;
    QTimer timer;

    // A message box runs its own event loop inside the click that opened it, so the test cannot
    // act until that click returns; this timer, polled every 20 ms inside that loop, reads the box
    // and closes it.
    BoxAnswerer()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // If no modal dialog is open, or it is not shown yet, the timer tries again on the
            // next tick.
            if (!box || !box->isVisible())
                return;
            for (QLabel *label : box->findChildren<QLabel *>())
                texts << label->text();
            for (QPushButton *button : box->findChildren<QPushButton *>()) {
                if (button->isVisible())
                    buttons << button->text();
            }
            // accept() ends the box's loop, so the click that opened it returns and the test goes
            // on.
            box->accept();
        });
        timer.start(20);
    }
};

} // namespace

class TestCleanWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void memoryText_data();
    void memoryText();
    void windowTexts();
    void nothingTickedIsRefused();
    void cacheOnlyHasNoPause();
    void memoryMeasuredAgainAfterPause();
    void closingDuringPauseIsSafe();
    void cacheCleanEmptiesProfile();

private:
    // Looks a child up by the object name the window's form gives it; the named label or button
    // must exist.
    static QString text(LMCleanWidget &w, const char *name) { return w.findChild<QLabel *>(name)->text(); }
    static void click(LMCleanWidget &w, const char *name)
    {
        QTest::mouseClick(w.findChild<QAbstractButton *>(name), Qt::LeftButton);
    }
};

void TestCleanWidget::initTestCase()
{
    // Sets the folder the client's paths are built under before any window is created.
    LMPaths::instance().setFolderName(QStringLiteral("lmgamebox"));
}

void TestCleanWidget::memoryText_data()
{
    QTest::addColumn<quint64>("available");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<QString>("text");
    // 1536 / 4096 = 0.375, shown as 37.5 with one decimal.
    QTest::newRow("three eighths") << 1536 * kMiB << 4096 * kMiB << "可用内存37.5%";
    // 943718 more bytes, about 0.9 MiB, leave the text unchanged.
    QTest::newRow("part of a MiB does not count") << 1536 * kMiB + 943718 << 4096 * kMiB << "可用内存37.5%";
    QTest::newRow("all") << 4096 * kMiB << 4096 * kMiB << "可用内存100.0%";
    // 1000 / 3000 = 33.33…%, shown with one decimal.
    QTest::newRow("one decimal") << 1000 * kMiB << 3000 * kMiB << "可用内存33.3%";
    // A zero total gives 0.0% instead of a division by zero.
    QTest::newRow("nothing known") << quint64(0) << quint64(0) << "可用内存0.0%";
}

void TestCleanWidget::memoryText()
{
    QFETCH(quint64, available);
    QFETCH(quint64, total);
    QFETCH(QString, text);
    QCOMPARE(LMCleanWidget::memoryText(available, total), text);
}

void TestCleanWidget::windowTexts()
{
    LMCleanWidget w;
    // The probe fixes the reading at 1536 of 4096 MiB, so the label shows 37.5% from construction.
    w.setMemoryProbe([] { return std::optional<LMMemoryStatus>(status(1536 * kMiB, 4096 * kMiB)); });
    QCOMPARE(w.windowTitle(), QStringLiteral("一键清理"));
    QCOMPARE(w.size(), QSize(439, 300));
    QCOMPARE(text(w, "lbtitle"), QStringLiteral("一键清理"));
    QCOMPARE(text(w, "lbinfo"), QStringLiteral("让游戏运行更流畅！"));
    QCOMPARE(text(w, "label_4"), QStringLiteral("清理缓存"));
    QCOMPARE(text(w, "label_5"), QStringLiteral("及时清理缓存文件，提升运行速度 "));
    QCOMPARE(text(w, "label_8"), QStringLiteral("清理内存"));
    QCOMPARE(text(w, "label_9"), QStringLiteral("为你整理出更多的内存"));
    QCOMPARE(text(w, "lbshowcache"), QString());
    QCOMPARE(text(w, "lbshowmemory"), QStringLiteral("可用内存37.5%"));
    QVERIFY(!w.findChild<QCheckBox *>("cbcache")->isChecked());
    QVERIFY(!w.findChild<QCheckBox *>("cbmemory")->isChecked());

    // Without a probe of its own the window shows the system's figure.
    LMCleanWidget system;
    // The system's figure varies, so only its form is checked: one to three digits, one decimal
    // and a percent sign.
    QVERIFY(QRegularExpression(QStringLiteral("^可用内存\\d{1,3}\\.\\d%$"))
                .match(text(system, "lbshowmemory"))
                .hasMatch());
}

void TestCleanWidget::nothingTickedIsRefused()
{
    LMCleanWidget w;
    w.show();
    // Created before the click, because the box it answers opens inside that click.
    BoxAnswerer answerer;
    click(w, "pbclean");
    QCOMPARE(answerer.texts.contains(QStringLiteral("请选择清理项目")), true);
    QCOMPARE(answerer.texts.contains(QStringLiteral("提示")), true);
    // A single visible button: the box is a notice with nothing to choose.
    QCOMPARE(answerer.buttons.size(), 1);
    // The status text is unchanged, so no clean began.
    QCOMPARE(text(w, "lbinfo"), QStringLiteral("让游戏运行更流畅！"));
}

void TestCleanWidget::cacheOnlyHasNoPause()
{
    LMCleanWidget w;
    int measured = 0;
    w.setMemoryProbe([&measured] {
        ++measured;
        return std::optional<LMMemoryStatus>(status(1024 * kMiB, 4096 * kMiB));
    });
    w.show();
    w.findChild<QCheckBox *>("cbcache")->setChecked(true);
    // Probe calls made while the window opened are counted before the click, so the comparison
    // below sees only calls made by the clean.
    const int before = measured;
    click(w, "pbclean");
    // Done at once, with the figure of the opening.
    QCOMPARE(text(w, "lbinfo"), QStringLiteral("清理完成...."));
    QCOMPARE(measured, before);
    // 1024 / 4096 gives 25.0%, the figure read at opening.
    QCOMPARE(text(w, "lbshowmemory"), QStringLiteral("可用内存25.0%"));
    // The done text gives way to the default after a short delay, and 10 s bounds the wait.
    QTRY_COMPARE_WITH_TIMEOUT(text(w, "lbinfo"), QStringLiteral("让游戏运行更流畅！"), 10000);
    // The ticked box stays ticked after a clean.
    QVERIFY(w.findChild<QCheckBox *>("cbcache")->isChecked());
}

void TestCleanWidget::memoryMeasuredAgainAfterPause()
{
    LMCleanWidget w;
    int measured = 0;
    w.setMemoryProbe([&measured] {
        ++measured;
        // The first call reads 1536 MiB (37.5%) and each later one reads 2048 MiB (50.0%), so the
        // label shows whether a second reading happened.
        return std::optional<LMMemoryStatus>(status((measured == 1 ? 1536 : 2048) * kMiB, 4096 * kMiB));
    });
    // "清理完成...." stays until the test has seen it; its one second is cacheOnlyHasNoPause's.
    w.setDelays(400, 600000);
    w.show();
    QCOMPARE(text(w, "lbshowmemory"), QStringLiteral("可用内存37.5%"));
    w.findChild<QCheckBox *>("cbmemory")->setChecked(true);
    click(w, "pbclean");
    // The click returns at once, without waiting out the pause: the window keeps running
    // events. The first text shows and the button takes no second clean meanwhile.
    QCOMPARE(text(w, "lbinfo"), QStringLiteral("开始清理...."));
    QVERIFY(!w.findChild<QPushButton *>("pbclean")->isEnabled());
    // Only the reading taken at opening so far.
    QCOMPARE(measured, 1);
    // Measured again after the pause, then done.
    QTRY_COMPARE_WITH_TIMEOUT(text(w, "lbshowmemory"), QStringLiteral("可用内存50.0%"), 10000);
    QCOMPARE(text(w, "lbinfo"), QStringLiteral("清理完成...."));
    // The button is enabled again once the clean has completed.
    QVERIFY(w.findChild<QPushButton *>("pbclean")->isEnabled());
    // Exactly one more reading, made after the pause.
    QCOMPARE(measured, 2);
}

void TestCleanWidget::closingDuringPauseIsSafe()
{
    // Created on the heap so that it can be deleted while its pause is still pending.
    auto *w = new LMCleanWidget;
    // The QPointer becomes null once the window is deleted.
    QPointer<LMCleanWidget> guard(w);
    w->setDelays(200, 1000);
    w->show();
    w->findChild<QCheckBox *>("cbmemory")->setChecked(true);
    click(*w, "pbclean");
    // Closed within the 200 ms pause that the clean started.
    click(*w, "close");
    QVERIFY(!w->isVisible());
    // The close button ends the window with result 1.
    QCOMPARE(w->result(), 1);
    delete w;
    // The pending measurement went with the window.
    QTimer marker;
    QSignalSpy spy(&marker, &QTimer::timeout);
    // 400 ms outlasts the 200 ms pause, so a measurement still pending would have fired by the
    // time the marker does; reaching the end without a crash is the check.
    marker.start(400);
    QVERIFY(spy.wait(10000));
    QVERIFY(!guard);
}

void TestCleanWidget::cacheCleanEmptiesProfile()
{
    // The client's shared web profile, whose storage the clean is expected to empty.
    QWebEngineProfile *profile = LMWebProfile::profile();
    // A page makes the engine start, so that the store reports its changes.
    QWebEnginePage page(profile);
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.setHtml(QStringLiteral("<p>x</p>"), QUrl(QStringLiteral("http://127.0.0.1/")));
    // The wait for the load allows up to 30 s for the engine to start.
    QVERIFY(loaded.wait(30000));
    QSignalSpy added(profile->cookieStore(), &QWebEngineCookieStore::cookieAdded);
    QNetworkCookie cookie("session", "abc");
    cookie.setDomain(QStringLiteral("127.0.0.1"));
    cookie.setPath(QStringLiteral("/"));
    cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
    // Inserted through the requests' jar; the wait below sees it reach the engine's store.
    QVERIFY(sharedCookieJar()->insertCookie(cookie));
    QTRY_VERIFY_WITH_TIMEOUT(added.count() >= 1, 10000);

    LMCleanWidget w;
    w.show();
    // The spy is attached after the cookie has arrived, so only removals made by the clean count.
    QSignalSpy removed(profile->cookieStore(), &QWebEngineCookieStore::cookieRemoved);
    w.findChild<QCheckBox *>("cbcache")->setChecked(true);
    click(w, "pbclean");
    QTRY_VERIFY_WITH_TIMEOUT(removed.count() >= 1, 10000);
    // The store's removal reaches the requests' jar too: signed-in pages and requests alike
    // start without the cookie.
    QTRY_VERIFY_WITH_TIMEOUT(sharedCookieJar()->cookies().isEmpty(), 10000);
}

int main(int argc, char *argv[])
{
    // Qt WebEngine needs OpenGL context sharing set before the QApplication is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // A full QApplication, because the window and the web page need widgets.
    QApplication app(argc, argv);
    TestCleanWidget test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cleanwidget.moc"
