/*
 * Installs a handler for the fatal signals; it writes a dump, kills the listed game processes,
 * starts the reporter and re-raises the signal. installCrashHandler copies the dump name and
 * report switch into fixed buffers, warms up backtrace and sets an alternate stack before
 * registering the handler. As a result, the handler only touches raw file descriptors and static
 * arrays. The game process list is a fixed array of atomic slots: adding claims the first zero
 * slot, and removing clears the first slot that holds the pid.
 */
#include "platform/crashhandler.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

extern char **environ;

namespace {

const int FatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// A pid added while all 256 slots are taken is dropped without notice.
constexpr int MaxGameProcesses = 256;

// Everything the handler needs is prepared here beforehand: it must not allocate.
char g_dumpFile[256];
char g_reportSwitch[64];
bool g_startReporter = false;
// Zero marks a free slot; atomics let the handler read slots that another thread may be changing.
std::atomic<pid_t> g_gameProcesses[MaxGameProcesses];
alignas(16) char g_alternateStack[64 * 1024];

void writeText(int fd, const char *text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        // An interrupted write is retried, and a partial write advances the pointer. An error or a
        // zero-length write gives up quietly, since nothing can be reported from here.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        left -= size_t(n);
    }
}

void writeNumber(int fd, unsigned long long value, unsigned base)
{
    char digits[32];
    int at = int(sizeof digits) - 1;
    digits[at] = '\0';
    do {
        // Digits are filled backwards from the end of the buffer. For example, 255 in base 16
        // fills "ff" and prints "0xff". The do-while still prints "0" for zero.
        digits[--at] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 && at > 0);
    if (base == 16)
        writeText(fd, "0x");
    writeText(fd, digits + at);
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "signal";
    }
}

void writeDump(int sig, const siginfo_t *info)
{
    // Mode 0600 keeps the dump readable by this user only; O_TRUNC replaces a dump from an earlier
    // crash. The name is relative, so the dump lands in the current folder.
    const int fd = ::open(g_dumpFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeText(fd, "lmgamebox crash\nsignal: ");
    writeNumber(fd, unsigned(sig), 10);
    writeText(fd, " ");
    writeText(fd, signalName(sig));
    writeText(fd, "\naddress: ");
    writeNumber(fd, reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr), 16);
    writeText(fd, "\npid: ");
    writeNumber(fd, unsigned(::getpid()), 10);
    writeText(fd, "\nbacktrace:\n");
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::fsync(fd);
    ::close(fd);
}

void endGameProcesses()
{
    for (auto &slot : g_gameProcesses) {
        const pid_t pid = slot.load();
        if (pid > 0)
            ::kill(pid, SIGKILL);
    }
}

void startReporter()
{
    if (!g_startReporter)
        return;
    // /proc/self/exe in the new process is still this executable, even if its file was
    // replaced since.
    char exe[] = "/proc/self/exe";
    char *argv[] = {exe, g_reportSwitch, nullptr};
    // The vfork child only calls setsid, execve and _exit while it shares the parent's memory;
    // setsid puts the reporter in a session of its own.
    const pid_t pid = ::vfork();
    if (pid == 0) {
        ::setsid();
        ::execve(exe, argv, environ);
        ::_exit(127);
    }
}

// Afterwards the default action is set again and the signal is raised, so the process ends with
// that same signal instead of returning to the faulting instruction.
void onFatalSignal(int sig, siginfo_t *info, void *)
{
    writeDump(sig, info);
    endGameProcesses();
    startReporter();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

} // namespace

void installCrashHandler(const char *dumpFileName, const char *reportSwitch)
{
    // Copying at most size-1 bytes leaves the last byte of the zero-filled global as the
    // terminator, so longer names are cut short. A null name leaves the path empty, and open then
    // fails.
    std::strncpy(g_dumpFile, dumpFileName ? dumpFileName : "", sizeof g_dumpFile - 1);
    g_startReporter = reportSwitch && *reportSwitch;
    if (g_startReporter)
        std::strncpy(g_reportSwitch, reportSwitch, sizeof g_reportSwitch - 1);

    // backtrace() loads its unwinder on first use; do that now, not inside the handler.
    void *warmUp[2];
    ::backtrace(warmUp, 2);

    // A stack overflow leaves no stack to run the handler on.
    stack_t alternate = {};
    alternate.ss_sp = g_alternateStack;
    alternate.ss_size = sizeof g_alternateStack;
    ::sigaltstack(&alternate, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = onFatalSignal;
    // SA_ONSTACK runs the handler on the alternate stack. SA_RESETHAND restores the default action
    // on entry, so a second fault inside the handler ends the process instead of recursing.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : FatalSignals)
        ::sigaction(sig, &action, nullptr);
}

void addCrashGameProcess(qint64 pid)
{
    for (auto &slot : g_gameProcesses) {
        pid_t empty = 0;
        // Only a free slot is claimed, so two threads adding at once never take the same slot; the
        // same pid added twice takes two slots.
        if (slot.compare_exchange_strong(empty, pid_t(pid)))
            return;
    }
}

void removeCrashGameProcess(qint64 pid)
{
    for (auto &slot : g_gameProcesses) {
        pid_t expected = pid_t(pid);
        // Clears only the first slot holding pid, so a pid added twice needs two removals.
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}
