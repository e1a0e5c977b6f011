#pragma once

#include <QString>
#include <QStringList>

// Executable names carry this suffix on the platform ("lmgamebox" + suffix); none on Linux.
inline constexpr char LMExecutableSuffix[] = "";

// Starts program with the parameter text (split like a command line: double quotes keep
// spaces together). With elevate set, root rights are asked for through pkexec when they
// are needed: not root, and the folder the program will change (changedFolder, else the
// program's own folder) is not writable by this user. A plain start does not wait. An
// elevated start waits for pkexec to end, so that a refusal is known: *refused is then
// true (also when pkexec is missing) and nothing was started. True when the program ran.
bool runElevated(const QString &program, const QString &parameters, bool elevate,
                 const QString &changedFolder = QString(), bool *refused = nullptr);

// Starts program detached. A process that pkexec runs as root for another user (the update
// of a system-wide install) starts it as that user again, never as root.
bool startDetachedAsInvokingUser(const QString &program, const QStringList &arguments);

// True when changing folder needs root rights this process does not have.
bool elevationNeededFor(const QString &folder);

// Ends, with SIGKILL, every process whose executable file name equals name exactly
// (case-sensitive; a replaced or deleted executable still counts under its name). The
// calling process is ended last when it matches. False when /proc could not be listed.
bool killProcessesByName(const QString &name);

// Ends the process with SIGKILL; returns -1 like the call it replaces.
int killProcessHandle(qint64 pid);

// Waits at most msecs for the process to end; true when it has ended. Works for processes
// that are not our children (started detached).
bool waitForProcessEnd(qint64 pid, int msecs);

// Copies the running executable to folder + fileName (joined as they stand). The copy is
// written under a temporary name beside the target and renamed over it, so the target is
// either the old file or the whole new one. True when the copy is in place.
bool copySelfTo(const QString &folder, const QString &fileName);

// The same for the executable file at source (an installer copying a given build).
bool copyExecutableTo(const QString &source, const QString &folder, const QString &fileName);

// Full path of the running executable.
QString currentExecutablePath();

// Returns the freed heap of this process to the system, and asks every other process of
// this client (the same executable, the same user) that accepts trim requests to do the
// same: what Linux lets a user trim. False when /proc could not be listed.
bool trimAllWorkingSets();

// Makes this process give its freed heap back when another process of the client asks
// (trimAllWorkingSets). Call once on the GUI thread after the application object exists.
void acceptTrimRequests();

// Returns the freed heap of this process alone to the system.
void trimOwnHeap();

// Lets the threads of this process share at most that many heaps; each further heap keeps
// its own freed memory. Call before the process starts its many threads.
void limitHeapArenas(int count);

// The signal a trim request travels by.
int trimRequestSignal();

// Makes the calling process end when its parent ends (a page host with its hall).
bool endWithParent();
