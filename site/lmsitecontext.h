#pragma once

#include <QString>

class LMSiteDatabase;
class LMCaptchaStore;
class LMPackageBuilder;

// What every service of the site shares: the store, the captcha sessions, the packages
// and the data folder.
struct LMSiteContext
{
    LMSiteDatabase *db = nullptr;
    LMCaptchaStore *captcha = nullptr;
    LMPackageBuilder *packages = nullptr;
    QString dataDir;
};
