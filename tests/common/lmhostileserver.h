#pragma once
// LMHostileServer: an HTTP server on 127.0.0.1 that answers every request in one chosen bad
// way, for tests of what the client does with a site that misbehaves. Only for tests.
//
//   LMHostileServer server;                    // port 0: a free one
//   server.setBehaviour(LMHostileServer::Trickle);
//   server.base()  -> "http://127.0.0.1:PORT"
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

class LMHostileServer final : public QObject
{
public:
    enum Behaviour {
        Body,           // 200 with the body and its true length
        Trickle,        // 200 announcing a megabyte, then one byte every 50 ms, forever
        ShortBody,      // announces the body and twice as much again, sends the body, hangs up
        Endless,        // 200 without a length, then data as fast as the client reads, forever
        HugeAnnounced,  // announces 1 GiB, sends a few bytes, then waits
    };

    explicit LMHostileServer(QObject *parent = nullptr) : QObject(parent)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool isListening() const { return m_server.isListening(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    void setBehaviour(Behaviour behaviour, const QByteArray &body = QByteArray(), int status = 200)
    {
        m_behaviour = behaviour;
        m_body = body;
        m_status = status;
    }
    int requests() const { return m_requests; }
    // Bytes written to clients so far (for the endless and trickling answers).
    qint64 bytesSent() const { return m_sent; }

private:
    void serve(QTcpSocket *socket)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto head = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
            *head += socket->readAll();
            if (!head->contains("\r\n\r\n"))
                return;
            head->clear();
            ++m_requests;
            answer(socket);
        });
    }

    void send(QTcpSocket *socket, const QByteArray &bytes)
    {
        m_sent += bytes.size();
        socket->write(bytes);
    }

    void answer(QTcpSocket *socket)
    {
        const QByteArray status = "HTTP/1.1 " + QByteArray::number(m_status) + " Status\r\nConnection: close\r\n";
        switch (m_behaviour) {
        case Body:
            send(socket, status + "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
            socket->disconnectFromHost();
            return;
        case ShortBody:
            send(socket, status + "Content-Length: " + QByteArray::number(m_body.size() * 3) + "\r\n\r\n" + m_body);
            socket->disconnectFromHost();
            return;
        case HugeAnnounced:
            send(socket, status + "Content-Length: 1073741824\r\n\r\n" + m_body.left(16));
            return;
        case Trickle: {
            send(socket, status + "Content-Length: 1048576\r\n\r\n");
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [this, socket] { send(socket, "{"); });
            timer->start(50);
            return;
        }
        case Endless: {
            send(socket, status + "\r\n");
            const QByteArray chunk(64 * 1024, ' ');
            connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket, chunk] {
                if (socket->bytesToWrite() < chunk.size())
                    send(socket, chunk);
            });
            send(socket, chunk);
            return;
        }
        }
    }

    QTcpServer m_server;
    Behaviour m_behaviour = Body;
    QByteArray m_body;
    int m_status = 200;
    int m_requests = 0;
    qint64 m_sent = 0;
};
