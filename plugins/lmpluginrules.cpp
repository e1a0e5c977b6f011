/*
 * Reads plug-in service replies into LMPlugin lists and applies the small string rules the
 * installers rely on: which names may become files, the game id of an address, and the install
 * action of a use method.
 */
#include "plugins/lmpluginrules.h"

#include "core/lmservice.h"

#include <QRegularExpression>

#include <exception>

namespace {

// Replies list a handful of plug-ins; a longer list is cut here.
constexpr Json::ArrayIndex MaxPlugins = 256;

QString stringMember(const Json::Value &object, const char *key)
{
    // A missing key reads as a null value, and any non-string value yields an empty string.
    const Json::Value &value = object[key];
    return value.isString() ? QString::fromStdString(value.asString()) : QString();
}

} // namespace

LMPluginReply parsePluginReply(const QByteArray &body, bool withVersion)
{
    LMPluginReply out;
    const ServiceReply reply = parseServiceReply(QString::fromUtf8(body));
    out.result = reply.result;
    if (!reply.isOk() || !reply.data.isArray())
        return out;
    try {
        // At most 256 elements are read; a reply listing 300 loses its last 44.
        const Json::ArrayIndex count = std::min(reply.data.size(), MaxPlugins);
        for (Json::ArrayIndex i = 0; i < count; ++i) {
            const Json::Value &element = reply.data[i];
            if (!element.isObject())
                continue;
            LMPlugin plugin;
            plugin.plugin_name = stringMember(element, "plugin_name");
            plugin.plugin_usemethod = stringMember(element, "plugin_usemethod");
            plugin.plugin_desc = stringMember(element, "plugin_desc");
            plugin.plugin_url = stringMember(element, "plugin_url");
            if (withVersion)
                plugin.version = stringMember(element, "version");
            if (!isSafePluginName(plugin.plugin_name)) {
                qWarning("Plug-in entry %u left out: unusable name", unsigned(i));
                continue;
            }
            out.plugins.append(plugin);
        }
    } catch (const std::exception &) {
        // The result text is kept, so a reply can still read as ok yet carry no plug-ins after a
        // failure here.
        out.plugins.clear();
    }
    return out;
}

bool isSafePluginName(const QString &name)
{
    // The length is counted in UTF-8 bytes, so 100 Chinese characters (300 bytes) are refused.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.toUtf8().size() > 255)
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString gameIdFromAddress(const QString &address)
{
    static const QRegularExpression re(QStringLiteral("gid=\\d+"));
    const QRegularExpressionMatch match = re.match(address);
    if (!match.hasMatch())
        return QStringLiteral("-1");
    // mid(4) drops the "gid=" prefix; in "play?gid=0123&s=1" the greedy \d+ takes "0123".
    return match.captured(0).mid(4);
}

LMPluginUse pluginUse(const QString &usemethod)
{
    // Checked first, so a method naming both registers rather than runs; both checks are plain
    // substring matches.
    if (usemethod.contains(QLatin1String("regsvr32")))
        return LMPluginUse::Register;
    if (usemethod.contains(QLatin1String("open")))
        return LMPluginUse::Run;
    return LMPluginUse::Nothing;
}
