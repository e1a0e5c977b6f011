/*
 * Turns the engine's page events into the client's browser events. Each navigation goes through
 * acceptNavigationRequest, which asks beforeNavigate for a veto before allowing it. Load progress
 * keeps the ready state and reports finished documents. URL changes report navigateComplete, and
 * new-window requests are offered to a handler that cancels them or names a page to open them in.
 * The last known back and forward states are cached, so commandStateChange fires only when one of
 * them flips.
 */
#include "browser/lmwebpage.h"

#include "core/lmsystemhelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

// Page console output (script errors included) is for developers only: off unless asked
// for with QT_LOGGING_RULES="lm.browser.debug=true".
Q_LOGGING_CATEGORY(lcBrowser, "lm.browser", QtInfoMsg)

namespace {

LMNewWindow::Destination toDestination(QWebEngineNewWindowRequest::DestinationType type)
{
    switch (type) {
    case QWebEngineNewWindowRequest::InNewWindow: return LMNewWindow::Window;
    case QWebEngineNewWindowRequest::InNewTab: return LMNewWindow::Tab;
    case QWebEngineNewWindowRequest::InNewDialog: return LMNewWindow::Dialog;
    case QWebEngineNewWindowRequest::InNewBackgroundTab: return LMNewWindow::BackgroundTab;
    }
    // A value outside the four handled cases is treated as a tab.
    return LMNewWindow::Tab;
}

// The code as a JavaScript string literal (JSON quoting is valid JavaScript).
QString scriptLiteral(const QString &code)
{
    // A one-element JSON array quotes and escapes the code. For code a"b the JSON is ["a\"b"], and
    // dropping the first and last byte leaves "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{code}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

LMWebPage::LMWebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    connect(this, &QWebEnginePage::loadingChanged, this, &LMWebPage::onLoadingChanged);
    connect(this, &QWebEnginePage::newWindowRequested, this, &LMWebPage::onNewWindowRequested);
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        emit navigateComplete(url);
        updateCommandState();
    });
}

void LMWebPage::navigate(const QString &address)
{
    // Set at once, so readyState reads loading right after the call rather than the previous
    // page's complete state until the engine reports the start.
    m_readyState = ReadyLoading;
    setUrl(QUrl::fromUserInput(address));
}

void LMWebPage::goBack()
{
    triggerAction(Back);
}

void LMWebPage::goForward()
{
    triggerAction(Forward);
}

void LMWebPage::goHome()
{
    // An unset or invalid home address leaves the page and its ready state alone.
    if (!m_homeUrl.isValid())
        return;
    m_readyState = ReadyLoading;
    setUrl(m_homeUrl);
}

bool LMWebPage::canGoBack() const
{
    return history()->canGoBack();
}

bool LMWebPage::canGoForward() const
{
    return history()->canGoForward();
}

void LMWebPage::runScript(const QString &code)
{
    runJavaScript(code, QWebEngineScript::MainWorld);
}

void LMWebPage::runScript(const QString &code, const std::function<void(const QVariant &)> &result)
{
    runJavaScript(code, QWebEngineScript::MainWorld, result);
}

void LMWebPage::runScriptInFrames(const QString &code)
{
    // Frames of another origin refuse eval; they are skipped, their own frames too.
    static const QString walker = QStringLiteral(
        "(function(c){function r(w){try{w.eval(c);}catch(e){return;}"
        "for(var i=0;i<w.frames.length;++i)r(w.frames[i]);}r(window);})(%1);");
    // A frame where eval throws is skipped together with its subframes. That includes a frame
    // where the code itself throws, not only frames of another origin.
    runScript(walker.arg(scriptLiteral(code)));
}

void LMWebPage::addDocumentScript(const QString &name, const QString &code)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(code);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    // This only affects documents created after the insert; the current document does not run it.
    scripts().insert(script);
}

bool LMWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(type);
    bool cancel = false;
    // The handlers write cancel during the emit, so a queued connection would leave it false and
    // allow the navigation.
    emit beforeNavigate(url, isMainFrame, &cancel);
    if (!cancel)
        emit navigationAccepted(url, isMainFrame);
    return !cancel;
}

void LMWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                         int lineNumber, const QString &sourceID)
{
    // An inline script's source is its page, whose address may carry the sign-in token.
    qCDebug(lcBrowser).noquote() << "console" << level << maskCredentials(sourceID) << lineNumber
                                 << maskCredentials(message);
}

QWebEnginePage *LMWebPage::createWindow(WebWindowType type)
{
    // New windows are decided in onNewWindowRequested, where the address is known.
    Q_UNUSED(type);
    // With no page returned here, the engine opens nothing by itself; a window appears only if
    // onNewWindowRequested hands the request a target.
    return nullptr;
}

void LMWebPage::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    // A start returns early without touching the command state, which is updated when the load
    // ends.
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        m_readyState = ReadyLoading;
        return;
    }
    // Succeeded, failed and stopped loads all count as complete. documentComplete's ok is true
    // only for success.
    m_readyState = ReadyComplete;
    updateCommandState();
    // A navigation replaced by another one before it finished is not a completed document.
    if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus)
        return;
    emit documentComplete(info.url(), info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
}

void LMWebPage::onNewWindowRequested(QWebEngineNewWindowRequest &request)
{
    LMNewWindow window;
    window.url = request.requestedUrl();
    // The referrer is the address this page shows when the request arrives.
    window.referrer = url();
    window.destination = toDestination(request.destination());
    window.userInitiated = request.isUserInitiated();
    emit newWindow(window);
    // A cancel wins even if the handler also set a target.
    if (window.cancel) {
        qCDebug(lcBrowser).noquote() << "new window cancelled" << maskCredentials(window.url.toString());
        return;
    }
    if (window.target)
        request.openIn(window.target);
    else
        qCDebug(lcBrowser).noquote() << "new window not taken" << maskCredentials(window.url.toString());
}

void LMWebPage::updateCommandState()
{
    const bool back = canGoBack();
    const bool forward = canGoForward();
    // Starting from false, the first history entry that allows going back makes one emit. Forward
    // is reported before back when both change.
    if (forward != m_forwardEnabled) {
        m_forwardEnabled = forward;
        emit commandStateChange(CommandForward, forward);
    }
    if (back != m_backEnabled) {
        m_backEnabled = back;
        emit commandStateChange(CommandBack, back);
    }
}
