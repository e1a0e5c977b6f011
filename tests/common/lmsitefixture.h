#pragma once

// LMSiteFixture: runs the local site server (build/lmsite) for one test.
//
//   LMSiteFixture site;                       // captcha code "1234" by default
//   QVERIFY2(site.start(), qPrintable(site.errorString()));
//   site.baseUrl()        -> "http://127.0.0.1:PORT" (what LMGAMEBOX_SITE takes)
//   site.accountUrl("/login_box/service.html") -> baseUrl + "/account/login_box/service.html"
//   site.appUrl(...), payUrl(...), wwwUrl(...), bbsUrl(...)
//   site.dataDir()        -> its private data folder (a temporary folder, removed at the end)
//   site.signingKeyFile() -> its public package-signing key, what LMGAMEBOX_SIGNING_KEY takes
//   site.restart()        -> stop and start again on the same data folder (a new port)
//   site.signIn("demo", "demo123") -> {uid, token} of a fresh sign-in, empty on failure
//   LMSiteFixture::get(url) -> the reply body of a GET (empty on a network error)
//
// The server listens on 127.0.0.1, port 0 (a free one), with "--captcha-code" so tests can
// answer captchas; the cookie session is still required. stop() (and the destructor) ends it.

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#ifndef LM_BINARY_DIR
#error "LM_BINARY_DIR must name the build folder (lm_add_test defines it)"
#endif

class LMSiteFixture final
{
public:
    struct Credentials
    {
        QString uid;
        QString token;
        bool isValid() const { return !uid.isEmpty() && !token.isEmpty(); }
    };

    explicit LMSiteFixture(const QString &captchaCode = QStringLiteral("1234"))
        : m_captchaCode(captchaCode)
    {
    }
    ~LMSiteFixture() { stop(); }
    LMSiteFixture(const LMSiteFixture &) = delete;
    LMSiteFixture &operator=(const LMSiteFixture &) = delete;

    static QString binaryPath() { return QStringLiteral(LM_BINARY_DIR "/lmsite"); }

    // Starts the server (with "--reset" when asked) and waits for its "listening on" line.
    bool start(bool reset = false, int timeoutMs = 20000)
    {
        stop();
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return false;
        }
        m_process = new QProcess;
        // Its diagnostics go to the test's own error output: an unread pipe could fill up and
        // stall the server in a long test.
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dataDir()};
        if (!m_captchaCode.isEmpty())
            args << QStringLiteral("--captcha-code") << m_captchaCode;
        if (reset)
            args << QStringLiteral("--reset");
        m_process->start(binaryPath(), args);
        if (!m_process->waitForStarted(timeoutMs)) {
            m_error = QStringLiteral("cannot start %1: %2").arg(binaryPath(), m_process->errorString());
            stop();
            return false;
        }
        static const QRegularExpression re(QStringLiteral("^listening on (http://127\\.0\\.0\\.1:([0-9]+))\\s*$"));
        QElapsedTimer timer;
        timer.start();
        QByteArray out;
        while (timer.elapsed() < timeoutMs) {
            if (!m_process->canReadLine())
                m_process->waitForReadyRead(100);
            while (m_process->canReadLine()) {
                const QString line = QString::fromUtf8(m_process->readLine());
                const auto m = re.match(line);
                if (m.hasMatch()) {
                    m_baseUrl = m.captured(1);
                    m_port = m.captured(2).toUShort();
                    return true;
                }
                out += line.toUtf8();
            }
            if (m_process->state() != QProcess::Running) {
                m_error = QStringLiteral("lmsite ended (exit code %1): %2")
                                  .arg(m_process->exitCode())
                                  .arg(QString::fromUtf8(out));
                stop();
                return false;
            }
        }
        m_error = QStringLiteral("lmsite did not report its address in time");
        stop();
        return false;
    }

    void stop()
    {
        if (!m_process)
            return;
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        delete m_process;
        m_process = nullptr;
        m_baseUrl.clear();
        m_port = 0;
    }

    bool restart() { return start(false); }
    bool isRunning() const { return m_process && m_process->state() == QProcess::Running; }

    QString baseUrl() const { return m_baseUrl; }
    quint16 port() const { return m_port; }
    QString dataDir() const { return m_dir.path(); }
    QString signingKeyFile() const { return dataDir() + QStringLiteral("/keys/sign_ed25519.pub"); }
    QString captchaCode() const { return m_captchaCode; }
    QString errorString() const { return m_error; }

    QString accountUrl(const QString &path = QString()) const { return m_baseUrl + QStringLiteral("/account") + path; }
    QString appUrl(const QString &path = QString()) const { return m_baseUrl + QStringLiteral("/app") + path; }
    QString payUrl(const QString &path = QString()) const { return m_baseUrl + QStringLiteral("/pay") + path; }
    QString wwwUrl(const QString &path = QString()) const { return m_baseUrl + QStringLiteral("/www") + path; }
    QString bbsUrl(const QString &path = QString()) const { return m_baseUrl + QStringLiteral("/bbs") + path; }

    static QString md5Hex(const QString &text)
    {
        return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
    }

    // A GET in a local event loop; with a manager its cookie jar is used. Empty body on error.
    static QByteArray get(const QString &url, QNetworkAccessManager *manager = nullptr, int timeoutMs = 15000,
                          int *httpStatus = nullptr)
    {
        QNetworkAccessManager own;
        QNetworkAccessManager *nam = manager ? manager : &own;
        QNetworkRequest request{QUrl(url, QUrl::TolerantMode)};
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = nam->get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        if (httpStatus)
            *httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->isFinished() ? reply->readAll() : QByteArray();
        reply->abort();
        reply->deleteLater();
        return body;
    }

    static QJsonObject getJson(const QString &url, QNetworkAccessManager *manager = nullptr)
    {
        return QJsonDocument::fromJson(get(url, manager)).object();
    }

    Credentials signIn(const QString &username, const QString &password) const
    {
        const QJsonObject reply = getJson(accountUrl(QStringLiteral("/login_box/service.html?username=%1&password=%2")
                                                         .arg(username, md5Hex(password))));
        if (reply.value(QStringLiteral("status")).toInt() != 200)
            return {};
        const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
        return {data.value(QStringLiteral("uid")).toString(), data.value(QStringLiteral("token")).toString()};
    }

    // "?uid=%1&token=%2" for a signed-in user, as the hall builds it.
    static QString credentialQuery(const Credentials &c)
    {
        return QStringLiteral("?uid=%1&token=%2").arg(c.uid, c.token);
    }

private:
    QTemporaryDir m_dir;
    QProcess *m_process = nullptr;
    QString m_captchaCode;
    QString m_baseUrl;
    quint16 m_port = 0;
    QString m_error;
};
