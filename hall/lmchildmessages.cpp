/*
 * Turns raw window messages and WM_COPYDATA payloads into typed Qt signals. decode handles message
 * numbers, decodeCopyData handles copy-data codes, and utf16Text turns a payload into text. The
 * class keeps no state, so its methods may be called in any order.
 */
#include "hall/lmchildmessages.h"

#include "browser/child/childipc.h"
#include "core/lmwindowmessages.h"

#include <cstring>

using namespace LMChildIpc;

LMChildMessages::LMChildMessages(QObject *parent)
    : QObject(parent)
{
}

QString LMChildMessages::utf16Text(const QByteArray &payload)
{
    // An odd trailing byte is dropped: a 7-byte payload gives 3 units and copies 6 bytes. The text
    // then stops at the first zero unit, so "A\0B" yields "A".
    const int units = int(payload.size() / 2);
    QString text(units, Qt::Uninitialized);
    std::memcpy(text.data(), payload.constData(), size_t(units) * 2);
    const int end = text.indexOf(QChar(0));
    return end < 0 ? text : text.left(end);
}

bool LMChildMessages::decode(uint message, quintptr wParam, quintptr lParam)
{
    switch (message) {
    case WM_IPC_PAGECREATED:
        if (lParam)
            emit pageCreated(wParam, LMHandle(lParam));
        return true;
    case WM_IPC_PAGENOTIFY:
        if (wParam == NotifyCrashed && lParam)
            emit pageCrashed(LMHandle(lParam));
        return true;
    case PageGoneMessage:
        emit pageGone(LMHandle(lParam));
        return true;
    case LMWindowMessage::OpenSmallGame:
        // Sent (not posted) by the alt-account list of this process: the record lives
        // while the message is handled.
        if (const auto *info = reinterpret_cast<const LMSmallInfo *>(wParam))
            emit smallGameRequested(*info);
        return true;
    default:
        return false;
    }
}

bool LMChildMessages::decodeCopyData(LMHandle from, quintptr code, const QByteArray &payload)
{
    const quintptr low = code & 0xFFFF;
    // A navigated code with any bit set above the low 16 counts as a title; only the exact
    // navigated code reports an address. Any other code emits nothing but is still claimed.
    if (low == CopyTitle || (low == CopyNavigated && code != CopyNavigated))
        emit pageTitle(from, utf16Text(payload), payload);
    else if (code == CopyNavigated)
        emit pageNavigated(from, utf16Text(payload));
    return true;
}
