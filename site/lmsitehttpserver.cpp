/*
 * Connects the HTTP library to the site's router. The constructor sets the listener's socket
 * options, a catch-all GET handler, and error and exception handlers that all answer with the
 * failure envelope. listen binds the socket and then runs the blocking accept loop on a thread of
 * its own. answer turns each library request into an LMHttpRequest, routes it and copies the reply
 * back. Password-checking requests first take one of the kHashingAtOnce semaphore slots, so at
 * most two of them are routed at once, and the destructor stops the listener before joining that
 * thread.
 */
#include "site/lmsitehttpserver.h"

#include "site/lmhttplistener.h"

#include <QSemaphoreReleaser>

#include <sys/socket.h>

LMSiteHttpServer::LMSiteHttpServer(const LMSiteContext &context)
    : m_router(context)
    , m_listener(std::make_unique<LMHttpListener>())
{
    // The library would also share the port with any other server that asks (SO_REUSEPORT):
    // a second lmsite on a taken port must fail instead of splitting the clients.
    m_listener->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // The pattern matches any path, so every GET reaches answer; GET is the only method this
    // constructor registers a handler for.
    m_listener->Get(R"([\s\S]*)", [this](const httplib::Request &in, httplib::Response &out) { answer(in, out); });
    // Requests the library itself refuses still get the failure envelope.
    m_listener->set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request &, httplib::Response &out) {
        // A body that is already set is left alone by returning Unhandled; otherwise the library's
        // status, such as 400, is kept and only the body is replaced with the envelope.
        if (!out.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        const LMSiteReply reply = LMSiteReply::fail(QStringLiteral("请求格式错误"), out.status);
        out.set_content(reply.body.toStdString(), reply.contentType.constData());
        return httplib::Server::HandlerResponse::Handled;
    }));
    // Any exception thrown by a handler becomes a 500 with the failure envelope, and the exception
    // itself is discarded.
    m_listener->set_exception_handler([](const httplib::Request &, httplib::Response &out, std::exception_ptr) {
        const LMSiteReply reply = LMSiteReply::fail(QStringLiteral("服务器内部错误"), 500);
        out.status = 500;
        out.set_content(reply.body.toStdString(), reply.contentType.constData());
    });
}

LMSiteHttpServer::~LMSiteHttpServer()
{
    // Stopping first makes listen_after_bind return, so the join does not wait forever; if listen
    // never started a thread, nothing is joinable.
    m_listener->stop();
    if (m_thread.joinable())
        m_thread.join();
}

quint16 LMSiteHttpServer::listen(const QHostAddress &address, quint16 port)
{
    const std::string host = address.toString().toStdString();
    int bound = 0;
    // Port 0 lets the library pick a free port and return it, with a non-positive value on
    // failure; a fixed port is reported back only if binding succeeded.
    if (port == 0)
        bound = m_listener->bind_to_any_port(host);
    else if (m_listener->bind_to_port(host, port))
        bound = port;
    if (bound <= 0)
        return 0;
    // The router learns the real port before the serving thread starts, so no request can arrive
    // before it is set.
    m_router.setPort(quint16(bound));
    m_thread = std::thread([this] {
        // An exception that escapes the accept loop is logged and ends serving, rather than
        // escaping the thread and ending the process.
        try {
            m_listener->listen_after_bind();
        } catch (const std::exception &e) {
            qCritical("lmsite: the server stopped: %s", e.what());
        }
    });
    return quint16(bound);
}

void LMSiteHttpServer::answer(const httplib::Request &in, httplib::Response &out)
{
    LMHttpRequest request;
    request.method = QByteArray::fromStdString(in.method);
    request.target = LMHttpListener::rawTarget();
    request.version = QByteArray::fromStdString(in.version);
    for (const auto &[name, value] : in.headers) {
        // Header names are lowercased so lookups do not depend on case; for example, "Cookie: a=1"
        // followed by "cookie: b=2" becomes one "cookie" entry of "a=1; b=2".
        const QByteArray key = QByteArray::fromStdString(name).toLower();
        const QByteArray text = QByteArray::fromStdString(value);
        // Repeated Cookie headers join; for everything else the first one counts.
        if (key == "cookie" && request.headers.contains(key))
            request.headers[key] += "; " + text;
        else if (!request.headers.contains(key))
            request.headers.insert(key, text);
    }

    LMSiteReply reply;
    if (LMSiteRouter::checksPassword(request)) {
        // With two slots, a third sign-in blocks here until one finishes, while other requests
        // skip the semaphore. The releaser frees the slot when the branch ends, even if route
        // throws.
        m_hashSlots.acquire();
        const QSemaphoreReleaser release(m_hashSlots);
        reply = m_router.route(request);
    } else {
        reply = m_router.route(request);
    }

    out.status = reply.status;
    out.set_content(reply.body.toStdString(), reply.contentType.constData());
    out.set_header("X-Content-Type-Options", "nosniff");
    // Keep-alive is announced only when the listener is not closing this connection after the
    // reply.
    if (!LMHttpListener::closingThisRequest())
        out.set_header("Connection", "keep-alive");
    for (const auto &header : reply.headers) {
        // Header values come from our own services; still, never let one end the head.
        if (header.second.contains('\r') || header.second.contains('\n'))
            continue;
        out.set_header(header.first.toStdString(), header.second.toStdString());
    }
}
