#pragma once

#include "site/lmsitereply.h"
#include "site/lmsiterequest.h"

class LMSiteDatabase;

// The one sign-in check of the application service: "uid" and "token" of the query must
// name a live sign-in. A refusal is the failure envelope (services) or an error page (pages).
class LMSignInGuard final
{
public:
    enum class Answer { Json, Page };

    static bool check(LMSiteDatabase *db, const LMSiteRequest &request, Answer answer, qint64 *uid,
                      LMSiteReply *failure);
};
