#pragma once

#include "site/lmaccountservice.h"
#include "site/lmappservice.h"
#include "site/lmhttprequest.h"
#include "site/lmpageservice.h"
#include "site/lmsitecontext.h"

// Maps a request to the service of its host prefix: /account, /app, /pay, /www, /bbs.
// Safe to call from several worker threads at once.
class LMSiteRouter final
{
public:
    explicit LMSiteRouter(const LMSiteContext &context);

    void setPort(quint16 port) { m_port = port; }
    LMSiteReply route(const LMHttpRequest &request);
    static bool checksPassword(const LMHttpRequest &request);

private:
    QString baseUrlOf(const LMHttpRequest &request) const;

    LMAccountService m_account;
    LMAppService m_app;
    LMPageService m_pages;
    quint16 m_port = 0;
};
