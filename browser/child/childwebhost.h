#pragma once

#include "platform/messages.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class ChildWebEntry;
class LMIpcPeer;
class QProcess;

// The hall's side of one page-host process: starts it from the same executable with the
// page-host switches, connects to its IPC window and asks it for pages. Destroying it
// closes the entries, asks the IPC window to close and ends the process 100 ms later.
class ChildWebHost final : public QObject
{
    Q_OBJECT

public:
    static constexpr int StartTimeoutMs = 1999;
    static constexpr int StartPollMs = 10;
    static constexpr int EndDelayMs = 100;
    // A host keeping its pages' data on disk is given the time to store it as it ends.
    static constexpr int StoringEndDelayMs = 1500;

    explicit ChildWebHost(QObject *parent = nullptr);
    ~ChildWebHost() override;

    // 0 when the child's IPC window was found within 2 s, -1 otherwise (the process, if
    // it started, keeps running until this object is destroyed).
    int start(LMHandle hallWindow);
    // The same without blocking, for a host started ahead of its game: started(true) once
    // the IPC window answers, started(false) when the process does not start or does not
    // answer within timeoutMs.
    void startInBackground(LMHandle hallWindow, int timeoutMs);
    // A host started without a profile key takes one (empty: off the record) before its
    // first page. False when the host did not take it (gone, hung, or a page is there), or
    // when it was started ahead with an engine that has made its one profile already and
    // the key's storage cannot be had (another host holds it, or no key): the game then
    // needs a host of its own.
    bool assignProfile(const QString &key);
    // A host holding a game's profile and no page starts its engine in it now. False when
    // it did not (no such profile: the game would run off the record there).
    bool warmUp();
    // -1 when the IPC window no longer exists; otherwise sends copy-data code 1.
    int openPage(const QByteArray &url, quintptr cookie = 0);

    LMHandle hallWindow() const { return m_hallWnd; }
    LMHandle ipcWindow() const { return m_ipcWnd; }
    QString text() const { return m_text; }
    // The browser profile the page host keeps its pages' data in (set before start);
    // empty: off the record.
    void setProfileKey(const QString &key) { m_profileKey = key; }
    QString profileKey() const { return m_profileKey; }
    void setText(const QString &text) { m_text = text; }
    qint64 processId() const { return m_processId; }
    QString ipcName() const { return m_ipcName; }
    bool isConnected() const;

    QList<ChildWebEntry *> &entries() { return m_entries; }
    const QList<ChildWebEntry *> &entries() const { return m_entries; }
    // Accepts a page window reported by WM_IPC_PAGECREATED; the host owns the entry.
    ChildWebEntry *addEntry(LMHandle pageWindow);
    // The first page window (of the first entry), 0 without entries.
    LMHandle firstPageWindow() const;

    // The process a page-host window belongs to (0 for windows of this process).
    static qint64 processIdOfWindow(LMHandle window);
    // The executable started as page host: this one unless set (tools and tests that are
    // not the client themselves name the client's executable).
    static void setExecutable(const QString &path);
    static QString executable();
    // The page-host command line after the program name.
    static QStringList childArguments(LMHandle hallWindow, const QString &ipcName);

signals:
    // The child's connection closed: it crashed, was killed or ended.
    void processGone();
    void started(bool ok);

private:
    // ahead: a host started before its game is known (it takes one through assignProfile).
    bool launch(LMHandle hallWindow, bool ahead);
    bool adopt(LMIpcPeer *peer);

    LMHandle m_hallWnd = 0;
    LMHandle m_ipcWnd = 0;
    QString m_text;
    QProcess *m_process = nullptr;
    qint64 m_processId = 0;
    QList<ChildWebEntry *> m_entries;
    QPointer<LMIpcPeer> m_peer;
    QString m_ipcName;
    QString m_profileKey;
};
