#include "browser/lmwebview.h"

#include <QWebEngineProfile>

LMWebView::LMWebView(QWebEngineProfile *profile, QWidget *parent)
    : QWebEngineView(parent)
    , m_page(new LMWebPage(profile ? profile : QWebEngineProfile::defaultProfile(), this))
{
    setPage(m_page);
}
