#pragma once

#include <QtGlobal>

// The messages between the hall and its page-host processes. Copy data travels with the
// message layer's sendCopyData: `code` is the WM_COPYDATA code (its wParam) and `from`
// the extra value dwData (a cookie or a page window).
namespace LMChildIpc {

enum Message : uint {
    WM_CLOSE = 0x10,
    WM_COPYDATA = 74,
    WM_IPC_OPENPAGE = 1724,    // child IPC window, by itself: wParam cookie
    WM_IPC_PAGECREATED = 1725, // notify window: wParam cookie or -1, lParam page window or 0
    WM_IPC_NEWHOST = 1727,     // notify window: wParam requesting process id; result IPC window or 0
    WM_IPC_CREATEPAGE = 1734,  // child IPC window: result new blank page window or 0
    WM_IPC_CLOSEPAGE = 1736,   // child IPC window: lParam page window
    WM_IPC_PAGENOTIFY = 1739,  // notify window: wParam code | flag << 16
    // From the hall to a page window: shown (wParam 1) or hidden (0) with its tab or
    // window, and minimised with them (WM_SYSCOMMAND SC_MINIMIZE / SC_RESTORE).
    WM_SHOWWINDOW = 0x0018,
    WM_SYSCOMMAND = 0x0112,
};

enum SysCommand : quintptr {
    SC_MINIMIZE = 0xF020,
    SC_RESTORE = 0xF120,
};

// Copy-data codes to the child IPC window.
enum HostCopyCode : quintptr {
    CopyOpenPage = 1,  // dwData cookie, the URL (8-bit, NUL-terminated)
    CopyNavigate = 2,  // dwData page window, the URL for page command 5
    CopyNothing = 3,
    CopyReload = 4,    // dwData page window
    CopySetNotify = 6, // dwData page window, 4 bytes: the new notify window
    // The profile key (8-bit, NUL-terminated; none: off the record) of a host started
    // without one, before its first page; answered 1 by a host that took it.
    CopySetProfile = 7,
    // No data: start the engine and its renderer in the game profile the host holds, ahead
    // of its first page (a spare that knows its likely game); answered 1 by a host that
    // holds such a profile and has no page yet, 0 otherwise.
    CopyWarmUp = 8,
};

// Copy-data codes from a page to its notify window (dwData = page window).
enum PageCopyCode : quintptr {
    CopyTitle = 1,     // UTF-16 with terminator: title, or the address about to load
    CopyNavigated = 2, // UTF-16 with terminator: address after a top-level navigation
    CopyLink = 4,      // 8-bit link with terminator, or no data
};

// WM_IPC_PAGENOTIFY codes (low word of wParam).
enum NotifyCode : quintptr {
    NotifyBack = 0,
    NotifyForward = 1,
    NotifyScroll = 2,
    NotifyClick = 3,
    NotifyCrashed = 10, // the page's renderer ended abnormally; lParam page window
};

// Page commands (low word of wParam of the page command message).
enum PageCommand : quintptr {
    PageMarshal = 0,
    PageBack = 1,
    PageForward = 2,
    PageReload = 3,
    PageHome = 4,
    PageNavigate = 5,
};

// "KVT.WM_IPC_HTMLWND_COMMAND": a registered message, the same number in every process
// of this build (registered messages live in 0xC000..0xFFFF).
inline uint pageCommandMessage()
{
    static const uint message = [] {
        quint32 hash = 2166136261u;
        for (const char *c = "KVT.WM_IPC_HTMLWND_COMMAND"; *c; ++c)
            hash = (hash ^ quint8(*c)) * 16777619u;
        return 0xC000u + hash % 0x4000u;
    }();
    return message;
}

inline quintptr makeNotifyParam(quintptr code, quintptr flag)
{
    return (code & 0xFFFF) | ((flag & 0xFFFF) << 16);
}

} // namespace LMChildIpc
