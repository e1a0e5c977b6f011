#pragma once

class QWidget;

// Registers the compiled-in resources (style sheets, images). The resources live in a static
// library, so the executable and the tests call this once before the first window; calling
// it again does nothing.
void lmInitResources();

// What start-up calls once after the application object exists: the resources above and the
// wait dialog shown by blockingGet while a request with an owner window runs.
void installWidgetHooks();

// Sets the widget's font to px pixels, bold or not, keeping the family.
void setFontPixelSize(QWidget *widget, int px, bool bold = false);
