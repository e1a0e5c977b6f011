#pragma once

#include <QPoint>
#include <QtGlobal>

class QWidget;

// The resizing hit-test of the hall and the detached game window: 6-pixel edges where no
// child widget lies under the cursor, the caption elsewhere, none while maximised; moving
// and resizing show an outline while the left button is held (dragFullWindows follows).
class LMResizeEdges final
{
public:
    static constexpr int Edge = 6;

    // False when a child widget lies under the cursor (not answered); otherwise *result
    // holds the hit-test answer (an LMHt value).
    static bool hitTest(QWidget *window, const QPoint &globalPos, bool *dragFullWindows, qintptr *result);
};
