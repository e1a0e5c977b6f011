// Prints the time from starting a program to its first window painted, for a bare Qt Widgets
// window and for build/lmgamebox (its login window), started in turns in one run, each
// several times after one unmeasured warm-up round; the medians and the client's ratio to
// the bare window. The client runs once as on a first start and once with a remembered
// password (the keyring is asked), each time with fresh data folders. For the client it also
// prints whether the web engine's library was loaded and how many helper processes ran when
// the login window had painted. Needs a display (scripts/testenv.sh gives a private one).
//
//   bench_startup [rounds]      (default 9)

#include "core/lmpaths.h"
#include "core/lmuserinfo.h"
#include "platform/processlife.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <csignal>

namespace {

struct Sample
{
    double ms = -1; // to the tenth of a millisecond: the bare window takes under 20
    QByteArray line;
};

enum class Case { Bare, FirstStart, Remembered };

// Fresh data folders; for a remembered password, a signed-in user who asked for it.
QProcessEnvironment environmentFor(Case which, const QTemporaryDir &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LMGAMEBOX_REPORT_PAINT"), QStringLiteral("1"));
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        env.insert(QString::fromLatin1(name), path);
        qputenv(name, QFile::encodeName(path));
    }
    if (which == Case::Remembered) {
        LMUserInfo user;
        user.username = QStringLiteral("demo");
        user.nrempass = 2;
        saveUserInfo(user);
    }
    return env;
}

Sample startOnce(Case which)
{
    QTemporaryDir dir;
    QProcess process;
    process.setProcessEnvironment(environmentFor(which, dir));
    process.setStandardErrorFile(QProcess::nullDevice());
    const QString program = which == Case::Bare ? QStringLiteral(LM_BINARY_DIR "/bench/startup/bench_bare_window")
                                                : QStringLiteral(LM_BINARY_DIR "/lmgamebox");
    Sample sample;
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    QByteArray out;
    while (!out.contains('\n') && timer.elapsed() < 20000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(20000 - int(timer.elapsed()));
        out += process.readAllStandardOutput();
    }
    if (out.startsWith("painted")) {
        sample.ms = double(timer.nsecsElapsed()) / 1e6;
        sample.line = out.left(out.indexOf('\n'));
    }
    // The whole tree goes: the client may have started helpers by now.
    const QList<qint64> tree = LMProcessLife::processTree(process.processId());
    for (qint64 pid : tree)
        ::kill(pid_t(pid), SIGKILL);
    process.waitForFinished(5000);
    return sample;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    LMPaths::instance().setFolderName(QStringLiteral("lmgamebox"));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    const QList<Case> cases{Case::Bare, Case::FirstStart, Case::Remembered};
    const char *names[] = {"bare Qt Widgets window", "client login window, first start",
                           "client login window, remembered password"};
    QList<double> times[3];
    QByteArray lastLine[3];
    for (int round = 0; round <= rounds; ++round) {
        for (Case which : cases) {
            const Sample sample = startOnce(which);
            if (sample.ms < 0)
                std::fprintf(stderr, "%s: no first paint reported\n", names[int(which)]);
            if (round == 0 || sample.ms < 0)
                continue; // warm-up
            times[int(which)] << sample.ms;
            lastLine[int(which)] = sample.line;
        }
    }
    const double bare = median(times[0]);
    for (Case which : cases) {
        const int i = int(which);
        std::printf("start to first paint, %s: %.1f ms (median of %lld)\n", names[i], median(times[i]),
                    qint64(times[i].size()));
    }
    for (Case which : {Case::FirstStart, Case::Remembered}) {
        const int i = int(which);
        std::printf("start-up ratio to the bare window, %s: %.2f\n", names[i] + 7,
                    bare > 0 ? median(times[i]) / bare : 0.0);
        std::printf("at the login window's first paint, %s: %s\n", names[i] + 7, lastLine[i].constData());
    }
    return 0;
}
