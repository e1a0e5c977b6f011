#pragma once

#include "plugins/lmplugin.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The pure rules of the plug-in services: reading their replies and the game address.

// A plug-in reply judged: result is "ok" or the service's message ("error" for no JSON).
struct LMPluginReply
{
    QString result;
    QList<LMPlugin> plugins;    // in the order of "data"; entries with unusable names left out
    bool isOk() const { return result == QLatin1String("ok"); }
};

// Reads a catalogue reply (withVersion false: "version" stays empty) or a game-plugin
// reply (withVersion true). Each key is read as a string, anything else counts as empty.
// An element whose plugin_name is no plain file name (isSafePluginName) is left out, since
// the name becomes a local path. Never throws, whatever the body.
LMPluginReply parsePluginReply(const QByteArray &body, bool withVersion);

// True for a name usable as one file in the plug-in folders: not empty, at most 255 bytes,
// no "/", "\" or control characters, not "." or "..".
bool isSafePluginName(const QString &name);

// The game id of an address: the digits after the first "gid=" followed by a digit, as
// text (leading zeros kept); "-1" when there is none.
QString gameIdFromAddress(const QString &address);

// What a plug-in's use method asks for: "regsvr32" registers it, else "open" runs it.
enum class LMPluginUse { Register, Run, Nothing };
LMPluginUse pluginUse(const QString &usemethod);
