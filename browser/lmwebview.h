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

    // Null once the application has begun to quit: pages go before the profile does.
    LMWebPage *webPage() const { return m_page; }

    void navigate(const QString &address);
    void goBack();
    void goForward();
    void goHome();
    QString locationUrl() const;
    QString locationName() const;
    int readyState() const;

private:
    LMWebPage *m_page = nullptr;
};
