/*
 * A web view that stands in for an embedded browser control. It re-emits the page's navigation,
 * command-state and new-window signals as named events carrying an LMIEEvent. It also gives
 * window.external.CppCall to top-level documents whose origin is one of the site's hosts. That
 * bridge is a document-creation script plus the web channel made in createAggregate(). armBridge()
 * installs or removes both only when the page crosses between site and non-site addresses, with
 * m_bridgeArmed remembering the current side.
 */
#include "browser/lmiewidget.h"

#include "browser/lmaximpl.h"
#include "browser/lmwebprofile.h"
#include "core/lmurls.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QtDebug>

namespace {

// armBridge() finds and removes earlier copies of the bridge script by this name.
const QString kBridgeScript = QStringLiteral("lmexternal");

// "scheme://host[:port]" as a page's location.origin spells it; empty for non-http(s).
QString originOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return QString();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    const int port = url.port(defaultPort);
    QString origin = scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded).toLower();
    if (port != defaultPort)
        origin += QLatin1Char(':') + QString::number(port);
    return origin;
}

QStringList siteOrigins()
{
    QStringList origins;
    // Hosts sharing one origin appear once, and hosts that are not http(s) are dropped. The list
    // is rebuilt on every call.
    for (LMHostKind kind : {LMHostKind::Account, LMHostKind::Application, LMHostKind::Payment,
                            LMHostKind::SiteHome, LMHostKind::Forum}) {
        const QString origin = originOf(QUrl(LMUrls::host(kind)));
        if (!origin.isEmpty() && !origins.contains(origin))
            origins << origin;
    }
    return origins;
}

// window.external.CppCall for the page's main document: defined at once, calls queued until
// the channel is up. The script checks the origin again itself, and wraps the channel
// library so that it leaves no globals behind.
QString bridgeSource()
{
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    // If the library is missing, the script source is empty, so site pages get no window.external
    // from it.
    if (!library.open(QIODevice::ReadOnly)) {
        qWarning("qwebchannel.js is missing: window.external.CppCall is not available");
        return QString();
    }
    const QString origins = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(siteOrigins()))
                                                  .toJson(QJsonDocument::Compact));
    // Arguments become strings, with undefined and null turned into ''. Calls made before the
    // channel is up wait in the queue. connect() looks for the transport every 10 ms for up to 500
    // tries, about five seconds. %2 places the channel library inside the function so its
    // QWebChannel stays local.
    return QStringLiteral(
               "(function(){\n"
               "if (%1.indexOf(window.location.origin) < 0) return;\n"
               "%2\n"
               "var api = null, queue = [];\n"
               "function text(v){ return (v === undefined || v === null) ? '' : String(v); }\n"
               "var external = { CppCall: function(){\n"
               "  var args = Array.prototype.map.call(arguments, text);\n"
               "  if (api) api.CppCall(args); else queue.push(args);\n"
               "}};\n"
               "try { Object.defineProperty(window, 'external', {value: external, configurable: true}); }\n"
               "catch (e) { window.external = external; }\n"
               "var tries = 0;\n"
               "(function connect(){\n"
               "  if (window.qt && window.qt.webChannelTransport) {\n"
               "    new QWebChannel(window.qt.webChannelTransport, function(channel){\n"
               "      api = channel.objects.lmexternal;\n"
               "      queue.forEach(function(args){ api.CppCall(args); }); queue = [];\n"
               "    });\n"
               "  } else if (++tries < 500) { setTimeout(connect, 10); }\n"
               "})();\n"
               "})();")
        .arg(origins, QString::fromUtf8(library.readAll()));
}

} // namespace

LMIEWidget::LMIEWidget(QWidget *parent, bool bNoBorder, bool bScrollBars)
    : LMWebView(LMWebProfile::profile(), parent)
    , m_bNoBorder(bNoBorder)
    , m_bScrollBars(bScrollBars)
{
    setContextMenuPolicy(Qt::NoContextMenu);
    page()->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, m_bScrollBars);
    // The view draws no frame of its own, so "no border" needs nothing more here.
    createAggregate();

    LMWebPage *p = webPage();
    // Arming happens when the navigation is accepted, before the new document exists, so the
    // document-creation script is already in place for it.
    connect(p, &LMWebPage::navigationAccepted, this, [this](const QUrl &url, bool topLevel) {
        if (topLevel)
            armBridge(url);
    });
    // Only leaving the site acts here, for address changes that skip an accepted navigation;
    // arming is left to the accepted navigations above.
    connect(p, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        if (!isSiteUrl(url))
            armBridge(url);
    });
    connect(p, &LMWebPage::beforeNavigate, this, [this](const QUrl &url, bool, bool *cancel) {
        LMIEEvent event;
        event.url = url.toString();
        // The event points at the engine's cancel flag, so a handler that sets it answers the
        // navigation. The number passed is the count of parameters in the named signature.
        event.cancel = cancel;
        emit signal(QStringLiteral("BeforeNavigate2(IDispatch*,QVariant&,QVariant&,QVariant&,QVariant&,QVariant&,bool&)"),
                    7, &event);
    });
    connect(p, &LMWebPage::navigateComplete, this, [this](const QUrl &url) {
        LMIEEvent event;
        event.url = url.toString();
        emit signal(QStringLiteral("NavigateComplete2(IDispatch*,QVariant&)"), 2, &event);
    });
    connect(p, &LMWebPage::documentComplete, this, [this](const QUrl &url) {
        LMIEEvent event;
        event.url = url.toString();
        emit signal(QStringLiteral("DocumentComplete(IDispatch*,QVariant&)"), 2, &event);
    });
    connect(p, &LMWebPage::commandStateChange, this, [this](int command, bool enabled) {
        LMIEEvent event;
        // The command sits in the low bits and "enabled" in bit 16, so command 2 enabled gives
        // 0x10002.
        event.flags = uint(command) | (enabled ? 0x10000u : 0u);
        emit signal(QStringLiteral("CommandStateChange(int,bool)"), 2, &event);
    });
    connect(p, &LMWebPage::newWindow, this, [this](LMNewWindow &request) {
        LMIEEvent event;
        event.url = request.url.toString();
        event.context = request.referrer.toString();
        event.flags = request.forcesWindow() ? 0x10000u : 0u;
        event.cancel = &request.cancel;
        emit signal(QStringLiteral("NewWindow3(IDispatch**,bool&,uint,QString,QString)"), 5, &event);
    });
}

LMAxImpl *LMIEWidget::createAggregate()
{
    // The object and channel are made once as children of the widget, and the channel exposes the
    // object as "lmexternal".
    if (!m_pAggregate) {
        m_pAggregate = new LMAxImpl(webPage(), this);
        m_pChannel = new QWebChannel(this);
        m_pChannel->registerObject(QStringLiteral("lmexternal"), m_pAggregate);
    }
    return m_pAggregate;
}

bool LMIEWidget::isSiteUrl(const QUrl &url)
{
    const QString origin = originOf(url);
    return !origin.isEmpty() && siteOrigins().contains(origin);
}

void LMIEWidget::armBridge(const QUrl &url)
{
    const bool site = isSiteUrl(url);
    // Moving between two site pages keeps the script that is already installed.
    if (site == m_bridgeArmed)
        return;
    m_bridgeArmed = site;
    LMWebPage *p = webPage();
    QWebEngineScriptCollection &scripts = p->scripts();
    // Every script of that name is removed, so at most one copy is ever present.
    const QList<QWebEngineScript> old = scripts.find(kBridgeScript);
    for (const QWebEngineScript &script : old)
        scripts.remove(script);
    if (!site) {
        // Off the site, the channel is removed as well, so no script on that page reaches the
        // object.
        p->setWebChannel(nullptr);
        return;
    }
    QWebEngineScript script;
    script.setName(kBridgeScript);
    script.setSourceCode(bridgeSource());
    // The script runs in the main world of the top frame only, before the page's own scripts, so
    // frames never get the bridge.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    scripts.insert(script);
    // The channel uses the same world as the script, so its transport is visible to the bridge
    // script.
    p->setWebChannel(m_pChannel, QWebEngineScript::MainWorld);
}
