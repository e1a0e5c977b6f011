#pragma once

#include <QPoint>
#include <QSize>
#include <QtGlobal>

class QEvent;

// Window-manager message numbers the windows exchange among themselves (posted through the
// message layer) and hand to their LMWndEvent handlers. The values are the classic ones so
// that a message and its parameters read the same everywhere.
namespace LMWm {
enum : uint {
    Move = 0x0003,
    Size = 0x0005,
    Activate = 0x0006,
    EraseBkgnd = 0x0014,
    ShowWindow = 0x0018,
    GetMinMaxInfo = 0x0024,
    NcCalcSize = 0x0083,
    NcHitTest = 0x0084,
    NcActivate = 0x0086,
    NcLButtonDown = 0x00A1,
    SysCommand = 0x0112,
};
}

// WM_SYSCOMMAND codes (wParam).
namespace LMSc {
enum : quintptr {
    Size = 0xF000,
    Move = 0xF010,
    Minimize = 0xF020,
    Maximize = 0xF030,
    Close = 0xF060,
    Restore = 0xF120,
    DragMove = 0xF012, // SC_MOVE | HTCAPTION
};
}

// Hit-test answers of onNcHitTest.
namespace LMHt {
enum : qintptr {
    Nowhere = 0,
    Client = 1,
    Caption = 2,
    Left = 10,
    Right = 11,
    Top = 12,
    TopLeft = 13,
    TopRight = 14,
    Bottom = 15,
    BottomLeft = 16,
    BottomRight = 17,
};
}

// WM_SIZE wParam and WM_ACTIVATE wParam values.
namespace LMSize { enum : quintptr { Restored = 0, Minimized = 1, Maximized = 2 }; }
namespace LMWa { enum : quintptr { Inactive = 0, Active = 1 }; }

// Packs two 16-bit values the way window messages carry points and sizes.
constexpr quintptr lmMakeLParam(int low, int high)
{
    return (quintptr(quint16(low)) | (quintptr(quint16(high)) << 16));
}
constexpr int lmLowWord(quintptr v) { return qint16(v & 0xFFFF); }
constexpr int lmHighWord(quintptr v) { return qint16((v >> 16) & 0xFFFF); }

// Limits a window asks for when it is maximised or resized (the lParam of GetMinMaxInfo).
struct LMMinMaxInfo
{
    QSize maxSize;
    QPoint maxPosition;
    QSize minTrackSize;
    QSize maxTrackSize;
};

// One message as the handlers see it. For messages that stem from a toolkit event, event
// points to it; pos is the cursor position in screen coordinates where that matters.
struct LMNativeMessage
{
    uint message = 0;
    quintptr wParam = 0;
    quintptr lParam = 0;
    QPoint pos;
    QEvent *event = nullptr;
};

// Native-message handlers of a frameless window. Subclasses override the ones they need;
// the window base calls them from its message dispatch and from the matching Qt events.
class LMWndEvent
{
public:
    virtual ~LMWndEvent() = default;

    virtual void onMove(const LMNativeMessage &msg, qintptr *result) { Q_UNUSED(msg); Q_UNUSED(result); }
    virtual void onSize(const LMNativeMessage &msg, qintptr *result) { Q_UNUSED(msg); Q_UNUSED(result); }
    // true: *result holds the hit-test answer (an LMHt value).
    virtual bool onNcHitTest(const LMNativeMessage &msg, qintptr *result) { Q_UNUSED(msg); Q_UNUSED(result); return false; }
    virtual void onGetMinMaxInfo(const LMNativeMessage &msg, qintptr *result) { Q_UNUSED(msg); Q_UNUSED(result); }
    virtual void onSysCommand(const LMNativeMessage &msg, qintptr *result) { Q_UNUSED(msg); Q_UNUSED(result); }
    virtual void onShowWindow(const LMNativeMessage &msg, qintptr *result) { Q_UNUSED(msg); Q_UNUSED(result); }
    virtual void onNcLButtonDown(const LMNativeMessage &msg, qintptr *result) { Q_UNUSED(msg); Q_UNUSED(result); }
    virtual void onActivate(const LMNativeMessage &msg, qintptr *result) { Q_UNUSED(msg); Q_UNUSED(result); }
    virtual void onNcActivate(const LMNativeMessage &msg, qintptr *result) { Q_UNUSED(msg); Q_UNUSED(result); }
};
