// Prints how long reading the player's files from the installed bundle takes (the loader
// script and its largest WebAssembly module, as the page host serves them), and how long a
// page with the Flash game takes from the start of its load until the player has loaded the
// SWF, with the player added as a page host adds it. Needs a display and build/lmsite.

#include "browser/child/lmruffleinjector.h"
#include "browser/child/lmruffleschemehandler.h"
#include "core/lmsystemhelpers.h"
#include "tests/common/lmpagescript.h"
#include "tests/common/lmsitefixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    LMRuffleSchemeHandler::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    LMSiteFixture site;
    if (!site.start()) {
        std::fprintf(stderr, "lmsite: %s\n", qPrintable(site.errorString()));
        return 1;
    }
    const QString bundle = site.dataDir() + QStringLiteral("/plugins/flashplayer_ruffle");
    if (!QFileInfo(bundle).isFile()) {
        std::fprintf(stderr, "no Flash player bundle (build/ruffle not fetched)\n");
        return 1;
    }
    std::printf("bundle: %.1f MB\n", QFileInfo(bundle).size() / 1048576.0);

    QStringList modules = QDir(QStringLiteral(LM_BINARY_DIR "/ruffle")).entryList({QStringLiteral("*.wasm")},
                                                                                   QDir::Files, QDir::Size);
    for (const QString &entry : {QStringLiteral("ruffle.js"), modules.value(0)}) {
        std::vector<double> times;
        qint64 size = 0;
        for (int i = 0; i < 10; ++i) {
            QByteArray data;
            QElapsedTimer t;
            t.start();
            if (readZipEntry(bundle, entry.toUtf8(), &data) != 0)
                return 1;
            times.push_back(t.nsecsElapsed() / 1e6);
            size = data.size();
        }
        std::printf("read %-28s %6.1f MB  median %.1f ms (10 runs)\n", qPrintable(entry), size / 1048576.0,
                    median(times));
    }

    const QUrl game(site.appUrl(QStringLiteral("/box_game/play?gid=1005")));
    std::vector<double> loads;
    for (int i = 0; i < 3; ++i) {
        QWebEngineProfile profile;
        QWebEnginePage page(&profile);
        if (!LMRuffleInjector::attach(&page, bundle))
            return 1;
        QElapsedTimer t;
        t.start();
        page.load(game);
        bool loaded = false;
        while (!loaded && t.elapsed() < 120000) {
            loaded = lmEvaluate(&page, QStringLiteral(
                "(function(){var p=document.querySelector('ruffle-object,ruffle-embed');"
                "return !!(p&&p.metadata&&p.metadata.width===400);})()")).toBool();
        }
        if (!loaded)
            return 1;
        loads.push_back(t.elapsed());
    }
    std::printf("game page to SWF loaded in the player: median %.0f ms (3 runs, fresh profile each)\n", median(loads));
    return 0;
}
