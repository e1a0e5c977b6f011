#pragma once

class LMSiteDatabase;
class LMCaptchaStore;
class LMPackageBuilder;

// What every service of the site shares: the store, the captcha sessions and the packages.
struct LMSiteContext
{
    LMSiteDatabase *db = nullptr;
    LMCaptchaStore *captcha = nullptr;
    LMPackageBuilder *packages = nullptr;
};
