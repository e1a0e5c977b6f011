/*
 * Puts a screen in front of the HTTP library on every connection. process_and_close_socket wraps
 * the socket in a buffering stream and hands it to serve, which loops over requests: wait for
 * bytes, buffer a whole head, inspect it, and either write a refusal and stop, or set the
 * per-thread state, rewrite the head where needed and let the library's process_request parse and
 * answer it. The handler reaches that per-thread state only through closingThisRequest and
 * rawTarget. Each return from serve ends the connection, since the caller then shuts down and
 * closes the socket.
 */
#include "site/lmhttplistener.h"

#include "site/lmhttpsocketstream.h"
#include "site/lmsitereply.h"

#include <QList>

#include <sys/socket.h>
#include <unistd.h>

namespace {
// Per worker thread: serve sets both just before calling process_request on the same thread, so a
// handler running inside that call reads the values of its own request.
thread_local bool t_closing = false;
thread_local QByteArray t_target;

// What the screen needs of a complete head; no more.
struct HeadFacts
{
    bool wellFormed = false;
    bool lineTooLong = false;
    QByteArray method;
    QByteArray target;
    bool http10 = false;
    bool keepAlive = false;
    bool close = false;
    bool chunked = false;
    qint64 contentLength = 0;
    bool badLength = false;
};

// Reads the head without the library. Any malformed header line returns early with wellFormed
// still false. Values are lower-cased, and repeated Content-Length headers keep the largest: "10"
// then "5" gives 10.
HeadFacts inspect(const QByteArray &head)
{
    HeadFacts facts;
    const QList<QByteArray> lines = head.split('\n');
    for (const QByteArray &line : lines)
        facts.lineTooLong = facts.lineTooLong || line.size() > LMHttpListener::kMaxLineBytes;
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() != 3 || first.at(0).isEmpty() || !first.at(2).startsWith("HTTP/1.")
            || !(first.at(1).startsWith('/') || first.at(1).startsWith("http://")))
        return facts;
    facts.method = first.at(0);
    facts.target = first.at(1);
    facts.http10 = first.at(2) == "HTTP/1.0";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return facts;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed().toLower();
        if (name == "connection") {
            facts.close = facts.close || value.contains("close");
            facts.keepAlive = facts.keepAlive || value.contains("keep-alive");
        } else if (name == "transfer-encoding") {
            // Any Transfer-Encoding value counts as a body, whatever its coding.
            facts.chunked = true;
        } else if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            // "abc" and "-1" both mark the length bad, which serve answers with 400.
            if (!ok || length < 0)
                facts.badLength = true;
            else
                facts.contentLength = qMax(facts.contentLength, length);
        }
    }
    facts.wellFormed = true;
    return facts;
}
}

// Only the request line and Accept-Encoding lines can change. Lines keep their '\r', since the
// split is on '\n' and the join puts '\n' back. The head holds no terminating blank line;
// replaceHead keeps the buffered one.
QByteArray LMHttpListener::handOver(const QByteArray &head, const QByteArray &target)
{
    bool changed = false;
    QList<QByteArray> lines = head.split('\n');
    // Values travel unescaped, so a query may hold a second "?" (a forwarded address), which
    // the library refuses: it gets an escaped copy, the services the original.
    const qsizetype question = target.indexOf('?');
    if (question >= 0 && target.indexOf('?', question + 1) > 0) {
        const QByteArray escaped = target.left(question + 1) + target.mid(question + 1).replace("?", "%3F");
        const qsizetype space = lines.first().indexOf(' ');
        // The target begins right after the first space of the request line and is as long as the
        // target inspect found there.
        lines.first().replace(space + 1, target.size(), escaped);
        changed = true;
    }
    // Answers go out as the services made them: on loopback, compressing only costs time.
    const qsizetype before = lines.size();
    lines.removeIf([](const QByteArray &line) { return line.trimmed().toLower().startsWith("accept-encoding:"); });
    changed = changed || lines.size() != before;
    return changed ? lines.join('\n') : QByteArray();
}

LMHttpListener::LMHttpListener()
{
    // The library's task queue is replaced by a pool of kWorkers threads. The library takes
    // seconds, so 15000 ms gives 15 s and 30000 ms gives 30 s.
    new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    set_payload_max_length(size_t(kMaxBodyBytes));
    set_keep_alive_timeout(kIdleMs / 1000);
    set_keep_alive_max_count(100000);
    set_read_timeout(kIoMs / 1000);
    set_write_timeout(kIoMs / 1000);
}

bool LMHttpListener::closingThisRequest()
{
    return t_closing;
}

QByteArray LMHttpListener::rawTarget()
{
    return t_target;
}

// The stream's scope closes before the socket is shut down and closed.
bool LMHttpListener::process_and_close_socket(socket_t sock)
{
    bool served = false;
    {
        LMHttpSocketStream stream(sock, kIoMs);
        try {
            served = serve(stream);
        } catch (...) {
            served = false; // never let a fault take the worker down
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

// Refusals are checked in a fixed order (431 for an overlong line, then 400, 413, 405). A head
// that never completes (Gone) ends the connection with no answer.
bool LMHttpListener::serve(LMHttpSocketStream &stream)
{
    // True at once when bytes of a request sent ahead are still buffered; otherwise waits up to 15
    // s for new ones.
    while (stream.waitForRequest(kIdleMs)) {
        switch (stream.bufferHead(kMaxHeadBytes, kHeadMs)) {
        case LMHttpSocketStream::Head::Gone:
            return true;
        case LMHttpSocketStream::Head::TooLarge:
            refuse(stream, 431, QStringLiteral("请求头过大"));
            return true;
        case LMHttpSocketStream::Head::Complete:
            break;
        }
        const HeadFacts facts = inspect(stream.bufferedHead());
        if (facts.lineTooLong) {
            refuse(stream, 431, QStringLiteral("请求头过大"));
            return true;
        }
        if (!facts.wellFormed || facts.badLength) {
            refuse(stream, 400, QStringLiteral("请求格式错误"));
            return true;
        }
        if (facts.contentLength > kMaxBodyBytes) {
            refuse(stream, 413, QStringLiteral("请求内容过大"));
            return true;
        }
        if (facts.method != "GET" && facts.method != "HEAD") {
            refuse(stream, 405, QStringLiteral("不支持的请求方式"), true);
            return true;
        }
        // The site takes no bodies: a request that sends one is answered and its connection
        // ends, so the body is never taken for the next request.
        t_closing = facts.chunked || facts.contentLength > 0 || facts.close || (facts.http10 && !facts.keepAlive);
        // The raw target from the client, kept even when the library receives the escaped copy.
        t_target = facts.target;
        const QByteArray head = handOver(stream.bufferedHead(), facts.target);
        if (!head.isEmpty())
            stream.replaceHead(head);
        bool closed = false;
        // t_closing tells the library whether this answer ends the connection. The loop stops when
        // the library fails, when this request closes, or when the library reports the connection
        // closed.
        const bool ok = process_request(stream, t_closing, closed, nullptr);
        // Sends the answer the stream collected, as one piece, before the next request is read.
        stream.flush();
        if (!ok || t_closing || closed)
            return ok;
    }
    return true;
}

// Writes its own answer without the library and always with Connection: close, because the caller
// ends the connection right after. A status other than 405, 413 or 431 gets "Bad Request" as its
// reason.
void LMHttpListener::refuse(LMHttpSocketStream &stream, int status, const QString &message, bool allowHeader)
{
    const char *reason = status == 405 ? "Method Not Allowed"
            : status == 413 ? "Payload Too Large"
            : status == 431 ? "Request Header Fields Too Large" : "Bad Request";
    const LMSiteReply reply = LMSiteReply::fail(message, status);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
            + "\r\nContent-Type: " + reply.contentType + "\r\nContent-Length: " + QByteArray::number(reply.body.size())
            + "\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n";
    if (allowHeader)
        out += "Allow: GET, HEAD\r\n";
    out += "\r\n" + reply.body;
    stream.write(out.constData(), size_t(out.size()));
    stream.flush();
}
