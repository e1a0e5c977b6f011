#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

// Captcha codes per cookie session. A picture request makes (or keeps) the session and
// gives it a new code for its kind ("login" or "register"); a check consumes the code, so
// every code answers once. Thread-safe.
class LMCaptchaStore final
{
public:
    static constexpr const char *kCookieName = "LMCAPTCHA";

    void setFixedCode(const QString &code) { m_fixedCode = code; }

    // Returns the session id to use (a new one when the given one is unknown) and the new code.
    QString newCode(const QString &session, const QString &kind, QString *code);
    bool check(const QString &session, const QString &kind, const QString &answer);

    static QByteArray renderPng(const QString &code, int width, int height, int fontSize);

private:
    struct Session
    {
        qint64 touched = 0;
        QHash<QString, QString> codes;
    };
    void expire();

    QMutex m_mutex;
    QHash<QString, Session> m_sessions;
    QString m_fixedCode;
};
