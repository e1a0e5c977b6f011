#pragma once

#include <QString>

// Shared modules the executable carries inside itself, so that copies of the one executable
// (installed, updated, renamed for the uninstaller) stay whole, and loading the module's
// libraries waits until something needs them.
namespace LMModules {

// Loads the module whose image spans [begin, end). The image is written once, named after
// the module and its size, into the user's cache folder and checked byte for byte before
// each use, so every process maps the same file; where that folder cannot be used the image
// is loaded from memory. Returns the module, or null with *error saying why.
void *loadCarried(const char *name, const char *begin, const char *end, QString *error);

// The address of an exported symbol of a loaded module, or null.
void *resolve(void *module, const char *symbol);

} // namespace LMModules
