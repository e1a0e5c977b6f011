#pragma once

#include <QByteArray>
#include <QString>

// The sign-in and registration replies, read the way both windows need them: the
// envelope ("status", "message", "data") and the few fields of "data" they use.
struct LMAccountReply
{
    // False when the body is no JSON object (too large, not UTF-8 and too deep included), or
    // its "data" has a shape the windows cannot read (success without an object or without
    // a uid and token, or a failure with a non-object payload).
    bool valid = false;
    int status = -1;
    QString message = QStringLiteral("error");
    QString uid;
    QString token;
    bool vcodeEnable = false;

    bool succeeded() const { return valid && status == 200; }

    // Never throws: every fault of the body is an invalid reply.
    static LMAccountReply parse(const QByteArray &body) noexcept;
};
