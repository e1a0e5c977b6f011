#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 with canned replies per path, recording every
// request it gets. Only for tests.
class LocalHttpServer final : public QObject
{
    Q_OBJECT

public:
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool hang = false; // never answer
    };

    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
    };

    explicit LocalHttpServer(QObject *parent = nullptr);

    bool start();
    QString base() const; // "http://127.0.0.1:PORT"
    quint16 port() const { return m_server.serverPort(); }

    void setReply(const QByteArray &path, const Reply &reply) { m_replies.insert(path, reply); }
    void setReply(const QByteArray &path, int status, const QByteArray &body);
    const QList<Request> &requests() const { return m_requests; }
    // Connections accepted so far; with keep-alive on, answers leave the connection open.
    int connections() const { return m_connections; }
    void setKeepAlive(bool on) { m_keepAlive = on; }
    void clearRequests() { m_requests.clear(); }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QByteArray, Reply> m_replies;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
    int m_connections = 0;
    bool m_keepAlive = false;
};
