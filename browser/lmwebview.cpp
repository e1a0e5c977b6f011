#include "browser/lmwebview.h"

#include "browser/lmwebswitches.h"

#include <QCoreApplication>
#include <QWebEngineProfile>

namespace {

// The engine reads its switches once, when its first object is made.
QWebEngineProfile *profileOrDefault(QWebEngineProfile *profile)
{
    LMWebSwitches::apply(LMWebSwitches::Role::Hall);
    return profile ? profile : QWebEngineProfile::defaultProfile();
}

} // namespace

LMWebView::LMWebView(QWebEngineProfile *profile, QWidget *parent)
    : QWebEngineView(parent)
    , m_page(new LMWebPage(profileOrDefault(profile), this))
{
    setPage(m_page);
    // Windows that live until the process ends still give their page up before the
    // profile goes with the application object.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        delete m_page;
        m_page = nullptr;
    });
}

void LMWebView::navigate(const QString &address)
{
    if (m_page)
        m_page->navigate(address);
}

void LMWebView::goBack()
{
    if (m_page)
        m_page->goBack();
}

void LMWebView::goForward()
{
    if (m_page)
        m_page->goForward();
}

void LMWebView::goHome()
{
    if (m_page)
        m_page->goHome();
}

QString LMWebView::locationUrl() const
{
    return m_page ? m_page->locationUrl() : QString();
}

QString LMWebView::locationName() const
{
    return m_page ? m_page->locationName() : QString();
}

int LMWebView::readyState() const
{
    return m_page ? m_page->readyState() : int(LMWebPage::ReadyUninitialized);
}
