/*
 * Serves the Flash player's scripts and WebAssembly module to pages from the zip bundle under the
 * "lmflash" scheme. The scheme must be registered with registerScheme() before the engine makes
 * pages or profiles. For each request, requestStarted() turns the address into an entry name with
 * entryOf() and reads that entry from the bundle, limited to MaxEntryBytes. It then replies with
 * the bytes and a type chosen by contentTypeOf(), and any refused or failed read answers as not
 * found.
 */
#include "browser/child/lmruffleschemehandler.h"

#include "core/lmsystemhelpers.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <exception>

namespace {

// The player's largest file is a WebAssembly module of some 15 MB.
constexpr qint64 MaxEntryBytes = 64 * 1024 * 1024;

} // namespace

LMRuffleSchemeHandler::LMRuffleSchemeHandler(const QString &bundlePath, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), m_bundle(bundlePath)
{
}

void LMRuffleSchemeHandler::registerScheme()
{
    // schemeByName gives back an unnamed scheme for an unknown name, so a second call returns here
    // instead of registering twice.
    if (QWebEngineUrlScheme::schemeByName(schemeName()).name() == schemeName())
        return;
    QWebEngineUrlScheme scheme(schemeName());
    // Host syntax makes "ruffle" the address's host, which entryOf() requires.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Game pages on any site load the player's scripts and module from here.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QString LMRuffleSchemeHandler::entryOf(const QUrl &url)
{
    if (url.scheme() != QLatin1String(schemeName()) || url.host() != QLatin1String("ruffle") || url.hasQuery())
        return {};
    // Only one path segment matches: it starts with a letter or digit, has dot-separated parts and
    // ends in .js or .wasm. "/ruffle.js" gives "ruffle.js", while "/a/b.js", "/../x.js" and
    // "/x.txt" give nothing. Because the path is fully decoded first, an encoded slash fails too.
    static const QRegularExpression name(QStringLiteral("^/([A-Za-z0-9][A-Za-z0-9_-]*(\\.[A-Za-z0-9_-]+)*\\.(js|wasm))$"));
    const QRegularExpressionMatch match = name.match(url.path(QUrl::FullyDecoded));
    return match.hasMatch() ? match.captured(1) : QString();
}

QByteArray LMRuffleSchemeHandler::contentTypeOf(const QString &entry)
{
    return entry.endsWith(QLatin1String(".wasm")) ? QByteArrayLiteral("application/wasm")
                                                  : QByteArrayLiteral("text/javascript");
}

void LMRuffleSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    try {
        const QString entry = entryOf(job->requestUrl());
        // A method other than GET is refused the same way as an unknown entry.
        if (entry.isEmpty() || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        QByteArray data;
        // Any nonzero result, whether a missing entry, an unreadable bundle or an entry over the
        // limit, answers as not found.
        if (readZipEntry(m_bundle, entry.toUtf8(), &data, MaxEntryBytes) != 0) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The buffer is a child of the job, so it is freed along with the job.
        auto *buffer = new QBuffer(job);
        buffer->setData(data);
        buffer->open(QIODevice::ReadOnly);
        job->reply(contentTypeOf(entry), buffer);
    } catch (const std::exception &e) {
        qWarning("Flash player file not served: %s", e.what());
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
    }
}
