#pragma once

#include "platform/messages.h"

#include <QMetaType>
#include <QString>

class ChildWebHost;

// One game detached from a hall tab into a window of its own.
struct _combined_data
{
    LMHandle hwndPage = 0;     // the game's page window in the child process
    LMHandle hwndHost = 0;     // the child's IPC window
    LMHandle hwndWindow = 0;   // the window holding the page (the hall once handed back)
    int nSmall = 0;            // 1 for an alt-account game
    QString strTitle;
    ChildWebHost *pProcess = nullptr; // owned by whoever holds the game

    // The hall finds its detached games by page window alone.
    bool operator==(const _combined_data &other) const { return hwndPage == other.hwndPage; }
    bool operator!=(const _combined_data &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(_combined_data)
