#pragma once

#include <QByteArray>
#include <QtGlobal>

// Native window handle: the top-level widget's winId() (an X11 window id on Linux).
// One integer type serves every handle the system passes around.
using LMHandle = quintptr;

// Implemented by every window that takes the client's own window messages.
class LMMessageReceiver
{
public:
    virtual ~LMMessageReceiver() = default;

    // Returns true when the message was handled; *result is the answer a sender sees.
    virtual bool winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result) = 0;

    // The WM_COPYDATA counterpart: a block of bytes tagged with a code, from a sender handle.
    virtual bool copyData(LMHandle from, quintptr code, const QByteArray &payload)
    {
        Q_UNUSED(from);
        Q_UNUSED(code);
        Q_UNUSED(payload);
        return false;
    }

    // Posted messages arrive here. A receiver standing for a window of another process
    // overrides it so that a post goes out without waiting for an answer.
    virtual void postedEvent(uint message, quintptr wParam, quintptr lParam)
    {
        qintptr ignored = 0;
        winEvent(message, wParam, lParam, &ignored);
    }
};

// The message layer: windows register their handle with a receiver; others post (queued)
// or send (answered) messages to that handle. Handles owned by another process are
// registered with a receiver that forwards over the process transport.
namespace LMMessages {

void registerWindow(LMHandle handle, LMMessageReceiver *receiver);
void unregisterWindow(LMHandle handle);
bool isWindow(LMHandle handle);

// Queued delivery on the GUI thread; false when no window has that handle now.
bool postMessage(LMHandle handle, uint message, quintptr wParam = 0, quintptr lParam = 0);

// Direct call on the GUI thread (a blocking queued call from other threads);
// 0 when the handle is unknown or the receiver did not handle the message.
qintptr sendMessage(LMHandle handle, uint message, quintptr wParam = 0, quintptr lParam = 0);

// WM_COPYDATA: delivered like sendMessage; true when the receiver took the data.
bool sendCopyData(LMHandle to, LMHandle from, quintptr code, const QByteArray &payload);

} // namespace LMMessages
