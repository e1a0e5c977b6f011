#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QSqlQuery;
class QThread;

// What one statement did: success with its insert id, or the driver's error. Errors travel
// with the result, so workers answering at once never see each other's.
struct LMSiteOutcome
{
    bool ok = false;
    QString error;
    qint64 insertId = 0;

    explicit operator bool() const { return ok; }
};

struct LMSiteUser
{
    qint64 uid = 0;
    QString username;
    QString passwordHash;
};

struct LMSiteGame
{
    qint64 gid = 0;
    QString name;
    QString page;       // file of the game page under :/www/games/
    QString platform;
    QString summary;
};

struct LMSiteGameServer
{
    qint64 sid = 0;
    qint64 gid = 0;
    QString name;
};

struct LMSiteBinding
{
    qint64 bindId = 0;
    qint64 parentUid = 0;
    qint64 childUid = 0;
    QString parentName;
    QString childName;
    QString gid;        // empty while no game is attached
    QString sid;
    QString platform;
    QString note;
};

struct LMSiteAd
{
    QString name;
    QString url;        // path below the site's base address
    qint64 period = 0;  // seconds; each advertisement runs in windows of this length
};

struct LMSitePlugin
{
    QString name;
    QString useMethod;
    QString description;
    QString version;
};

struct LMSiteGift
{
    qint64 giftId = 0;
    qint64 gid = 0;
    QString name;
    QString content;
};

// The site's SQLite store. Every statement is prepared with bound values. Callable from any
// thread: each thread gets its own connection to the same file.
class LMSiteDatabase final
{
public:
    LMSiteDatabase() = default;
    ~LMSiteDatabase();
    LMSiteDatabase(const LMSiteDatabase &) = delete;
    LMSiteDatabase &operator=(const LMSiteDatabase &) = delete;

    bool open(const QString &path, bool reset, QString *error);

    // Users and sign-in state.
    bool userByName(const QString &name, LMSiteUser *user);
    bool userById(qint64 uid, LMSiteUser *user);
    qint64 createUser(const QString &name, const QString &md5Hex, QString *error = nullptr);
    int failureCount(const QString &name);
    int addFailure(const QString &name);    // the new count
    void clearFailures(const QString &name);
    QString issueToken(qint64 uid);
    bool checkToken(qint64 uid, const QString &token);
    // Browser sessions made by the sign-in redirect, for the site's own pages.
    QString openWebSession(qint64 uid);
    qint64 webSessionUser(const QString &session);

    // Games.
    QList<LMSiteGame> games();
    bool game(qint64 gid, LMSiteGame *out);
    QList<LMSiteGameServer> servers(qint64 gid);
    bool server(qint64 sid, LMSiteGameServer *out);

    // Alt accounts.
    QList<LMSiteBinding> bindingsOf(qint64 uid);
    bool binding(qint64 bindId, LMSiteBinding *out);
    bool isChild(qint64 uid);
    bool hasChildren(qint64 uid);
    qint64 insertBinding(const LMSiteBinding &b, QString *error = nullptr);
    bool updateBindingGame(qint64 bindId, const QString &gid, const QString &sid, const QString &platform,
                           const QString &note);
    bool updateNote(qint64 bindId, const QString &note);
    bool deleteBinding(qint64 bindId);

    // Recently played.
    void recordPlay(qint64 uid, qint64 gid, qint64 sid);
    QList<QPair<LMSiteGame, LMSiteGameServer>> recent(qint64 uid, int limit);

    QList<LMSiteAd> ads();
    QList<LMSitePlugin> plugins(const QString &scope);
    QList<LMSiteGift> gifts(qint64 gid);
    bool gift(qint64 giftId, LMSiteGift *out);
    QString claimGift(qint64 uid, qint64 giftId);   // the user's code, made on first claim

private:
    using RowReader = std::function<void(const QSqlQuery &)>;

    LMSiteOutcome createSchema();
    LMSiteOutcome seed();
    // Prepares, binds and runs a statement on q.
    static LMSiteOutcome run(QSqlQuery &q, const QString &sql, const QVariantList &binds);
    LMSiteOutcome exec(const QString &sql, const QVariantList &binds = {});
    // Runs a query and hands each row to read (at most limit rows when limit > 0).
    LMSiteOutcome select(const QString &sql, const QVariantList &binds, const RowReader &read, int limit = 0);
    // The rows of a query, each made by map.
    template<typename T>
    QList<T> rows(const QString &sql, const QVariantList &binds, T (*map)(const QSqlQuery &));
    // The first row of a query, if there is one.
    template<typename T>
    std::optional<T> firstRow(const QString &sql, const QVariantList &binds, T (*map)(const QSqlQuery &));
    QSqlDatabase db();

    QSqlDatabase m_db;
    QThread *m_owner = nullptr;
    QString m_connection;
};
