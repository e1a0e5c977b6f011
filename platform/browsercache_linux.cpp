/*
 * Keeps one process-wide browser store that the browser fills in through setBrowserStore, and runs
 * its operations for the cache clean. Until the store is set, each operation call reports false
 * and each folder step is skipped.
 */
#include "platform/browsercache.h"

#include "platform/folders.h"

namespace {

LMBrowserStore &store()
{
    static LMBrowserStore s;
    return s;
}

} // namespace

void setBrowserStore(const LMBrowserStore &s)
{
    store() = s;
}

bool deleteUrlCacheEntries(int kind)
{
    const std::function<bool()> &op = kind == 1 ? store().deleteAllCookies : store().clearHttpCache;
    // A kind other than 0 or 1 returns false without calling anything, even though op was picked
    // as the cache operation.
    return (kind == 0 || kind == 1) && op && op();
}

bool clearBrowserCache()
{
    deleteUrlCacheEntries(0);
    if (!store().cacheFolder.isEmpty())
        clearFolder(store().cacheFolder);
    bool result = deleteUrlCacheEntries(1);
    if (!store().cookieFolder.isEmpty())
        result = clearFolder(store().cookieFolder);
    return result;
}
