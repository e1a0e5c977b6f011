#pragma once

#include "platform/messages.h"

// Brings a window to the front of the others, as a switch to it with the keyboard would:
// a window of this process is raised and activated; a foreign window (a page window of a
// page host, embedded or not) is raised among its siblings. altTab: the switch counts as a
// user's switch to the window (the window manager is asked to activate it).
void bringToFront(LMHandle window, bool altTab);
