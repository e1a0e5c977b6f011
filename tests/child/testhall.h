/*
 * Records, in arrival order, each window message and each copy-data block the message layer
 * delivers to this widget once registerHall has registered its native window. Tests then ask
 * questions by scanning those lists. winEvent and copyData append to the public messages and
 * copies lists, and the query methods only read them. The destructor unregisters only if
 * registerHall ran.
 */
#pragma once

#include "browser/child/childipc.h"
#include "platform/messages.h"

#include <QList>
#include <QWidget>

// A top-level window standing in for the hall: registered with the message layer, it
// records every message and copy data a page host sends it.
class TestHall final : public QWidget, public LMMessageReceiver
{
public:
    struct Message { uint message; quintptr wParam; quintptr lParam; };
    struct Copy { LMHandle from; quintptr code; QByteArray payload; };

    explicit TestHall(QWidget *parent = nullptr) : QWidget(parent) {}
    ~TestHall() override
    {
        if (m_handle)
            LMMessages::unregisterWindow(m_handle);
    }

    LMHandle registerHall()
    {
        // winId() creates the native window if the widget has none yet, so the handle exists even
        // before the widget is shown.
        m_handle = LMHandle(winId());
        LMMessages::registerWindow(m_handle, this);
        return m_handle;
    }
    LMHandle handle() const { return m_handle; }

    bool winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result) override
    {
        // Every message is taken as handled, with a zero result when one is asked for.
        messages.append({message, wParam, lParam});
        if (result)
            *result = 0;
        return true;
    }
    bool copyData(LMHandle from, quintptr code, const QByteArray &payload) override
    {
        copies.append({from, code, payload});
        return true;
    }

    // Page windows announced with WM_IPC_PAGECREATED, in order.
    QList<LMHandle> createdPages() const
    {
        QList<LMHandle> pages;
        for (const Message &m : messages) {
            if (m.message == LMChildIpc::WM_IPC_PAGECREATED)
                pages.append(LMHandle(m.lParam));
        }
        return pages;
    }
    // UTF-16 texts of copy data with that code (titles, addresses).
    QStringList texts(quintptr code, LMHandle from = 0) const
    {
        QStringList list;
        for (const Copy &c : copies) {
            // A zero from matches every sender.
            if (c.code != code || (from && c.from != from))
                continue;
            // The payload is read as UTF-16 code units, so an odd trailing byte is dropped (7
            // bytes give 3 characters), and the text is cut at its first NUL.
            QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(c.payload.constData()),
                                              c.payload.size() / 2);
            const int end = text.indexOf(QChar(0));
            list.append(end < 0 ? text : text.left(end));
        }
        return list;
    }
    bool hasText(quintptr code, const QString &part) const
    {
        for (const QString &t : texts(code)) {
            if (t.contains(part))
                return true;
        }
        return false;
    }
    QList<QByteArray> links() const
    {
        QList<QByteArray> list;
        for (const Copy &c : copies) {
            if (c.code == LMChildIpc::CopyLink)
                list.append(c.payload);
        }
        return list;
    }
    int notifyCount(quintptr code) const
    {
        int n = 0;
        for (const Message &m : messages) {
            // The notify code sits in the low 16 bits of wParam, so 0x10005 counts for code 5.
            if (m.message == LMChildIpc::WM_IPC_PAGENOTIFY && (m.wParam & 0xFFFF) == code)
                ++n;
        }
        return n;
    }
    const Message *lastNotify(quintptr code) const
    {
        // Scans from the end to return the newest match. The pointer is valid only until messages
        // next grows.
        for (int i = messages.size() - 1; i >= 0; --i) {
            if (messages.at(i).message == LMChildIpc::WM_IPC_PAGENOTIFY && (messages.at(i).wParam & 0xFFFF) == code)
                return &messages.at(i);
        }
        return nullptr;
    }

    QList<Message> messages;
    QList<Copy> copies;

private:
    LMHandle m_handle = 0;
};
