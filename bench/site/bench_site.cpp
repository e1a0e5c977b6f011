// Loopback load test of lmsite: starts a private server, sends a bounded number of requests
// per endpoint with a fixed number in flight, and prints requests per second and latencies.
//   bench_site [--requests N] [--concurrency C]
#include "tests/common/lmsitefixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace {
struct Result
{
    int ok = 0;
    int failed = 0;
    double seconds = 0;
    QList<double> latenciesMs;
};

// Keeps `concurrency` requests in flight: each finished reply starts the next one until `total`
// have been started, and the loop quits when the last of them finishes. `total` must be at least 1
// or `loop` never quits; main guarantees 10 or more. With more slots than requests, the extra
// `launch` calls return at once.
Result run(const QString &url, int total, int concurrency)
{
    QNetworkAccessManager nam;
    Result result;
    int started = 0;
    int finished = 0;
    QEventLoop loop;
    QElapsedTimer clock;
    std::function<void()> launch = [&]() {
        if (started >= total)
            return;
        ++started;
        // Each request gets its own timer, freed in its finished handler, so latency excludes time
        // spent queued before `launch`.
        QElapsedTimer *t = new QElapsedTimer;
        t->start();
        QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(url)));
        QObject::connect(reply, &QNetworkReply::finished, [&, reply, t]() {
            const QByteArray body = reply->readAll();
            const bool good = reply->error() == QNetworkReply::NoError
                    && (body.contains("\"status\":200") || body.contains("<title>"));
            good ? ++result.ok : ++result.failed;
            result.latenciesMs.append(t->nsecsElapsed() / 1e6);
            delete t;
            reply->deleteLater();
            if (++finished == total)
                loop.quit();
            else
                launch();
        });
    };
    // Wall time of the whole run, used for requests per second.
    clock.start();
    for (int i = 0; i < concurrency; ++i)
        launch();
    loop.exec();
    result.seconds = clock.nsecsElapsed() / 1e9;
    // Sorted so that `percentile` can index directly.
    std::sort(result.latenciesMs.begin(), result.latenciesMs.end());
    return result;
}

double percentile(const QList<double> &sorted, double p)
{
    if (sorted.isEmpty())
        return 0;
    // Index is floor(p·n), capped at n−1. For example, with n=2000, p=0.5 gives index 1000 and
    // p=0.99 gives 1980. An empty list gives 0.
    return sorted.at(std::min<qsizetype>(sorted.size() - 1, qsizetype(p * sorted.size())));
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("requests"), QStringLiteral("Requests per endpoint (list endpoints)."),
                      QStringLiteral("N"), QStringLiteral("2000")});
    parser.addOption({QStringLiteral("concurrency"), QStringLiteral("Requests in flight."), QStringLiteral("C"),
                      QStringLiteral("6")});
    parser.process(app);
    // A non-numeric value reads as 0 and is raised to 10. Concurrency is kept within 1..64.
    const int requests = qBound(10, parser.value(QStringLiteral("requests")).toInt(), 100000);
    const int concurrency = qBound(1, parser.value(QStringLiteral("concurrency")).toInt(), 64);

    LMSiteFixture site;
    if (!site.start()) {
        std::fprintf(stderr, "bench_site: %s\n", qPrintable(site.errorString()));
        return 1;
    }
    // The demo account's uid and token form the query string for the signed-in endpoints.
    const LMSiteFixture::Credentials demo = site.signIn(QStringLiteral("demo"), QStringLiteral("demo123"));
    const QString cred = QStringLiteral("uid=%1&token=%2").arg(demo.uid, demo.token);
    // Sign-in runs a slow password hash on purpose: fewer requests keep the run short.
    const struct { const char *name; QString url; int count; } cases[] = {
        {"sign-in", site.accountUrl(QStringLiteral("/login_box/service.html?username=player2&password=")
                                    + LMSiteFixture::md5Hex(QStringLiteral("player123"))), std::max(10, requests / 10)},
        {"account_list", site.appUrl(QStringLiteral("/box_client/account_list?") + cred), requests},
        {"boxad", site.appUrl(QStringLiteral("/box_client/boxad?") + cred), requests},
        {"gamebox_plugin", site.appUrl(QStringLiteral("/box_client/gamebox_plugin")), requests},
        {"home pane", site.appUrl(QStringLiteral("/box_client/index.html?") + cred), requests},
    };
    std::printf("lmsite loopback load, %d in flight\n", concurrency);
    std::printf("%-16s %8s %8s %10s %9s %9s\n", "endpoint", "requests", "failed", "req/s", "p50 ms", "p99 ms");
    // Endpoints run one after another, so each has the whole server to itself. Sign-in sends a
    // tenth as many requests: 200 with the default 2000.
    for (const auto &c : cases) {
        const Result r = run(c.url, c.count, concurrency);
        std::printf("%-16s %8d %8d %10.1f %9.2f %9.2f\n", c.name, r.ok + r.failed, r.failed,
                    (r.ok + r.failed) / r.seconds, percentile(r.latenciesMs, 0.5), percentile(r.latenciesMs, 0.99));
        // Flushed so each row shows as soon as its endpoint finishes.
        std::fflush(stdout);
    }
    site.stop();
    return 0;
}
