/*
 * Writes freedesktop desktop entries in place of shell links. The link name is mapped to a
 * ".desktop" file name, the target is quoted for the Exec key and every value is escaped. The text
 * is written through QSaveFile so that a failed write leaves any old entry whole, and the file is
 * then made executable. Shell notification and taskbar pinning do nothing or report NotSupported.
 */
#include "platform/shortcuts.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// The escapes of a desktop entry's string values.
QString escapeValue(const QString &text)
{
    // Only a leading space becomes "\s"; later spaces stay as they are. Example: " a\b" becomes
    // "\sa\\b".
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char(' ') && i == 0)
            out += QLatin1String("\\s");
        else
            out += c;
    }
    return out;
}

// One Exec argument: always quoted, with the characters that stay special inside quotes
// escaped, and "%" doubled since it starts a field code.
QString quoteExecArgument(const QString &argument)
{
    // Example: 50%"off" becomes "50%%\"off\"". escapeValue then doubles each backslash on the Exec
    // line, as the two layers of desktop-entry escaping require.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

} // namespace

QString shortcutFileName(const QString &linkFile)
{
    // The ".desktop" test is case-sensitive while the ".lnk" test is not. Example: "x.LNK" becomes
    // "x.desktop", but "x.DESKTOP" becomes "x.DESKTOP.desktop".
    if (linkFile.endsWith(QLatin1String(".desktop")))
        return linkFile;
    if (linkFile.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
        return linkFile.left(linkFile.size() - 4) + QStringLiteral(".desktop");
    return linkFile + QStringLiteral(".desktop");
}

bool createShortcut(const QString &target, const QString &linkFile, const QString &workingFolder,
                    const QString &iconPath)
{
    const QString entryFile = shortcutFileName(linkFile);
    // Example: "My Game.desktop" gives "My Game", and "a.b.desktop" gives "a.b".
    const QString name = QFileInfo(entryFile).completeBaseName();
    if (target.isEmpty() || name.isEmpty())
        return false;
    const QString folder = workingFolder.isEmpty() ? QFileInfo(target).absolutePath() : workingFolder;

    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=%1\n").arg(escapeValue(name));
    text += QStringLiteral("Exec=%1\n").arg(escapeValue(quoteExecArgument(target)));
    text += QStringLiteral("Path=%1\n").arg(escapeValue(folder));
    if (!iconPath.isEmpty())
        text += QStringLiteral("Icon=%1\n").arg(escapeValue(iconPath));
    text += QStringLiteral("Terminal=false\n");

    // QSaveFile writes to a temporary file and renames it over entryFile only on commit.
    QSaveFile file(entryFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    if (!file.commit())
        return false;
    // Desktops start entries from the desktop folder only when they are executable.
    QFile::setPermissions(entryFile, QFile::permissions(entryFile) | QFileDevice::ExeOwner
                                         | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    notifyShellChange(entryFile);
    return true;
}

void notifyShellChange(const QString &path)
{
    Q_UNUSED(path);
}

LMPinResult pinToTaskbar(const QString &path)
{
    Q_UNUSED(path);
    return LMPinResult::NotSupported;
}

LMPinResult unpinFromTaskbar(const QString &path)
{
    Q_UNUSED(path);
    return LMPinResult::NotSupported;
}
