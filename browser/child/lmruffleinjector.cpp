/*
 * Adds a Flash player to a web page: reads the player's ruffle.js out of the bundle zip, makes
 * sure the page's profile has one scheme handler serving that bundle, and installs a
 * document-creation script made of a fetch wrapper, the player configuration and the loader. The
 * handler is kept as a direct child of the profile so later calls find it and point it at a new
 * bundle. Each call replaces the page's earlier script of the same name.
 */
#include "browser/child/lmruffleinjector.h"

#include "browser/child/lmruffleschemehandler.h"
#include "core/lmsystemhelpers.h"
#include "platform/comservers.h"

#include <QFileInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

// The loader is read with an 8 MiB cap; any non-zero result or an empty entry counts as no player.
constexpr qint64 MaxLoaderBytes = 8 * 1024 * 1024;

// The web engine's fetch() takes no custom scheme, its XMLHttpRequest does: the player's
// own requests for its files go through the latter, every other fetch is left as it is.
const char FetchShim[] =
    "(function(){var f=window.fetch;if(!f||f.lmFlash)return;"
    "var w=function(input,init){var u=String(input&&input.url?input.url:input);"
    "if(u.indexOf('lmflash:')!==0)return f.apply(window,arguments);"
    "return new Promise(function(resolve,reject){var x=new XMLHttpRequest();x.open('GET',u);"
    "x.responseType='arraybuffer';"
    "x.onload=function(){resolve(new Response(x.response,{status:200,"
    "headers:{'Content-Type':x.getResponseHeader('Content-Type')||''}}));};"
    "x.onerror=function(){reject(new TypeError('Failed to fetch '+u));};x.send();});};"
    "w.lmFlash=true;window.fetch=w;})();";

} // namespace

QString LMRuffleInjector::configScript()
{
    // publicPath is the handler's base URL, so the player fetches its other files through the
    // scheme handler.
    return QStringLiteral("window.RufflePlayer=window.RufflePlayer||{};"
                          "window.RufflePlayer.config={autoplay:\"on\",unmuteOverlay:\"hidden\","
                          "splashScreen:false,polyfills:true,publicPath:\"%1\"};")
        .arg(LMRuffleSchemeHandler::baseUrl());
}

bool LMRuffleInjector::attach(QWebEnginePage *page)
{
    // Uses the installed Flash control's path; false when none is installed.
    if (!isFlashInstalled())
        return false;
    return attach(page, flashControlPath());
}

bool LMRuffleInjector::attach(QWebEnginePage *page, const QString &bundlePath)
{
    if (!page || bundlePath.isEmpty() || !QFileInfo(bundlePath).isFile())
        return false;
    QByteArray loader;
    if (readZipEntry(bundlePath, QByteArrayLiteral("ruffle.js"), &loader, MaxLoaderBytes) != 0 || loader.isEmpty()) {
        debugLog(QStringLiteral("Flash player bundle %1 holds no player").arg(bundlePath));
        return false;
    }
    // One handler per profile, ours as its child; it follows a bundle registered anew.
    QWebEngineProfile *profile = page->profile();
    // If another handler already owns the scheme, nothing is changed and the page gets no script.
    if (auto *handler = profile->findChild<LMRuffleSchemeHandler *>(QString(), Qt::FindDirectChildrenOnly))
        handler->setBundlePath(bundlePath);
    else if (!profile->urlSchemeHandler(LMRuffleSchemeHandler::schemeName()))
        profile->installUrlSchemeHandler(LMRuffleSchemeHandler::schemeName(),
                                         new LMRuffleSchemeHandler(bundlePath, profile));
    else
        return false;
    // Removing earlier copies keeps one player script when attach runs again.
    for (const QWebEngineScript &old : page->scripts().find(scriptName()))
        page->scripts().remove(old);
    QWebEngineScript script;
    script.setName(scriptName());
    // The wrapper comes first so fetch is replaced before the loader runs, and the config precedes
    // the loader so window.RufflePlayer.config exists when it starts.
    script.setSourceCode(QLatin1String(FetchShim) + configScript() + QString::fromUtf8(loader));
    // Injected into the main world at document creation, so it runs before the page's scripts and
    // shares their window; subframes get it too.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    page->scripts().insert(script);
    return true;
}
