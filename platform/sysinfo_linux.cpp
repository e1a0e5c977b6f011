/*
 * Supplies version and memory facts. The build's version is compiled into a tagged record in its
 * own ELF section; buildVersion returns it directly, and elfVersion finds it in another executable
 * by walking that file's section headers. getFileVersion tries the running executable, then that
 * ELF section, then a sidecar text file. memoryStatus derives usage from /proc/meminfo, and the
 * two Windows tests always answer false.
 */
#include "platform/sysinfo.h"

#include "platform/processes.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstring>
#include <elf.h>

namespace {

// The version record placed in its own ELF section so that getFileVersion can read it
// from another executable of this build without running it.
struct VersionRecord {
    // Tag that elfVersion compares before trusting a section of this name.
    char magic[8];
    quint16 parts[4];
};

__attribute__((used, section(".lmversion")))
const VersionRecord g_versionRecord = {
    {'L', 'M', 'V', 'E', 'R', 'S', '0', '1'},
    {LM_VERSION_MAJOR, LM_VERSION_MINOR, LM_VERSION_BUILD, LM_VERSION_REVISION},
};

// Always holds a value; the optional only matches the return type of the other readers.
std::optional<LMFileVersion> fromParts(const quint16 parts[4])
{
    return LMFileVersion{parts[0], parts[1], parts[2], parts[3]};
}

// Reads the ".lmversion" section of a 64-bit little-endian ELF file.
std::optional<LMFileVersion> elfVersion(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Elf64_Ehdr header;
    // Rejects a short read, a non-ELF file, a 32-bit file, section headers of an unexpected size,
    // a name table index out of range, or more than 4096 sections, which bounds the loop below.
    if (file.read(reinterpret_cast<char *>(&header), sizeof header) != sizeof header
        || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum
        || header.e_shnum > 4096)
        return std::nullopt;
    // Reads section header index at e_shoff + index × sizeof(Elf64_Shdr). Example: index 3 lies at
    // e_shoff + 192.
    auto section = [&](int index) -> std::optional<Elf64_Shdr> {
        Elf64_Shdr s;
        if (!file.seek(qint64(header.e_shoff + quint64(index) * sizeof s))
            || file.read(reinterpret_cast<char *>(&s), sizeof s) != sizeof s)
            return std::nullopt;
        return s;
    };
    const auto names = section(header.e_shstrndx);
    // The section name table is limited to 1 MiB before it is read whole.
    if (!names || names->sh_size > (1u << 20) || !file.seek(qint64(names->sh_offset)))
        return std::nullopt;
    const QByteArray nameTable = file.read(qint64(names->sh_size));
    for (int i = 0; i < header.e_shnum; ++i) {
        const auto s = section(i);
        // sh_name is an offset into the name table; an offset out of range skips the section.
        if (!s || s->sh_name >= quint64(nameTable.size()))
            continue;
        if (qstrcmp(nameTable.constData() + s->sh_name, ".lmversion") != 0 || s->sh_size < sizeof(VersionRecord))
            continue;
        VersionRecord record;
        // The first ".lmversion" section decides: a wrong tag returns nothing without searching
        // further.
        if (!file.seek(qint64(s->sh_offset))
            || file.read(reinterpret_cast<char *>(&record), sizeof record) != sizeof record
            || std::memcmp(record.magic, g_versionRecord.magic, sizeof record.magic) != 0)
            return std::nullopt;
        return fromParts(record.parts);
    }
    return std::nullopt;
}

std::optional<LMFileVersion> sidecarVersion(const QString &path)
{
    QFile file(path + QStringLiteral(".version"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})\\.(\\d{1,5})\\.(\\d{1,5})\\.(\\d{1,5})$"));
    const auto match = form.match(QString::fromLatin1(file.read(64)).trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    quint16 parts[4];
    for (int i = 0; i < 4; ++i) {
        const uint value = match.captured(i + 1).toUInt();
        if (value > 0xFFFF)
            return std::nullopt;
        parts[i] = quint16(value);
    }
    return fromParts(parts);
}

} // namespace

LMFileVersion buildVersion()
{
    return *fromParts(g_versionRecord.parts);
}

std::optional<LMFileVersion> getFileVersion(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    // Canonical paths resolve links, so any path to the running file returns the compiled version
    // without reading the file.
    if (info.canonicalFilePath() == QFileInfo(currentExecutablePath()).canonicalFilePath())
        return buildVersion();
    if (auto version = elfVersion(path))
        return version;
    return sidecarVersion(path);
}

bool isWindowsXP()
{
    return false;
}

bool isWow64()
{
    return false;
}

// Values are in kB and are multiplied by 1024. A missing MemAvailable leaves available at 0, so
// load reads 100. Example: total 8000000 kB and available 2000000 kB give load 75; integer
// division rounds down, so 33.3 % becomes 33.
std::optional<LMMemoryStatus> memoryStatus()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    quint64 total = 0;
    quint64 available = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields.at(0) == "MemTotal:")
            total = fields.at(1).toULongLong() * 1024;
        else if (fields.at(0) == "MemAvailable:")
            available = fields.at(1).toULongLong() * 1024;
    }
    if (total == 0)
        return std::nullopt;
    LMMemoryStatus status;
    status.totalBytes = total;
    // Clamped so that the subtraction below cannot wrap around.
    status.availableBytes = qMin(available, total);
    status.loadPercent = int((total - status.availableBytes) * 100 / total);
    return status;
}
