#pragma once

#include "site/lmsitecontext.h"
#include "site/lmsitereply.h"
#include "site/lmsiterequest.h"

#include <optional>

// The plain pages: top-up (/pay), the site home, customer service and news (/www), the
// forum and its help thread (/bbs), and the shared style sheet and scripts (/www/static).
class LMPageService final
{
public:
    explicit LMPageService(const LMSiteContext &context) : m_ctx(context) {}

    std::optional<LMSiteReply> handle(const QString &prefix, const LMSiteRequest &request);

private:
    LMSiteReply render(const QString &name, const LMSiteRequest &request, QHash<QString, QString> values = {});

    LMSiteContext m_ctx;
};
