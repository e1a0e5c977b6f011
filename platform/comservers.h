#pragma once

#include <QString>

// Plug-in servers are registered in the file-backed registry (registry.h) where Windows
// keeps them: key "HKEY_CLASSES_ROOT\CLSID\{class id}\InprocServer32", value "Path" = the
// server file's absolute path. A server file names its class id in a text file beside it,
// the file's name with ".clsid" added, holding "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".

// Registers (or with doRegister false, unregisters) the server. True when the registry now
// says so.
bool registerComServer(const QString &serverPath, bool doRegister);

// The server's class id from its ".clsid" file; false when there is none or it is malformed.
bool comServerClsid(const QString &serverPath, QString *clsid);

// True when the server's class is registered for this very file.
bool isComServerRegistered(const QString &serverPath);

// True when the Flash control's class {D27CDB6E-AE6D-11CF-96B8-444553540000} is registered.
bool isFlashInstalled();

// The file registered for the Flash control's class; empty when none is.
QString flashControlPath();
