/*
 * Serves a fixed table of pages over plain HTTP on a loopback port. The constructor starts
 * listening on a localhost port and connects each new socket's readyRead to answer. answer
 * collects bytes per socket until the header block ends, takes the request target from the first
 * line and records it. It looks the target up without its query, writes a 200 with the page or a
 * 404, and closes the connection. setPage fills the table, base builds the address that pages are
 * reached at, and requested returns every target asked for so far.
 */
#pragma once

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

// Serves fixed pages on a loopback port: enough HTTP for a browser page and nothing more.
class LocalPages final : public QTcpServer
{
public:
    explicit LocalPages(QObject *parent = nullptr) : QTcpServer(parent)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
        // No port is given, so the system picks one. If listening fails, isListening stays false,
        // and the tests check it before use.
        listen(QHostAddress::LocalHost);
    }

    void setPage(const QString &path, const QByteArray &html, const QByteArray &headers = {})
    {
        m_pages.insert(path, {html, headers});
    }
    QString base(const QString &host = QStringLiteral("127.0.0.1")) const
    {
        return QStringLiteral("http://%1:%2").arg(host).arg(serverPort());
    }
    QStringList requested() const { return m_requested; }

private:
    struct Page { QByteArray body; QByteArray headers; };

    void answer(QTcpSocket *socket)
    {
        // Headers may arrive in several pieces, so each socket keeps its own buffer until a blank
        // line ends them.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        // Only the request line is parsed: for "GET /c?x=1 HTTP/1.1", the second word "/c?x=1" is
        // the path. Any body is ignored.
        const QList<QByteArray> words = buffer.left(buffer.indexOf("\r\n")).split(' ');
        m_buffers.remove(socket);
        const QString path = words.size() > 1 ? QString::fromUtf8(words.at(1)) : QString();
        m_requested << path;
        // The query is dropped for the lookup, so "/c?uid=7" is answered with the page stored
        // under "/c".
        const QString key = path.section(QLatin1Char('?'), 0, 0);
        QByteArray reply;
        if (m_pages.contains(key)) {
            const Page page = m_pages.value(key);
            // Extra headers are pasted in verbatim, so each one must already end with "\r\n".
            reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n" + page.headers
                    + "Content-Length: " + QByteArray::number(page.body.size())
                    + "\r\nConnection: close\r\n\r\n" + page.body;
        } else {
            reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found";
        }
        socket->write(reply);
        socket->disconnectFromHost();
        // The socket deletes itself once the peer has seen the close.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QHash<QString, Page> m_pages;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QStringList m_requested;
};
