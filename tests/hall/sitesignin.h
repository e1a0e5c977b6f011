#pragma once

#include "core/lmmanager.h"
#include "core/lmpackagesignature.h"
#include "core/lmurls.h"
#include "core/lmuserinfo.h"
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
