#include "app/lmmodes.h"

#include "app/lmrunmode.h"
#include "platform/processes.h"

#include <QProcess>
#include <QThread>

#include <cstdio>

namespace {

// The old client may still hold its files for a moment after it was ended; a copy that
// keeps failing after this many passes (10 ms apart) will not succeed.
constexpr int MaxCopyPasses = 500;
constexpr int PassPauseMs = 10;

} // namespace

// An update package started by the updater with "-StartUpdate" and the install folder
// (ending with "/"): ends running clients, puts itself in place as uninstaller and client,
// and starts the client.
int runUpdate(const QStringList &args)
{
    killProcessesByName(LMRunModes::clientFileName());

    const QString folder = args.value(1);
    int exitCode = 0;
    if (args.value(0).startsWith(QLatin1String("-StartUpdate")) && !folder.isEmpty()) {
        bool copied = false;
        for (int pass = 0; pass < MaxCopyPasses && !copied; ++pass) {
            // Each copy lands whole or not at all (temporary name, then rename).
            copied = copySelfTo(folder, LMRunModes::uninstallerFileName())
                  && copySelfTo(folder, LMRunModes::clientFileName());
            QThread::msleep(PassPauseMs);
        }
        if (!copied) {
            std::fprintf(stderr, "update: could not copy the client into %s after %d attempts; "
                                 "the installed client is left as it was\n",
                         qUtf8Printable(folder), MaxCopyPasses);
            exitCode = 1;
        }
    }
    // The client in the folder starts either way: the new one, or the old one kept intact.
    // Without a folder there is no client to start (a bare name would be looked up in PATH).
    // An update that pkexec runs as root starts the client as the user who asked for it.
    if (!folder.isEmpty())
        startDetachedAsInvokingUser(folder + LMRunModes::clientFileName(), {});
    return exitCode;
}
