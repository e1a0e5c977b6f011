/*
 * Runs every parser in kParsers against seeds and then against many mutated or generated inputs.
 * The test fails when a parser's check reports a result that is not consistent in itself.
 * initTestCase gathers the seeds into m_seeds, grouped by kind: live replies from the site server,
 * hand-built page host frames and query strings. parserSurvives has one row per parser. It first
 * checks each seed unchanged, then draws more inputs from an LMFuzzMutator seeded from
 * LM_FUZZ_SEED plus the row index, up to LM_FUZZ_INPUTS in all, so a failing run can be repeated.
 * An input that fails is written to the temp folder before the test stops.
 */
#include "lmfuzzmutator.h"

#include "account/lmaccountreply.h"
#include "alt/lmsmallservice.h"
#include "hall/lmadreply.h"
#include "plugins/lmpluginrules.h"
#include "core/lmservice.h"
#include "platform/ipcpeer.h"
#include "site/lmsitequery.h"
#include "tests/common/lmsitefixture.h"

#include <QDir>
#include <QtEndian>
#include <QtTest>

namespace {

// One parser under test: it takes an input and answers whether what it returned is sound
// (a failure or a value, consistent in itself). A crash, a hang or a leak ends the test anyway.
// A new parser is one more row here, with the kind of seed it reads.
enum class Seeds { Replies, Frames, Queries };
struct Parser
{
    const char *name;
    Seeds seeds;
    bool (*check)(const QByteArray &input);
};

// The result must be set, and isOk() must agree exactly with the result being "ok".
bool serviceReplyFromBytes(const QByteArray &input)
{
    const ServiceReply reply = parseServiceReply(input);
    return !reply.result.isNull() && (reply.result == QLatin1String("ok")) == reply.isOk();
}

bool serviceReplyFromText(const QByteArray &input)
{
    // The same parser on the bytes decoded as UTF-8. Here a status of 200 must come with result
    // "ok".
    const ServiceReply reply = parseServiceReply(QString::fromUtf8(input));
    return !reply.result.isNull() && (reply.status != 200 || reply.result == QLatin1String("ok"));
}

bool accountReply(const QByteArray &input)
{
    // An invalid reply must not count as a success. A valid one succeeds exactly when its status
    // is 200 and must carry a non-null message.
    const LMAccountReply reply = LMAccountReply::parse(input);
    if (!reply.valid)
        return !reply.succeeded();
    return reply.succeeded() == (reply.status == 200) && !reply.message.isNull();
}

// Always returns true. It only checks that reading data.version and comparing it with a fixed
// version string finish, with an empty version when none is offered.
bool offeredVersion(const QByteArray &input)
{
    // What the version check reads from a reply: the envelope, then data.version.
    const ServiceReply reply = parseServiceReply(input);
    QString version;
    if (reply.isOk() && reply.data.isObject() && reply.data["version"].isString())
        version = QString::fromStdString(reply.data["version"].asString());
    isOfferedVersionNewer(version, QStringLiteral("00001000000000000001"));
    return true;
}

bool altAccountList(const QByteArray &input)
{
    const LMSmallListResult list = parseSmallList(input);
    // A successful list carries no message, and a failed one carries no accounts.
    return list.ok ? list.message.isEmpty() : list.accounts.isEmpty();
}

bool pluginReply(const QByteArray &input, bool withVersion)
{
    // Every plug-in name must pass isSafePluginName, and a version may only be filled when
    // withVersion is set. A failed reply must have no plug-ins.
    const LMPluginReply reply = parsePluginReply(input, withVersion);
    for (const LMPlugin &plugin : reply.plugins) {
        if (!isSafePluginName(plugin.plugin_name) || (!withVersion && !plugin.version.isEmpty()))
            return false;
    }
    return reply.isOk() || reply.plugins.isEmpty();
}

bool pluginCatalogue(const QByteArray &input)
{
    return pluginReply(input, false);
}

bool gamePlugins(const QByteArray &input)
{
    return pluginReply(input, true);
}

bool advertisements(const QByteArray &input)
{
    QList<AdItem> items;
    const bool ok = parseAdReply(input, &items);
    // The delay is computed from whatever was parsed, and its result is ignored. A failed parse
    // must leave the list empty.
    adRequestDelay(items, 0);
    return ok || items.isEmpty();
}

bool ipcFrames(const QByteArray &input)
{
    // Decodes from a copy until decodeFrame returns false. Each payload must stay within
    // MaxPayload. Since the frame count may not exceed the input's byte count, a decoder that
    // returns frames without consuming bytes ends the loop instead of hanging.
    QByteArray buffer = input;
    LMIpcPeer::Frame frame;
    bool malformed = false;
    int frames = 0;
    while (LMIpcPeer::decodeFrame(&buffer, &frame, &malformed)) {
        if (frame.payload.size() > LMIpcPeer::MaxPayload || ++frames > input.size())
            return false;
    }
    // Either the reader stopped at a bad head or what is left is the start of a frame.
    return malformed || buffer.size() < 4 || qFromLittleEndian<quint32>(buffer.constData()) > quint32(buffer.size() - 4);
}

bool siteQuery(const QByteArray &input)
{
    const LMSiteQuery query(input);
    // Invalid queries pass. A valid one is read for uid and the url tail, and raw() must then give
    // back exactly the input.
    if (!query.isValid())
        return true;
    query.value(QStringLiteral("uid"));
    query.tail(QStringLiteral("url"));
    return query.raw() == input;
}

// A row's position is the index used for its mutator seed and its failure file name.
const Parser kParsers[] = {
    {"service envelope (bytes)", Seeds::Replies, serviceReplyFromBytes},
    {"service envelope (text)", Seeds::Replies, serviceReplyFromText},
    {"sign-in and registration reply", Seeds::Replies, accountReply},
    {"offered version", Seeds::Replies, offeredVersion},
    {"alt-account list", Seeds::Replies, altAccountList},
    {"plug-in catalogue", Seeds::Replies, pluginCatalogue},
    {"game plug-ins", Seeds::Replies, gamePlugins},
    {"advertisement list", Seeds::Replies, advertisements},
    {"page host frames", Seeds::Frames, ipcFrames},
    {"site query", Seeds::Queries, siteQuery},
};

QByteArray frame(quint8 kind, quint32 message, const QByteArray &payload)
{
    // u32 length of the rest | u8 kind | u32 serial | u64 target | u32 message | u64 wParam |
    // u64 lParam | u64 from | payload
    QByteArray out(4 + 1 + 4 + 8 + 4 + 8 + 8 + 8, '\0');
    char *p = out.data();
    qToLittleEndian<quint32>(quint32(out.size() - 4 + payload.size()), p);
    p[4] = char(kind);
    qToLittleEndian<quint32>(7, p + 5);
    qToLittleEndian<quint64>(0x3a00001, p + 9);
    qToLittleEndian<quint32>(message, p + 17);
    qToLittleEndian<quint64>(2, p + 21);
    qToLittleEndian<quint64>(3, p + 29);
    qToLittleEndian<quint64>(0x3a00002, p + 37);
    return out + payload;
}

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    // An unset, non-numeric, zero or negative value gives the fallback.
    return ok && value > 0 ? value : fallback;
}

} // namespace

class TestFuzz final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parserSurvives_data();
    void parserSurvives();

private:
    // Seed lists keyed by int(Seeds).
    QHash<int, QList<QByteArray>> m_seeds;
};

void TestFuzz::initTestCase()
{
    // Seeds are replies of the real site server: successes, failures and lists.
    LMSiteFixture site;
    QVERIFY2(site.start(true), qPrintable(site.errorString()));
    const LMSiteFixture::Credentials demo = site.signIn(QStringLiteral("demo"), QStringLiteral("demo123"));
    QVERIFY(demo.isValid());
    const QString cred = LMSiteFixture::credentialQuery(demo);
    // The URLs cover a sign-in with the md5 password, a wrong password, a registration with two
    // different passwords, lists with good and bad credentials, the plug-in and version replies, a
    // note edit and the www root page.
    const QStringList urls = {
        site.accountUrl(QStringLiteral("/login_box/service.html?username=demo&password=%1")
                            .arg(LMSiteFixture::md5Hex(QStringLiteral("demo123")))),
        site.accountUrl(QStringLiteral("/login_box/service.html?username=demo&password=00")),
        site.accountUrl(QStringLiteral("/register_box/service.html?username=demo&password=1&password1=2&captcha=1")),
        site.appUrl(QStringLiteral("/box_client/account_list") + cred),
        site.appUrl(QStringLiteral("/box_client/boxad") + cred),
        site.appUrl(QStringLiteral("/box_client/gamebox_plugin")),
        site.appUrl(QStringLiteral("/box_client/game_plugin?game_id=1002")),
        site.appUrl(QStringLiteral("/box_client/newversion")),
        site.appUrl(QStringLiteral("/box_client/account_list?uid=1&token=x")),
        site.appUrl(QStringLiteral("/box_client/Edit_Note") + cred + QStringLiteral("&bind_id=1&username=x&note=n")),
        site.wwwUrl(QStringLiteral("/")),
    };
    QList<QByteArray> &replies = m_seeds[int(Seeds::Replies)];
    for (const QString &url : urls) {
        const QByteArray body = LMSiteFixture::get(url);
        QVERIFY2(!body.isEmpty(), qPrintable(url));
        replies.append(body);
    }
    // A reply that asks for the captcha: the third failure in a row.
    for (int i = 0; i < 3; ++i)
        replies.append(LMSiteFixture::get(site.accountUrl(QStringLiteral("/login_box/service.html?username=player2&password=00"))));

    // Frames of kinds 1 to 7, some with payloads, two frames back to back and one 4096-byte
    // payload.
    m_seeds[int(Seeds::Frames)] = {
        frame(1, 0, {}), frame(2, 1739, {}), frame(3, 1725, {}), frame(4, 74, QByteArray("http://127.0.0.1/a?b=c")),
        frame(5, 0, {}), frame(6, 0, {}) + frame(7, 0, {}), frame(4, 74, QByteArray(4096, 'x')),
    };
    // Queries include percent-encoded bytes and a url value that itself holds '?' and '&'.
    m_seeds[int(Seeds::Queries)] = {
        "uid=10001&token=" + QByteArray(64, 'a'), "username=demo&password=abc&captcha=1234",
        "uid=1&token=2&url=http://127.0.0.1:8765/pay/payment.html?x=1&y=%E4%B8%AD", "note=%FF%FE&bind_id=3",
    };
}

void TestFuzz::parserSurvives_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(kParsers)); ++i)
        QTest::newRow(kParsers[i].name) << i;
}

void TestFuzz::parserSurvives()
{
    QFETCH(int, index);
    const Parser &parser = kParsers[index];
    const QList<QByteArray> seeds = m_seeds.value(int(parser.seeds));
    QVERIFY(!seeds.isEmpty());

    const int inputs = envInt("LM_FUZZ_INPUTS", 10000);
    // Each row gets its own sequence. With the default, row 2 uses 20261215.
    const quint32 seed = quint32(envInt("LM_FUZZ_SEED", 20261213)) + quint32(index);
    LMFuzzMutator mutator(seed);
    // Every seed as it is first, then generated and mutated inputs.
    int run = 0;
    // Seeds count toward inputs. With the 14 reply seeds and the default 10000, 9986 further
    // inputs follow.
    for (const QByteArray &input : seeds) {
        QVERIFY2(parser.check(input), qPrintable(QStringLiteral("seed %1 gave an unsound result").arg(run)));
        ++run;
    }
    QElapsedTimer clock;
    clock.start();
    for (; run < inputs; ++run) {
        // Reply parsers always take next(). For the others, odd runs take next() and even runs a
        // fresh JSON document of depth 3.
        const QByteArray input = parser.seeds == Seeds::Replies || run % 2 ? mutator.next(seeds)
                                                                           : mutator.generateJson(3);
        if (!parser.check(input)) {
            // Keep the input for a look at it; the seed and number make it again too.
            const QString kept = QDir::temp().filePath(QStringLiteral("fuzz-failure-%1.bin").arg(index));
            QFile out(kept);
            if (out.open(QIODevice::WriteOnly))
                out.write(input);
            QFAIL(qPrintable(QStringLiteral("input %1 (seed %2) gave an unsound result; kept in %3")
                                 .arg(run).arg(seed).arg(kept)));
        }
    }
    qInfo("fuzz %s: %d inputs (seed %u) in %lld ms", parser.name, run, seed, qint64(clock.elapsed()));
}

// Runs under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestFuzz)
#include "tst_fuzz.moc"
