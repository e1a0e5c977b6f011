#pragma once

#include "plugins/lmplugin.h"

#include <QList>
#include <QString>

// The plug-ins one game needs, as the service answered for its address.
struct GamePluginSet
{
    QString gameId = "-1";
    QString reserved;
    QString gameAddress;
    QList<LMPlugin> plugins;
};
