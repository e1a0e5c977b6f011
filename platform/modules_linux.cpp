#include "platform/modules.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// dlopen through the descriptor: the file checked is the file loaded, whatever replaces
// the name meanwhile.
void *openDescriptor(int fd, QString *error)
{
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(fd);
    void *module = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module && error)
        *error = QString::fromLocal8Bit(::dlerror());
    return module;
}

// A descriptor of the cached copy, written (through a private name, then renamed) when it
// is missing or differs; -1 when the cache folder cannot be used.
int cachedCopy(const char *name, const char *begin, size_t size)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/lmgamebox/modules");
    if (folder.startsWith(QLatin1String("/lmgamebox")) || !QDir().mkpath(folder))
        return -1;
    const QByteArray path = QFile::encodeName(QStringLiteral("%1/%2-%3.so").arg(folder, QLatin1String(name)).arg(size));
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && sameContent(fd, begin, size))
        return fd;
    if (fd >= 0)
        ::close(fd);
    const QByteArray temporary = path + ".tmp" + QByteArray::number(::getpid());
    fd = ::open(temporary.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
    if (fd < 0)
        return -1;
    if (!writeAll(fd, begin, size) || ::rename(temporary.constData(), path.constData()) != 0) {
        ::close(fd);
        ::unlink(temporary.constData());
        return -1;
    }
    return fd;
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
    int fd = cachedCopy(name, begin, size);
    if (fd < 0)
        fd = memoryCopy(name, begin, size);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("module \"%1\" could not be written: %2")
                         .arg(QLatin1String(name), QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    void *module = openDescriptor(fd, error);
    ::close(fd);
    return module;
}

void *resolve(void *module, const char *symbol)
{
    return module ? ::dlsym(module, symbol) : nullptr;
}

} // namespace LMModules
