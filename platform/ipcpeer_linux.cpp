/*
 * Carries window messages between two processes of the same user over a local socket, as
 * length-prefixed little-endian frames. Each side greets with its main window and can announce or
 * withdraw more windows. Each remote handle is registered with the message layer through a
 * RemoteWindow receiver, so posts, sends and copy-data aimed at it become Post, Send and CopyData
 * frames. Send and CopyData block in transact until the matching Reply arrives, reading frames
 * without an event loop. Incoming frames are decoded in readAvailable and dispatched by handle,
 * which delivers only to windows of this process.
 */
#include "platform/ipcpeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Bytes before the payload: a 4-byte length, then kind, serial, target, message, wParam, lParam
// and from, 45 in all. The length field counts everything after itself, so a frame with a 10-byte
// payload carries 51 and takes 55 bytes.
constexpr int HeaderSize = 4 + 1 + 4 + 8 + 4 + 8 + 8 + 8;
// Unsent bytes (16 MiB) a peer may leave queued before write drops it.
constexpr qint64 MaxUnsentBytes = 16 << 20;

QMutex g_ownersMutex;
// Which peer forwards for each adopted remote handle; the static peerOf reads it, so every access
// takes g_ownersMutex.
QHash<LMHandle, LMIpcPeer *> g_owners;

template<typename T>
void put(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    // Little-endian whatever the host order, so both sides agree on the bytes.
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

template<typename T>
T get(const char *&in)
{
    // Reads without an alignment requirement and moves in past the value; the caller must already
    // know that enough bytes remain.
    const T value = qFromLittleEndian<T>(in);
    in += sizeof(T);
    return value;
}

} // namespace

// Stands in the message layer for a window of the other process, turning every call into a frame
// on the peer. The QPointer makes calls after the peer is destroyed return 0 or false.
class LMIpcPeer::RemoteWindow final : public LMMessageReceiver
{
public:
    RemoteWindow(LMIpcPeer *peer, LMHandle handle) : m_peer(peer), m_handle(handle) {}

    bool winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result) override
    {
        bool answered = false;
        const qintptr value = m_peer ? m_peer->send(m_handle, message, wParam, lParam, &answered) : 0;
        if (result)
            *result = value;
        // Stays false on timeout or disconnect, so the caller sees the message as unhandled.
        return answered;
    }

    void postedEvent(uint message, quintptr wParam, quintptr lParam) override
    {
        if (m_peer)
            m_peer->post(m_handle, message, wParam, lParam);
    }

    bool copyData(LMHandle from, quintptr code, const QByteArray &payload) override
    {
        return m_peer && m_peer->sendCopyData(m_handle, from, code, payload);
    }

private:
    QPointer<LMIpcPeer> m_peer;
    LMHandle m_handle;
};

// Takes ownership of socket. SO_PEERCRED gives the connecting process' pid and user; if that query
// fails the peer is kept without a pid. A refused peer stays marked gone, so isConnected is false
// and connectTo deletes it. The Hello frame carries this side's main window in target and its pid
// in lParam.
LMIpcPeer::LMIpcPeer(QLocalSocket *socket, LMHandle mainWindow, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_mainWindow(mainWindow)
{
    m_socket->setParent(this);
    ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (getsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0) {
        m_processId = credentials.pid;
        // The socket is the owner's only; a peer of another user is refused all the same.
        if (credentials.uid != getuid()) {
            qWarning("LMIpcPeer: refused a peer of user %u", unsigned(credentials.uid));
            m_gone = true;
            m_socket->abort();
            return;
        }
    }
    connect(m_socket, &QLocalSocket::readyRead, this, &LMIpcPeer::readAvailable);
    connect(m_socket, &QLocalSocket::disconnected, this, &LMIpcPeer::onSocketGone);
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError error) {
        // Timeouts and operation errors leave the connection up: a wait in transact or
        // waitForGreeting that runs out must not end the peer.
        if (error != QLocalSocket::SocketTimeoutError && error != QLocalSocket::OperationError)
            onSocketGone();
    });
    Frame hello;
    hello.kind = Hello;
    hello.target = m_mainWindow;
    hello.lParam = quint64(QCoreApplication::applicationPid());
    write(hello);
}

LMIpcPeer::~LMIpcPeer()
{
    // Set first so writes made while windows are removed are skipped, and a later onSocketGone
    // neither forgets again nor emits disconnected.
    m_gone = true;
    forgetRemoteWindows();
}

// Null when the name gives no usable path, the server is not there, or the new peer was refused;
// the socket or peer is deleted on each failure.
LMIpcPeer *LMIpcPeer::connectTo(const QString &endpointName, LMHandle mainWindow, QObject *parent)
{
    const QString path = endpointPath(endpointName);
    if (path.isEmpty())
        return nullptr;
    auto *socket = new QLocalSocket;
    socket->connectToServer(path);
    // A local connect completes at once or fails at once.
    if (!socket->waitForConnected(0) && socket->state() != QLocalSocket::ConnectedState) {
        delete socket;
        return nullptr;
    }
    auto *peer = new LMIpcPeer(socket, mainWindow, parent);
    if (!peer->isConnected()) {
        delete peer;
        return nullptr;
    }
    return peer;
}

// Keeps only ASCII letters and digits, '-' and '_', at most 64 of them. For example, "My Game 2!"
// gives "MyGame2" and the path runtime-folder/lmgamebox-MyGame2. An empty name or a path of 100
// bytes or more gives an empty string.
QString LMIpcPeer::endpointPath(const QString &name)
{
    QString safe;
    for (QChar c : name) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            safe += c;
        else if (c == u'-' || c == u'_')
            safe += c;
        if (safe.size() >= 64)
            break;
    }
    if (safe.isEmpty())
        return {};
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const QString path = folder + QStringLiteral("/lmgamebox-") + safe;
    // Longer paths do not fit a socket address.
    if (path.toLocal8Bit().size() >= 100)
        return {};
    return path;
}

LMIpcPeer *LMIpcPeer::peerOf(LMHandle handle)
{
    QMutexLocker lock(&g_ownersMutex);
    return g_owners.value(handle, nullptr);
}

bool LMIpcPeer::isConnected() const
{
    return !m_gone && m_socket->state() == QLocalSocket::ConnectedState;
}

void LMIpcPeer::announceWindow(LMHandle handle)
{
    Frame frame;
    frame.kind = Announce;
    frame.target = handle;
    write(frame);
}

void LMIpcPeer::withdrawWindow(LMHandle handle)
{
    Frame frame;
    frame.kind = Withdraw;
    frame.target = handle;
    write(frame);
}

// Returns true also when the handle is already adopted. A refused handle leaves nothing registered
// and emits nothing.
bool LMIpcPeer::adoptRemoteWindow(LMHandle handle)
{
    if (!handle || m_gone)
        return false;
    if (m_remote.contains(handle))
        return true;
    // Never let the other side take over a window of this process or of another peer.
    if (LMMessages::isWindow(handle) || m_remote.size() >= MaxRemoteWindows)
        return false;
    auto *window = new RemoteWindow(this, handle);
    m_remote.insert(handle, window);
    {
        QMutexLocker lock(&g_ownersMutex);
        g_owners.insert(handle, this);
    }
    LMMessages::registerWindow(handle, window);
    emit remoteWindowAdded(handle);
    return true;
}

void LMIpcPeer::forgetRemoteWindows()
{
    const QList<LMHandle> handles = m_remote.keys();
    for (LMHandle handle : handles)
        removeRemoteWindow(handle);
}

// Unknown handles are ignored. The receiver is unregistered before it is deleted, and the owner
// entry is removed only while it still names this peer.
void LMIpcPeer::removeRemoteWindow(LMHandle handle)
{
    RemoteWindow *window = m_remote.take(handle);
    if (!window)
        return;
    LMMessages::unregisterWindow(handle);
    {
        QMutexLocker lock(&g_ownersMutex);
        if (g_owners.value(handle) == this)
            g_owners.remove(handle);
    }
    delete window;
    emit remoteWindowRemoved(handle);
}

bool LMIpcPeer::post(LMHandle to, uint message, quintptr wParam, quintptr lParam)
{
    Frame frame;
    frame.kind = Post;
    frame.target = to;
    frame.message = message;
    frame.wParam = wParam;
    frame.lParam = lParam;
    return write(frame);
}

qintptr LMIpcPeer::send(LMHandle to, uint message, quintptr wParam, quintptr lParam, bool *answered)
{
    Frame frame;
    frame.kind = Send;
    frame.target = to;
    frame.message = message;
    frame.wParam = wParam;
    frame.lParam = lParam;
    // The Reply's lParam comes back as the result; 0 with *answered false on timeout, disconnect
    // or a failed write.
    return qintptr(transact(frame, answered));
}

// Oversized payloads are refused before any frame goes out. True only when the other side answered
// 1, which handle sends when the receiver took the data.
bool LMIpcPeer::sendCopyData(LMHandle to, LMHandle from, quintptr code, const QByteArray &payload)
{
    if (payload.size() > MaxPayload)
        return false;
    Frame frame;
    frame.kind = CopyData;
    frame.target = to;
    frame.message = CopyDataMessage;
    frame.wParam = code;
    frame.from = from;
    frame.payload = payload;
    bool answered = false;
    return transact(frame, &answered) != 0 && answered;
}

// Sends the bytes as they stand, with no framing, and only while connected.
void LMIpcPeer::writeRaw(const QByteArray &bytes)
{
    if (isConnected()) {
        m_socket->write(bytes);
        m_socket->flush();
    }
}

void LMIpcPeer::disconnectFromPeer()
{
    if (m_socket->state() != QLocalSocket::UnconnectedState)
        m_socket->abort();
    // Also reached through the disconnected signal; its m_gone check makes a second call do
    // nothing.
    onSocketGone();
}

bool LMIpcPeer::write(const Frame &frame)
{
    if (!isConnected())
        return false;
    // A peer that stopped reading does not get to fill this process' memory.
    if (m_socket->bytesToWrite() > MaxUnsentBytes) {
        qWarning("LMIpcPeer: peer %lld does not read its messages; dropping it", m_processId);
        disconnectFromPeer();
        return false;
    }
    QByteArray bytes;
    bytes.reserve(HeaderSize + frame.payload.size());
    // Counts everything after its own 4 bytes.
    put<quint32>(bytes, quint32(HeaderSize - 4 + frame.payload.size()));
    put<quint8>(bytes, frame.kind);
    put<quint32>(bytes, frame.serial);
    put<quint64>(bytes, frame.target);
    put<quint32>(bytes, frame.message);
    put<quint64>(bytes, frame.wParam);
    put<quint64>(bytes, frame.lParam);
    put<quint64>(bytes, frame.from);
    bytes += frame.payload;
    m_socket->write(bytes);
    m_socket->flush();
    return true;
}

// Reads frames until a Hello sets the remote main window, the connection ends or ms passes. self
// guards against a slot of greeted deleting this peer while reading.
bool LMIpcPeer::waitForGreeting(int ms)
{
    QPointer<LMIpcPeer> self(this);
    const QDeadlineTimer deadline(ms);
    while (self && !m_remoteMainWindow && isConnected() && !deadline.hasExpired()) {
        if (m_socket->bytesAvailable() == 0)
            m_socket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        if (self)
            readAvailable();
    }
    return self && m_remoteMainWindow != 0;
}

qint64 LMIpcPeer::transact(Frame frame, bool *answered)
{
    if (answered)
        *answered = false;
    if (!isConnected())
        return 0;
    // Serials skip 0 when they wrap, so 0 never names a request.
    if (++m_nextSerial == 0)
        ++m_nextSerial;
    const quint32 serial = m_nextSerial;
    frame.serial = serial;
    if (!write(frame))
        return 0;
    // Registered after the write and before reading, so handle stores a Reply only for a serial
    // that is waited on.
    m_waiting.insert(serial);
    QPointer<LMIpcPeer> self(this);
    const QDeadlineTimer deadline(m_sendTimeoutMs);
    // Waits without an event loop, so nothing but the peer's own frames runs meanwhile.
    while (!m_replies.contains(serial) && isConnected() && !deadline.hasExpired()) {
        if (m_socket->bytesAvailable() == 0)
            m_socket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        // Reading runs handle, whose signals' slots may delete this peer; then nothing of it may
        // be touched.
        if (!self)
            return 0;
        readAvailable();
        if (!self)
            return 0;
    }
    // Removed whatever the outcome, so a reply arriving after the timeout is dropped, not kept in
    // m_replies.
    m_waiting.remove(serial);
    if (!m_replies.contains(serial))
        return 0;
    if (answered)
        *answered = true;
    return m_replies.take(serial);
}

// Appends all readable bytes, then handles whole frames until only a partial frame remains, the
// peer is gone or a frame is malformed. A malformed frame ends the connection, as the stream
// offers no way to find the next frame.
void LMIpcPeer::readAvailable()
{
    if (m_gone)
        return;
    QPointer<LMIpcPeer> self(this);
    m_buffer += m_socket->readAll();
    Frame frame;
    bool malformed = false;
    while (self && !m_gone && takeFrame(&frame, &malformed))
        handle(frame);
    if (self && malformed) {
        qWarning("LMIpcPeer: malformed frame from process %lld; dropping the connection", m_processId);
        disconnectFromPeer();
    }
}

bool LMIpcPeer::takeFrame(Frame *frame, bool *malformed)
{
    return decodeFrame(&m_buffer, frame, malformed);
}

// Consumes nothing while fewer than 4 bytes, or fewer than the announced length, are buffered. The
// length is checked before the rest arrives, so a claim above 41 + MaxPayload is refused at once.
// A kind outside Hello..Withdraw is malformed.
bool LMIpcPeer::decodeFrame(QByteArray *buffer, Frame *frame, bool *malformed)
{
    if (buffer->size() < 4)
        return false;
    const char *in = buffer->constData();
    const quint32 length = get<quint32>(in);
    if (length < quint32(HeaderSize - 4) || length > quint32(HeaderSize - 4 + MaxPayload)) {
        *malformed = true;
        return false;
    }
    if (quint32(buffer->size() - 4) < length)
        return false;
    frame->kind = get<quint8>(in);
    if (frame->kind < Hello || frame->kind > Withdraw) {
        *malformed = true;
        return false;
    }
    frame->serial = get<quint32>(in);
    frame->target = get<quint64>(in);
    frame->message = get<quint32>(in);
    frame->wParam = get<quint64>(in);
    frame->lParam = get<quint64>(in);
    frame->from = get<quint64>(in);
    // Payload length is the frame length minus the 41 header bytes after the length field.
    frame->payload = QByteArray(in, int(length) - (HeaderSize - 4));
    buffer->remove(0, int(length) + 4);
    return true;
}

bool LMIpcPeer::accepts(uint message) const
{
    // An empty accept list lets every message through.
    return m_accepted.isEmpty() || m_accepted.contains(message);
}

// Registered here and forwarded by no peer, so a remote window of any connection is never a
// target.
bool LMIpcPeer::deliverable(LMHandle target) const
{
    // Only windows of this process: nothing is relayed on to a third process.
    return LMMessages::isWindow(target) && !peerOf(target);
}

void LMIpcPeer::handle(const Frame &frame)
{
    QPointer<LMIpcPeer> self(this);
    switch (frame.kind) {
    case Hello:
        // Only the first Hello counts, so the remote main window cannot be swapped later.
        if (m_remoteMainWindow)
            return;
        m_remoteMainWindow = LMHandle(frame.target);
        adoptRemoteWindow(m_remoteMainWindow);
        emit greeted(m_remoteMainWindow);
        return;
    case Announce:
        adoptRemoteWindow(LMHandle(frame.target));
        return;
    case Withdraw:
        removeRemoteWindow(LMHandle(frame.target));
        return;
    case Post:
        if (accepts(frame.message) && deliverable(LMHandle(frame.target)))
            LMMessages::postMessage(LMHandle(frame.target), frame.message, quintptr(frame.wParam),
                                    quintptr(frame.lParam));
        return;
    case Send: {
        qint64 result = 0;
        if (accepts(frame.message) && deliverable(LMHandle(frame.target)))
            result = LMMessages::sendMessage(LMHandle(frame.target), frame.message,
                                             quintptr(frame.wParam), quintptr(frame.lParam));
        // Send always gets a Reply, 0 when filtered out or unhandled, so the sender does not wait
        // out its timeout; skipped if delivery deleted this peer.
        if (self)
            reply(frame.serial, result);
        return;
    }
    case CopyData: {
        const LMHandle from = LMHandle(frame.from);
        bool taken = false;
        if (accepts(CopyDataMessage) && deliverable(LMHandle(frame.target)))
            taken = LMMessages::sendCopyData(LMHandle(frame.target), from, quintptr(frame.wParam),
                                             frame.payload);
        if (self)
            reply(frame.serial, taken ? 1 : 0);
        return;
    }
    case Reply:
        // Replies for serials nobody waits on, late or unknown, are dropped.
        if (m_waiting.contains(frame.serial))
            m_replies.insert(frame.serial, qint64(frame.lParam));
        return;
    }
}

void LMIpcPeer::reply(quint32 serial, qint64 result)
{
    Frame frame;
    frame.kind = Reply;
    frame.serial = serial;
    frame.lParam = quint64(result);
    write(frame);
}

// Runs once per peer; disconnected is emitted only after every remote window is unregistered.
void LMIpcPeer::onSocketGone()
{
    if (m_gone)
        return;
    m_gone = true;
    forgetRemoteWindows();
    emit disconnected();
}
