/*
 * Fetches the client plug-in catalogue and each game's plug-in list from the service and installs
 * what they name. The catalogue arrives asynchronously: the manager's finished signal calls
 * slotFinished, which keeps the Flash entry in m_flash and calls installFlash when Flash is
 * missing. installFlash downloads and installs on a worker thread while a nested event loop keeps
 * the GUI running. Game plug-ins are read synchronously by queryGamePlugins, then fetched and
 * installed one by one on the calling thread by installGamePlugins.
 */
#include "plugins/lmboxplugins.h"

#include "core/lmcookiejar.h"
#include "core/lmpaths.h"
#include "core/lmservice.h"
#include "core/lmsystemhelpers.h"
#include "core/lmurls.h"
#include "platform/comservers.h"
#include "plugins/lmpluginpackage.h"
#include "plugins/lmpluginrules.h"
#include "widgets/lmmsgbox.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QUrl>

#include <exception>
#include <memory>

namespace {

// Service replies list a few plug-ins; anything larger is no reply of the service.
constexpr qint64 MaxReplyBytes = 1024 * 1024;

void showMessage(QWidget *owner, const QString &text)
{
    LMMsgBox::ask(owner, text);
}

QString refusalText(const QString &name, const QString &reason)
{
    return QStringLiteral("插件“%1”未通过签名校验，已拒绝安装：%2").arg(name, reason);
}

// What the Flash worker hands back to the GUI thread.
struct FlashOutcome
{
    LMPluginPackage::Outcome outcome = LMPluginPackage::DownloadFailed;
    QString error;
    bool started = false;
};

} // namespace

LMBoxPlugins::LMBoxPlugins(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)), m_flash(new LMPlugin)
{
    LMCookieJar *jar = sharedCookieJar();
    m_manager->setCookieJar(jar);
    // The jar is shared and outlives this manager.
    jar->setParent(nullptr);
    connect(m_manager, &QNetworkAccessManager::finished, this, &LMBoxPlugins::slotFinished);
}

LMBoxPlugins::~LMBoxPlugins() = default;

void LMBoxPlugins::requestCatalogue()
{
    QNetworkRequest request(QUrl(LMUrls::gameboxPlugin(), QUrl::TolerantMode));
    // A non-positive blocking time-out maps to 0, which leaves the transfer without a time-out.
    request.setTransferTimeout(blockingGetTimeout() > 0 ? blockingGetTimeout() : 0);
    // Bounded: a larger body ends the request, which then reads as no reply.
    boundReply(m_manager->get(request), MaxReplyBytes);
}

void LMBoxPlugins::slotFinished(QNetworkReply *reply)
{
    if (!reply)
        return;
    // Freed once control returns to the event loop, on every path out of this slot, early returns
    // included.
    reply->deleteLater();
    try {
        // Reading one byte past the limit tells an oversize body from one of exactly
        // MaxReplyBytes. A cancelled body is dropped too, so parsePluginReply sees an empty body
        // and reports no reply.
        QByteArray body = reply->isOpen() ? reply->read(MaxReplyBytes + 1) : QByteArray();
        if (body.size() > MaxReplyBytes || reply->error() == QNetworkReply::OperationCanceledError)
            body.clear();
        const LMPluginReply catalogue = parsePluginReply(body, false);
        if (!catalogue.isOk()) {
            showMessage(nullptr, catalogue.result);
            return;
        }
        QList<LMPlugin> others;
        for (const LMPlugin &plugin : catalogue.plugins) {
            // Any name containing "flash" counts as the Flash entry; when several do, the last one
            // wins.
            if (plugin.plugin_name.contains(QLatin1String("flash")))
                *m_flash = plugin;
            else
                others.append(plugin);
        }
        if (!isFlashInstalled())
            installFlash();
    } catch (const std::exception &e) {
        qWarning("Plug-in catalogue not handled: %s", e.what());
    }
}

void LMBoxPlugins::installFlash()
{
    // The wait below runs events, so a second catalogue can arrive meanwhile.
    if (m_flashRunning)
        return;
    m_flashRunning = true;
    // Copied by value so the worker never touches m_flash, which a later catalogue may overwrite.
    const LMPlugin flash = *m_flash;
    const QString folder = LMPaths::instance().boxPluginsDir();
    // Shared so the worker's results stay valid even if the worker outlives this object.
    auto outcome = std::make_shared<FlashOutcome>();
    QThread *worker = QThread::create([flash, folder, outcome] {
        try {
            LMPluginPackage package(flash, folder);
            outcome->outcome = package.fetch(nullptr);
            outcome->error = package.errorString();
            // As its use method says: the player registers as the Flash control, an
            // installer is started.
            if (outcome->outcome == LMPluginPackage::Ready)
                outcome->started = package.install(LMPluginPackage::silentParameters());
        } catch (const std::exception &e) {
            outcome->error = QString::fromLocal8Bit(e.what());
        }
    });
    // The nested loop can destroy this object; self then turns null and no member is touched
    // afterwards.
    QPointer<LMBoxPlugins> self(this);
    QEventLoop loop;
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // The GUI keeps running while the worker downloads; it ends on the download time-out.
    if (!worker->isFinished())
        loop.exec();
    if (!worker->isFinished()) {
        // The application is quitting: let the worker end on its own time-out.
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        if (self)
            m_flashRunning = false;
        return;
    }
    // The thread has already finished running; wait only joins it before the QThread is deleted.
    worker->wait();
    delete worker;
    if (!self)
        return;
    m_flashRunning = false;
    if (outcome->outcome == LMPluginPackage::SignatureRefused)
        showMessage(nullptr, refusalText(flash.plugin_name, outcome->error));
    else if (outcome->outcome != LMPluginPackage::Ready)
        debugLog(QStringLiteral("Flash plug-in not installed: %1").arg(outcome->error));
    // True only when the package was unpacked and its install step registered or started
    // something.
    emit flashInstallFinished(outcome->outcome == LMPluginPackage::Ready && outcome->started);
}

GamePluginSet LMBoxPlugins::queryGamePlugins(const QString &gameAddress)
{
    GamePluginSet set;
    // An address without "gid=" followed by digits yields "-1", and the set goes back with no
    // plug-ins and no request made.
    set.gameId = gameIdFromAddress(gameAddress);
    if (set.gameId == QLatin1String("-1"))
        return set;
    QString error;
    QByteArray body;
    blockingDownload(LMUrls::gamePlugin() + QStringLiteral("?game_id=") + LMUrls::encodeQueryValue(set.gameId),
                     &body, &error, nullptr, MaxReplyBytes);
    // Logs the reply body, or the game id and the error when nothing came back.
    debugLog(body.isEmpty() ? QStringLiteral("game plug-ins of %1: %2").arg(set.gameId, error)
                            : QString::fromUtf8(body));
    const LMPluginReply reply = parsePluginReply(body, true);
    // On a refused or unreadable reply, the set keeps its game id but leaves gameAddress and
    // plugins empty.
    if (!reply.isOk())
        return set;
    set.gameAddress = gameAddress;
    set.plugins = reply.plugins;
    return set;
}

void LMBoxPlugins::installGamePlugins(const GamePluginSet &set, QWidget *owner)
{
    const QString folder = LMPaths::instance().gamePluginsDir();
    for (const LMPlugin &plugin : set.plugins) {
        try {
            if (!isSafePluginName(plugin.plugin_name))
                continue;
            LMPluginPackage package(plugin, folder);
            const QString local = package.localFile();
            // An existing file at the wanted version or newer is not downloaded again. An ocx that
            // is already registered is left as it is; anything else is installed again from the
            // local file.
            if (QFileInfo::exists(local) && !isFileVersionOlder(local, plugin.version)) {
                if (plugin.plugin_name.contains(QLatin1String("ocx")) && isComServerRegistered(local))
                    continue;
            } else {
                // A signature refusal or any other failure skips this plug-in with a message and
                // moves on to the next one.
                const LMPluginPackage::Outcome outcome = package.fetch(owner);
                if (outcome == LMPluginPackage::SignatureRefused) {
                    showMessage(owner, refusalText(plugin.plugin_name, package.errorString()));
                    continue;
                }
                if (outcome != LMPluginPackage::Ready) {
                    debugLog(QStringLiteral("Game plug-in %1: %2").arg(plugin.plugin_name, package.errorString()));
                    showMessage(owner, QStringLiteral("游戏插件解压失败"));
                    continue;
                }
            }
            package.install(LMPluginPackage::silentParameters());
        } catch (const std::exception &e) {
            // An exception from one plug-in does not stop the loop over the others.
            qWarning("Game plug-in %s not installed: %s", qUtf8Printable(plugin.plugin_name), e.what());
        }
    }
}
