#pragma once

#include "core/lmglobals.h"
#include "core/lmmanager.h"
#include "core/lmurls.h"
#include "core/lmuserinfo.h"
#include "core/lmwindowmessages.h"
#include "hall/lmhallwidget.h"
#include "hall/lmtray.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <functional>

// A client of its own for the quit tests: "<program> <switch> SITE UID TOKEN ...". It signs
// demo in, runs start(hall) once, prints readyLine once ready(hall) holds, and quits through
// the hall's quit slot when a line arrives on its input. Like the client, the hall lives
// until the process ends.
inline int runClient(const QStringList &args, const std::function<void(LMHallWidget *)> &start,
                     const std::function<bool(LMHallWidget *)> &ready, const char *readyLine)
{
    LMUrls::setSiteBase(args.at(2));
    LMUserInfo user;
    user.uid = args.at(3);
    user.token = args.at(4);
    user.username = QStringLiteral("demo");
    LMManager::instance()->setCurrentUser(&user);
    g_tray = new LMTray;
    auto *hall = new LMHallWidget;
    g_hwndHall = hall->handle();
    hall->setUpdateCheckDelay(-1);
    LMMessages::postMessage(g_hwndHall, LMWindowMessage::ShowHall, quintptr(&user));
    QTimer::singleShot(0, hall, [hall, start] { start(hall); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, hall, [hall, &poll, ready, readyLine] {
        if (!ready(hall))
            return;
        poll.stop();
        QTextStream(stdout) << readyLine << Qt::endl;
    });
    poll.start(50);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, hall, [hall, &input] {
        input.setEnabled(false);
        hall->slotQuit();
    });
    return QApplication::exec();
}
