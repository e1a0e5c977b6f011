/*
 * Keeps the site's SQLite store behind typed calls. open creates or reopens the file, creates the
 * tables, and seeds demo data only on a fresh file. After that, every query goes through exec or
 * select, which take a per-thread connection from db() and prepare the SQL with positional binds.
 * rows and firstRow turn results into a list or one optional value through small mappers that read
 * columns by position, so each SELECT's column order must match its mapper. Tokens and web
 * sessions are stored only as SHA-256 hashes, and passwords as Argon2id strings from LMSiteCrypto.
 */
#include "site/lmsitedatabase.h"

#include "site/lmsitecrypto.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

namespace {
// Produces the MD5 hex of a literal, the form the client sends, so seeded users sign in with their
// plain passwords.
QString md5Of(const char *clear)
{
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray(clear), QCryptographicHash::Md5).toHex());
}

// Qt binds a null QString as SQL NULL; the text columns hold "" for "nothing".
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Each user keeps the tokens of its last few sign-ins, so several clients can share one account.
constexpr int kTokensPerUser = 100;
// Web sessions last 24 hours. Expired rows are purged when a new session opens and are ignored on
// lookup.
constexpr qint64 kWebSessionLifetime = 24 * 3600;
}

LMSiteDatabase::~LMSiteDatabase()
{
    // m_db is cleared before removeDatabase, because Qt keeps the connection in use while any
    // QSqlDatabase handle to it remains.
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool LMSiteDatabase::open(const QString &path, bool reset, QString *error)
{
    // reset also deletes the WAL and shared-memory companion files, so no stale journal is
    // replayed into the new file.
    if (reset) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
    }
    // This is checked before the connection opens, since opening creates the file; only a fresh
    // file is seeded.
    const bool fresh = !QFile::exists(path);
    // A unique connection name lets several LMSiteDatabase objects coexist in one process.
    m_connection = QStringLiteral("lmsite-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(path);
    // The opening thread uses m_db directly; db() clones the connection for any other thread.
    m_owner = QThread::currentThread();
    if (!m_db.open()) {
        *error = m_db.lastError().text();
        return false;
    }
    // WAL lets readers on other threads' connections proceed while one connection writes.
    // foreign_keys and busy_timeout are per-connection settings, so db() sets them again on each
    // clone, whereas the WAL mode stays with the file.
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    exec(QStringLiteral("PRAGMA busy_timeout=5000"));
    LMSiteOutcome made = createSchema();
    // Seeding runs only after the schema was made and only on a fresh file, so reopening an
    // existing store keeps its data.
    if (made && fresh)
        made = seed();
    if (!made)
        *error = made.error;
    return made.ok;
}

QSqlDatabase LMSiteDatabase::db()
{
    // One connection per thread: the server answers on a pool of workers and a connection
    // must stay on the thread that opened it.
    if (QThread::currentThread() == m_owner)
        return m_db;
    // The clone's name is the main connection name plus "-" and the thread pointer in hex, so each
    // worker thread finds and reuses its own connection on later calls.
    const QString name = m_connection + QStringLiteral("-%1").arg(quintptr(QThread::currentThread()), 0, 16);
    QSqlDatabase d = QSqlDatabase::database(name, false);
    if (d.isValid() && d.isOpen())
        return d;
    // A registered but closed clone is reopened rather than cloned again. If opening fails, the
    // unopened handle is returned and the query reports its error.
    if (!d.isValid())
        d = QSqlDatabase::cloneDatabase(m_connection, name);
    if (d.open()) {
        QSqlQuery(d).exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        QSqlQuery(d).exec(QStringLiteral("PRAGMA busy_timeout=5000"));
    }
    return d;
}

LMSiteOutcome LMSiteDatabase::run(QSqlQuery &q, const QString &sql, const QVariantList &binds)
{
    LMSiteOutcome outcome;
    // Positional binds fill the ? marks in order. A prepare or exec failure leaves ok false and
    // carries the driver's message.
    if (!q.prepare(sql)) {
        outcome.error = q.lastError().text();
        return outcome;
    }
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        outcome.error = q.lastError().text();
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

LMSiteOutcome LMSiteDatabase::exec(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(db());
    LMSiteOutcome outcome = run(q, sql, binds);
    // insertId is read only on success; for these tables it is the new row's integer key.
    if (outcome)
        outcome.insertId = q.lastInsertId().toLongLong();
    return outcome;
}

LMSiteOutcome LMSiteDatabase::select(const QString &sql, const QVariantList &binds, const RowReader &read, int limit)
{
    QSqlQuery q(db());
    // Forward-only mode keeps the driver from caching rows already read.
    q.setForwardOnly(true);
    const LMSiteOutcome outcome = run(q, sql, binds);
    // A limit of 0 or less reads every row, while firstRow passes 1 to stop after the first. A
    // failed query calls read zero times, and the returned outcome still carries the error.
    for (int n = 0; outcome && (limit <= 0 || n < limit) && q.next(); ++n)
        read(q);
    return outcome;
}

template<typename T>
QList<T> LMSiteDatabase::rows(const QString &sql, const QVariantList &binds, T (*map)(const QSqlQuery &))
{
    QList<T> out;
    select(sql, binds, [&out, map](const QSqlQuery &q) { out.append(map(q)); });
    return out;
}

template<typename T>
std::optional<T> LMSiteDatabase::firstRow(const QString &sql, const QVariantList &binds, T (*map)(const QSqlQuery &))
{
    std::optional<T> out;
    // Only the first row is read because of the limit of 1. No row, or a failed query, leaves out
    // empty.
    select(sql, binds, [&out, map](const QSqlQuery &q) { out = map(q); }, 1);
    return out;
}

LMSiteOutcome LMSiteDatabase::createSchema()
{
    const char *statements[] = {
        "CREATE TABLE IF NOT EXISTS users (uid INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT NOT NULL UNIQUE,"
        " pwhash TEXT NOT NULL, created INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS login_failures (username TEXT PRIMARY KEY, count INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS tokens (token_hash TEXT PRIMARY KEY, uid INTEGER NOT NULL REFERENCES users(uid),"
        " created INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS games (gid INTEGER PRIMARY KEY, name TEXT NOT NULL, page TEXT NOT NULL,"
        " platform TEXT NOT NULL, summary TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS servers (sid INTEGER PRIMARY KEY, gid INTEGER NOT NULL REFERENCES games(gid),"
        " name TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS bindings (bind_id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " parent_uid INTEGER NOT NULL REFERENCES users(uid), child_uid INTEGER NOT NULL REFERENCES users(uid),"
        " gid TEXT NOT NULL, sid TEXT NOT NULL, platform TEXT NOT NULL, note TEXT NOT NULL, created INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS recent (uid INTEGER NOT NULL, gid INTEGER NOT NULL, sid INTEGER NOT NULL,"
        " played INTEGER NOT NULL, PRIMARY KEY (uid, gid, sid))",
        "CREATE TABLE IF NOT EXISTS ads (id INTEGER PRIMARY KEY, name TEXT NOT NULL, url TEXT NOT NULL,"
        " period INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS plugins (id INTEGER PRIMARY KEY, scope TEXT NOT NULL, name TEXT NOT NULL,"
        " usemethod TEXT NOT NULL, description TEXT NOT NULL, version TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS gifts (gift_id INTEGER PRIMARY KEY, gid INTEGER NOT NULL, name TEXT NOT NULL,"
        " content TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS web_sessions (session_hash TEXT PRIMARY KEY, uid INTEGER NOT NULL,"
        " created INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS gift_codes (uid INTEGER NOT NULL, gift_id INTEGER NOT NULL, code TEXT NOT NULL,"
        " PRIMARY KEY (uid, gift_id))",
    };
    LMSiteOutcome outcome;
    // Statements run in order and stop at the first failure, whose outcome is returned. IF NOT
    // EXISTS lets this run again on every open without error.
    for (const char *sql : statements) {
        outcome = exec(QString::fromUtf8(sql));
        if (!outcome)
            break;
    }
    return outcome;
}

LMSiteOutcome LMSiteDatabase::seed()
{
    QSqlDatabase d = db();
    // All seed rows go in one transaction, so any failure rolls the whole seed back.
    d.transaction();
    // The first failing statement's error is kept; the ones after it are skipped.
    LMSiteOutcome failed;
    // This lambda shadows the member exec, so each seed step keeps only the first error in failed.
    const auto exec = [this, &failed](const QString &sql, const QVariantList &binds = {}) {
        const LMSiteOutcome outcome = LMSiteDatabase::exec(sql, binds);
        if (!outcome && failed.error.isEmpty())
            failed.error = outcome.error;
        return outcome.ok;
    };
    // Setting the users sequence to 10000 makes the first AUTOINCREMENT uid 10001. demo becomes
    // 10001, xiaohao01..03 become 10002..10004, and player2 becomes 10005, matching the uids the
    // bindings below name.
    bool ok = exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('users', 10000)"));
    struct { const char *name; const char *password; } users[] = {
        {"demo", "demo123"}, {"xiaohao01", "demo123"}, {"xiaohao02", "demo123"}, {"xiaohao03", "demo123"},
        {"player2", "player123"},
    };
    for (const auto &u : users)
        ok = ok && createUser(QString::fromUtf8(u.name), md5Of(u.password), &failed.error) > 0;

    struct { int gid; const char *name; const char *page; const char *summary; } games[] = {
        {1001, "贪吃蛇大作战", "snake.html", "方向键或鼠标控制小蛇，吃掉食物越长越强。"},
        {1002, "砖块英雄", "breakout.html", "移动挡板反弹小球，击碎所有砖块。"},
        {1003, "数字方块2048", "numbers.html", "合并相同的数字，挑战2048。"},
        {1004, "欢乐打地鼠", "moles.html", "地鼠冒头时快速点击，比比谁的手速快。"},
        {1005, "节奏小鼓手", "drummer.html", "看准节拍敲响大鼓，金色区域内击中得高分（Flash 游戏）。"},
    };
    const char *serverNames[] = {"双线1服", "双线2服", "电信3服"};
    for (const auto &g : games) {
        ok = ok && exec(QStringLiteral("INSERT INTO games (gid, name, page, platform, summary) VALUES (?, ?, ?, ?, ?)"),
                        {g.gid, QString::fromUtf8(g.name), QString::fromUtf8(g.page), QStringLiteral("lmgame"),
                         QString::fromUtf8(g.summary)});
        for (int i = 0; i < 3; ++i)
            ok = ok && exec(QStringLiteral("INSERT INTO servers (sid, gid, name) VALUES (?, ?, ?)"),
                            {g.gid * 100 + i + 1, g.gid, QString::fromUtf8(serverNames[i])});
    }

    const qint64 t = now();
    // demo (10001) gets two alt accounts: 10002 bound to game 1001 on server 100101, and 10003
    // with no game, whose game fields are stored as empty strings.
    ok = ok && exec(QStringLiteral("INSERT INTO bindings (parent_uid, child_uid, gid, sid, platform, note, created)"
                                   " VALUES (10001, 10002, '1001', '100101', 'lmgame', ?, ?)"),
                    {QStringLiteral("主力小号"), t});
    ok = ok && exec(QStringLiteral("INSERT INTO bindings (parent_uid, child_uid, gid, sid, platform, note, created)"
                                   " VALUES (10001, 10003, '', '', '', ?, ?)"),
                    {QStringLiteral("备用小号"), t});
    // Two recent plays for demo, game 1003 ten minutes ago and game 1001 an hour ago, so recent()
    // lists 1003 first.
    ok = ok && exec(QStringLiteral("INSERT INTO recent (uid, gid, sid, played) VALUES (10001, 1001, 100101, ?),"
                                   " (10001, 1003, 100301, ?)"), {t - 3600, t - 600});

    struct { const char *name; const char *url; int period; } ads[] = {
        {"贪吃蛇大作战 电信3服今日开启", "/www/news.html?id=1", 3600},
        {"砖块英雄 新手礼包免费领", "/www/news.html?id=2", 7200},
        {"充值满100送20，限时活动", "/www/news.html?id=3", 86400},
    };
    for (const auto &a : ads)
        ok = ok && exec(QStringLiteral("INSERT INTO ads (name, url, period) VALUES (?, ?, ?)"),
                        {QString::fromUtf8(a.name), QString::fromUtf8(a.url), a.period});

    // scope holds either "box" or a game id as text, and plugins(scope) selects on it. The version
    // is empty for the first entry.
    struct { const char *scope; const char *name; const char *use; const char *desc; const char *version; } plugins[] = {
        {"box", "flashplayer_ruffle", "regsvr32", "Flash 播放器（Ruffle）", ""},
        {"1002", "lmbrickaudio.ocx", "regsvr32", "砖块英雄音效控件", "1.0.0.2"},
        {"1004", "lmmolehelper", "open", "欢乐打地鼠辅助组件", "1.0.0.1"},
    };
    for (const auto &p : plugins)
        ok = ok && exec(QStringLiteral("INSERT INTO plugins (scope, name, usemethod, description, version)"
                                       " VALUES (?, ?, ?, ?, ?)"),
                        {QString::fromUtf8(p.scope), QString::fromUtf8(p.name), QString::fromUtf8(p.use),
                         QString::fromUtf8(p.desc), QString::fromUtf8(p.version)});

    // Gift ids run from 1 to 10, two per game: game 1001 has gifts 1 and 2, and game 1005 has
    // gifts 9 and 10.
    int giftId = 1;
    for (const auto &g : games) {
        ok = ok && exec(QStringLiteral("INSERT INTO gifts (gift_id, gid, name, content) VALUES (?, ?, ?, ?)"),
                        {giftId++, g.gid, QStringLiteral("新手礼包"), QStringLiteral("金币×1000，体力药水×5")});
        ok = ok && exec(QStringLiteral("INSERT INTO gifts (gift_id, gid, name, content) VALUES (?, ?, ?, ?)"),
                        {giftId++, g.gid, QStringLiteral("盒子专属礼包"), QStringLiteral("钻石×50，专属头像框")});
    }
    // failed already holds the first error, so only the rollback is needed here.
    if (!ok) {
        d.rollback();
        return failed;
    }
    if (!d.commit()) {
        failed.error = d.lastError().text();
        return failed;
    }
    return LMSiteOutcome{true, QString(), 0};
}

namespace {
LMSiteUser userFrom(const QSqlQuery &q)
{
    return {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()};
}

qint64 firstNumber(const QSqlQuery &q)
{
    return q.value(0).toLongLong();
}

QString firstText(const QSqlQuery &q)
{
    return q.value(0).toString();
}

// first is the column where the five game fields start, in the order gid, name, page, platform,
// summary. recentFrom passes 0 and then reads the server from columns 5 and 6.
LMSiteGame gameFrom(const QSqlQuery &q, int first)
{
    LMSiteGame g;
    g.gid = q.value(first).toLongLong();
    g.name = q.value(first + 1).toString();
    g.page = q.value(first + 2).toString();
    g.platform = q.value(first + 3).toString();
    g.summary = q.value(first + 4).toString();
    return g;
}

LMSiteGame gameRow(const QSqlQuery &q)
{
    return gameFrom(q, 0);
}

LMSiteGameServer serverFrom(const QSqlQuery &q)
{
    return {q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString()};
}

QPair<LMSiteGame, LMSiteGameServer> recentFrom(const QSqlQuery &q)
{
    const LMSiteGame g = gameFrom(q, 0);
    // The server's gid is copied from the game row rather than selected.
    return {g, LMSiteGameServer{q.value(5).toLongLong(), g.gid, q.value(6).toString()}};
}

// Joins both user rows so each binding carries the parent's and the child's usernames; the
// trailing space lets callers append a WHERE clause. A binding whose user row is missing drops out
// of the inner joins.
const char *kBindingSelect =
        "SELECT b.bind_id, b.parent_uid, b.child_uid, p.username, c.username, b.gid, b.sid, b.platform, b.note"
        " FROM bindings b JOIN users p ON p.uid = b.parent_uid JOIN users c ON c.uid = b.child_uid ";

LMSiteBinding bindingFrom(const QSqlQuery &q)
{
    LMSiteBinding b;
    b.bindId = q.value(0).toLongLong();
    b.parentUid = q.value(1).toLongLong();
    b.childUid = q.value(2).toLongLong();
    b.parentName = q.value(3).toString();
    b.childName = q.value(4).toString();
    b.gid = q.value(5).toString();
    b.sid = q.value(6).toString();
    b.platform = q.value(7).toString();
    b.note = q.value(8).toString();
    return b;
}

LMSiteAd adFrom(const QSqlQuery &q)
{
    return {q.value(0).toString(), q.value(1).toString(), q.value(2).toLongLong()};
}

LMSitePlugin pluginFrom(const QSqlQuery &q)
{
    return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
}

LMSiteGift giftFrom(const QSqlQuery &q)
{
    return {q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(), q.value(3).toString()};
}

// Keeps a found row in *out; true when there was one.
template<typename T>
bool found(const std::optional<T> &row, T *out)
{
    if (!row)
        return false;
    *out = *row;
    return true;
}
}

bool LMSiteDatabase::userByName(const QString &name, LMSiteUser *user)
{
    return found(firstRow(QStringLiteral("SELECT uid, username, pwhash FROM users WHERE username = ?"), {name}, userFrom),
                 user);
}

bool LMSiteDatabase::userById(qint64 uid, LMSiteUser *user)
{
    return found(firstRow(QStringLiteral("SELECT uid, username, pwhash FROM users WHERE uid = ?"), {uid}, userFrom), user);
}

qint64 LMSiteDatabase::createUser(const QString &name, const QString &md5Hex, QString *error)
{
    // The password is hashed before the insert, so a hashing failure leaves no row. A duplicate
    // username fails the UNIQUE constraint and returns 0 with the driver's error.
    const QString hash = LMSiteCrypto::hashPassword(md5Hex);
    if (hash.isEmpty()) {
        if (error)
            *error = QStringLiteral("password hashing failed");
        return 0;
    }
    const LMSiteOutcome outcome = exec(QStringLiteral("INSERT INTO users (username, pwhash, created) VALUES (?, ?, ?)"),
                                       {name, hash, now()});
    if (!outcome && error)
        *error = outcome.error;
    return outcome ? outcome.insertId : 0;
}

int LMSiteDatabase::failureCount(const QString &name)
{
    // A name with no row counts as 0 failures.
    return int(firstRow(QStringLiteral("SELECT count FROM login_failures WHERE username = ?"), {name}, firstNumber)
                   .value_or(0));
}

void LMSiteDatabase::clearFailures(const QString &name)
{
    exec(QStringLiteral("DELETE FROM login_failures WHERE username = ?"), {name});
}

int LMSiteDatabase::addFailure(const QString &name)
{
    // The upsert sets the first failure to 1 and adds one on each later failure; the new count is
    // then read back.
    exec(QStringLiteral("INSERT INTO login_failures (username, count) VALUES (?, 1)"
                        " ON CONFLICT(username) DO UPDATE SET count = count + 1"), {name});
    return failureCount(name);
}

QString LMSiteDatabase::issueToken(qint64 uid)
{
    const QString token = LMSiteCrypto::randomToken();
    // Only a hash of the token is kept: a leaked database does not sign anybody in.
    if (!exec(QStringLiteral("INSERT INTO tokens (token_hash, uid, created) VALUES (?, ?, ?)"),
              {LMSiteCrypto::sha256Hex(token), uid, now()}))
        return {};
    // Keeps the newest kTokensPerUser tokens for this uid, with rowid breaking ties within the
    // same second. The 101st sign-in deletes the oldest token.
    exec(QStringLiteral("DELETE FROM tokens WHERE uid = ? AND token_hash NOT IN"
                        " (SELECT token_hash FROM tokens WHERE uid = ? ORDER BY created DESC, rowid DESC LIMIT ?)"),
         {uid, uid, kTokensPerUser});
    return token;
}

bool LMSiteDatabase::checkToken(qint64 uid, const QString &token)
{
    // Rejects non-positive uids and tokens that are not 64 characters before hashing. The token
    // must have been issued to the same uid it is presented with.
    if (uid <= 0 || token.size() != 64)
        return false;
    return firstRow(QStringLiteral("SELECT 1 FROM tokens WHERE token_hash = ? AND uid = ?"),
                    {LMSiteCrypto::sha256Hex(token), uid}, firstNumber).has_value();
}

QString LMSiteDatabase::openWebSession(qint64 uid)
{
    const QString session = LMSiteCrypto::randomToken();
    // Expired sessions of every user are purged before the new session is stored.
    exec(QStringLiteral("DELETE FROM web_sessions WHERE created < ?"), {now() - kWebSessionLifetime});
    if (!exec(QStringLiteral("INSERT INTO web_sessions (session_hash, uid, created) VALUES (?, ?, ?)"),
              {LMSiteCrypto::sha256Hex(session), uid, now()}))
        return {};
    return session;
}

qint64 LMSiteDatabase::webSessionUser(const QString &session)
{
    if (session.size() != 64)
        return 0;
    // Expiry is checked here as well, so a session older than 24 hours fails even before a purge
    // removes it.
    return firstRow(QStringLiteral("SELECT uid FROM web_sessions WHERE session_hash = ? AND created >= ?"),
                    {LMSiteCrypto::sha256Hex(session), now() - kWebSessionLifetime}, firstNumber).value_or(0);
}

QList<LMSiteGame> LMSiteDatabase::games()
{
    return rows(QStringLiteral("SELECT gid, name, page, platform, summary FROM games ORDER BY gid"), {}, gameRow);
}

bool LMSiteDatabase::game(qint64 gid, LMSiteGame *out)
{
    return found(firstRow(QStringLiteral("SELECT gid, name, page, platform, summary FROM games WHERE gid = ?"), {gid},
                          gameRow), out);
}

QList<LMSiteGameServer> LMSiteDatabase::servers(qint64 gid)
{
    // Sorted by sid; callers rely on this order to take the first server as the oldest and the
    // last as the newest.
    return rows(QStringLiteral("SELECT sid, gid, name FROM servers WHERE gid = ? ORDER BY sid"), {gid}, serverFrom);
}

bool LMSiteDatabase::server(qint64 sid, LMSiteGameServer *out)
{
    return found(firstRow(QStringLiteral("SELECT sid, gid, name FROM servers WHERE sid = ?"), {sid}, serverFrom), out);
}

// ORDER BY (b.child_uid = ?) sorts rows where this uid is the parent (value 0) before rows where
// it is the child (value 1), then by bind_id.
QList<LMSiteBinding> LMSiteDatabase::bindingsOf(qint64 uid)
{
    // Children first, then the parents this account is bound to: a list ending with a
    // parent tells the client that this account is itself an alt account.
    return rows(QString::fromLatin1(kBindingSelect)
                    + QStringLiteral("WHERE b.parent_uid = ? OR b.child_uid = ? ORDER BY (b.child_uid = ?), b.bind_id"),
                {uid, uid, uid}, bindingFrom);
}

bool LMSiteDatabase::binding(qint64 bindId, LMSiteBinding *out)
{
    return found(firstRow(QString::fromLatin1(kBindingSelect) + QStringLiteral("WHERE b.bind_id = ?"), {bindId},
                          bindingFrom), out);
}

bool LMSiteDatabase::isChild(qint64 uid)
{
    return firstRow(QStringLiteral("SELECT 1 FROM bindings WHERE child_uid = ? LIMIT 1"), {uid}, firstNumber)
        .has_value();
}

bool LMSiteDatabase::hasChildren(qint64 uid)
{
    return firstRow(QStringLiteral("SELECT 1 FROM bindings WHERE parent_uid = ? LIMIT 1"), {uid}, firstNumber)
        .has_value();
}

qint64 LMSiteDatabase::insertBinding(const LMSiteBinding &b, QString *error)
{
    // Null text fields are stored as "" to satisfy the NOT NULL columns. Both uids must name
    // existing users, since foreign keys are on.
    const LMSiteOutcome outcome =
        exec(QStringLiteral("INSERT INTO bindings (parent_uid, child_uid, gid, sid, platform, note, created)"
                            " VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {b.parentUid, b.childUid, text(b.gid), text(b.sid), text(b.platform), text(b.note), now()});
    if (!outcome && error)
        *error = outcome.error;
    return outcome ? outcome.insertId : 0;
}

bool LMSiteDatabase::updateBindingGame(qint64 bindId, const QString &gid, const QString &sid,
                                       const QString &platform, const QString &note)
{
    return exec(QStringLiteral("UPDATE bindings SET gid = ?, sid = ?, platform = ?, note = ? WHERE bind_id = ?"),
                {text(gid), text(sid), text(platform), text(note), bindId}).ok;
}

bool LMSiteDatabase::updateNote(qint64 bindId, const QString &note)
{
    return exec(QStringLiteral("UPDATE bindings SET note = ? WHERE bind_id = ?"), {text(note), bindId}).ok;
}

// Deleting an unknown bind_id still reports ok, because exec fails only on an SQL error.
bool LMSiteDatabase::deleteBinding(qint64 bindId)
{
    return exec(QStringLiteral("DELETE FROM bindings WHERE bind_id = ?"), {bindId}).ok;
}

void LMSiteDatabase::recordPlay(qint64 uid, qint64 gid, qint64 sid)
{
    // There is one row per user, game and server. A repeat play only updates played, so recent()
    // orders by the last play.
    exec(QStringLiteral("INSERT INTO recent (uid, gid, sid, played) VALUES (?, ?, ?, ?)"
                        " ON CONFLICT(uid, gid, sid) DO UPDATE SET played = excluded.played"),
         {uid, gid, sid, now()});
}

QList<QPair<LMSiteGame, LMSiteGameServer>> LMSiteDatabase::recent(qint64 uid, int limit)
{
    // Rows whose game or server no longer exists drop out of the joins, and limit is applied after
    // sorting by the latest play.
    return rows(QStringLiteral("SELECT g.gid, g.name, g.page, g.platform, g.summary, s.sid, s.name FROM recent r"
                               " JOIN games g ON g.gid = r.gid JOIN servers s ON s.sid = r.sid"
                               " WHERE r.uid = ? ORDER BY r.played DESC LIMIT ?"),
                {uid, limit}, recentFrom);
}

QList<LMSiteAd> LMSiteDatabase::ads()
{
    return rows(QStringLiteral("SELECT name, url, period FROM ads ORDER BY id"), {}, adFrom);
}

QList<LMSitePlugin> LMSiteDatabase::plugins(const QString &scope)
{
    return rows(QStringLiteral("SELECT name, usemethod, description, version FROM plugins WHERE scope = ? ORDER BY id"),
                {scope}, pluginFrom);
}

QList<LMSiteGift> LMSiteDatabase::gifts(qint64 gid)
{
    // A gid of 0 or less lists every gift.
    if (gid > 0)
        return rows(QStringLiteral("SELECT gift_id, gid, name, content FROM gifts WHERE gid = ? ORDER BY gift_id"), {gid},
                    giftFrom);
    return rows(QStringLiteral("SELECT gift_id, gid, name, content FROM gifts ORDER BY gift_id"), {}, giftFrom);
}

bool LMSiteDatabase::gift(qint64 giftId, LMSiteGift *out)
{
    return found(firstRow(QStringLiteral("SELECT gift_id, gid, name, content FROM gifts WHERE gift_id = ?"), {giftId},
                          giftFrom), out);
}

QString LMSiteDatabase::claimGift(qint64 uid, qint64 giftId)
{
    // Each user and gift pair keeps one code, so a second claim returns the stored code.
    const std::optional<QString> known =
        firstRow(QStringLiteral("SELECT code FROM gift_codes WHERE uid = ? AND gift_id = ?"), {uid, giftId}, firstText);
    if (known)
        return *known;
    // The code is LM plus the first 12 hex digits of a fresh random token in upper case, for
    // example LMA1B2C3D4E5F6.
    const QString code = QStringLiteral("LM") + LMSiteCrypto::randomToken().left(12).toUpper();
    // The (uid, gift_id) primary key makes a second concurrent insert fail, and that claim returns
    // an empty string.
    if (!exec(QStringLiteral("INSERT INTO gift_codes (uid, gift_id, code) VALUES (?, ?, ?)"), {uid, giftId, code}))
        return {};
    return code;
}
