#pragma once

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

// A running process found through /proc: its id and its arguments after the program.
struct LMTestProcess
{
    qint64 pid = 0;
    QByteArrayList args;
};

// Processes running the executable at path (a replaced or deleted file still counts),
// found through /proc as the system itself does.
inline QList<LMTestProcess> runningProcessesOf(const QString &path)
{
    QList<LMTestProcess> found;
    const QString wanted = QFileInfo(path).absoluteFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QString exe = QFile::symLinkTarget(QStringLiteral("/proc/") + entry + QStringLiteral("/exe"));
        exe.remove(QStringLiteral(" (deleted)"));
        QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (exe != wanted || !cmdline.open(QIODevice::ReadOnly))
            continue;
        QByteArrayList parts = cmdline.readAll().split('\0');
        if (!parts.isEmpty() && parts.last().isEmpty())
            parts.removeLast();
        found.append({pid, parts.mid(1)});
    }
    return found;
}
