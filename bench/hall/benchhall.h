#pragma once

// The real hall of a benchmark process: a private lmsite with the seeded games (reset),
// "demo" signed in, page hosts of build/lmgamebox, and the hall shown with its home pane
// loaded. A message box would stop a run: its text is printed and it is answered.
//
//   LMBenchHall bench;
//   bench.user.nsparehost = 0;   // options of the user, before start()
//   if (!bench.start())
//       return 1;

#include "bench/common/lmbench.h"
#include "browser/lmiewidget.h"
#include "core/lmuserinfo.h"
#include "core/lmwindowmessages.h"
#include "hall/lmhallwidget.h"
#include "tests/common/lmsitefixture.h"
#include "tests/hall/hallsetup.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>

#include <cstdio>

class LMBenchHall final
{
public:
    LMSiteFixture site;
    LMUserInfo user;
    LMHallWidget *hall = nullptr;

    // False, with the reason on standard error, when the site does not start or demo cannot
    // sign in there.
    bool start()
    {
        LMSiteFixture::Credentials credentials;
        const QString failure = signInAtSite(site, credentials, user);
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "lmsite: %s\n", qPrintable(failure));
            return false;
        }
        hall = newGameHall(QStringLiteral(LM_BINARY_DIR "/lmgamebox"));
        LMMessages::postMessage(g_hwndHall, LMWindowMessage::ShowHall, quintptr(&user));
        lmBenchWaitFor([this] { return hall->isVisible() && hall->mainBrowser()->readyState() == 4; }, 30000);
        QObject::connect(&m_closer, &QTimer::timeout, [] {
            if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                for (QLabel *label : box->findChildren<QLabel *>())
                    std::printf("message box: %s\n", qPrintable(label->text()));
                box->accept();
            }
        });
        m_closer.start(100);
        return true;
    }

private:
    QTimer m_closer;
};
