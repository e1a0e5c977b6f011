#pragma once

#include <QString>

// The program the desktop opens web addresses with: the handler of "x-scheme-handler/http"
// in the freedesktop mimeapps.list files, its Exec program. "xdg-open" when none is set.
QString defaultBrowserPath();

// Hands an address from the site to the desktop's opener. Only absolute http and https
// addresses with a host are opened: the opener would also run local files and custom
// schemes, so anything else is refused with a debug line. True when handed over.
bool openUrl(const QString &address);

// The test openUrl applies.
bool isOpenableWebAddress(const QString &address);
