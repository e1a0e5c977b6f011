#pragma once

#include "site/lmaccountservice.h"
#include "site/lmappservice.h"
#include "site/lmpageservice.h"
#include "site/lmsitecontext.h"

#include <QAbstractHttpServer>

// Serves every host kind of the site under its prefix: /account, /app, /pay, /www, /bbs.
// One thread, event driven: a slow client only holds its own socket.
class LMSiteHttpServer final : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit LMSiteHttpServer(const LMSiteContext &context, QObject *parent = nullptr);

    void setPort(quint16 port) { m_port = port; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    LMSiteReply dispatch(const QHttpServerRequest &request);
    QString baseUrlOf(const QHttpServerRequest &request) const;
    void send(const QHttpServerRequest &request, QTcpSocket *socket, const LMSiteReply &reply);

    LMSiteContext m_ctx;
    LMAccountService m_account;
    LMAppService m_app;
    LMPageService m_pages;
    quint16 m_port = 0;
};
