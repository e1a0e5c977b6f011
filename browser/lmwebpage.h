#pragma once

#include <QUrl>
#include <QWebEnginePage>

#include <functional>

class QWebEngineNewWindowRequest;

// A page asking for a new window. The handler either cancels it, or hands a page to show
// it in (`target`); a request left alone opens nothing.
struct LMNewWindow
{
    enum Destination { Window, Tab, Dialog, BackgroundTab };

    QUrl url;                    // the address the new window would load
    QUrl referrer;               // the page that asked
    Destination destination = Tab;
    bool userInitiated = false;
    bool cancel = false;
    QWebEnginePage *target = nullptr;

    // A page that insists on a real top-level window of its own (shift-click, "noopener"
    // style windows), as opposed to a tab or a script pop-up.
    bool forcesWindow() const { return destination == Window; }
};

// The browser control as the rest of the client uses it: navigation, history, location,
// ready state, the navigation events with a way to cancel, new-window requests, the
// history command state, and running script in the top document and its frames.
// Script errors are never shown; console output goes to the "lm.browser" debug category.
class LMWebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    // The only values the client tests; 4 means the document is complete.
    enum ReadyState { ReadyUninitialized = 0, ReadyLoading = 1, ReadyComplete = 4 };
    // History commands reported by commandStateChange.
    enum Command { CommandForward = 1, CommandBack = 2 };

    explicit LMWebPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    void navigate(const QString &address);
    void goBack();
    void goForward();
    // Loads the home address; ignored while none is set.
    void goHome();
    void setHomeUrl(const QUrl &url) { m_homeUrl = url; }
    QUrl homeUrl() const { return m_homeUrl; }

    QString locationUrl() const { return url().toString(); }
    QString locationName() const { return title(); }
    int readyState() const { return m_readyState; }
    bool canGoBack() const;
    bool canGoForward() const;

    // Runs code in the top document's main world; the result, if wanted, arrives later.
    void runScript(const QString &code);
    void runScript(const QString &code, const std::function<void(const QVariant &)> &result);
    // Runs code in the top document and in every frame script can reach from it, depth first.
    void runScriptInFrames(const QString &code);
    // Runs code in every document this page loads from now on, frames included, as soon
    // as the document exists (also cross-origin frames, which runScriptInFrames cannot reach).
    void addDocumentScript(const QString &name, const QString &code);

signals:
    // Before any navigation of the top document (topLevel) or a frame; set *cancel to stop it.
    // Connect directly: the answer is read when the signal returns.
    void beforeNavigate(const QUrl &url, bool topLevel, bool *cancel);
    // A navigation that nobody cancelled is about to start.
    void navigationAccepted(const QUrl &url, bool topLevel);
    // The top document committed to a new address.
    void navigateComplete(const QUrl &url);
    // The top document finished loading (ok false: it failed and shows the error page).
    void documentComplete(const QUrl &url, bool ok);
    // Connect directly: the handler fills in request.cancel or request.target.
    void newWindow(LMNewWindow &request);
    // command is CommandForward or CommandBack; sent when the state changes.
    void commandStateChange(int command, bool enabled);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceID) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void onNewWindowRequested(QWebEngineNewWindowRequest &request);
    void updateCommandState();

    QUrl m_homeUrl;
    int m_readyState = ReadyUninitialized;
    bool m_backEnabled = false;
    bool m_forwardEnabled = false;
};
