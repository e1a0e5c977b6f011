/*
 * Accepts loopback connections, buffers each socket's bytes until a blank line ends the header,
 * records the parsed request and writes the canned reply for its path. start() has to succeed
 * before base() or port() name a usable address.
 */
#include "localhttpserver.h"

#include <QHostAddress>
#include <QTcpSocket>

LocalHttpServer::LocalHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
}

bool LocalHttpServer::start()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString LocalHttpServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void LocalHttpServer::setReply(const QByteArray &path, int status, const QByteArray &body)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    m_replies.insert(path, reply);
}

void LocalHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Counted once per accepted socket; with keep-alive, several requests can share one.
        ++m_connections;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The buffer is dropped on disconnect so the hash keeps no key for a deleted socket.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LocalHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // Removes the header and its 4 separator bytes; bytes after them stay for the next request on
    // a keep-alive connection.
    buffer.remove(0, end + 4);

    Request request;
    // "GET /a?b=1 HTTP/1.1" gives method GET and target /a?b=1. The lines were split on '\n', so
    // trimmed() drops the trailing '\r'.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    m_requests.append(request);

    QByteArray path = request.target;
    const int question = path.indexOf('?');
    // The query is cut off, so /p.zip?x=1 finds the reply set for /p.zip.
    if (question >= 0)
        path.truncate(question);
    // An unknown path gets a 404 with an empty body.
    const Reply reply = m_replies.value(path, Reply{404, QByteArray(), {}, false});
    // A hanging reply still records the request but writes nothing and leaves the socket open.
    if (reply.hang)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Canned\r\n";
    out += "Content-Type: application/json; charset=utf-8\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += m_keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    for (const auto &header : reply.headers)
        out += header.first + ": " + header.second + "\r\n";
    out += "\r\n" + reply.body;
    socket->write(out);
    if (!m_keepAlive)
        socket->disconnectFromHost();
}
