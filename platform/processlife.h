#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Life of the client's own child processes (page hosts and their helpers).
namespace LMProcessLife {

// Has the system end this process as soon as the process that started it ends, even when
// that one is killed. False when the parent has already gone.
bool endWithParent();

// Ends a process at once (the equivalent of terminating it with exit code 0 unasked).
bool killProcess(qint64 pid);

bool isRunning(qint64 pid);

// The process and all its descendants, parents before children.
QList<qint64> processTree(qint64 pid);

// Proportional set size of one process in KiB, 0 when unknown.
qint64 proportionalSetSizeKiB(qint64 pid);

// Whether a file whose path contains name is mapped into the process (a library or module
// it has loaded).
bool mapsFile(qint64 pid, const QByteArray &name);

} // namespace LMProcessLife
