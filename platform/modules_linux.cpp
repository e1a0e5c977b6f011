#include "platform/modules.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the image is a whole shared object of this machine: a cut-short file would map
// pages past its end and end the process at the first touch instead of failing to load.
bool wholeSharedObject(const char *begin, size_t size)
{
    if (size < sizeof(Elf64_Ehdr))
        return false;
    Elf64_Ehdr header;
    std::memcpy(&header, begin, sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_type != ET_DYN || header.e_phentsize != sizeof(Elf64_Phdr))
        return false;
    if (header.e_phoff > size || header.e_phnum > (size - header.e_phoff) / sizeof(Elf64_Phdr))
        return false;
    if (header.e_shoff != 0
        && (header.e_shoff > size || header.e_shnum > (size - header.e_shoff) / sizeof(Elf64_Shdr)))
        return false;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, begin + header.e_phoff + i * sizeof(Elf64_Phdr), sizeof segment);
        if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)
            return false;
    }
    return true;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Whether the open file holds exactly the image.
bool sameContent(int fd, const char *begin, size_t size)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || size_t(st.st_size) != size)
        return false;
    void *mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return false;
    const bool same = std::memcmp(mapped, begin, size) == 0;
    ::munmap(mapped, size);
    return same;
}

void *openPath(const QByteArray &path, QString *error)
{
    void *module = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module && error)
        *error = QString::fromLocal8Bit(::dlerror());
    return module;
}

// The path of the cached copy, written (through a private name, then renamed, so a copy
// some process has loaded is never changed) when it is missing or differs; empty when the
// cache folder cannot be used. The loader knows a module by its path: the name holds the
// size, and a copy already loaded under it is the same module.
QByteArray cachedCopy(const char *name, const char *begin, size_t size)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/lmgamebox/modules");
    if (folder.startsWith(QLatin1String("/lmgamebox")) || !QDir().mkpath(folder))
        return QByteArray();
    const QByteArray path = QFile::encodeName(QStringLiteral("%1/%2-%3.so").arg(folder, QLatin1String(name)).arg(size));
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    const bool same = fd >= 0 && sameContent(fd, begin, size);
    if (fd >= 0)
        ::close(fd);
    if (same)
        return path;
    const QByteArray temporary = path + ".tmp" + QByteArray::number(::getpid());
    fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
    if (fd < 0)
        return QByteArray();
    const bool written = writeAll(fd, begin, size);
    ::close(fd);
    if (!written || ::rename(temporary.constData(), path.constData()) != 0) {
        ::unlink(temporary.constData());
        return QByteArray();
    }
    return path;
}

int memoryCopy(const char *name, const char *begin, size_t size)
{
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd >= 0 && !writeAll(fd, begin, size)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

namespace LMModules {

void *loadCarried(const char *name, const char *begin, const char *end, QString *error)
{
    const size_t size = end > begin ? size_t(end - begin) : 0;
    if (size == 0) {
        if (error)
            *error = QStringLiteral("the executable carries no module \"%1\"").arg(QLatin1String(name));
        return nullptr;
    }
    if (!wholeSharedObject(begin, size)) {
        if (error)
            *error = QStringLiteral("module \"%1\" is not a whole shared object").arg(QLatin1String(name));
        return nullptr;
    }
    const QByteArray cached = cachedCopy(name, begin, size);
    if (!cached.isEmpty())
        return openPath(cached, error);
    // Loaded once per process, so the descriptor's name cannot stand for an earlier module.
    const int fd = memoryCopy(name, begin, size);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("module \"%1\" could not be written: %2")
                         .arg(QLatin1String(name), QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    void *module = openPath("/proc/self/fd/" + QByteArray::number(fd), error);
    ::close(fd);
    return module;
}

void *resolve(void *module, const char *symbol)
{
    return module ? ::dlsym(module, symbol) : nullptr;
}

} // namespace LMModules
