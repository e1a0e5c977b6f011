#pragma once

#include "browser/lmwebpage.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

// What a page of the site last handed to the client with window.external.CppCall(a1..a5):
// g_strCppArg<n> is argument n. Empty at start; every call clears all five first.
extern QString g_strCppArg1;
extern QString g_strCppArg2;
extern QString g_strCppArg3;
extern QString g_strCppArg4;
extern QString g_strCppArg5;


// The object behind a site page's window.external, published on the page's web channel.
// Calls are taken only while the page shows a document of the site's own hosts.
class LMAxImpl final : public QObject
{
    Q_OBJECT

public:
    explicit LMAxImpl(LMWebPage *page, QObject *parent = nullptr);

    // The page's arguments in call order. All five strings are cleared; exactly five
    // arguments fill them, any other count leaves them empty.
    Q_INVOKABLE void CppCall(const QVariantList &args);

private:
    QPointer<LMWebPage> m_page;
};
