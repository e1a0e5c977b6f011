#include "site/lmsitehttpserver.h"

#include "site/lmhttpconnection.h"

#include <QMetaObject>
#include <QPointer>
#include <QTcpSocket>

LMSiteHttpServer::LMSiteHttpServer(const LMSiteContext &context, QObject *parent)
    : QObject(parent)
    , m_router(context)
{
    // Workers keep their database connections, so they are never retired. Password hashing
    // has its own workers, so a burst of sign-ins does not queue up every other request.
    m_pool.setExpiryTimeout(-1);
    m_pool.setMaxThreadCount(qBound(2, QThread::idealThreadCount(), 8));
    m_hashPool.setExpiryTimeout(-1);
    m_hashPool.setMaxThreadCount(qBound(2, QThread::idealThreadCount(), 4));
    connect(&m_tcp, &QTcpServer::newConnection, this, &LMSiteHttpServer::slotNewConnection);
}

LMSiteHttpServer::~LMSiteHttpServer()
{
    m_tcp.close();
    m_pool.waitForDone();
    m_hashPool.waitForDone();
}

quint16 LMSiteHttpServer::listen(const QHostAddress &address, quint16 port)
{
    if (!m_tcp.listen(address, port))
        return 0;
    m_router.setPort(m_tcp.serverPort());
    return m_tcp.serverPort();
}

void LMSiteHttpServer::slotNewConnection()
{
    while (QTcpSocket *socket = m_tcp.nextPendingConnection()) {
        auto *connection = new LMHttpConnection(socket, this);
        connect(connection, &LMHttpConnection::requestReady, this, &LMSiteHttpServer::slotRequest);
    }
}

void LMSiteHttpServer::slotRequest(const LMHttpRequest &request)
{
    QPointer<LMHttpConnection> connection = qobject_cast<LMHttpConnection *>(sender());
    QThreadPool &pool = LMSiteRouter::checksPassword(request) ? m_hashPool : m_pool;
    pool.start([this, request, connection]() {
        const LMSiteReply reply = m_router.route(request);
        // The connection may be gone by now (the client hung up): then the answer is dropped.
        QMetaObject::invokeMethod(this, [connection, reply]() {
            if (connection)
                connection->reply(reply);
        }, Qt::QueuedConnection);
    });
}
