// Window base, shadow and common controls, on a real display (Xvfb).
#include "core/lmcookiejar.h"
#include "core/lmservice.h"
#include "core/lmurls.h"
#include "platform/messages.h"
#include "widgets/lmbaseforewidget.h"
#include "widgets/lmcombobox.h"
#include "widgets/lmlineedit.h"
#include "widgets/lmmsgbox.h"
#include "widgets/lmshadow.h"
#include "widgets/lmtoolbutton.h"
#include "widgets/lmwait.h"
#include "widgets/lmwidgethelpers.h"
#include "widgets/progresslabel.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QNetworkCookie>
#include <QPushButton>
#include <QTabBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <xcb/xcb.h>

namespace {

// A frameless window built the way every window of the client is.
class TestWindow final : public LMBaseForeWidget
{
public:
    // withChild decides whether initUi adds a label at (100,100) sized 80x40; hitTest builds its
    // window with it so that the point (120,110) lands on a child.
    explicit TestWindow(bool withChild = false, QWidget *parent = nullptr)
        : LMBaseForeWidget(parent, QStringLiteral("测试"), true, true)
        , m_withChild(withChild)
    {
        // The 400x300 size is what the tests measure against: bandPainting samples row 299 as the
        // last row, and the hitTest and resizeFromEdges points are chosen inside or at the edges
        // of this size.
        resize(400, 300);
        initUi();
    }

    using LMBaseForeWidget::accept;
    using LMBaseForeWidget::hitTest;
    using LMBaseForeWidget::reject;

    // These accessors expose base-class members so a test can click the title bar's close button
    // directly.
    LMToolButton *closeButton() const { return m_pCloseButton; }
    LMToolButton *minButton() const { return m_pMinButton; }
    // Stays null unless the window was built with withChild set.
    QLabel *child = nullptr;
    // Holds the wParam of each system command that reaches onSysCommand, in arrival order;
    // handleRegisteredAndSysCommand expects Maximize at index 0 and Restore at index 1.
    QList<quintptr> sysCommands;
    // Only stores the path; backgroundImageSlices calls it after construction and then grabs, so
    // the picture used is the one stored at paint time.
    void setBackImage(const QString &path) { m_strBackImage = path; }

protected:
    // Runs once from the constructor after the resize: title bar first, then the optional child,
    // then the base class's connections and window setup.
    void initUi() override
    {
        createTitleBar();
        if (m_withChild) {
            child = new QLabel(QStringLiteral("child"), this);
            child->setGeometry(100, 100, 80, 40);
        }
        initConnections();
        initWindow();
    }
    // Only records the command word and leaves the result untouched; handleRegisteredAndSysCommand
    // still expects the window to maximise after posting the command.
    void onSysCommand(const LMNativeMessage &msg, qintptr *) override { sysCommands << msg.wParam; }

private:
    // Read only in initUi.
    bool m_withChild;
};

// A window whose background picture is set before initWindow(), as the login and registration
// windows do, so that it is read ahead.
class PictureWindow final : public LMBaseForeWidget
{
public:
    // The picture path is stored before initUi runs initWindow, which is the order the read-ahead
    // needs; backgroundReadAhead may then replace it through setBackImage.
    explicit PictureWindow(const QString &picture)
        : LMBaseForeWidget(nullptr, QString(), true, true)
    {
        // 331x450 matches the crops in backgroundReadAhead, which compare the top 331x50 of the
        // window with the same region of the picture.
        setFixedSize(331, 450);
        m_strBackImage = picture;
        initUi();
    }
    void setBackImage(const QString &path) { m_strBackImage = path; }

protected:
    // Only initWindow is called: no title bar and no connections are set up.
    void initUi() override { initWindow(); }
};

// A window with 6-pixel resize edges that answers "caption" even when maximised, as the
// hall and the detached game window do.
class EdgeWindow final : public LMBaseForeWidget
{
public:
    EdgeWindow()
        : LMBaseForeWidget(nullptr, QString(), false, false)
    {
        // The minimum width of 200 is what the "shrinks to the minimum" row relies on: 400 wide
        // dragged by -300 would be 100, so it clamps to 200 and the expected growth is -200.
        setMinimumSize(200, 150);
        resize(400, 300);
        initUi();
    }

protected:
    void initUi() override
    {
        initConnections();
        initWindow();
    }
    // Maps the global point to local coordinates and defaults to Caption. A maximised window
    // answers Caption everywhere. Otherwise the rightmost 6 columns give Right, and BottomRight
    // when the point is also in the bottom 6 rows, while the bottom 6 rows alone give Bottom. For
    // example, at 400x300 the point (397,297) has 397 >= 394 and 297 >= 294, so it gives
    // BottomRight. There are no left or top edges, and every call returns true.
    bool onNcHitTest(const LMNativeMessage &msg, qintptr *result) override
    {
        const QPoint p = mapFromGlobal(msg.pos);
        *result = LMHt::Caption;
        if (isMaximized())
            return true;
        if (p.x() >= width() - 6)
            *result = p.y() >= height() - 6 ? LMHt::BottomRight : LMHt::Right;
        else if (p.y() >= height() - 6)
            *result = LMHt::Bottom;
        return true;
    }
};

// Answers every request with a fixed body (and a session cookie), counting the requests.
class PictureServer final : public QTcpServer
{
public:
    // Read when each request arrives, so a test can swap body and contentType between requests and
    // only later replies change.
    QByteArray body;
    QByteArray contentType = "image/png";
    // One entry is added per readyRead: the second space-separated token of the received bytes,
    // which is the request target for a request line such as "GET /path HTTP/1.1".
    QStringList paths;
    // Delay before the reply is written; waitDuringBlockingGet sets 400 ms so the request is still
    // pending when its 150 ms probe looks for the wait dialog.
    int delayMs = 0;

    PictureServer()
    {
        // Drains every pending connection each time newConnection fires, since one signal can
        // stand for several queued sockets.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray request = s->readAll();
                    paths << QString::fromLatin1(request.split(' ').value(1));
                    // Content-Length comes from the body's size and Connection: close, so the
                    // client reads exactly the body and then sees the socket close. Every reply
                    // also sets a captcha_session cookie, which lineEditCaptcha looks for in the
                    // shared jar.
                    QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType
                        + "\r\nSet-Cookie: captcha_session=abc; Path=/\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                    // The reply is captured by value, and the socket is the timer's context, so a
                    // socket destroyed before the delay ends never gets the write.
                    QTimer::singleShot(delayMs, s, [s, reply] {
                        s->write(reply);
                        s->disconnectFromHost();
                    });
                });
                // Sockets delete themselves once the client side closes; the server does not keep
                // them.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free loopback port; base() reads the chosen port back
        // through serverPort().
        listen(QHostAddress::LocalHost, 0);
    }
    // Has no trailing slash, so callers append paths beginning with "/".
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
};

// Encodes a solid image of the given size as PNG in memory; lineEditCaptcha serves it and checks
// that the decoded picture comes back as 80x35.
QByteArray pngBytes(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Focus only goes to widgets of the active window.
void showActive(QWidget &w)
{
    // A failed QVERIFY here returns only from this helper; the caller keeps running, but the test
    // is already marked failed.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    // Setting the application's active window as well as asking the window system means focus can
    // move to the window's widgets even without a window manager to grant activation.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

} // namespace

class TestWidgets final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void execModalResult_data();
    void execModalResult();
    void execModalAfterAcceptThenHide();
    void execModalAnsweredWhileShowing();
    void hideWithoutModalRun();
    void handleRegisteredAndSysCommand();
    void hitTest_data();
    void hitTest();
    void resizeFromEdges_data();
    void resizeFromEdges();
    void centredOnScreenUnderCursor();
    void bandPainting();
    void backgroundImageSlices();
    void backgroundReadAhead_data();
    void backgroundReadAhead();
    void shadowFollowsOwner();
    void windowIconOnceShown();
    void shadowPicture();
    void shadowSeesCompositor();

    void toolButtonSelectionReturn();
    void toolButtonIndex_data();
    void toolButtonIndex();
    void toolButtonPressAndRelease();
    void toolButtonImages();

    void lineEditHintAndEcho();
    void lineEditBorderColour_data();
    void lineEditBorderColour();
    void lineEditTextInset();
    void lineEditCaptcha();
    void tabBarSheet();
    void comboBoxHint();

    void progressCover_data();
    void progressCover();

    void msgBoxResult_data();
    void msgBoxResult();
    void waitDialog();
    void waitDuringBlockingGet();
};

void TestWidgets::initTestCase()
{
    // The hooks are installed before any widget exists, and the application-wide sheet loaded next
    // is what lineEditTextInset and tabBarSheet measure; the test stops if the resource cannot be
    // opened.
    installWidgetHooks();
    QFile qss(QStringLiteral(":/qss/gameqss"));
    QVERIFY(qss.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));
}

void TestWidgets::execModalResult_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");
    // Only accept yields 1; reject, a plain hide and the close button all end the run with 0.
    QTest::newRow("accept") << "accept" << 1;
    QTest::newRow("reject") << "reject" << 0;
    QTest::newRow("plain hide") << "hide" << 0;
    QTest::newRow("close button") << "close" << 0;
}

void TestWidgets::execModalResult()
{
    QFETCH(QString, action);
    QFETCH(int, expected);
    TestWindow w;
    // The 50 ms timer fires inside execModal's own loop, with the window as context; the
    // close-button row sends only a release, with no press.
    QTimer::singleShot(50, &w, [&] {
        QVERIFY(w.isVisible());
        if (action == QLatin1String("accept"))
            w.accept();
        else if (action == QLatin1String("reject"))
            w.reject();
        else if (action == QLatin1String("hide"))
            w.hide();
        else
            QTest::mouseRelease(w.closeButton(), Qt::LeftButton);
    });
    // execModal blocks until the window is hidden and then returns the result, so the window must
    // be invisible afterwards.
    QCOMPARE(w.execModal(), expected);
    QVERIFY(!w.isVisible());
}

void TestWidgets::execModalAfterAcceptThenHide()
{
    // A window reused for a second run must not report the first run's OK.
    TestWindow w;
    QTimer::singleShot(20, &w, [&] { w.accept(); });
    QCOMPARE(w.execModal(), 1);
    // The second run ends with a plain hide and must return 0, so the OK from the first run cannot
    // still stand when the second run starts.
    QTimer::singleShot(20, &w, [&] { w.hide(); });
    QCOMPARE(w.execModal(), 0);
}

void TestWidgets::execModalAnsweredWhileShowing()
{
    // Something run while the window shows answers it before the modal loop starts:
    // the run must end with that answer instead of waiting forever.
    TestWindow w;
    // Accepts on the Show event, before the window is exposed and before execModal's loop can
    // start; returning false lets the Show still reach the window.
    struct OnShow : QObject {
        TestWindow *window;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Show)
                window->accept();
            return false;
        }
    } filter;
    filter.window = &w;
    w.installEventFilter(&filter);
    // Ends a run that hangs, so the test fails instead of stalling.
    QTimer rescue;
    rescue.setSingleShot(true);
    connect(&rescue, &QTimer::timeout, &w, [&w] { w.hide(); });
    rescue.start(5000);
    QCOMPARE(w.execModal(), 1);
    // The rescue timer still running proves the run ended through the filter's accept and not
    // through the 5-second hide.
    QVERIFY(rescue.isActive());
    QVERIFY(!w.isVisible());
}

void TestWidgets::hideWithoutModalRun()
{
    TestWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Outside a modal run, accept still hides the window and records 1 as the result.
    w.accept();
    QVERIFY(!w.isVisible());
    QCOMPARE(w.result(), 1);
}

void TestWidgets::handleRegisteredAndSysCommand()
{
    TestWindow w;
    // The native handle exists right after construction, before the window is ever shown.
    QVERIFY(w.handle() != 0);
    QVERIFY(LMMessages::isWindow(w.handle()));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The command is posted, not sent, so the test polls with QTRY until the event loop delivers
    // it.
    QVERIFY(LMMessages::postMessage(w.handle(), LMWm::SysCommand, LMSc::Maximize));
    QTRY_VERIFY(w.isMaximized());
    QCOMPARE(w.sysCommands.value(0), quintptr(LMSc::Maximize));
    // toggleMaximized is expected to go through the same system-command path, which is why Restore
    // shows up as the second recorded command.
    w.toggleMaximized();
    QTRY_VERIFY(!w.isMaximized());
    QCOMPARE(w.sysCommands.value(1), quintptr(LMSc::Restore));
    const LMHandle h = w.handle();
    // Deleting a second window must make only its own handle invalid; the first window's handle h
    // stays valid.
    auto *gone = new TestWindow;
    const LMHandle goneHandle = gone->handle();
    QVERIFY(LMMessages::isWindow(goneHandle));
    delete gone;
    QVERIFY(!LMMessages::isWindow(goneHandle));
    QVERIFY(LMMessages::isWindow(h));
}

void TestWidgets::hitTest_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<qintptr>("expected");
    // (120,110) lies inside the child's 100..180 by 100..140 rectangle and gives Client; (300,200)
    // is empty and gives Caption, but gives Client once the window is maximised.
    QTest::newRow("empty spot") << QPoint(300, 200) << false << qintptr(LMHt::Caption);
    QTest::newRow("on a child") << QPoint(120, 110) << false << qintptr(LMHt::Client);
    QTest::newRow("empty spot, maximised") << QPoint(300, 200) << true << qintptr(LMHt::Client);
}

void TestWidgets::hitTest()
{
    QFETCH(QPoint, point);
    QFETCH(bool, maximised);
    QFETCH(qintptr, expected);
    TestWindow w(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (maximised) {
        w.toggleMaximized();
        QTRY_VERIFY(w.isMaximized());
    }
    // hitTest takes a global point, so the local row point is mapped first.
    QCOMPARE(w.hitTest(w.mapToGlobal(point)), expected);
    // A press on an empty spot of a normal window starts a move; maximised it does not.
    const QPoint before = w.pos();
    QTest::mousePress(&w, Qt::LeftButton, {}, point);
    QTest::mouseMove(&w, point + QPoint(30, 20));
    QTest::mouseRelease(&w, Qt::LeftButton, {}, point + QPoint(30, 20));
    // Under bare Xvfb there is no window manager to move the window: it follows the mouse.
    if (maximised || expected == LMHt::Client)
        QCOMPARE(w.pos(), before);
    else
        QCOMPARE(w.pos(), before + QPoint(30, 20));
}

void TestWidgets::resizeFromEdges_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<QRect>("expected"); // relative to the start geometry: moved by x,y, grown by w,h
    // Each expected rectangle holds deltas. For the right edge, the press at x 397 of 400 is in
    // the last 6 columns, so a move of (40,10) adds 40 to the width and ignores the 10.
    QTest::newRow("right edge") << QPoint(397, 150) << QPoint(40, 10) << false << QRect(0, 0, 40, 0);
    QTest::newRow("bottom edge") << QPoint(150, 297) << QPoint(10, 30) << false << QRect(0, 0, 0, 30);
    QTest::newRow("corner") << QPoint(397, 297) << QPoint(20, 25) << false << QRect(0, 0, 20, 25);
    QTest::newRow("shrinks to the minimum") << QPoint(397, 150) << QPoint(-300, 0) << false << QRect(0, 0, -200, 0);
    // A press away from the edges hits Caption, so the whole window moves by the full delta and
    // keeps its size.
    QTest::newRow("inside moves") << QPoint(150, 150) << QPoint(30, 20) << false << QRect(30, 20, 0, 0);
    // The maximised window answers Caption everywhere, yet neither its position nor its size may
    // change.
    QTest::newRow("maximised stays") << QPoint(150, 150) << QPoint(30, 20) << true << QRect(0, 0, 0, 0);
}

void TestWidgets::resizeFromEdges()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, delta);
    QFETCH(bool, maximised);
    QFETCH(QRect, expected);
    EdgeWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (maximised) {
        w.toggleMaximized();
        QTRY_VERIFY(w.isMaximized());
    }
    const QRect before = w.geometry();
    QTest::mousePress(&w, Qt::LeftButton, {}, press);
    QTest::mouseMove(&w, press + delta);
    QTest::mouseRelease(&w, Qt::LeftButton, {}, press + delta);
    // QTRY because the geometry change arrives asynchronously from the display server.
    QTRY_COMPARE(w.geometry(), QRect(before.topLeft() + expected.topLeft(), before.size() + expected.size()));
}

void TestWidgets::centredOnScreenUnderCursor()
{
    TestWindow w;
    // The window is moved to (0,0) before show, yet it must end up centred on the available area
    // of the screen under the cursor. For example, with an available area of 0,0,1280x1024 and a
    // 400x300 window, integer division gives (440,362).
    w.move(0, 0);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect a = QGuiApplication::screenAt(QCursor::pos())->availableGeometry();
    QCOMPARE(w.pos(), QPoint(a.left() + (a.width() - w.width()) / 2, a.top() + (a.height() - w.height()) / 2));
}

void TestWidgets::bandPainting()
{
    TestWindow w;
    // grab paints without showing the window. Rows 0 to 49 are the band colour and rows 50 to 299
    // are white, so the checks sit on both sides of the boundary and on the last row.
    const QImage image = w.grab().toImage();
    QCOMPARE(image.pixelColor(200, 10), QColor(0, 173, 250));
    QCOMPARE(image.pixelColor(200, 49), QColor(0, 173, 250));
    QCOMPARE(image.pixelColor(200, 50), QColor(Qt::white));
    QCOMPARE(image.pixelColor(200, 299), QColor(Qt::white));
}

void TestWidgets::backgroundImageSlices()
{
    TestWindow w;
    // The picture is set after construction, so it is read only at paint time. The point (5,20)
    // falls in the band and must match the picture's own pixel.
    w.setFixedSize(331, 450);
    w.setBackImage(QStringLiteral(":/login/loginbg"));
    const QImage image = w.grab().toImage();
    const QImage source = QImage(QStringLiteral(":/login/loginbg")).convertToFormat(QImage::Format_RGB32);
    // The band is the picture's top 50 rows, at the same width; nothing stays black.
    QCOMPARE(image.pixelColor(5, 20), source.pixelColor(5, 20));
    // Points near the top-left, bottom-right, centre and right edge must all be painted, not left
    // black.
    for (const QPoint &p : {QPoint(5, 5), QPoint(320, 440), QPoint(165, 300), QPoint(325, 60)})
        QVERIFY2(image.pixelColor(p) != QColor(Qt::black), qPrintable(QStringLiteral("black at %1,%2").arg(p.x()).arg(p.y())));
}

void TestWidgets::backgroundReadAhead_data()
{
    QTest::addColumn<QString>("ahead");
    QTest::addColumn<QString>("painted");
    QTest::newRow("read ahead") << QStringLiteral(":/login/loginbg") << QStringLiteral(":/login/loginbg");
    // A picture changed after initWindow() is the one painted, not the one read ahead.
    QTest::newRow("changed before the first paint") << QStringLiteral(":/login/loginbg") << QStringLiteral(":/reg/regbg");
    // The path read ahead names no resource; painting must still show the picture set afterwards.
    QTest::newRow("read ahead missing") << QStringLiteral(":/no/such") << QStringLiteral(":/reg/regbg");
}

void TestWidgets::backgroundReadAhead()
{
    QFETCH(QString, ahead);
    QFETCH(QString, painted);
    PictureWindow w(ahead);
    w.setBackImage(painted);
    // The band (the default 50 rows) is the picture's top at its own width.
    const QImage band = w.grab().toImage().copy(0, 0, 331, 50).convertToFormat(QImage::Format_RGB32);
    const QImage source = QImage(painted).copy(0, 0, 331, 50).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(band, source);
    // Later paints keep the same picture.
    QCOMPARE(w.grab().toImage().copy(0, 0, 331, 50).convertToFormat(QImage::Format_RGB32), source);
}

void TestWidgets::shadowFollowsOwner()
{
    // The window is on the heap so deleting it can be checked through the QPointer to its shadow.
    auto *w = new TestWindow;
    QPointer<LMShadow> shadow = w->shadow();
    QVERIFY(shadow);
    QCOMPARE(shadow->owner(), w);
    w->show();
    // The owner's first frame comes first.
    QVERIFY(!shadow->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_VERIFY(shadow->isVisible());
    const QRect o = w->frameGeometry();
    // The shadow sits 6 pixels further left and 6 lower, 12 wider and the same height. For
    // example, an owner frame of (100,100,400,300) gives (94,106,412,300): it reaches 6 past each
    // side and 6 below, and nothing above.
    QTRY_COMPARE(shadow->geometry(), QRect(o.left() - 6, o.top() + 6, o.width() + 12, o.height()));
    QVERIFY(!shadow->isActiveWindow());
    // The shadow never takes input or focus, so clicks and keys go to what lies beneath it.
    QVERIFY(shadow->windowFlags() & Qt::WindowTransparentForInput);
    QVERIFY(shadow->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    w->move(w->pos() + QPoint(40, 30));
    QTRY_COMPARE(shadow->geometry().topLeft(), w->frameGeometry().topLeft() + QPoint(-6, 6));
    w->hide();
    // Hiding the owner hides the shadow at once, with no polling.
    QVERIFY(!shadow->isVisible());
    w->show();
    QTRY_VERIFY(shadow->isVisible());
    delete w;
    // Deleting the owner deletes the shadow as well, so the QPointer is null.
    QVERIFY(!shadow);
}

void TestWidgets::windowIconOnceShown()
{
    TestWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The icon is polled because it may be set only after the window is shown; the pixmaps are
    // compared at 32 pixels against the application icon resource.
    QTRY_VERIFY(!w.windowIcon().isNull());
    QVERIFY(w.windowHandle());
    QTRY_VERIFY(!w.windowHandle()->icon().isNull());
    const QIcon app(QStringLiteral(":/pub/appico256"));
    QCOMPARE(w.windowIcon().pixmap(32).toImage(), app.pixmap(32).toImage());
}

void TestWidgets::shadowSeesCompositor()
{
    // A stand-in compositing manager: another client owns _NET_WM_CM_S<screen>.
    int screen = 0;
    // A second X connection of its own claims the compositing-manager selection for the default
    // screen, so the shadow sees a compositor without one running.
    xcb_connection_t *c = xcb_connect(nullptr, &screen);
    QVERIFY(c && !xcb_connection_has_error(c));
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // Steps the root iterator to the screen number that xcb_connect reported.
    for (int i = 0; i < screen; ++i)
        xcb_screen_next(&it);
    const xcb_window_t window = xcb_generate_id(c);
    // A 1x1 input-only window on the root is enough to own a selection; it is never mapped.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, it.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(name.size()), name.constData()), nullptr);
    QVERIFY(atom);
    xcb_set_selection_owner(c, window, atom->atom, XCB_CURRENT_TIME);
    // Waiting for this reply forces the buffered set-owner request through to the server before
    // the shadow checks for an owner; the reply itself is discarded.
    free(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
    free(atom);

    TestWindow owner;
    LMShadow shadow;
    // Attached to an owner that is not shown yet, with a size of 6.
    shadow.attach(&owner, 6);
    QVERIFY(shadow.isTranslucent());

    // The manager goes: the shadow falls back to its grey line.
    xcb_disconnect(c);
    // The comma expression re-runs attach on each poll, because the server releases the selection
    // asynchronously; the timeout allows up to 5 s.
    QTRY_VERIFY_WITH_TIMEOUT((shadow.attach(&owner, 6), !shadow.isTranslucent()), 5000);
}

void TestWidgets::shadowPicture()
{
    const int s = 6;
    // The picture is as wide as the owner plus s on each side and as high as the owner plus s
    // below, matching the geometry in shadowFollowsOwner.
    const QSize size(347, 300);
    const QImage image = LMShadow::renderShadow(size, s);
    const int midY = 150;
    // Nothing behind the owner, none above it; the side bands fade in towards the owner.
    QCOMPARE(qAlpha(image.pixel(size.width() / 2, midY)), 0);
    // The row just above the bottom band, height - s - 1, lies behind the owner and must be empty.
    QCOMPARE(qAlpha(image.pixel(size.width() / 2, size.height() - s - 1)), 0);
    // The left band grows more opaque from x 0 towards x s-1 and reaches above 30 next to the
    // owner; the right band and the bottom band mirror this.
    QVERIFY(qAlpha(image.pixel(s - 1, midY)) > qAlpha(image.pixel(0, midY)));
    QVERIFY(qAlpha(image.pixel(s - 1, midY)) > 30);
    QVERIFY(qAlpha(image.pixel(size.width() - s, midY)) > qAlpha(image.pixel(size.width() - 1, midY)));
    QVERIFY(qAlpha(image.pixel(size.width() / 2, size.height() - s)) > qAlpha(image.pixel(size.width() / 2, size.height() - 1)));
    QVERIFY(qAlpha(image.pixel(0, size.height() - 1)) == 0); // rounded corner
    // The whole top row between the side bands is transparent, because the shadow casts nothing
    // above the owner.
    for (int x = s; x < size.width() - s; ++x)
        QCOMPARE(qAlpha(image.pixel(x, 0)), 0);
}

void TestWidgets::toolButtonSelectionReturn()
{
    LMToolButton frame, bar, side;
    // Three buttons with different images and flags are all selected together. Only frame clears
    // on its own, after at least 1450 ms and within 3 s; bar and side stay selected.
    frame.setImages(0, QStringLiteral(":/hall/small"), QString(), true, 22, 6, 0, 0);
    bar.setImages(1, QStringLiteral(":/hall/homepage"), QStringLiteral(":/hall/homepageselect"), true, 43, 26, 0, 0);
    side.setImages(2, QString(), QString(), true, 0, 0, 0, 0);
    QElapsedTimer timer;
    timer.start();
    for (LMToolButton *b : {&frame, &bar, &side})
        b->setSelected(true);
    QVERIFY(frame.isSelected());
    QTRY_VERIFY_WITH_TIMEOUT(!frame.isSelected(), 3000);
    QVERIFY2(timer.elapsed() >= 1450, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(bar.isSelected());
    QVERIFY(side.isSelected());
    // setMouseRelease clears the selection at once, with no timer.
    bar.setMouseRelease();
    QVERIFY(!bar.isSelected());
}

void TestWidgets::toolButtonIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("after");
    // decreaseIndex lowers a tab index by one (3 to 2, 1 to 0) and leaves -1 as it is.
    QTest::newRow("tab 3") << 3 << 2;
    QTest::newRow("tab 1") << 1 << 0;
    QTest::newRow("ordinary button") << -1 << -1;
}

void TestWidgets::toolButtonIndex()
{
    QFETCH(int, index);
    QFETCH(int, after);
    LMToolButton b(nullptr, index);
    QCOMPARE(b.index(), index);
    b.decreaseIndex();
    QCOMPARE(b.index(), after);
    QCOMPARE(b.focusPolicy(), Qt::StrongFocus);
}

void TestWidgets::toolButtonPressAndRelease()
{
    LMToolButton b;
    b.resize(40, 30);
    b.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    QSignalSpy clicked(&b, &QAbstractButton::clicked);
    QSignalSpy pressed(&b, &QAbstractButton::pressed);
    QSignalSpy released(&b, &QAbstractButton::released);
    // A left press emits clicked(false) at once, with no pressed signal, and leaves the button up.
    // The release then emits only released, and the right button emits neither signal.
    QTest::mousePress(&b, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toBool(), false);
    QCOMPARE(pressed.count(), 0);
    QVERIFY(!b.isDown());
    QCOMPARE(released.count(), 0);
    QTest::mouseRelease(&b, Qt::LeftButton);
    QCOMPARE(released.count(), 1);
    QCOMPARE(clicked.count(), 1);
    QTest::mousePress(&b, Qt::RightButton);
    QTest::mouseRelease(&b, Qt::RightButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(released.count(), 1);
}

void TestWidgets::toolButtonImages()
{
    LMToolButton icon;
    icon.setImages(0, QStringLiteral(":/hall/charge"), QString(), false, 0, 0, 0, 0);
    // With no selected image, the hover image is the normal one, and the button is the pixmap's
    // size plus 3 in each direction.
    QCOMPARE(icon.hoverImage(), icon.normalImage());
    QCOMPARE(icon.size(), QPixmap(QStringLiteral(":/hall/charge")).size() + QSize(3, 3));
    QCOMPARE(icon.toolButtonStyle(), Qt::ToolButtonIconOnly);
    LMToolButton text;
    text.setImages(1, QStringLiteral(":/hall/homepage"), QStringLiteral(":/hall/homepageselect"), true, 43, 26, 0, 0);
    QCOMPARE(text.toolButtonStyle(), Qt::ToolButtonTextOnly);
    // In text mode the four numbers become the four border widths of the sheet, in left, right,
    // top, bottom order.
    QCOMPARE(text.styleSheet(), QStringLiteral("border-left-width:43px;border-right-width:26px;border-top-width:0px;border-bottom-width:0px;"));
    // Selected in bar mode: a 2-pixel bar in rgb(0,173,255) along the bottom.
    text.setText(QStringLiteral("首页"));
    text.setFixedSize(104, 35);
    text.setSelected(true);
    const QImage image = text.grab().toImage();
    // The button is 35 high, so rows 34 and 33 form the 2-pixel selection bar and row 31 lies
    // above it.
    QCOMPARE(image.pixelColor(60, 34), QColor(0, 173, 255));
    QCOMPARE(image.pixelColor(60, 33), QColor(0, 173, 255));
    QVERIFY(image.pixelColor(60, 31) != QColor(0, 173, 255));
}

void TestWidgets::lineEditHintAndEcho()
{
    QWidget host;
    // With these arguments the field behaves as a password field: its hint is shown in Normal
    // echo, and anything the user types is shown in Password echo.
    LMLineEdit edit(&host, QStringLiteral(":/pub/pass"), QColor(136, 174, 227), 34, true);
    QLineEdit other(&host);
    edit.setGeometry(10, 10, 260, 42);
    other.setGeometry(10, 60, 260, 30);
    edit.setDefaultText(QStringLiteral("密码"));
    showActive(host);
    other.setFocus();
    QTRY_VERIFY(other.hasFocus());
    // Empty and unfocused: the hint, readable.
    QCOMPARE(edit.text(), QStringLiteral("密码"));
    QCOMPARE(edit.echoMode(), QLineEdit::Normal);
    QVERIFY(edit.isDefaultText());
    // The mouse coming in clears it, ready for a password.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), edit.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&edit, &enter);
    QCOMPARE(edit.text(), QString());
    QCOMPARE(edit.echoMode(), QLineEdit::Password);
    QVERIFY(edit.isHover());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&edit, &leave);
    QCOMPARE(edit.text(), QStringLiteral("密码"));
    QCOMPARE(edit.echoMode(), QLineEdit::Normal);
    // Focus clears it too; typed text stays, hidden, after focus leaves.
    edit.setFocus();
    QTRY_VERIFY(edit.hasFocus());
    QCOMPARE(edit.text(), QString());
    QCOMPARE(edit.echoMode(), QLineEdit::Password);
    QTest::keyClicks(&edit, QStringLiteral("abc"));
    QApplication::sendEvent(&edit, &leave);
    other.setFocus();
    QTRY_VERIFY(other.hasFocus());
    QCOMPARE(edit.text(), QStringLiteral("abc"));
    QCOMPARE(edit.echoMode(), QLineEdit::Password);
    // Emptied and left: the hint comes back.
    edit.setFocus();
    QTRY_VERIFY(edit.hasFocus());
    // Clearing while focused and then losing focus brings the hint back, because the field is
    // empty again.
    edit.clear();
    other.setFocus();
    QTRY_VERIFY(other.hasFocus());
    QCOMPARE(edit.text(), QStringLiteral("密码"));
    QCOMPARE(edit.echoMode(), QLineEdit::Normal);
}

void TestWidgets::lineEditBorderColour_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QColor>("idle");
    QTest::addColumn<QColor>("expected");
    const QColor border(255, 0, 0);
    const QColor idle(197, 208, 223, 255);
    // Focus shows the full border colour; hover shows it at alpha 200; an unfocused field shows
    // the idle colour, or the border colour at alpha 150 when the idle colour is invalid.
    QTest::newRow("focused") << "focus" << idle << border;
    QTest::newRow("hovered") << "hover" << idle << QColor(255, 0, 0, 200);
    QTest::newRow("idle colour") << "idle" << idle << idle;
    QTest::newRow("no idle colour") << "idle" << QColor() << QColor(255, 0, 0, 150);
}

void TestWidgets::lineEditBorderColour()
{
    QFETCH(QString, state);
    QFETCH(QColor, idle);
    QFETCH(QColor, expected);
    QWidget host;
    LMLineEdit edit(&host);
    QLineEdit other(&host);
    // With no icon path and a size of 0, the generated sheet holds only the 5-pixel left border.
    edit.setAppearance(QColor(255, 0, 0), idle, QString(), 0, false);
    QCOMPARE(edit.styleSheet(), QStringLiteral("border-left-width:5px;"));
    edit.setGeometry(10, 10, 200, 30);
    other.setGeometry(10, 50, 200, 30);
    showActive(host);
    (state == QLatin1String("focus") ? static_cast<QWidget &>(edit) : other).setFocus();
    QTRY_VERIFY(QApplication::focusWidget() != nullptr);
    if (state == QLatin1String("hover")) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), edit.mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(&edit, &enter);
    }
    QCOMPARE(edit.currentBorderColor(), expected);
    // Only opaque colours are checked on screen, because a translucent border blends with whatever
    // lies behind it.
    if (expected.alpha() == 255) {
        const QImage image = edit.grab().toImage();
        QCOMPARE(image.pixelColor(0, 15), expected);
    }
}

void TestWidgets::lineEditTextInset()
{
    // The application sheet leaves 35 pixels at the left of a plain line edit for the icon.
    QLineEdit plain;
    plain.resize(300, 40);
    // ensurePolished applies the application sheet without showing the widget, so the contents
    // rectangle reflects the sheet's left padding.
    plain.ensurePolished();
    QStyleOptionFrame option;
    option.initFrom(&plain);
    option.lineWidth = 1;
    const QRect contents = plain.style()->subElementRect(QStyle::SE_LineEditContents, &option, &plain);
    QVERIFY2(contents.left() >= 35, qPrintable(QString::number(contents.left())));
}

void TestWidgets::tabBarSheet()
{
    // Tabs of 126 x 39 with a 3-pixel gap before each.
    QTabBar bar;
    bar.addTab(QStringLiteral("我的游戏"));
    bar.addTab(QStringLiteral("游戏"));
    bar.show();
    // tabRect includes the 3-pixel gap, so the first tab is 129 wide and the second starts at 126
    // + 3 = 129.
    QCOMPARE(bar.tabRect(0).size(), QSize(126 + 3, 39));
    QCOMPARE(bar.tabRect(1).left(), 129);
}

void TestWidgets::lineEditCaptcha()
{
    PictureServer server;
    QVERIFY(server.isListening());
    server.body = pngBytes(QSize(80, 35));
    LMUrls::setSiteBase(server.base());
    LMLineEdit edit(nullptr, QStringLiteral(":/pub/verify"), QColor(136, 174, 227), 34, false);
    edit.resize(260, 42);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QSignalSpy requested(&edit, &LMLineEdit::captchaRequested);
    edit.setCaptchaUrl(LMUrls::loginCaptcha() + QStringLiteral("?width=80&height=35&fs=16&t=1"));
    // Setting a captcha URL reserves a right inset in the sheet for the picture.
    QVERIFY(edit.styleSheet().endsWith(QLatin1String("border-right-width:87px;")));
    // Polled until the PNG has been downloaded and decoded; one captchaRequested is emitted per
    // load.
    QTRY_COMPARE(edit.captcha().size(), QSize(80, 35));
    QCOMPARE(requested.count(), 1);
    // The manager shares the process-wide jar, which now holds the captcha's session.
    QCOMPARE(edit.manager()->cookieJar(), sharedCookieJar());
    QVERIFY(!sharedCookieJar()->cookiesForUrl(QUrl(server.base())).isEmpty());
    // A click elsewhere in the field asks for nothing.
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(60, 20));
    QTest::qWait(50);
    QCOMPARE(requested.count(), 1);
    // A click on the picture reloads it, from the login captcha page with a fresh time.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // x 220 of the 260-pixel field lies in the reserved right inset, where the picture is drawn.
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(260 - 40, 20));
    QCOMPARE(requested.count(), 2);
    const QUrl url(requested.at(1).at(0).toString());
    // The reload path comes from the login captcha page, not from the URL set earlier, and t is a
    // fresh timestamp in seconds no older than the one taken before the click.
    QCOMPARE(url.path(), QStringLiteral("/account/login_box/captcha.html"));
    const QUrlQuery query(url);
    QCOMPARE(query.queryItemValue(QStringLiteral("width")), QStringLiteral("80"));
    QCOMPARE(query.queryItemValue(QStringLiteral("height")), QStringLiteral("35"));
    QVERIFY(query.queryItemValue(QStringLiteral("t")).toLongLong() >= before);
    QTRY_COMPARE(server.paths.size(), 2);
    // A body that is no picture leaves nothing to draw.
    server.body = "not a picture";
    server.contentType = "text/html";
    // The HTML body fails to decode, so the picture becomes null instead of keeping the previous
    // image.
    QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(260 - 40, 20));
    QTRY_COMPARE(server.paths.size(), 3);
    QTRY_VERIFY(edit.captcha().isNull());
    LMUrls::setSiteBase(QString());
}

void TestWidgets::comboBoxHint()
{
    QWidget host;
    LMComboBox box(&host, QStringLiteral(":/pub/user"), QColor(136, 174, 227), 34);
    QLineEdit other(&host);
    box.setGeometry(10, 10, 260, 42);
    other.setGeometry(10, 60, 260, 30);
    box.setDefaultText(QStringLiteral("帐号"));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The combo box is editable and starts with its hint; hovering clears the text and leaving
    // restores it, just as in the line edit.
    QVERIFY(box.isEditable());
    QVERIFY(box.isDefaultText());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), box.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&box, &enter);
    QCOMPARE(box.currentText(), QString());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&box, &leave);
    QCOMPARE(box.currentText(), QStringLiteral("帐号"));
    // The idle border alpha of 150 matches the line edit's "no idle colour" row.
    QCOMPARE(box.currentBorderColor().alpha(), 150);
}

void TestWidgets::progressCover_data()
{
    QTest::addColumn<float>("fraction");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("x");
    // As the fraction grows, the cover moves right and narrows over the 602-pixel track that
    // starts at x 3; at full progress it is 1 pixel wide at x 605.
    QTest::newRow("nothing done") << 0.0f << 602 << 3;
    QTest::newRow("a quarter") << 0.25f << 452 << 153;
    QTest::newRow("half") << 0.5f << 302 << 304;
    QTest::newRow("all done") << 1.0f << 1 << 605;
}

void TestWidgets::progressCover()
{
    QFETCH(float, fraction);
    QFETCH(int, width);
    QFETCH(int, x);
    QCOMPARE(ProgressLabel::coverWidth(602, fraction), width);
    QCOMPARE(ProgressLabel::coverX(602, fraction), x);
    ProgressLabel bar;
    // 608x30 is the 602x24 track plus a 3-pixel inset on every side, which is why the cover starts
    // at (3,3).
    QCOMPARE(bar.size(), QSize(608, 30));
    QCOMPARE(bar.coverLabel()->geometry(), QRect(3, 3, 602, 24));
    bar.setProgress(fraction, false);
    QCOMPARE(bar.progress(), fraction);
    QCOMPARE(bar.coverLabel()->geometry(), QRect(x, 3, width, 24));
    // The animation label always spans the whole track; only the cover changes.
    QCOMPARE(bar.animationLabel()->geometry(), QRect(3, 3, 602, 24));
    QVERIFY(bar.animationLabel()->movie()->isValid());
}

void TestWidgets::msgBoxResult_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("expected");
    // The close button also ends with Accepted; only cancel gives Rejected.
    QTest::newRow("OK") << "pbok" << int(QDialog::Accepted);
    QTest::newRow("close button") << "close" << int(QDialog::Accepted);
    QTest::newRow("cancel") << "pbcancel" << int(QDialog::Rejected);
}

void TestWidgets::msgBoxResult()
{
    QFETCH(QString, button);
    QFETCH(int, expected);
    LMMsgBox box;
    box.setMessage(QStringLiteral("您尚未同意Lumo用户协议!"), true, QStringLiteral("提示"));
    QCOMPARE(box.size(), QSize(335, 184));
    QCOMPARE(box.windowTitle(), QStringLiteral("盒子提示"));
    QCOMPARE(box.findChild<QLabel *>(QStringLiteral("lbtitle"))->text(), QStringLiteral("提示"));
    // Clicked only from inside exec()'s own loop: a click while the box is still being
    // shown would end it before its loop starts, and that loop would then wait forever.
    const int outerLevel = QThread::currentThread()->loopLevel();
    bool clicked = false;
    QTimer clicker;
    // Polls every 20 ms and clicks exactly once, only when the box is visible and the thread's
    // loop level is deeper than the test's own, that is, inside exec().
    connect(&clicker, &QTimer::timeout, &box, [&] {
        if (clicked || !box.isVisible() || QThread::currentThread()->loopLevel() <= outerLevel)
            return;
        clicked = true;
        QVERIFY(box.findChild<QPushButton *>(QStringLiteral("pbcancel"))->isVisible());
        QWidget *target = box.findChild<QWidget *>(button);
        QVERIFY(target);
        QTest::mousePress(target, Qt::LeftButton);
        QTest::mouseRelease(target, Qt::LeftButton);
    });
    clicker.start(20);
    QCOMPARE(box.exec(), expected);
    QVERIFY(clicked);
    LMMsgBox okOnly;
    // With false there is no cancel button; the box is shown so that isVisible on its children
    // reflects the real layout.
    okOnly.setMessage(QStringLiteral("x"), false);
    okOnly.show();
    QVERIFY(!okOnly.findChild<QPushButton *>(QStringLiteral("pbcancel"))->isVisible());
    QVERIFY(okOnly.findChild<QPushButton *>(QStringLiteral("pbok"))->isVisible());
}

void TestWidgets::waitDialog()
{
    LMWait wait;
    QCOMPARE(wait.size(), QSize(55, 55));
    QVERIFY(wait.movie()->isValid());
    const QPoint before = wait.pos();
    // Without a widget to cover, start neither moves the dialog nor starts the movie.
    wait.start(nullptr);
    QCOMPARE(wait.pos(), before);
    QCOMPARE(wait.movie()->state(), QMovie::NotRunning);
    QWidget over;
    over.setGeometry(200, 200, 300, 200);
    over.show();
    QVERIFY(QTest::qWaitForWindowExposed(&over));
    wait.start(&over);
    const QPoint centre = over.mapToGlobal(over.rect().center());
    // The 55x55 dialog is centred on the widget: 55/2 is 27 in integer division, so its corner is
    // the centre minus 27 on each axis.
    QCOMPARE(wait.pos(), QPoint(centre.x() - 27, centre.y() - 27));
    QCOMPARE(wait.movie()->state(), QMovie::Running);
    wait.show();
    // stop hides the dialog and stops the movie.
    wait.stop();
    QVERIFY(!wait.isVisible());
    QCOMPARE(wait.movie()->state(), QMovie::NotRunning);
}

void TestWidgets::waitDuringBlockingGet()
{
    PictureServer server;
    server.body = "{\"status\":200}";
    server.contentType = "application/json";
    server.delayMs = 400;
    QWidget owner;
    owner.setGeometry(300, 300, 400, 300);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QPointer<LMWait> seen;
    bool running = false;
    // The probe fires at 150 ms while the 400 ms reply is still pending; it can only fire if
    // blockingGet keeps the event loop running. It records any visible LMWait and whether its
    // movie is running.
    QTimer::singleShot(150, &owner, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *wait = qobject_cast<LMWait *>(w); wait && wait->isVisible()) {
                seen = wait;
                running = wait->movie()->state() == QMovie::Running;
            }
        }
    });
    // The owner is passed so the wait dialog has a widget to be placed over during the request.
    const QByteArray body = blockingGet(server.base() + QStringLiteral("/app/x"), QString(), &owner);
    QCOMPARE(body, server.body);
    QVERIFY2(running, "no spinning wait dialog while the request ran");
    // seen is a QPointer, so a dialog that has been deleted counts as closed just like a hidden
    // one.
    QVERIFY(!seen || !seen->isVisible());
}

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
