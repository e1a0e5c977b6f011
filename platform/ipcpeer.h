#pragma once

#include "platform/messages.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class QLocalSocket;

// One connection of the message layer to another process of the client (the hall and one
// of its page hosts). Windows of the other side are registered here under their handles
// with a receiver that forwards posts, sends and copy data as frames:
//   u32 length of the rest | u8 kind | u32 serial | u64 target | u32 message |
//   u64 wParam | u64 lParam | u64 from | payload
// (little-endian). A send waits for its answer frame for a bounded time only, so a hung
// peer never freezes this process; while it waits, sends from the peer are served, as a
// window procedure would serve them. Frames from the peer are untrusted: a malformed one
// drops the connection, messages outside the accepted set are ignored.
class LMIpcPeer final : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxPayload = 1 << 20;
    static constexpr int MaxRemoteWindows = 256;
    static constexpr int DefaultSendTimeoutMs = 1000;
    static constexpr uint CopyDataMessage = 74; // WM_COPYDATA, for the accepted set

    // Takes over a connected socket. mainWindow is this side's window announced first.
    LMIpcPeer(QLocalSocket *socket, LMHandle mainWindow, QObject *parent = nullptr);
    ~LMIpcPeer() override;

    // Connects to the endpoint of that name; null when nothing listens there.
    static LMIpcPeer *connectTo(const QString &endpointName, LMHandle mainWindow,
                                QObject *parent = nullptr);
    // A socket path for an endpoint name: only letters, digits, '-' and '_' are kept, in
    // the user's private runtime folder. Empty when nothing usable is left.
    static QString endpointPath(const QString &name);
    // The peer a remote window belongs to, or null for a window of this process.
    static LMIpcPeer *peerOf(LMHandle handle);

    bool isConnected() const;
    // The process on the other end, from the socket's credentials (0 when unknown).
    qint64 processId() const { return m_processId; }
    // The window the other side announced first (0 until its greeting arrived).
    LMHandle remoteMainWindow() const { return m_remoteMainWindow; }

    // Only these messages (WM_COPYDATA as CopyDataMessage) are delivered when they come
    // from the peer; an empty set accepts every message (the hall, seen by its children).
    void setAcceptedMessages(const QSet<uint> &messages) { m_accepted = messages; }
    void setSendTimeout(int ms) { m_sendTimeoutMs = ms; }

    // Waits (without an event loop) until the other side's greeting has arrived.
    bool waitForGreeting(int ms);

    // Tells the other side that a window of this process takes messages now / no longer.
    void announceWindow(LMHandle handle);
    void withdrawWindow(LMHandle handle);
    // Registers a window of the other side, so that messages to it travel over this peer.
    bool adoptRemoteWindow(LMHandle handle);
    bool ownsRemoteWindow(LMHandle handle) const { return m_remote.contains(handle); }
    // Unregisters every window of the other side now (its owner is being let go); window
    // numbers are reused by the display once their process has gone.
    void forgetRemoteWindows();

    // The forwarding operations behind the remote windows' receivers. For copy data,
    // `from` is the sender's extra value (the dwData of WM_COPYDATA: a cookie or a page
    // window), passed on as it is.
    bool post(LMHandle to, uint message, quintptr wParam, quintptr lParam);
    qintptr send(LMHandle to, uint message, quintptr wParam, quintptr lParam, bool *answered = nullptr);
    bool sendCopyData(LMHandle to, LMHandle from, quintptr code, const QByteArray &payload);

    enum Kind : quint8 { Hello = 1, Post, Send, CopyData, Reply, Announce, Withdraw };
    struct Frame
    {
        quint8 kind = 0;
        quint32 serial = 0;
        quint64 target = 0;
        quint32 message = 0;
        quint64 wParam = 0;
        quint64 lParam = 0;
        quint64 from = 0;
        QByteArray payload;
    };
    // Takes the first whole frame off the front of buffer. False while it is incomplete,
    // and with *malformed set when its head can never make a frame.
    static bool decodeFrame(QByteArray *buffer, Frame *frame, bool *malformed);

    // Writes raw bytes, for tests of what the other side does with garbage.
    void writeRaw(const QByteArray &bytes);
    void disconnectFromPeer();

signals:
    void greeted(LMHandle remoteMainWindow);
    void remoteWindowAdded(LMHandle handle);
    void remoteWindowRemoved(LMHandle handle);
    void disconnected();

private:
    class RemoteWindow;

    bool write(const Frame &frame);
    qint64 transact(Frame frame, bool *answered);
    void readAvailable();
    bool takeFrame(Frame *frame, bool *malformed);
    void handle(const Frame &frame);
    void reply(quint32 serial, qint64 result);
    bool accepts(uint message) const;
    bool deliverable(LMHandle target) const;
    void removeRemoteWindow(LMHandle handle);
    void onSocketGone();

    QLocalSocket *m_socket;
    LMHandle m_mainWindow;
    LMHandle m_remoteMainWindow = 0;
    qint64 m_processId = 0;
    QByteArray m_buffer;
    quint32 m_nextSerial = 0;
    QHash<quint32, qint64> m_replies;
    QSet<quint32> m_waiting;
    QHash<LMHandle, RemoteWindow *> m_remote;
    QSet<uint> m_accepted;
    bool m_gone = false;
    int m_sendTimeoutMs = DefaultSendTimeoutMs;
};
