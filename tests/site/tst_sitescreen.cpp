/*
 * Sends raw bytes to a running lmsite over plain TCP connections and checks how it answers, so
 * that malformed or oversized requests reach the server exactly as written. Every case goes
 * through exchange. It writes the request and reads until the server ends the connection, or until
 * one complete answer with a Content-Length body has arrived on a connection that is kept open. It
 * then reports whether the connection ended. The fixture m_site is started once in initTestCase,
 * and every case connects to its port. The cases check status lines, the JSON failure envelope,
 * whether the connection closed, and that headers and query values reach the services unaltered.
 */
#include "tests/common/lmsitefixture.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtTest>

// What the site server refuses before its HTTP library parses a request, and what it hands
// the services unchanged, over raw connections to a running lmsite.
class TestSiteScreen final : public QObject
{
    Q_OBJECT

private:
    // Sends bytes and collects the answer until the server ends the connection (or the head
    // and body of one answer have arrived when it keeps it).
    static QByteArray exchange(quint16 port, const QByteArray &request, bool *closed)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        // A failed connect returns an empty answer, which each caller's startsWith check then
        // rejects; *closed is left as the caller set it.
        if (!socket.waitForConnected(10000))
            return {};
        socket.write(request);
        QByteArray answer;
        QElapsedTimer clock;
        clock.start();
        // Overall cap of 20 s; each pass waits at most 200 ms for data, so a connection the server
        // has ended is noticed soon after.
        while (clock.elapsed() < 20000) {
            // Either the socket has ended or 200 ms passed with nothing new: bytes already
            // buffered are kept, the loop stops only once the connection has ended, and otherwise
            // it keeps polling until the cap.
            if (socket.state() != QAbstractSocket::ConnectedState || !socket.waitForReadyRead(200)) {
                answer += socket.readAll();
                if (socket.state() != QAbstractSocket::ConnectedState)
                    break;
                continue;
            }
            answer += socket.readAll();
            // end is -1 until the blank line that separates head from body has arrived, and the
            // stop test below needs it to be found.
            const qsizetype end = answer.indexOf("\r\n\r\n");
            const QRegularExpression lengthRe(QStringLiteral("Content-Length: (\\d+)"));
            // The Content-Length match is taken from the head only; the end >= 0 test below keeps
            // it from counting before the head is complete.
            const auto m = lengthRe.match(QString::fromLatin1(answer.left(end)));
            // Stops on a kept connection once the body is whole: for example, with end at 100 and
            // Content-Length: 12, the answer must reach 116 bytes (100 + 4 + 12). With Connection:
            // close the loop waits for the server to end the connection instead.
            if (end >= 0 && m.hasMatch() && answer.size() - end - 4 >= m.captured(1).toLongLong()
                    && !answer.contains("Connection: close"))
                break;
        }
        // Gives a server that has answered but not yet closed up to 2 s to close, so that *closed
        // reflects a close that follows the answer.
        if (socket.state() == QAbstractSocket::ConnectedState)
            socket.waitForDisconnected(2000);
        *closed = socket.state() != QAbstractSocket::ConnectedState;
        return answer;
    }

    // Started once in initTestCase; all cases talk to this one running server through its port.
    LMSiteFixture m_site;

private slots:
    // Every later case needs the server, so a failure here shows the fixture's error text and no
    // case runs.
    void initTestCase() { QVERIFY2(m_site.start(), qPrintable(m_site.errorString())); }

    // Each row holds a raw request, the start of the expected status line, and the message
    // expected in the JSON envelope.
    void refusedBeforeRead_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<QString>("message");

        // The body is announced but never sent: the answer must not wait for it.
        QTest::newRow("body too large") << QByteArray("GET /www/ HTTP/1.1\r\nContent-Length: 104857600\r\n\r\n")
                                        << QByteArray("HTTP/1.1 413 Payload Too Large") << QString::fromUtf8("请求内容过大");
        // Only one body byte of the 70000 announced is sent, so the refusal must come from the
        // announced length alone.
        QTest::newRow("post too large") << QByteArray("POST /account/login_box/service.html HTTP/1.1\r\n"
                                                      "Content-Length: 70000\r\n\r\nx")
                                        << QByteArray("HTTP/1.1 413 Payload Too Large") << QString::fromUtf8("请求内容过大");
        // 2000 lines of about 26 bytes each, roughly 52 KB of head, with no blank line at the end.
        QByteArray manyHeaders = "GET /www/ HTTP/1.1\r\n";
        for (int i = 0; i < 2000; ++i)
            manyHeaders += "X-Filler-" + QByteArray::number(i) + ": abcdefghij\r\n";
        // No end of head at all: refused once the limit is passed, not when a blank line comes.
        QTest::newRow("many headers, head never ends") << manyHeaders
                                                       << QByteArray("HTTP/1.1 431 Request Header Fields Too Large")
                                                       << QString::fromUtf8("请求头过大");
        // One 9000-byte value is refused, while headJustUnderTheLimitServed serves lines of 7168
        // bytes, so a limit applies to single lines as well as to the whole head.
        QTest::newRow("one line too long") << "GET /www/ HTTP/1.1\r\nX-Big: " + QByteArray(9000, 'a') + "\r\n\r\n"
                                           << QByteArray("HTTP/1.1 431 Request Header Fields Too Large")
                                           << QString::fromUtf8("请求头过大");
        QTest::newRow("unknown method") << QByteArray("BREW /www/ HTTP/1.1\r\n\r\n")
                                        << QByteArray("HTTP/1.1 405 Method Not Allowed")
                                        << QString::fromUtf8("不支持的请求方式");
        // DELETE is refused in the same way as an unknown method.
        QTest::newRow("delete") << QByteArray("DELETE /app/box_client/Delete_Account HTTP/1.1\r\n\r\n")
                                << QByteArray("HTTP/1.1 405 Method Not Allowed") << QString::fromUtf8("不支持的请求方式");
        // A negative Content-Length is a malformed request, not an oversized one.
        QTest::newRow("bad length") << QByteArray("GET /www/ HTTP/1.1\r\nContent-Length: -5\r\n\r\n")
                                    << QByteArray("HTTP/1.1 400 Bad Request") << QString::fromUtf8("请求格式错误");
        // The HTTP/2 connection preface gets an HTTP/1.1 400 answer.
        QTest::newRow("HTTP/2 preface") << QByteArray("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n")
                                        << QByteArray("HTTP/1.1 400 Bad Request") << QString::fromUtf8("请求格式错误");
    }

    void refusedBeforeRead()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, statusLine);
        QFETCH(QString, message);
        bool closed = false;
        const QByteArray answer = exchange(m_site.port(), request, &closed);
        // The first 120 bytes of the answer go into the failure message, to show what came back
        // instead.
        QVERIFY2(answer.startsWith(statusLine), answer.left(120).constData());
        // Each refusal also ends the connection.
        QVERIFY(closed);
        // The failure envelope, as for every other bad request.
        const QJsonObject envelope = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
        QCOMPARE(envelope.value(QStringLiteral("message")).toString(), message);
        // mid(9, 3) takes the code from the status line: in "HTTP/1.1 413 Payload Too Large" bytes
        // 9 to 11 are "413", which the envelope's status must equal.
        QCOMPARE(envelope.value(QStringLiteral("status")).toInt(), statusLine.mid(9, 3).toInt());
    }

    // Four 7179-byte header lines plus the request line and Connection header make about 28.8 KB
    // of head, and the request must still be served.
    void headJustUnderTheLimitServed()
    {
        bool closed = false;
        // Connection: close lets exchange return as soon as the server ends the connection.
        QByteArray request = "GET /app/box_client/newversion HTTP/1.1\r\nConnection: close\r\n";
        for (int i = 0; i < 4; ++i)
            request += "X-Big-" + QByteArray::number(i) + ": " + QByteArray(7 * 1024, 'a') + "\r\n";
        QVERIFY(exchange(m_site.port(), request + "\r\n", &closed).startsWith("HTTP/1.1 200 OK"));
    }

    void forwardedAddressReachesTheServiceWhole()
    {
        // A query value holding its own "?" and "&" (the redirect's target) arrives as sent.
        const LMSiteFixture::Credentials demo = m_site.signIn(QStringLiteral("demo"), QStringLiteral("demo123"));
        QVERIFY(demo.isValid());
        // The target carries "?", "&" and a second "?" unencoded, so any splitting of the query on
        // those characters would cut the url value short.
        const QByteArray target = m_site.wwwUrl(QStringLiteral("/news.html?id=2&x=1?y")).toUtf8();
        const QByteArray request = "GET /app/box_redirect/index?uid=" + demo.uid.toLatin1() + "&token="
                + demo.token.toLatin1() + "&url=" + target + " HTTP/1.1\r\nConnection: close\r\n\r\n";
        bool closed = false;
        const QByteArray answer = exchange(m_site.port(), request, &closed);
        QVERIFY2(answer.startsWith("HTTP/1.1 302"), answer.left(120).constData());
        // Location must carry the target byte for byte, ending right at the CRLF.
        QVERIFY2(answer.contains("Location: " + target + "\r\n"), answer.left(400).constData());
    }

    void repliesAreNotCompressed()
    {
        bool closed = false;
        const QByteArray answer = exchange(m_site.port(),
                                           "GET /www/ HTTP/1.1\r\nAccept-Encoding: gzip, br, deflate\r\n"
                                           "Connection: close\r\n\r\n", &closed);
        QVERIFY(answer.startsWith("HTTP/1.1 200 OK"));
        // Only the head is searched, so the word appearing in a page body cannot count.
        QVERIFY(!answer.left(answer.indexOf("\r\n\r\n")).contains("Content-Encoding"));
        // The body arrives readable as plain text, up to the closing tag.
        QVERIFY(answer.contains("</html>"));
    }

    void secondServerOnATakenPortFails()
    {
        // Never two servers sharing one port, each with half of the clients.
        QTemporaryDir data;
        // Its own temporary data folder keeps the second process away from the first one's files,
        // so only the port clashes.
        QProcess second;
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(LMSiteFixture::binaryPath(), {QStringLiteral("--port"), QString::number(m_site.port()),
                                                   QStringLiteral("--data"), data.path()});
        // The second process must exit on its own within 30 s instead of going on to serve.
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 1);
        QVERIFY(second.readAll().contains("cannot listen"));
    }

    void bodyIsNeverTakenForTheNextRequest()
    {
        // A request with a body is answered and its connection ends: the body, a request of
        // its own here, is never served.
        bool closed = false;
        const QByteArray smuggled = "GET /app/box_client/gamebox_plugin HTTP/1.1\r\n\r\n";
        // Content-Length equals the size of the smuggled request, so the body is exactly one
        // complete second request.
        const QByteArray answer = exchange(m_site.port(), "GET /app/box_client/newversion HTTP/1.1\r\nContent-Length: "
                                               + QByteArray::number(smuggled.size()) + "\r\n\r\n" + smuggled, &closed);
        QVERIFY(answer.startsWith("HTTP/1.1 200 OK"));
        QVERIFY(closed);
        // A single status line: only the first request was answered.
        QCOMPARE(answer.count("HTTP/1.1 "), 1);
        // A text expected only from the smuggled path's answer must be absent.
        QVERIFY(!answer.contains("flashplayer_install"));
    }
};

// No GUI application is made: the cases use only sockets, a child process and a temporary folder.
QTEST_GUILESS_MAIN(TestSiteScreen)
#include "tst_sitescreen.moc"
