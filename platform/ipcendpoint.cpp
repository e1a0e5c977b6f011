/*
 * Accepts local socket connections for the message layer and turns each into an LMIpcPeer. It
 * keeps the list of live peers and the windows this side has announced, replays those windows to
 * each newly connected peer and forwards later announcements and withdrawals to all peers. A
 * disconnecting peer is dropped from the list, reported and deleted later.
 */
#include "platform/ipcendpoint.h"

#include "platform/ipcpeer.h"

#include <QLocalServer>
#include <QLocalSocket>

LMIpcEndpoint::LMIpcEndpoint(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    // Restricts the socket file to the owning user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &LMIpcEndpoint::onNewConnection);
}

LMIpcEndpoint::~LMIpcEndpoint()
{
    m_server->close();
}

bool LMIpcEndpoint::listen(const QString &name, LMHandle mainWindow)
{
    const QString path = LMIpcPeer::endpointPath(name);
    // A name with no usable characters gives no path, and nothing listens.
    if (path.isEmpty())
        return false;
    // Stored before listening, so every peer created by onNewConnection is greeted with it.
    m_mainWindow = mainWindow;
    // A socket file left by a process that died under the same (fresh) name is stale.
    QLocalServer::removeServer(path);
    return m_server->listen(path);
}

bool LMIpcEndpoint::isListening() const
{
    return m_server->isListening();
}

QString LMIpcEndpoint::errorString() const
{
    return m_server->errorString();
}

void LMIpcEndpoint::announceWindow(LMHandle handle)
{
    // Handle 0 and repeats are ignored, so each peer hears of a window once.
    if (!handle || m_windows.contains(handle))
        return;
    m_windows.append(handle);
    for (LMIpcPeer *peer : std::as_const(m_peers))
        peer->announceWindow(handle);
}

void LMIpcEndpoint::withdrawWindow(LMHandle handle)
{
    // A window that was never announced is not withdrawn from the peers.
    if (!m_windows.removeAll(handle))
        return;
    for (LMIpcPeer *peer : std::as_const(m_peers))
        peer->withdrawWindow(handle);
}

void LMIpcEndpoint::onNewConnection()
{
    // Drains every pending connection, as several may arrive before this slot runs.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        auto *peer = new LMIpcPeer(socket, m_mainWindow, this);
        if (!peer->isConnected()) {
            peer->deleteLater();
            continue;
        }
        m_peers.append(peer);
        // Deleted later, not here: the peer is still emitting disconnected.
        connect(peer, &LMIpcPeer::disconnected, this, [this, peer] {
            m_peers.removeAll(peer);
            emit peerDisconnected(peer);
            peer->deleteLater();
        });
        // Emitted before the window replay, so handlers configure the peer before any announcement
        // goes out.
        emit peerConnected(peer);
        for (LMHandle handle : std::as_const(m_windows))
            peer->announceWindow(handle);
    }
}
