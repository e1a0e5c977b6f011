#pragma once

#include <QtGlobal>

// Fatal signals (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL). On one, in this order and
// with async-signal-safe calls only:
//   1. the dump file (dumpFileName in the current folder) is written: signal, fault
//      address, process id and a backtrace;
//   2. the game processes registered below are ended (the hall cannot take message 1824
//      from a signal handler: it may be the very thread that failed);
//   3. the running executable is started again with the one argument reportSwitch, in a
//      process of its own, to ask the user whether to restart;
//   4. the signal's default action ends the process.
// Call once, early; the strings are copied.
void installCrashHandler(const char *dumpFileName, const char *reportSwitch);

// Page-host processes the crash handler ends before the process goes (at most 256 at once).
void addCrashGameProcess(qint64 pid);
void removeCrashGameProcess(qint64 pid);
