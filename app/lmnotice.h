#pragma once

#include <QString>

// The modal "提示" box of the run modes: OK only, or OK and cancel. Returns 1 for OK
// (and for the close button), 0 for cancel.
int showNotice(const QString &text, bool withCancel);
