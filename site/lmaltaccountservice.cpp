/*
 * Manages alt-account bindings: database rows that link a parent uid to a child uid, with an
 * optional game, server, platform and note. The list shows each binding of the caller as seen from
 * the caller's side. Binding needs the alt's own password, and bindAccount keeps the rows one
 * level deep with a single parent per alt. Adding a game reuses a game-less row of the same pair
 * before inserting a new one. Note edits and deletion go through ownBinding, which requires the
 * caller to be one side and the named user the other.
 */
#include "site/lmaltaccountservice.h"

#include "site/lmsitecrypto.h"
#include "site/lmsitedatabase.h"
#include "site/lmsiteinput.h"

namespace {
constexpr int kNoteLength = 50;
}

QJsonObject LMAltAccountService::accountRow(const LMSiteBinding &b, qint64 viewer, const QString &baseUrl)
{
    // When the viewer is the parent, the row describes the child, and the reverse when the viewer
    // is the child; level names the other side's role.
    const bool child = b.parentUid == viewer;
    LMSiteGame g;
    LMSiteGameServer s;
    // bound only when a game is set and both the game and its server still exist; otherwise the
    // server name, game name and url stay empty.
    const bool bound = !b.gid.isEmpty() && m_ctx.db->game(b.gid.toLongLong(), &g)
            && m_ctx.db->server(b.sid.toLongLong(), &s);
    return QJsonObject{
        {QStringLiteral("level"), child ? QStringLiteral("child") : QStringLiteral("parent")},
        {QStringLiteral("uid"), QString::number(child ? b.childUid : b.parentUid)},
        {QStringLiteral("username"), child ? b.childName : b.parentName},
        {QStringLiteral("gid"), b.gid},
        {QStringLiteral("sid"), b.sid},
        {QStringLiteral("platform"), b.platform},
        {QStringLiteral("server_name"), bound ? s.name : QString()},
        {QStringLiteral("game_name_public"), bound ? g.name : QString()},
        {QStringLiteral("note"), b.note},
        {QStringLiteral("bind_status"), bound},
        {QStringLiteral("url"), bound ? gameUrl(baseUrl, b.gid, b.sid, b.childUid) : QString()},
        {QStringLiteral("bind_id"), QString::number(b.bindId)},
    };
}

LMSiteReply LMAltAccountService::accountList(const LMSiteRequest &request, qint64 uid)
{
    QJsonArray list;
    for (const LMSiteBinding &b : m_ctx.db->bindingsOf(uid))
        list.append(accountRow(b, uid, request.baseUrl));
    return LMSiteReply::ok(json(list));
}

namespace {
// The game choice of a binding: all empty (no game yet) or a server of an existing game.
bool readGameChoice(LMSiteDatabase *db, const LMSiteQuery &q, bool required, LMSiteBinding *b, QString *error)
{
    const QString gid = q.value(QStringLiteral("gid"));
    const QString sid = q.value(QStringLiteral("sid"));
    const QString platform = q.value(QStringLiteral("platform"));
    // Having no game at all is allowed only when not required, and the binding's game fields are
    // then cleared. Any other mix goes through the checks below.
    if (gid.isEmpty() && sid.isEmpty()) {
        if (required) {
            *error = QStringLiteral("请选择游戏及区服");
            return false;
        }
        b->gid.clear();
        b->sid.clear();
        b->platform.clear();
        return true;
    }
    qint64 g = 0;
    qint64 s = 0;
    LMSiteGame game;
    LMSiteGameServer server;
    // The server must belong to the chosen game, e.g. a server of game 3 sent with gid=4 is
    // rejected.
    if (!LMSiteInput::parseId(gid, &g) || !LMSiteInput::parseId(sid, &s) || !db->game(g, &game)
            || !db->server(s, &server) || server.gid != g) {
        *error = QStringLiteral("游戏或区服不存在");
        return false;
    }
    // A platform is optional in the query; the stored platform always comes from the game row.
    if (!platform.isEmpty() && platform != game.platform) {
        *error = QStringLiteral("游戏平台不匹配");
        return false;
    }
    // Stored as QString::number of the parsed IDs, so the duplicate checks compare normalised
    // strings.
    b->gid = QString::number(g);
    b->sid = QString::number(s);
    b->platform = game.platform;
    return true;
}

bool readNote(const LMSiteQuery &q, QString *note, QString *error)
{
    *note = q.value(QStringLiteral("note"));
    // An empty note passes here; editNote adds its own non-empty rule.
    if (!LMSiteInput::isPlainText(*note, kNoteLength)) {
        *error = QStringLiteral("备注不能超过50个字，且不能包含控制字符");
        return false;
    }
    return true;
}
}

LMSiteReply LMAltAccountService::bindAccount(const LMSiteRequest &request, qint64 uid)
{
    const LMSiteQuery &q = request.query;
    const QString name = q.value(QStringLiteral("username"));
    if (name.isEmpty())
        return LMSiteReply::fail(QStringLiteral("请输入待绑定的小号账号"));
    if (!LMSiteInput::isMd5Hex(q.value(QStringLiteral("password"))))
        return LMSiteReply::fail(QStringLiteral("密码格式错误"));
    LMSiteBinding b;
    QString error;
    // The game is optional here, so an alt can be bound first and given a game later through
    // addAccountGame.
    if (!readGameChoice(m_ctx.db, q, false, &b, &error) || !readNote(q, &b.note, &error))
        return LMSiteReply::fail(error);
    LMSiteUser child;
    // Binding needs the alt account's own password: nobody binds another player's account.
    if (name.size() > 32 || !m_ctx.db->userByName(name, &child)
            || !LMSiteCrypto::verifyPassword(child.passwordHash, q.value(QStringLiteral("password"))))
        return LMSiteReply::fail(QStringLiteral("小号帐号或密码错误"), 401);
    // The self-binding test comes after the password check, so reaching it takes the caller's own
    // password.
    if (child.uid == uid)
        return LMSiteReply::fail(QStringLiteral("不能绑定自己的帐号"));
    // A caller that is itself an alt cannot take alts, and an account with alts cannot become one,
    // so bindings stay one level deep.
    if (m_ctx.db->isChild(uid))
        return LMSiteReply::fail(QStringLiteral("小号不能再绑定小号"));
    if (m_ctx.db->hasChildren(child.uid))
        return LMSiteReply::fail(QStringLiteral("该帐号已有小号，不能作为小号绑定"));
    // Only rows where this account is the child matter. Several are allowed, but all must be under
    // the same parent with distinct game servers. An empty game counts as one choice, so a second
    // game-less bind is refused as well.
    for (const LMSiteBinding &other : m_ctx.db->bindingsOf(child.uid)) {
        if (other.childUid != child.uid)
            continue;
        if (other.parentUid != uid)
            return LMSiteReply::fail(QStringLiteral("该小号已绑定其他帐号"), 409);
        if (other.gid == b.gid && other.sid == b.sid)
            return LMSiteReply::fail(QStringLiteral("该小号已绑定此游戏区服"), 409);
    }
    b.parentUid = uid;
    b.childUid = child.uid;
    const qint64 bindId = m_ctx.db->insertBinding(b);
    // insertBinding returns zero or less on failure.
    if (bindId <= 0)
        return LMSiteReply::fail(QStringLiteral("绑定失败，请稍后再试"), 500);
    return LMSiteReply::ok(json({{QStringLiteral("url"), gameUrl(request.baseUrl, b.gid, b.sid, child.uid)},
                                 {QStringLiteral("bind_id"), QString::number(bindId)}}),
                           QStringLiteral("绑定成功"));
}

LMSiteReply LMAltAccountService::addAccountGame(const LMSiteRequest &request, qint64 uid)
{
    const LMSiteQuery &q = request.query;
    qint64 subuid = 0;
    LMSiteUser child;
    // The alt must exist and its name must match the given username.
    if (!LMSiteInput::parseId(q.value(QStringLiteral("subuid")), &subuid) || !m_ctx.db->userById(subuid, &child)
            || child.username != q.value(QStringLiteral("username")))
        return LMSiteReply::fail(QStringLiteral("小号信息错误"));
    LMSiteBinding b;
    QString error;
    if (!readGameChoice(m_ctx.db, q, true, &b, &error) || !readNote(q, &b.note, &error))
        return LMSiteReply::fail(error);
    qint64 emptyBinding = 0;
    bool bound = false;
    // Scans the caller's bindings to this alt. At least one must exist, the chosen server must be
    // new, and the first game-less row is remembered. For example, a pair bound with no game as
    // bind_id 7 gets the game written into row 7 instead of a second row.
    for (const LMSiteBinding &other : m_ctx.db->bindingsOf(uid)) {
        if (other.parentUid != uid || other.childUid != subuid)
            continue;
        bound = true;
        if (other.gid == b.gid && other.sid == b.sid)
            return LMSiteReply::fail(QStringLiteral("该小号已绑定此游戏区服"), 409);
        if (other.gid.isEmpty() && emptyBinding == 0)
            emptyBinding = other.bindId;
    }
    if (!bound)
        return LMSiteReply::fail(QStringLiteral("该小号未绑定到您的帐号"), 403);
    qint64 bindId = emptyBinding;
    if (bindId > 0) {
        // A failed update becomes 0, which the check below reports as a 500.
        if (!m_ctx.db->updateBindingGame(bindId, b.gid, b.sid, b.platform, b.note))
            bindId = 0;
    } else {
        b.parentUid = uid;
        b.childUid = subuid;
        bindId = m_ctx.db->insertBinding(b);
    }
    if (bindId <= 0)
        return LMSiteReply::fail(QStringLiteral("绑定失败，请稍后再试"), 500);
    return LMSiteReply::ok(json({{QStringLiteral("url"), gameUrl(request.baseUrl, b.gid, b.sid, subuid)},
                                 {QStringLiteral("bind_id"), QString::number(bindId)}}),
                           QStringLiteral("绑定成功"));
}

namespace {
// The binding named by "bind_id" when the caller is one side of it and "username" the other.
bool ownBinding(LMSiteDatabase *db, const LMSiteQuery &q, qint64 uid, LMSiteBinding *b, QString *error)
{
    qint64 bindId = 0;
    // A binding the caller is not part of gets the same reply as a missing one.
    if (!LMSiteInput::parseId(q.value(QStringLiteral("bind_id")), &bindId) || !db->binding(bindId, b)
            || (b->parentUid != uid && b->childUid != uid)) {
        *error = QStringLiteral("绑定信息不存在");
        return false;
    }
    // username must name the other side, e.g. the child's name when the caller is the parent.
    const QString other = b->parentUid == uid ? b->childName : b->parentName;
    if (q.value(QStringLiteral("username")) != other) {
        *error = QStringLiteral("小号信息错误");
        return false;
    }
    return true;
}
}

LMSiteReply LMAltAccountService::editNote(const LMSiteRequest &request, qint64 uid)
{
    LMSiteBinding b;
    QString error;
    QString note;
    if (!ownBinding(m_ctx.db, request.query, uid, &b, &error) || !readNote(request.query, &note, &error))
        return LMSiteReply::fail(error);
    // readNote allows an empty note, but an edited note must contain non-space text.
    if (note.trimmed().isEmpty())
        return LMSiteReply::fail(QStringLiteral("小号备注不能为空"));
    if (!m_ctx.db->updateNote(b.bindId, note))
        return LMSiteReply::fail(QStringLiteral("修改失败，请稍后再试"), 500);
    return LMSiteReply::ok(json({{QStringLiteral("bind_id"), QString::number(b.bindId)},
                                 {QStringLiteral("note"), note}}),
                           QStringLiteral("修改成功"));
}

LMSiteReply LMAltAccountService::deleteBinding(const LMSiteRequest &request, qint64 uid)
{
    // Both addresses remove a binding the caller is part of: a row added in this session has
    // no level yet, so the client may name either one.
    LMSiteBinding b;
    QString error;
    if (!ownBinding(m_ctx.db, request.query, uid, &b, &error))
        return LMSiteReply::fail(error);
    // The caller's side does not matter: a parent removes the row to its alt, and an alt removes
    // the row to its parent.
    if (!m_ctx.db->deleteBinding(b.bindId))
        return LMSiteReply::fail(QStringLiteral("删除失败，请稍后再试"), 500);
    return LMSiteReply::ok(json(QJsonObject{{QStringLiteral("bind_id"), QString::number(b.bindId)}}),
                           QStringLiteral("删除成功"));
}
