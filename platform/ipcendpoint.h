#pragma once

#include "platform/messages.h"

#include <QList>
#include <QObject>
#include <QString>

class QLocalServer;
class LMIpcPeer;

// The listening side of the message layer's process transport: a local socket that only
// the owning user can reach, named after an endpoint name (the IPC window name). Every
// connection becomes an LMIpcPeer greeted with this side's main window.
class LMIpcEndpoint final : public QObject
{
    Q_OBJECT

public:
    explicit LMIpcEndpoint(QObject *parent = nullptr);
    ~LMIpcEndpoint() override;

    bool listen(const QString &name, LMHandle mainWindow);
    bool isListening() const;
    QString errorString() const;
    QList<LMIpcPeer *> peers() const { return m_peers; }

    // Announces a window to every connected peer and to peers that connect later.
    void announceWindow(LMHandle handle);
    void withdrawWindow(LMHandle handle);

signals:
    // Emitted before any frame of the new peer is handled: configure it here.
    void peerConnected(LMIpcPeer *peer);
    void peerDisconnected(LMIpcPeer *peer);

private:
    void onNewConnection();

    QLocalServer *m_server;
    LMHandle m_mainWindow = 0;
    QList<LMHandle> m_windows;
    QList<LMIpcPeer *> m_peers;
};
