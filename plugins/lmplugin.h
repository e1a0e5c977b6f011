#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One plug-in as the application service describes it.
struct LMPlugin
{
    QString plugin_name;
    QString plugin_usemethod;
    QString plugin_desc;
    QString plugin_url;
    QString version;
};

Q_DECLARE_METATYPE(LMPlugin)
