#include "site/lmhttpconnection.h"

#include <QTcpSocket>

namespace {
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}
}

LMHttpConnection::LMHttpConnection(QTcpSocket *socket, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
{
    m_socket->setParent(this);
    m_idle.setSingleShot(true);
    m_idle.setInterval(kIdleMs);
    connect(&m_idle, &QTimer::timeout, this, [this]() { m_socket->abort(); });
    connect(m_socket, &QTcpSocket::readyRead, this, &LMHttpConnection::slotReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    m_idle.start();
}

void LMHttpConnection::slotReadyRead()
{
    // The idle timer is not restarted here: a client that trickles its request in byte by
    // byte is still dropped when the timer runs out.
    m_buffer += m_socket->readAll();
    // Requests sent ahead while one is answered wait here, but not without limit.
    if (m_buffer.size() > 8 * kMaxHeadBytes) {
        m_socket->abort();
        return;
    }
    processBuffer();
}

void LMHttpConnection::processBuffer()
{
    if (m_busy || m_closeAfterReply)
        return;
    // Blank lines between requests are allowed.
    while (m_buffer.startsWith("\r\n"))
        m_buffer.remove(0, 2);
    const int end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_buffer.size() > kMaxHeadBytes)
            fail(431, QStringLiteral("请求头过大"));
        return;
    }
    if (end > kMaxHeadBytes) {
        fail(431, QStringLiteral("请求头过大"));
        return;
    }
    const QByteArray head = m_buffer.left(end);
    m_buffer.remove(0, end + 4);
    LMHttpRequest request;
    if (!parseHead(head, &request)) {
        fail(400, QStringLiteral("请求格式错误"));
        return;
    }
    // The site takes GET requests only; a body would have to be read past, so such a
    // connection is answered and closed.
    const bool hasBody = request.headers.contains("transfer-encoding")
            || (request.headers.contains("content-length") && request.header("content-length").trimmed() != "0");
    const QByteArray connection = request.header("connection").toLower();
    m_closeAfterReply = hasBody || connection.contains("close")
            || (request.version == "HTTP/1.0" && !connection.contains("keep-alive"));
    m_headOnly = request.method == "HEAD";
    m_busy = true;
    m_idle.stop();
    emit requestReady(request);
}

bool LMHttpConnection::parseHead(const QByteArray &head, LMHttpRequest *request) const
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() != 3 || first.at(0).isEmpty() || !first.at(2).startsWith("HTTP/1."))
        return false;
    request->method = first.at(0);
    request->target = first.at(1);
    request->version = first.at(2);
    // Absolute form (through a proxy): keep the path and query only.
    if (request->target.startsWith("http://")) {
        const int slash = request->target.indexOf('/', 7);
        request->target = slash < 0 ? QByteArray("/") : request->target.mid(slash);
    }
    if (!request->target.startsWith('/'))
        return false;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Repeated Cookie headers join; for everything else the first one counts.
        if (name == "cookie" && request->headers.contains(name))
            request->headers[name] += "; " + value;
        else if (!request->headers.contains(name))
            request->headers.insert(name, value);
    }
    return true;
}

void LMHttpConnection::reply(const LMSiteReply &reply)
{
    writeReply(reply, m_closeAfterReply);
    m_busy = false;
    m_idle.start();
    if (!m_closeAfterReply)
        processBuffer();
}

void LMHttpConnection::fail(int status, const QString &message)
{
    LMSiteReply r = LMSiteReply::fail(message, status);
    r.status = status;
    m_busy = true;
    m_headOnly = false;
    m_closeAfterReply = true;
    writeReply(r, true);
}

void LMHttpConnection::writeReply(const LMSiteReply &reply, bool close)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "X-Content-Type-Options: nosniff\r\n";
    out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    for (const auto &header : reply.headers) {
        // Header values come from our own services; still, never let one end the head.
        if (header.second.contains('\r') || header.second.contains('\n'))
            continue;
        out += header.first + ": " + header.second + "\r\n";
    }
    out += "\r\n";
    if (!m_headOnly)
        out += reply.body;
    m_socket->write(out);
    if (close)
        m_socket->disconnectFromHost();
}
