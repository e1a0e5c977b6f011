#include "alt/lmoperatorwidget.h"
#include "alt/lmsmallhomewidget.h"
#include "core/lmglobals.h"
#include "core/lmmanager.h"
#include "core/lmpackagesignature.h"
#include "core/lmurls.h"
#include "core/lmuserinfo.h"
#include "hall/lmhallwidget.h"
#include "tests/common/lmsitefixture.h"
#include "widgets/lmtoolbutton.h"
#include "widgets/lmwidgethelpers.h"

#include <QApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

// The hall's way into the alt-account list: its "小号" button and hotkey 1 make the window
// once, ask it for the signed-in user's list and show it; switching users hides it.
class TestAltHall final : public QObject
{
    Q_OBJECT

private:
    static LMSmallHomeWidget *shownList()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *home = qobject_cast<LMSmallHomeWidget *>(w); home && home->isVisible())
                return home;
        }
        return nullptr;
    }
    void open(const QString &how)
    {
        if (how == QLatin1String("button"))
            emit m_hall->findChild<LMToolButton *>(QStringLiteral("tbsmall"))->released();
        else
            m_hall->slot_hotkey_activated(1);
    }
    void signInAs(const QString &name)
    {
        const LMSiteFixture::Credentials c = m_site.signIn(name, QStringLiteral("demo123"));
        QVERIFY(c.isValid());
        m_user.uid = c.uid;
        m_user.token = c.token;
        m_user.username = name;
    }

    LMSiteFixture m_site;
    LMUserInfo m_user;
    LMHallWidget *m_hall = nullptr;

private slots:
    void initTestCase()
    {
        installWidgetHooks();
        QVERIFY2(m_site.start(true), qPrintable(m_site.errorString()));
        // Sign-in asks for the plug-in catalogue: packages of this site are signed with its own key.
        qputenv(LMSigningKeyVariable, QFile::encodeName(m_site.signingKeyFile()));
        LMUrls::setSiteBase(m_site.baseUrl());
        LMManager::instance()->setCurrentUser(&m_user);
        m_hall = new LMHallWidget;
        g_hwndHall = m_hall->handle();
    }
    void cleanupTestCase()
    {
        delete m_hall;  // and with it the list window
        QVERIFY(!shownList());
    }
    void init()
    {
        signInAs(QStringLiteral("demo"));
    }

    void opensListOfCurrentUser_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("button") << "button";
        QTest::newRow("hotkey 1") << "hotkey";
    }
    void opensListOfCurrentUser()
    {
        QFETCH(QString, how);
        open(how);
        LMSmallHomeWidget *home = shownList();
        QVERIFY(home);
        QSignalSpy listed(home->manager(), &QNetworkAccessManager::finished);
        QVERIFY(listed.wait(30000));
        QCOMPARE(home->countLabel()->text(), QString::fromUtf8("我的小号(2)"));
        // Closing only hides; the next opening shows the same window with a fresh list.
        emit home->findChild<LMToolButton *>()->released();
        QVERIFY(!home->isVisible());
        home->table()->setRowCount(0);
        open(how);
        QCOMPARE(shownList(), home);
        QTRY_COMPARE_WITH_TIMEOUT(home->table()->rowCount(), 2, 30000);
    }

    // The window outlives a change of user: a later opening lists the new user's accounts.
    void switchingUsersHidesAndRelists()
    {
        open(QStringLiteral("button"));
        LMSmallHomeWidget *home = shownList();
        QVERIFY(home);
        QTRY_COMPARE_WITH_TIMEOUT(home->table()->rowCount(), 2, 30000);
        m_hall->slotSwitchuser();
        QVERIFY(!home->isVisible());

        signInAs(QStringLiteral("xiaohao01"));
        open(QStringLiteral("hotkey"));
        QCOMPARE(shownList(), home);
        QTRY_COMPARE_WITH_TIMEOUT(home->table()->rowCount(), 1, 30000);
        QCOMPARE(home->operatorAt(0)->info().username, QStringLiteral("demo"));
        QCOMPARE(home->bottomBar()->currentIndex(), 1);
        m_hall->slotSwitchuser();
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestAltHall test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_althall.moc"
