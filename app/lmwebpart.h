#pragma once

#include <QStringList>

class LMBaseForeWidget;

// What the web part of the client offers: the pages, the page hosts and the hall live in a
// module of their own, which the executable carries and loads only when they are needed,
// so the login window comes up without the web engine.
struct LMWebPart
{
    // Makes the web engine's schemes and settings known; page hosts call it before the
    // application object exists, the client before its first web object.
    void (*prepare)();
    int (*runChildProcess)(const QStringList &args);
    int (*runWebWindow)(const QStringList &args);
    // The hall window (hidden); its handle becomes g_hwndHall.
    LMBaseForeWidget *(*createHall)();
};

// The one symbol the module exports.
#define LM_WEB_PART_ENTRY "lmWebPart"
using LMWebPartEntry = const LMWebPart *(*)();
