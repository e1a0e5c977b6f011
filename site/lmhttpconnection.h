#pragma once

#include "site/lmhttprequest.h"
#include "site/lmsitereply.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class QTcpSocket;

// One client connection: reads request heads, hands each complete request on with
// requestReady() and writes the answer given to reply(). Requests on one connection are
// answered in order, one at a time; a client that is slow to send only holds its own
// connection and is dropped after a while.
class LMHttpConnection final : public QObject
{
    Q_OBJECT
public:
    explicit LMHttpConnection(QTcpSocket *socket, QObject *parent = nullptr);

    static constexpr int kMaxHeadBytes = 32 * 1024;
    static constexpr int kIdleMs = 60 * 1000;

public slots:
    void reply(const LMSiteReply &reply);

signals:
    void requestReady(const LMHttpRequest &request);

private slots:
    void slotReadyRead();

private:
    void processBuffer();
    bool parseHead(const QByteArray &head, LMHttpRequest *request) const;
    void writeReply(const LMSiteReply &reply, bool close);
    void fail(int status, const QString &message);

    QTcpSocket *m_socket;
    QByteArray m_buffer;
    QTimer m_idle;
    bool m_busy = false;
    bool m_closeAfterReply = false;
    bool m_headOnly = false;
};
