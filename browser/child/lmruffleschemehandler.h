#pragma once

#include <QString>
#include <QWebEngineUrlSchemeHandler>

// Serves the files of the installed Flash player (Ruffle) to pages, from its installed
// bundle only: "lmflash://ruffle/<file>" answers with the bundle's entry <file>, a script
// or a WebAssembly module; anything else fails as not found. Nothing comes from the network.
class LMRuffleSchemeHandler final : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT

public:
    // The bundle is the zip archive registered as the Flash control.
    explicit LMRuffleSchemeHandler(const QString &bundlePath, QObject *parent = nullptr);

    static QByteArray schemeName() { return QByteArrayLiteral("lmflash"); }
    // The address the player's own files are loaded from, ending with "/".
    static QString baseUrl() { return QStringLiteral("lmflash://ruffle/"); }
    // Makes the scheme known to the web engine; call before any page or profile exists.
    static void registerScheme();

    // The entry a request address names, or empty when it names none we serve.
    static QString entryOf(const QUrl &url);
    // Content type of an entry we serve.
    static QByteArray contentTypeOf(const QString &entry);

    QString bundlePath() const { return m_bundle; }
    void setBundlePath(const QString &bundlePath) { m_bundle = bundlePath; }
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QString m_bundle;
};
