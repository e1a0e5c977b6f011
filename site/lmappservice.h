#pragma once

#include "site/lmaltaccountservice.h"
#include "site/lmdownloadservice.h"
#include "site/lmpaneservice.h"
#include "site/lmsigninguard.h"
#include "site/lmsitecontext.h"
#include "site/lmsitereply.h"
#include "site/lmsiterequest.h"

#include <QHash>
#include <functional>
#include <optional>

// The application service: its routes, each handled by one of its areas (pane pages, alt
// accounts, downloads and packages), with the sign-in check made here, once, for the routes
// that need it.
class LMAppService final
{
public:
    explicit LMAppService(const LMSiteContext &context);

    std::optional<LMSiteReply> handle(const LMSiteRequest &request);

private:
    enum class Access { Open, SignedInPage, SignedInJson };
    using Handler = std::function<LMSiteReply(const LMSiteRequest &, qint64 uid)>;
    struct Route
    {
        Access access = Access::Open;
        Handler handler;
    };

    LMSiteContext m_ctx;
    LMPaneService m_panes;
    LMAltAccountService m_altAccounts;
    LMDownloadService m_downloads;
    QHash<QString, Route> m_routes;
};
