#pragma once

#include "resources/lmresources.h"

class QWidget;

// What start-up calls once after the application object exists: the wait dialog shown by
// blockingGet while a request with an owner window runs (and the resources, to be sure).
void installWidgetHooks();

// Sets the widget's font to px pixels, bold or not, keeping the family.
void setFontPixelSize(QWidget *widget, int px, bool bold = false);
