// Prints how long reading a list reply and filling the list window take, by list size.
//   bench_smalllist            (offscreen when there is no display)

#include "alt/lmsmallhomewidget.h"
#include "alt/lmsmallservice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>

#include <cstdio>

namespace {

// Builds a list reply with the given number of accounts, numbered from 10000: for 3 accounts the
// uids are 10000, 10001 and 10002, each also used in username, note, url and bind_id.
QByteArray listReply(int accounts)
{
    QByteArray body = "{\"status\":200,\"message\":\"\",\"data\":[";
    for (int i = 0; i < accounts; ++i) {
        // The comma goes only between entries, so the text stays valid JSON; 0 accounts gives an
        // empty data array.
        if (i)
            body += ',';
        body += QStringLiteral("{\"level\":\"child\",\"uid\":\"%1\",\"username\":\"xiaohao%1\",\"gid\":\"1001\","
                               "\"sid\":\"100101\",\"platform\":\"lmgame\",\"server_name\":\"双线1服\","
                               "\"game_name_public\":\"贪吃蛇大作战\",\"note\":\"备注%1\",\"bind_status\":true,"
                               "\"url\":\"http://127.0.0.1:8765/app/box_game/play?gid=1001&sid=100101&subuid=%1"
                               "&jump_to=box\",\"bind_id\":\"%1\"}")
                    .arg(10000 + i)
                    .toUtf8();
    }
    return body + "]}";
}

} // namespace

int main(int argc, char *argv[])
{
    // With no display and no platform chosen, the bench runs offscreen instead of failing to open
    // one.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::printf("%-9s %10s %14s %16s\n", "accounts", "bytes", "parse (us)", "fill window (ms)");
    for (int n : {3, 30, 300, 3000}) {
        const QByteArray body = listReply(n);
        // At least 5 rounds, more for small lists so each size parses about 3000 accounts in all:
        // 3 gives 1000 rounds, 300 gives 10, 3000 gives max(5, 1) = 5.
        const int rounds = qMax(5, 3000 / n);
        QElapsedTimer timer;
        timer.start();
        int parsed = 0;
        for (int r = 0; r < rounds; ++r)
            parsed += parseSmallList(body).accounts.size();
        const double parseUs = timer.nsecsElapsed() / 1000.0 / rounds;
        // A parse that lost or gained accounts ends the bench with 1 instead of printing a time.
        if (parsed != n * rounds)
            return 1;

        const LMSmallListResult result = parseSmallList(body);
        LMSmallHomeWidget home;
        timer.restart();
        for (int i = 0; i < result.accounts.size(); ++i)
            home.addRow(i, result.accounts.at(i));
        // Posted work from adding the rows runs before the clock is read, so it counts in the fill
        // time.
        QCoreApplication::processEvents();
        const double fillMs = timer.nsecsElapsed() / 1e6;
        // The window must show every account, or the bench fails.
        if (home.table()->rowCount() != n)
            return 1;
        std::printf("%-9d %10lld %14.1f %16.2f\n", n, static_cast<long long>(body.size()), parseUs, fillMs);
    }
    return 0;
}
