#pragma once

#include "site/lmhttprequest.h"
#include "site/lmsitecontext.h"
#include "site/lmsiterouter.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QThreadPool>

class LMHttpConnection;

// A small HTTP/1.1 server: sockets live on the main thread, each complete request is
// answered by a worker of a small pool (the sign-in's password hash takes a while and must
// not hold up other clients), and the answer is written back on the main thread.
class LMSiteHttpServer final : public QObject
{
    Q_OBJECT
public:
    explicit LMSiteHttpServer(const LMSiteContext &context, QObject *parent = nullptr);
    ~LMSiteHttpServer() override;

    // The port listened on, 0 on failure.
    quint16 listen(const QHostAddress &address, quint16 port);

private slots:
    void slotNewConnection();
    void slotRequest(const LMHttpRequest &request);

private:
    QTcpServer m_tcp;
    QThreadPool m_pool;         // quick requests
    QThreadPool m_hashPool;     // requests that check or set a password
    LMSiteRouter m_router;
};
