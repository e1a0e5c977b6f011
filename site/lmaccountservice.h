/*
 * Declares the account service, which routes the account paths and works on its own copy of the
 * site context.
 */
#pragma once

#include "site/lmsitecontext.h"
#include "site/lmsitereply.h"
#include "site/lmsiterequest.h"

#include <optional>

// The account service: sign-in, registration, captcha pictures and the user agreement.
class LMAccountService final
{
public:
    explicit LMAccountService(const LMSiteContext &context) : m_ctx(context) {}

    std::optional<LMSiteReply> handle(const LMSiteRequest &request);

    // Number of failures under one user name from which sign-in demands a captcha.
    static constexpr int kFailuresBeforeCaptcha = 3;

private:
    LMSiteReply signIn(const LMSiteRequest &request);
    LMSiteReply registerUser(const LMSiteRequest &request);
    LMSiteReply captchaPicture(const LMSiteRequest &request, const QString &kind);
    LMSiteReply signedIn(qint64 uid, const QString &username, const QString &message);

    LMSiteContext m_ctx;
};
