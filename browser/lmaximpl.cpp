#include "browser/lmaximpl.h"

#include "browser/lmiewidget.h"
#include "browser/lmwebpage.h"

#include <QtDebug>

QString g_strCppArg1;
QString g_strCppArg2;
QString g_strCppArg3;
QString g_strCppArg4;
QString g_strCppArg5;

LMAxImpl::LMAxImpl(LMWebPage *page, QObject *parent)
    : QObject(parent)
    , m_page(page)
{
}

void LMAxImpl::CppCall(const QVariantList &args)
{
    // Any script of the page can reach the channel: the call counts only while the page
    // itself is one of the site's.
    if (!m_page || !LMIEWidget::isSiteUrl(m_page->url())) {
        qWarning("CppCall refused from %s", m_page ? qUtf8Printable(m_page->url().toDisplayString()) : "a closed page");
        return;
    }
    QString *const targets[] = {&g_strCppArg1, &g_strCppArg2, &g_strCppArg3, &g_strCppArg4, &g_strCppArg5};
    for (QString *target : targets)
        target->clear();
    if (args.size() != 5)
        return;
    for (int n = 0; n < 5; ++n)
        *targets[n] = args.at(n).toString();
}
