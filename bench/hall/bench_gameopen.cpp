// Prints, for the real hall of this process against a private lmsite with the seeded games
// and page hosts of build/lmgamebox, the time from a click on a game card's "开始游戏" in
// the home pane to the first title of the game's tab:
//   - cold: no spare page host (the option off), the game starts its own host;
//   - warm, same game: the game was closed just before; the spare took its profile and
//     started its engine in it while idle, and the game takes it over;
//   - warm, any game: the spare ready and idle with no guess, the game takes it over;
// alternating, several rounds (LM_BENCH_ROUNDS, default 10: single opens vary by a third),
// medians and their ratio; and the memory (PSS) of an idle spare's process tree.
// Lines are "name: value" for scripts. Needs a display (xvfb-run -a) and build/lmgamebox,
// build/lmsite.

#include "bench/hall/benchhall.h"
#include "browser/child/childwebhost.h"
#include "browser/lmiewidget.h"
#include "core/lmglobals.h"
#include "core/lmmanager.h"
#include "core/lmpackagesignature.h"
#include "core/lmurls.h"
#include "core/lmuserinfo.h"
#include "core/lmwindowmessages.h"
#include "hall/lmgametabs.h"
#include "hall/lmhallwidget.h"
#include "hall/lmsparepagehost.h"
#include "hall/lmtray.h"
#include "platform/processlife.h"
#include "tests/common/lmsitefixture.h"
#include "tools/lmsettingwidget.h"
#include "widgets/lmtoolbutton.h"
#include "widgets/lmwidgethelpers.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {



double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

struct Bench
{
    LMHallWidget *hall = nullptr;
    LMUserInfo *user = nullptr;

    LMGameTabs *tabs() const { return hall->findChild<LMGameTabs *>(); }
    QTabBar *bar() const { return hall->findChild<QTabBar *>(QStringLiteral("gametab")); }
    LMSparePageHost *spare() const { return hall->findChild<LMSparePageHost *>(); }

    void setSpare(bool on)
    {
        user->nsparehost = on ? 1 : 0;
        LMMessages::sendMessage(g_hwndHall, LMSettingWidget::SpareHostOptionChanged);
    }

    // The centre of card's "开始游戏" in the home pane, scrolled into view; null when none.
    QPoint cardButton(int card)
    {
        LMIEWidget *pane = hall->mainBrowser();
        QVariantList at;
        bool done = false;
        pane->webPage()->runScript(
            QStringLiteral("(function(i){var b=document.querySelectorAll('a.btn');if(!b.length)return [];"
                           "b=b[i%b.length];b.scrollIntoView({block:'center'});"
                           "var r=b.getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2];})(%1)")
                .arg(card),
            [&](const QVariant &v) {
                at = v.toList();
                done = true;
            });
        lmBenchWaitFor([&] { return done; }, 10000);
        if (at.size() != 2)
            return {};
        return QPointF(at.at(0).toDouble(), at.at(1).toDouble()).toPoint();
    }

    // Click on the card to the new tab's first title, in ms; -1 when none came.
    double clickToTitle(int card)
    {
        bar()->setCurrentIndex(0);
        LMIEWidget *pane = hall->mainBrowser();
        lmBenchWaitFor([&] { return pane->isVisible(); }, 10000);
        const QPoint at = cardButton(card);
        if (at.isNull())
            return -1;
        // Let the scroll land before the clock starts.
        QTest::qWait(300);
        QWidget *target = pane->focusProxy() ? pane->focusProxy() : pane;
        const int before = bar()->count();
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        if (!lmBenchWaitFor([&] { return bar()->count() > before && !bar()->tabText(bar()->count() - 1).isEmpty(); }, 30000))
            return -1;
        return timer.nsecsElapsed() / 1e6;
    }

    // Closes every game tab with its own button (not closeAllTabs, which signs the spare
    // off with it) and waits until their hosts have ended.
    void closeTabs()
    {
        QList<qint64> pids;
        for (ChildWebHost *record : tabs()->records())
            pids << record->processId();
        while (bar()->count() > 1)
            emit qobject_cast<LMToolButton *>(bar()->tabButton(bar()->count() - 1, QTabBar::RightSide))->released();
        for (qint64 pid : pids)
            lmBenchWaitFor([pid] { return !LMProcessLife::isRunning(pid); }, 10000);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    lmInitResources();
    const int rounds = qMax(1, qEnvironmentVariableIntValue("LM_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("LM_BENCH_ROUNDS") : 10);
    LMBenchHall setup;
    setup.user.nsparehost = 0;
    if (!setup.start())
        return 1;
    Bench bench;
    bench.user = &setup.user;
    bench.hall = setup.hall;
    bench.hall->setGeometry(QRect(40, 40, 1024, 768));
    QTest::qWait(2000);

    std::printf("load average at start: %.2f\n", loadAverage());
    std::printf("spare idle delay: %d ms\n", bench.hall->findChild<LMSparePageHost *>()->idleDelay());
    QList<double> cold;
    QList<double> primed;
    QList<double> warm;
    QList<double> sparePss;
    QList<double> primedPss;
    QList<double> spareReady;
    // A spare as the bench wants it (primed for the game just closed, or for no game),
    // settled; its PSS in MiB, or -1 when none came.
    auto settledSpare = [&](bool wantPrimed, int round, const char *name) -> double {
        if (!lmBenchWaitFor([&] { return bench.spare()->isReady() && bench.spare()->isPrimed() == wantPrimed; }, 60000)) {
            std::printf("round %d %s: no spare\n", round + 1, name);
            return -1;
        }
        QTest::qWait(2500);
        return lmBenchTreePssKiB(bench.spare()->host()->processId()) / 1024.0;
    };
    // Click to title through the spare; -1 when the game did not take it.
    auto openWithSpare = [&](int round, const char *name, double pss) -> double {
        const qint64 spare = bench.spare()->host()->processId();
        const double ms = bench.clickToTitle(round);
        const bool tookSpare = bench.tabs()->records().value(0) && bench.tabs()->records().value(0)->processId() == spare;
        std::printf("round %d %s: %.1f ms%s (idle spare %.1f MiB)\n", round + 1, name, ms,
                    tookSpare ? "" : " (the spare was not used)", pss);
        return tookSpare ? ms : -1;
    };
    for (int round = 0; round < rounds; ++round) {
        // Cold: no spare; the machine as calm as before a warm open.
        bench.setSpare(false);
        QTest::qWait(2500);
        const double c = bench.clickToTitle(round);
        std::printf("round %d cold: %.1f ms\n", round + 1, c);
        if (c >= 0)
            cold << c;
        // Closed by hand: the spare that follows is made ready for this game.
        bench.closeTabs();

        bench.setSpare(true);
        lmBenchWaitFor([&] { return bench.spare()->host() != nullptr; }, 60000);
        QElapsedTimer sinceStart;
        sinceStart.start();
        if (!lmBenchWaitFor([&] { return bench.spare()->isReady(); }, 60000))
            continue;
        spareReady << double(sinceStart.elapsed());
        double pss = settledSpare(true, round, "warm, same game");
        if (pss >= 0) {
            primedPss << pss;
            if (const double ms = openWithSpare(round, "warm, same game", pss); ms >= 0)
                primed << ms;
            bench.closeTabs();
        }

        // No guess: the spare waits for whichever game comes.
        bench.spare()->setLikelyProfile({});
        pss = settledSpare(false, round, "warm, any game");
        if (pss < 0)
            continue;
        sparePss << pss;
        if (const double ms = openWithSpare(round, "warm, any game", pss); ms >= 0)
            warm << ms;
        bench.closeTabs();
    }
    bench.setSpare(false);
    const double coldMedian = median(cold);
    const double primedMedian = median(primed);
    const double warmMedian = median(warm);
    auto ratio = [coldMedian](double m) { return coldMedian > 0 && m >= 0 ? m / coldMedian : -1.0; };
    std::printf("cold click to first title, median of %lld: %.1f ms\n", qint64(cold.size()), coldMedian);
    std::printf("warm (spare ready for the game closed last) click to first title, median of %lld: %.1f ms\n",
                qint64(primed.size()), primedMedian);
    std::printf("warm (spare ready for any game) click to first title, median of %lld: %.1f ms\n",
                qint64(warm.size()), warmMedian);
    std::printf("warm/cold ratio, game closed last: %.3f\n", ratio(primedMedian));
    std::printf("warm/cold ratio, any game: %.3f\n", ratio(warmMedian));
    std::printf("spare start to ready, median: %.1f ms\n", median(spareReady));
    std::printf("idle spare PSS (tree of the spare host), any game, median: %.1f MiB\n", median(sparePss));
    std::printf("idle spare PSS (tree of the spare host), ready for a game, median: %.1f MiB\n", median(primedPss));
    std::printf("load average at end: %.2f\n", loadAverage());
    bench.hall->closeAllTabs();
    delete bench.hall;
    return 0;
}
