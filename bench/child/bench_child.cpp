// Prints how long a page host takes to report its page window and its first title, the
// memory (PSS) of the process trees of 1 and 3 page hosts, and the time of a message
// round trip hall -> page host -> hall. Needs a display (xvfb-run) and build/lmgamebox.

#include "bench/common/lmbench.h"
#include "browser/child/childipc.h"
#include "browser/child/childwebhost.h"
#include "platform/messages.h"
#include "platform/processlife.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace LMChildIpc;

namespace {

// One page for every request, enough HTTP for a browser.
class OnePage final : public QTcpServer
{
public:
    // Listens on the loopback address at a port the system picks and answers every request with
    // the same small HTML page, then closes the connection.
    OnePage()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // Each chunk read is checked on its own for the blank line that ends a request
                    // header; what the request asks for is never looked at.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    const QByteArray body = "<html><head><title>bench page</title></head>"
                                            "<body style='background:#336'>game</body></html>";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                // The socket deletes itself once the client side has gone.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }
    // The address is built from the port picked in listen, so it is valid only after the
    // constructor.
    QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(serverPort()) + "/game"; }
};

// Stands in for the hall: a window registered for messages, which counts the page windows and
// titles the page hosts report to its handle.
class Hall final : public QWidget, public LMMessageReceiver
{
public:
    Hall()
    {
        // winId gives the widget a native window, whose handle the page hosts are started with.
        handle = LMHandle(winId());
        LMMessages::registerWindow(handle, this);
    }
    bool winEvent(uint message, quintptr, quintptr lParam, qintptr *) override
    {
        // Only page-created messages with a nonzero lParam count as a page window.
        if (message == WM_IPC_PAGECREATED && lParam)
            ++pages;
        return true;
    }
    bool copyData(LMHandle, quintptr code, const QByteArray &payload) override
    {
        // A title, not the address about to load.
        if (code == CopyTitle && !payload.contains(QByteArray("h\0t\0t\0p\0", 8)))
            ++titles;
        return true;
    }
    LMHandle handle = 0;
    int pages = 0;
    int titles = 0;
};



} // namespace

int main(int argc, char *argv[])
{
    // Set before the application object, the only time Qt honours it, as the web engine in the
    // page hosts expects.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The first argument, when given, names the executable the page hosts run; otherwise the one
    // in the build folder.
    ChildWebHost::setExecutable(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(LM_BINARY_DIR "/lmgamebox"));
    OnePage page;
    Hall hall;

    std::printf("page host start (3 runs)\n");
    for (int run = 0; run < 3; ++run) {
        // Counters are reset so each run waits only for its own page window and title.
        hall.pages = hall.titles = 0;
        QElapsedTimer timer;
        timer.start();
        ChildWebHost host;
        // A run whose host reports a nonzero start result is skipped and prints no times.
        if (host.start(hall.handle) != 0) {
            std::printf("  run %d: the page host did not start\n", run + 1);
            continue;
        }
        const qint64 connected = timer.elapsed();
        host.openPage(page.url());
        // Each wait gives up after 15 s; a timed-out step is printed with "(not)" and the time it
        // gave up.
        const bool created = lmBenchWaitFor([&] { return hall.pages > 0; }, 15000);
        const qint64 pageWindow = timer.elapsed();
        const bool titled = lmBenchWaitFor([&] { return hall.titles > 0; }, 15000);
        std::printf("  run %d: IPC window %lld ms, page window reported %s%lld ms, first title %s%lld ms\n", run + 1,
                    connected, created ? "" : "(not) ", pageWindow, titled ? "" : "(not) ", timer.elapsed());
        // Only the third run times messages, so the host has been through two starts before it.
        if (run == 2) {
            // Message round trip hall -> page host -> hall (a message its IPC window ignores),
            // each timed alone.
            const int rounds = 1000;
            std::vector<qint64> ns;
            ns.reserve(rounds);
            for (int i = 0; i < rounds; ++i) {
                QElapsedTimer rt;
                rt.start();
                LMMessages::sendMessage(host.ipcWindow(), 0x7fff, quintptr(i));
                ns.push_back(rt.nsecsElapsed());
            }
            // After sorting, the median is element 500 of 1000 and the 90th percentile element
            // 900.
            std::sort(ns.begin(), ns.end());
            std::printf("message round trip: median %.1f us, 90th percentile %.1f us (%d sends)\n",
                        ns[rounds / 2] / 1000.0, ns[rounds * 9 / 10] / 1000.0, rounds);
        }
    }

    // Memory for 1 and then 3 page hosts at once; the hosts are destroyed at the end of each pass,
    // when the vector goes.
    for (int count : {1, 3}) {
        std::vector<std::unique_ptr<ChildWebHost>> hosts;
        hall.pages = hall.titles = 0;
        for (int i = 0; i < count; ++i) {
            hosts.push_back(std::make_unique<ChildWebHost>());
            // A host that did not start gets no page, so fewer titles than hosts can come.
            if (hosts.back()->start(hall.handle) == 0)
                hosts.back()->openPage(page.url());
        }
        // The wait's result is not checked: the printed title count shows how many pages came.
        lmBenchWaitFor([&] { return hall.titles >= count; }, 20000);
        QTest::qWait(1500); // let the renderers settle
        qint64 total = 0;
        int processes = 0;
        for (const auto &host : hosts) {
            // Each host's PSS sums its whole process tree, and the same tree gives the process
            // count.
            total += lmBenchTreePssKiB(host->processId());
            processes += int(LMProcessLife::processTree(host->processId()).size());
        }
        // The per-host figure is the total divided by the number of hosts, e.g. 3 hosts totalling
        // 600 MiB print 200 MiB each.
        std::printf("PSS of %d page host%s with their helpers (%d processes, %d titles): %.1f MiB (%.1f MiB each)\n",
                    count, count == 1 ? "" : "s", processes, hall.titles, total / 1024.0, total / 1024.0 / count);
    }
    return 0;
}
