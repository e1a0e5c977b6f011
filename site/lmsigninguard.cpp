/*
 * Validates the query's uid and token against the token store. A malformed query, a missing value,
 * an unparsable uid, a token of the wrong shape, or a token not stored for that uid each set a
 * message. Only an empty message returns true, with *uid filled in. On refusal, *failure gets a
 * 401: a JSON failure or an error page, depending on answer.
 */
#include "site/lmsigninguard.h"

#include "site/lmsitedatabase.h"
#include "site/lmsiteinput.h"
#include "site/lmsitepages.h"

bool LMSignInGuard::check(LMSiteDatabase *db, const LMSiteRequest &request, Answer answer, qint64 *uid,
                          LMSiteReply *failure)
{
    const LMSiteQuery &q = request.query;
    QString message;
    if (!q.isValid())
        message = QStringLiteral("请求参数包含无效字符");
    else if (q.value(QStringLiteral("uid")).isEmpty() || q.value(QStringLiteral("token")).isEmpty())
        message = QStringLiteral("请先登录");
    else if (!LMSiteInput::parseId(q.value(QStringLiteral("uid")), uid)
             || !LMSiteInput::isToken(q.value(QStringLiteral("token")))
             || !db->checkToken(*uid, q.value(QStringLiteral("token"))))
        message = QStringLiteral("登录已失效，请重新登录");
    if (message.isEmpty())
        return true;
    *failure = answer == Answer::Json
        ? LMSiteReply::fail(message, 401)
        : LMSiteReply::html(LMSitePages::errorPage(QStringLiteral("提示"), message), 401);
    return false;
}
