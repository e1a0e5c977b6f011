// Prints, for the real hall of this process against a private lmsite and page hosts of
// build/lmgamebox:
//   - openGame to the tab's first title, for each seeded game (and the median);
//   - PSS of this process' tree (the client and all its page hosts) with 1, 3 and 6 game
//     tabs of the seeded games open, and per extra tab;
//   - frames per second of the visible game while two more games run in background tabs,
//     and the CPU time the background page hosts used meanwhile (and the visible one's).
// Needs a display (xvfb-run -a) and build/lmgamebox, build/lmsite.

#include "bench/hall/benchhall.h"
#include "browser/child/childwebhost.h"
#include "browser/lmiewidget.h"
#include "core/lmglobals.h"
#include "core/lmpackagesignature.h"
#include "core/lmmanager.h"
#include "core/lmurls.h"
#include "core/lmuserinfo.h"
#include "core/lmwindowmessages.h"
#include "hall/lmchildmessages.h"
#include "hall/lmgametabs.h"
#include "hall/lmhallwidget.h"
#include "hall/lmtray.h"
#include "platform/processlife.h"
#include "tests/common/lmsitefixture.h"
#include "widgets/lmwidgethelpers.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTabBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <unistd.h>

namespace {

// An animated game page that reports its frames in its address every second.
const QByteArray AnimatedHtml =
    "<html><head><title>animated</title></head><body style='margin:0;background:#123'>"
    "<canvas id=c width=800 height=500></canvas><script>var frames=0,x=0,c=document.getElementById('c').getContext('2d');"
    "function tick(){frames++;x=(x+4)%800;c.fillStyle='#123';c.fillRect(0,0,800,500);c.fillStyle='#fc3';"
    "c.fillRect(x,200,60,60);requestAnimationFrame(tick);}requestAnimationFrame(tick);"
    "setInterval(function(){location.hash='f'+frames;},1000);</script></body></html>";

class AnimatedPage final : public QTcpServer
{
public:
    AnimatedPage()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(AnimatedHtml.size()) + "\r\n\r\n" + AnimatedHtml);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QString url(int gid) const { return QStringLiteral("http://127.0.0.1:%1/anim?gid=%2").arg(serverPort()).arg(gid); }
};



// utime + stime of a process tree, in clock ticks.
qint64 treeCpuTicks(qint64 pid)
{
    qint64 total = 0;
    for (qint64 p : LMProcessLife::processTree(pid)) {
        QFile file(QStringLiteral("/proc/%1/stat").arg(p));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = file.readAll();
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            total += fields.at(11).toLongLong() + fields.at(12).toLongLong();
    }
    return total;
}

struct Bench
{
    LMHallWidget *hall = nullptr;
    LMSiteFixture *site = nullptr;

    LMGameTabs *tabs() const { return hall->findChild<LMGameTabs *>(); }
    QTabBar *bar() const { return hall->findChild<QTabBar *>(QStringLiteral("gametab")); }

    // Opens a game and waits for its first title; -1 when none came.
    qint64 openToTitle(const QString &address)
    {
        QElapsedTimer timer;
        timer.start();
        hall->openGame(QString(), address, 0);
        const int n = bar()->count() - 1;
        if (!lmBenchWaitFor([&] { return !bar()->tabText(n).isEmpty(); }, 30000))
            return -1;
        return timer.elapsed();
    }

    void closeAll()
    {
        QList<qint64> pids;
        for (ChildWebHost *record : tabs()->records())
            pids << record->processId();
        hall->closeAllTabs();
        for (qint64 pid : pids)
            lmBenchWaitFor([pid] { return !LMProcessLife::isRunning(pid); }, 10000);
    }
};

void settle(int ms)
{
    QTest::qWait(ms);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    lmInitResources();
    LMBenchHall setup;
    if (!setup.start())
        return 1;
    LMSiteFixture &site = setup.site;
    Bench bench;
    bench.site = &site;
    bench.hall = setup.hall;
    settle(2000);
    const qint64 self = QCoreApplication::applicationPid();
    const QStringList games{QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1003"), QStringLiteral("1004")};
    auto gameUrl = [&](const QString &gid) {
        return site.appUrl("/box_game/play?gid=") + gid + QStringLiteral("&jump_to=box");
    };

    // Every figure is one line "name: value" so that scripts can collect them.
    // 1. openGame to the first title, one game at a time (each closed before the next).
    QList<qint64> times;
    for (const QString &gid : games) {
        const qint64 ms = bench.openToTitle(gameUrl(gid));
        std::printf("first title ms, game %s: %lld\n", qPrintable(gid), ms);
        times << ms;
        bench.closeAll();
    }
    std::sort(times.begin(), times.end());
    std::printf("first title ms, median of %lld: %lld\n", qint64(times.size()), times.at(times.size() / 2));

    // 2. PSS of the client's process trees with 1, 3 and 6 game tabs.
    settle(2000);
    const qint64 base = lmBenchTreePssKiB(self);
    std::printf("PSS MiB, hall signed in, no game: %.1f\n", base / 1024.0);
    qint64 pssOne = 0;
    int open = 0;
    for (int target : {1, 3, 6}) {
        while (open < target) {
            bench.openToTitle(gameUrl(games.at(open % games.size())));
            ++open;
        }
        settle(4000);
        const qint64 pss = lmBenchTreePssKiB(self);
        std::printf("PSS MiB, %d game tabs: %.1f\n", target, pss / 1024.0);
        if (target == 1) {
            pssOne = pss;
            std::printf("PSS MiB, first game tab: %.1f\n", (pss - base) / 1024.0);
        }
    }
    // The figure the budget is about: what each game beyond the first adds.
    std::printf("PSS MiB per extra tab: %.1f\n", (lmBenchTreePssKiB(self) - pssOne) / 1024.0 / (open - 1));
    bench.closeAll();
    settle(1000);

    // 3. Frames of the visible game with two games in background tabs, and their CPU.
    AnimatedPage pages;
    QHash<LMHandle, QString> reports;
    QObject::connect(bench.hall->findChild<LMChildMessages *>(), &LMChildMessages::pageNavigated,
                     [&](LMHandle page, const QString &address) { reports.insert(page, address); });
    for (int gid : {9001, 9002, 9003})
        bench.openToTitle(pages.url(gid));
    const QList<ChildWebHost *> records = bench.tabs()->records();
    ChildWebHost *visible = records.last();
    lmBenchWaitFor([&] { return visible->firstPageWindow() && reports.contains(visible->firstPageWindow()); }, 20000);
    settle(3000);
    static const QRegularExpression framesRe(QStringLiteral("#f(\\d+)$"));
    auto frames = [&] { return framesRe.match(reports.value(visible->firstPageWindow())).captured(1).toLongLong(); };
    const long ticks = sysconf(_SC_CLK_TCK);
    const qint64 f0 = frames();
    const qint64 bg0 = treeCpuTicks(records.at(0)->processId()) + treeCpuTicks(records.at(1)->processId());
    const qint64 fg0 = treeCpuTicks(visible->processId());
    const qint64 hall0 = treeCpuTicks(self) - bg0 - fg0;
    QElapsedTimer timer;
    timer.start();
    settle(10000);
    const qint64 f1 = frames();
    const double seconds = timer.elapsed() / 1000.0;
    const qint64 bg1 = treeCpuTicks(records.at(0)->processId()) + treeCpuTicks(records.at(1)->processId());
    const qint64 fg1 = treeCpuTicks(visible->processId());
    const qint64 hall1 = treeCpuTicks(self) - bg1 - fg1;
    auto percent = [&](qint64 used) { return 100.0 * double(used) / ticks / seconds; };
    std::printf("visible game fps, 2 games in background tabs: %.1f\n", (f1 - f0) / seconds);
    std::printf("background page hosts CPU %% of a core, both together: %.2f\n", percent(bg1 - bg0));
    std::printf("visible page host CPU %% of a core: %.1f\n", percent(fg1 - fg0));
    std::printf("hall CPU %% of a core: %.1f\n", percent(hall1 - hall0));
    bench.closeAll();
    delete bench.hall;
    return 0;
}
