#pragma once

#include "resources/lmresources.h"

class QPainter;
class QString;
class QWidget;

// What start-up calls once after the application object exists: the wait dialog shown by
// blockingGet while a request with an owner window runs (and the resources, to be sure).
void installWidgetHooks();

// Sets the widget's font to px pixels, bold or not, keeping the family.
void setFontPixelSize(QWidget *widget, int px, bool bold = false);

// Paints the white icon area of the line edit and combo box at (2, 2): iconWidth wide and
// height - 4 high, with the icon centred vertically and placed at xFactor of the free width.
void drawIconArea(QPainter &painter, int iconWidth, int height, const QString &icon, double xFactor);
