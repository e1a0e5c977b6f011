#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The four 16-bit parts of a file version: major, minor, build, revision.
struct LMFileVersion {
    quint16 major = 0;
    quint16 minor = 0;
    quint16 build = 0;
    quint16 revision = 0;
};

// The build's own version, compiled into every executable of this tree.
LMFileVersion buildVersion();

// The version a file carries. For the running executable: the build's version. For other
// files, in this order: the ".lmversion" section of an ELF file of this build (so one
// copy of the client can read another's version), else a text file beside it with the
// extension ".version" added to the file's name, holding "a.b.c.d". Nothing when neither.
std::optional<LMFileVersion> getFileVersion(const QString &path);

// The described system's old-Windows and 32-on-64 tests; neither applies on Linux.
bool isWindowsXP();
bool isWow64();

struct LMMemoryStatus {
    quint64 totalBytes = 0;
    quint64 availableBytes = 0;
    int loadPercent = 0;   // share of memory in use, 0..100
};

// From /proc/meminfo (MemTotal, MemAvailable); nothing when it cannot be read.
std::optional<LMMemoryStatus> memoryStatus();
