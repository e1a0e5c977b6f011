#pragma once

#include <httplib.h>

#include <QByteArray>

class LMHttpSocketStream;

// The HTTP library's server with a screen in front of every request on a connection: the
// head must arrive whole within its time and size, no line of it longer than the library
// takes (else 431, or the connection is dropped when it never ends),
// have the shape of a request (else 400), be a GET or HEAD (else 405) and announce no body
// larger than the limit (else 413). Refusals are sent before anything more is read and end
// the connection; a request with a body is answered and then ends it too, since the site
// never reads bodies. Everything else (parsing, keep-alive, answers) is the library's.
class LMHttpListener final : public httplib::Server
{
public:
    static constexpr int kMaxHeadBytes = 32 * 1024;
    static constexpr int kMaxLineBytes = 8 * 1024;      // the library's limit for one line
    static constexpr qint64 kMaxBodyBytes = 64 * 1024;
    static constexpr int kHeadMs = 60 * 1000;       // a whole head, from its first byte
    // A connection holds a worker while it waits for its next request, so idle ones are let
    // go soon (clients open a new one when they need it).
    static constexpr int kIdleMs = 15 * 1000;
    static constexpr int kIoMs = 30 * 1000;
    static constexpr int kWorkers = 96;

    LMHttpListener();

    // For the handler: whether the answer being written ends its connection, and the
    // request target exactly as the client sent it (the library's copy may be re-encoded).
    static bool closingThisRequest();
    static QByteArray rawTarget();

private:
    bool process_and_close_socket(socket_t sock) override;
    bool serve(LMHttpSocketStream &stream);
    // The head as the library gets it (empty when unchanged).
    static QByteArray handOver(const QByteArray &head, const QByteArray &target);
    static void refuse(LMHttpSocketStream &stream, int status, const QString &message, bool allowHeader = false);
};
