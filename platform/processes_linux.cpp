/*
 * Starts programs, raising them through pkexec when their folder is not writable, and finds, kills
 * and waits for processes by reading /proc. It also copies executables through a temporary file
 * and a rename, and coordinates heap trimming across running copies of the same executable. A trim
 * request travels as a real-time signal: trimAllWorkingSets sends it to same-user processes of
 * this executable that catch it. acceptTrimRequests installs the handler that forwards it through
 * a pipe to a notifier on the GUI thread, so malloc_trim runs outside the signal handler.
 * acceptTrimRequests needs an existing QCoreApplication, since the notifier is made its child.
 */
#include "platform/processes.h"

#include "platform/privileges.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <malloc.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// /proc/<pid>/exe names the executable; after the file was replaced or removed the
// kernel adds " (deleted)", which does not change whose process it is.
QString executableOfProcess(const QString &pid)
{
    // A link that cannot be read, such as one of another user's process or of a process that has
    // ended, gives an empty string; killProcessesByName skips such entries.
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    const QLatin1String deleted(" (deleted)");
    // Example: "/usr/bin/app (deleted)" becomes "/usr/bin/app".
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target;
}

// The nearest folder on the path that exists: a folder still to be made is made in it.
QString existingFolderOf(const QString &path)
{
    QFileInfo info(path);
    // Climbs one parent at a time; the root test and the self-parent test both stop the loop at
    // the top. Example: for "/home/u/a/b" where only "/home/u" exists, the result is "/home/u".
    while (!info.exists() && !info.isRoot() && info.absolutePath() != info.absoluteFilePath())
        info = QFileInfo(info.absolutePath());
    return info.absoluteFilePath();
}

// Write end of the pipe that turns a trim request signal into an event of the GUI thread.
int s_trimPipe = -1;

// Only write() runs here, and errno is put back so that the interrupted code sees its own value.
// The pipe is non-blocking, so a full pipe makes the write fail instead of hanging; the bytes
// already in it still wake the reader.
void onTrimSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(s_trimPipe, &byte, 1);
    errno = saved;
}

// Whether the process catches the signal (its "SigCgt" mask): never send a request to a
// process that would be ended by it.
bool catchesSignal(const QString &pid, int signal)
{
    // Reads at most 64 lines of at most 512 bytes each. The mask is hexadecimal with bit (signal -
    // 1) set for a caught signal. Example: signal 10 tests bit 9, the value 0x200.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (int i = 0; i < 64; ++i) {
        const QByteArray line = status.readLine(512);
        if (line.isEmpty())
            break;
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            // A missing or unparsable mask counts as not caught.
            return ok && (mask >> (signal - 1)) & 1;
        }
    }
    return false;
}

// pkexec's answers for a dismissed or refused authentication.
constexpr int PkexecDismissed = 126;
constexpr int PkexecNotAuthorized = 127;

// Repeats until every byte is out, since write() may take only part of the buffer; it retries on
// EINTR and gives up on an error or a write of zero bytes.
bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

// Only a root process started through pkexec, with PKEXEC_UID holding a nonzero number, drops back
// to that user through setpriv. Example: PKEXEC_UID=1000 with primary group 1000 runs "setpriv
// --reuid=1000 --regid=1000 --init-groups program args...". A uid with no passwd entry returns
// false and starts nothing.
bool startDetachedAsInvokingUser(const QString &program, const QStringList &arguments)
{
    bool isNumber = false;
    const uint uid = qEnvironmentVariable("PKEXEC_UID").toUInt(&isNumber);
    if (::geteuid() != 0 || !isNumber || uid == 0)
        return QProcess::startDetached(program, arguments);
    const passwd *user = ::getpwuid(uid_t(uid));
    if (!user)
        return false;
    return QProcess::startDetached(QStringLiteral("setpriv"),
                                   QStringList{QStringLiteral("--reuid=%1").arg(uid),
                                               QStringLiteral("--regid=%1").arg(user->pw_gid),
                                               QStringLiteral("--init-groups"), program}
                                       + arguments);
}

// An empty folder, or an admin answer from isUserAdmin, never needs elevation. Otherwise write
// access is tested on the nearest existing folder, so a folder still to be made is judged by its
// parent. Example: "/opt/x/new", where "/opt/x" exists but is not writable, needs elevation.
bool elevationNeededFor(const QString &folder)
{
    bool admin = false;
    if (folder.isEmpty() || (isUserAdmin(&admin) && admin))
        return false;
    const QString existing = existingFolderOf(folder);
    return ::access(QFile::encodeName(existing).constData(), W_OK) != 0;
}

bool runElevated(const QString &program, const QString &parameters, bool elevate,
                 const QString &changedFolder, bool *refused)
{
    if (refused)
        *refused = false;
    const QStringList args = QProcess::splitCommand(parameters);
    const QFileInfo info(program);
    // Folder to judge: the one the caller names, else the program's own folder when its path is
    // absolute, else none, which never asks for elevation.
    const QString folder = !changedFolder.isEmpty() ? changedFolder
                         : info.isAbsolute()        ? info.absolutePath()
                                                    : QString();
    if (!elevate || !elevationNeededFor(folder))
        return QProcess::startDetached(program, args);

    // Elevation that cannot be offered is reported as a refusal, so callers treat it like a
    // dismissed prompt.
    if (!isElevationAvailable()) {
        if (refused)
            *refused = true;
        return false;
    }
    // pkexec clears the environment; the started window still needs the display and the
    // user's folders, whose entries it changes.
    QStringList env;
    for (const char *name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "HOME",
                             "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "LMGAMEBOX_SITE",
                             "LMGAMEBOX_SIGNING_KEY"}) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty())
            env << QString::fromLatin1(name) + QLatin1Char('=') + QString::fromLocal8Bit(value);
    }
    QProcess pkexec;
    pkexec.setProcessChannelMode(QProcess::ForwardedChannels);
    // Command shape: "pkexec env NAME=value ... program args"; env applies the kept entries and
    // then runs the program.
    pkexec.start(QStringLiteral("pkexec"), QStringList{QStringLiteral("env")} + env + QStringList{program} + args);
    if (!pkexec.waitForStarted(-1))
        return false;
    // Waits without a timeout, so the calling thread blocks until the process pkexec started has
    // ended.
    if (!pkexec.waitForFinished(-1)) {
        qWarning("pkexec: %s", qUtf8Printable(pkexec.errorString()));
        return false;
    }
    // A crash gives -1, which matches neither refusal code. Any other exit code, including a
    // failure of the program itself, returns true.
    const int code = pkexec.exitStatus() == QProcess::NormalExit ? pkexec.exitCode() : -1;
    if (code == PkexecDismissed || code == PkexecNotAuthorized) {
        if (refused)
            *refused = true;
        return false;
    }
    return true;
}

// Matches the executable's file name exactly and case-sensitively. Other processes are killed
// during the scan, while this process is killed only after it, so a match on itself cannot cut the
// scan short. The result is false only when /proc lists no folders.
bool killProcessesByName(const QString &name)
{
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (entries.isEmpty())
        return false;
    const QString self = QString::number(::getpid());
    bool killSelf = false;
    for (const QString &pid : entries) {
        bool isNumber = false;
        const qint64 id = pid.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        const QString exe = executableOfProcess(pid);
        if (exe.isEmpty() || QFileInfo(exe).fileName() != name)
            continue;
        if (pid == self)
            killSelf = true;
        else
            ::kill(pid_t(id), SIGKILL);
    }
    if (killSelf)
        ::kill(::getpid(), SIGKILL);
    return true;
}

int killProcessHandle(qint64 pid)
{
    if (pid > 0)
        ::kill(pid_t(pid), SIGKILL);
    return -1;
}

// Polls every 20 ms. A process counts as ended when its stat file cannot be opened, or when its
// state letter is Z. The letter is read two characters after the last ")", since the command name
// may hold ")". Example: "123 (a b) S 1 ..." has ")" at index 8, so index 10 gives 'S'. With msecs
// 0, a running process gives false after one check.
bool waitForProcessEnd(qint64 pid, int msecs)
{
    if (pid <= 0)
        return true;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // A zombie has ended too: its state letter is Z.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        const int paren = line.lastIndexOf(')');
        if (paren < 0 || paren + 2 >= line.size() || line.at(paren + 2) == 'Z')
            return true;
        if (timer.elapsed() >= msecs)
            return false;
        QThread::msleep(20);
    }
}

QString currentExecutablePath()
{
    return executableOfProcess(QStringLiteral("self"));
}

bool copySelfTo(const QString &folder, const QString &fileName)
{
    // /proc/self/exe reads the running image even when its file was replaced meanwhile.
    return copyExecutableTo(QStringLiteral("/proc/self/exe"), folder, fileName);
}

// Target is folder + fileName joined as they stand, so folder must end with a separator. The copy
// goes to a hidden temporary file in the target's folder and is then renamed over the target, so a
// reader sees the old file or the whole new one. Example: "/opt/app/" and "client" in process 4242
// give "/opt/app/.client.part4242".
bool copyExecutableTo(const QString &source, const QString &folder, const QString &fileName)
{
    const QString target = folder + fileName;
    const QFileInfo targetInfo(target);
    // Failures that no retry can mend are found before anything is copied.
    if (targetInfo.isDir() || !QFileInfo(targetInfo.absolutePath()).isDir()
        || ::access(QFile::encodeName(targetInfo.absolutePath()).constData(), W_OK) != 0)
        return false;
    const QByteArray temp = QFile::encodeName(
        targetInfo.absolutePath() + QStringLiteral("/.%1.part%2").arg(targetInfo.fileName()).arg(::getpid()));

    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        // A read error other than EINTR marks the copy as failed; zero means the end of the
        // source.
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        if (!writeAll(out, buffer, n)) {
            ok = false;
            break;
        }
    }
    ::close(in);
    // fsync and close run even after a failed copy, so the descriptor is always closed. The data
    // reaches the disk before the rename makes it visible under the target name.
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ok = ok && ::rename(temp.constData(), QFile::encodeName(target).constData()) == 0;
    // On any failure only the temporary file is removed; an existing target stays untouched.
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}

int trimRequestSignal()
{
    // SIGRTMIN is read at run time under glibc, so the number comes from a function; sender and
    // receiver both call it to agree on it.
    return SIGRTMIN + 5;
}

// Trims this process first, then signals only numeric /proc entries other than itself that the
// real user owns and that run the same executable. A process must also catch the signal, because
// an uncaught real-time signal ends the process.
bool trimAllWorkingSets()
{
    ::malloc_trim(0);
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QString exe = executableOfProcess(self);
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (pids.isEmpty())
        return false;
    const uint uid = ::getuid();
    for (const QString &pid : pids) {
        bool number = false;
        const pid_t id = pid.toInt(&number);
        if (!number || pid == self)
            continue;
        struct stat info {};
        if (::stat(QFile::encodeName(QStringLiteral("/proc/") + pid).constData(), &info) != 0 || info.st_uid != uid)
            continue;
        if (executableOfProcess(pid) == exe && catchesSignal(pid, trimRequestSignal()))
            ::kill(id, trimRequestSignal());
    }
    return true;
}

void trimOwnHeap()
{
    ::malloc_trim(0);
}

void limitHeapArenas(int count)
{
    ::mallopt(M_ARENA_MAX, count);
}

// A second call returns at once. Both pipe ends are non-blocking: the handler never blocks, and
// the reader drains every byte, so a burst of signals gives one trim. The notifier is connected
// before the handler is installed, so the first byte already has a reader. SA_RESTART lets system
// calls interrupted by the signal resume instead of failing with EINTR.
void acceptTrimRequests()
{
    if (s_trimPipe >= 0)
        return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    s_trimPipe = fds[1];
    auto *notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd = fds[0]] {
        char buffer[64];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        ::malloc_trim(0);
        qDebug("memory trimmed on request");
    });
    struct sigaction action {};
    action.sa_handler = onTrimSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(trimRequestSignal(), &action, nullptr);
}

bool endWithParent()
{
    return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0;
}
