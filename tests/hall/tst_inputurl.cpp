// The custom-address dialog: which typed addresses open, and its answers.
#include "hall/lminputurlwidget.h"
#include "widgets/lmtoolbutton.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Covers the static address check gameAddress, the dialog's fixed texts and size, and the result
// execModal gives for each button.
class TestInputUrl : public QObject
{
    Q_OBJECT

private slots:
    void typedAddress_data();
    void typedAddress();
    void form();
    void answers_data();
    void answers();
};

// Rows accept only http or https, in any case, with a host. The text is trimmed, but characters
// inside it are kept as typed, not percent-encoded. Every refused input gives an empty string.
void TestInputUrl::typedAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("address");
    QTest::newRow("http") << "http://127.0.0.1:8765/app/box_game/play?gid=1001"
                          << "http://127.0.0.1:8765/app/box_game/play?gid=1001";
    QTest::newRow("https, blanks around") << "  https://example.com/g \n" << "https://example.com/g";
    QTest::newRow("scheme in capitals") << "HTTP://example.com/g" << "HTTP://example.com/g";
    QTest::newRow("unescaped characters") << "http://example.com/玩?name=小 号" << "http://example.com/玩?name=小 号";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blank") << "   " << "";
    QTest::newRow("no scheme") << "example.com/game" << "";
    QTest::newRow("file") << "file:///etc/passwd" << "";
    QTest::newRow("script") << "javascript:alert(1)" << "";
    QTest::newRow("data") << "data:text/html,<b>x</b>" << "";
    QTest::newRow("ftp") << "ftp://example.com/x" << "";
    QTest::newRow("no host") << "http://" << "";
}

void TestInputUrl::typedAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, address);
    QCOMPARE(LMInputURLWidget::gameAddress(typed), address);
}

// findChild looks the widgets up by the object names pbok, pbcancel and inputedit, so renaming
// them breaks these lookups. text() returns the editor's contents unchanged.
void TestInputUrl::form()
{
    LMInputURLWidget dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("自定义输入"));
    QCOMPARE(dialog.size(), QSize(615, 300));
    QCOMPARE(dialog.findChild<QPushButton *>("pbok")->text(), QStringLiteral("确定"));
    QCOMPARE(dialog.findChild<QPushButton *>("pbcancel")->text(), QStringLiteral("取消"));
    auto *edit = dialog.findChild<QPlainTextEdit *>("inputedit");
    edit->setPlainText(QStringLiteral("http://a/b"));
    QCOMPARE(dialog.text(), QStringLiteral("http://a/b"));
}

void TestInputUrl::answers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("ok") << "pbok" << 1;
    QTest::newRow("cancel") << "pbcancel" << 0;
    QTest::newRow("close") << "close" << 0;
}

// execModal runs its own event loop, so the click is queued with a zero-delay timer that fires
// inside that loop. Ok answers 1, and cancel and close both answer 0. The dialog is hidden once
// execModal returns.
void TestInputUrl::answers()
{
    QFETCH(QString, button);
    QFETCH(int, result);
    LMInputURLWidget dialog;
    // button is captured by value and dialog by reference. The dialog stays alive until execModal
    // has returned, and using it as context drops the timer if it goes first.
    QTimer::singleShot(0, &dialog, [&dialog, button] {
        QTest::mouseClick(dialog.findChild<QAbstractButton *>(button), Qt::LeftButton);
    });
    QCOMPARE(dialog.execModal(), result);
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(TestInputUrl)
#include "tst_inputurl.moc"
