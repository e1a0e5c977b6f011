#pragma once

#include "browser/lmwebpage.h"

#include <QWebEngineView>

class QWebEngineProfile;

// A widget showing one LMWebPage (owned by the view). Navigation goes to the page; the
// page's events are connected on page().
class LMWebView : public QWebEngineView
{
    Q_OBJECT

public:
    // A null profile means the toolkit's default (off-the-record) profile.
    explicit LMWebView(QWebEngineProfile *profile, QWidget *parent = nullptr);

    LMWebPage *webPage() const { return m_page; }

    void navigate(const QString &address) { m_page->navigate(address); }
    void goBack() { m_page->goBack(); }
    void goForward() { m_page->goForward(); }
    void goHome() { m_page->goHome(); }
    QString locationUrl() const { return m_page->locationUrl(); }
    QString locationName() const { return m_page->locationName(); }
    int readyState() const { return m_page->readyState(); }

private:
    LMWebPage *m_page;
};
