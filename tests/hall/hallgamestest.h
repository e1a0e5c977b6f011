#pragma once

#include "browser/child/childwebhost.h"
#include "core/lmuserinfo.h"
#include "hall/lmchildmessages.h"
#include "hall/lmgametabs.h"
#include "hall/lmhallwidget.h"
#include "tests/browser/localpages.h"
#include "tests/common/lmsitefixture.h"
#include "tests/hall/boxcloser.h"
#include "tests/hall/hallsetup.h"

#include <QFile>
#include <QHash>
#include <QObject>
#include <QTabBar>

// The client's executable, whose page hosts the tests run.
inline QString lmgamebox()
{
    return QStringLiteral(LM_BINARY_DIR "/lmgamebox");
}

// The common ground of the hall's games tests: demo signed in at a private lmsite, a probe
// game page served locally, and the real hall whose page hosts are build/lmgamebox. Every
// address a page reports is kept.
class HallGamesTest : public QObject
{
protected:
    // Serves probeHtml at /probe and makes the hall; empty on success, else what failed.
    QString startHall(const QByteArray &probeHtml)
    {
        if (!QFile::exists(lmgamebox()))
            return QStringLiteral("build/lmgamebox is needed");
        const QString failure = signInAtSite(m_site, m_credentials, m_user);
        if (!failure.isEmpty())
            return failure;
        if (!m_pages.isListening())
            return QStringLiteral("the local pages do not listen");
        m_pages.setPage(QStringLiteral("/probe"), probeHtml);
        m_hall = newGameHall(lmgamebox());
        connect(m_hall->findChild<LMChildMessages *>(), &LMChildMessages::pageNavigated, this,
                [this](LMHandle page, const QString &address) { m_reports.insert(page, address); });
        return QString();
    }

    LMGameTabs *tabs() const { return m_hall->findChild<LMGameTabs *>(); }
    QTabBar *bar() const { return m_hall->findChild<QTabBar *>(QStringLiteral("gametab")); }
    QString probe(int gid) const { return m_pages.base() + QStringLiteral("/probe?gid=%1").arg(gid); }

    LMSiteFixture m_site;
    LMSiteFixture::Credentials m_credentials;
    LMUserInfo m_user;
    LMHallWidget *m_hall = nullptr;
    LocalPages m_pages;
    QHash<LMHandle, QString> m_reports;
    BoxCloser m_closer;
};
