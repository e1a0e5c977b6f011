// lmsite: the local site server. Usage:
//   lmsite --port N --data DIR [--captcha-code CODE] [--reset]
// Prints "listening on http://127.0.0.1:PORT" once it serves.
#include "site/lmcaptchastore.h"
#include "site/lmpackagebuilder.h"
#include "site/lmsitecrypto.h"
#include "site/lmsitedatabase.h"
#include "site/lmsitehttpserver.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QHostAddress>
#include <QRegularExpression>

#include <cstdio>

// Checks the arguments, then sets up crypto, the signing key, the database, the package sources
// and the captcha store in that order, and stops at the first failure. Argument errors exit with 2
// and setup failures with 1; otherwise it runs the event loop.
int main(int argc, char *argv[])
{
    // Captcha pictures need fonts but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable has to be set before this constructor, which loads the platform
    // plugin.
    QGuiApplication app(argc, argv);
    // The pages live in the static site library's resources.
    Q_INIT_RESOURCE(site);
    QCoreApplication::setApplicationName(QStringLiteral("lmsite"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local site server for the LMGameBox client."));
    parser.addHelpOption();
    // The default is 8765; 0 lets the system choose, and the port actually bound is the one
    // printed.
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 picks a free one)."),
                      QStringLiteral("N"), QStringLiteral("8765")});
    parser.addOption({QStringLiteral("data"), QStringLiteral("Data folder (database, keys, package sources)."),
                      QStringLiteral("DIR"), QStringLiteral("site-data")});
    parser.addOption({QStringLiteral("captcha-code"), QStringLiteral("Every captcha shows this code (tests)."),
                      QStringLiteral("CODE")});
    parser.addOption({QStringLiteral("reset"), QStringLiteral("Recreate the database with its seed content.")});
    parser.process(app);

    bool portOk = false;
    // toUInt fails on text and signs; values above 65535 are refused, so the quint16 cast below
    // cannot wrap.
    const uint port = parser.value(QStringLiteral("port")).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "lmsite: invalid port\n");
        return 2;
    }
    const QString captchaCode = parser.value(QStringLiteral("captcha-code"));
    // Only checked when given: without the option captchaCode is empty and is still passed to
    // setFixedCode.
    if (parser.isSet(QStringLiteral("captcha-code"))
            && !QRegularExpression(QStringLiteral("^[0-9]{4}$")).match(captchaCode).hasMatch()) {
        std::fprintf(stderr, "lmsite: --captcha-code needs four digits\n");
        return 2;
    }
    // A relative DIR is resolved against the working directory at start, and mkpath creates any
    // missing parent folders.
    const QString dataDir = QDir(parser.value(QStringLiteral("data"))).absolutePath();
    if (!QDir().mkpath(dataDir)) {
        std::fprintf(stderr, "lmsite: cannot create %s\n", qPrintable(dataDir));
        return 1;
    }
    // libsodium is initialised before the signing key is loaded or created under DIR/keys.
    if (!LMSiteCrypto::init()) {
        std::fprintf(stderr, "lmsite: libsodium failed to initialise\n");
        return 1;
    }

    QString error;
    if (!LMSiteCrypto::loadOrCreateSigningKey(dataDir + QStringLiteral("/keys"), &error)) {
        std::fprintf(stderr, "lmsite: %s\n", qPrintable(error));
        return 1;
    }
    LMSiteDatabase db;
    // The --reset flag goes to open, which then recreates the database with its seed content.
    if (!db.open(dataDir + QStringLiteral("/site.sqlite"), parser.isSet(QStringLiteral("reset")), &error)) {
        std::fprintf(stderr, "lmsite: database: %s\n", qPrintable(error));
        return 1;
    }
    LMPackageBuilder packages(dataDir);
    // Sources are seeded for the client version built in as LM_CLIENT_VERSION.
    if (!packages.seedSources(QStringLiteral(LM_CLIENT_VERSION), &error)) {
        std::fprintf(stderr, "lmsite: %s\n", qPrintable(error));
        return 1;
    }
    LMCaptchaStore captcha;
    captcha.setFixedCode(captchaCode);

    // The context holds pointers to these locals, which stay alive until exec returns.
    LMSiteContext context{&db, &captcha, &packages};
    LMSiteHttpServer server(context);
    // listen returns the port it bound, or 0 when it could not listen.
    const quint16 bound = server.listen(QHostAddress::LocalHost, quint16(port));
    if (bound == 0) {
        std::fprintf(stderr, "lmsite: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("listening on http://127.0.0.1:%u\n", unsigned(bound));
    // Flushing sends the line at once even when stdout is a fully buffered pipe, so a process
    // waiting for it can go on.
    std::fflush(stdout);
    return app.exec();
}
