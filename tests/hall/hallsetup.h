#pragma once

#include "browser/child/childwebhost.h"
#include "core/lmglobals.h"
#include "core/lmmanager.h"
#include "core/lmpackagesignature.h"
#include "core/lmurls.h"
#include "core/lmuserinfo.h"
#include "hall/lmhallwidget.h"
#include "hall/lmtray.h"
#include "tests/common/lmsitefixture.h"

#include <QFile>
#include <QString>

// The common start of the hall's end-to-end tests: a private lmsite, the client pointed at
// it, and demo signed in there as the current user. Empty on success, else what failed.
inline QString signInAtSite(LMSiteFixture &site, LMSiteFixture::Credentials &credentials, LMUserInfo &user)
{
    if (!site.start(true))
        return site.errorString();
    // Packages of this site are signed with its own key (the documented setting).
    qputenv(LMSigningKeyVariable, QFile::encodeName(site.signingKeyFile()));
    LMUrls::setSiteBase(site.baseUrl());
    credentials = site.signIn(QStringLiteral("demo"), QStringLiteral("demo123"));
    if (!credentials.isValid())
        return QStringLiteral("demo could not sign in");
    user.uid = credentials.uid;
    user.token = credentials.token;
    user.username = QStringLiteral("demo");
    LMManager::instance()->setCurrentUser(&user);
    return QString();
}

// The hall of the games tests, with its page hosts started from that executable, the tray
// icon it takes, and no update check (a nested request loop that would run into the cases).
inline LMHallWidget *newGameHall(const QString &executable)
{
    ChildWebHost::setExecutable(executable);
    g_tray = new LMTray;
    auto *hall = new LMHallWidget;
    g_hwndHall = hall->handle();
    hall->setUpdateCheckDelay(-1);
    return hall;
}
