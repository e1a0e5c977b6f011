#pragma once

#include <QString>

#include <functional>

// What the system clean empties: the web engine's HTTP cache and cookie store. The browser
// hands its profile's operations and folders over once the profile exists.
struct LMBrowserStore {
    std::function<bool()> clearHttpCache;    // every cached entry except cookies
    std::function<bool()> deleteAllCookies;
    QString cacheFolder;                     // emptied with clearFolder, when set
    QString cookieFolder;
};

void setBrowserStore(const LMBrowserStore &store);

// kind 0: every entry that is not a cookie; kind 1: the cookies. False when the browser has
// not handed its store over or the operation failed.
bool deleteUrlCacheEntries(int kind);

// In this order: entries of kind 0, the cache folder, entries of kind 1, the cookie folder.
// Returns the last step's result.
bool clearBrowserCache();
