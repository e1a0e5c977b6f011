#pragma once

#include <QString>

// Style sheets of the window buttons the hall and the detached game window draw themselves.
class LMWindowButtons final
{
public:
    static QString minStyle();
    static QString maxStyle();
    static QString closeStyle();
    // "QToolButton{border:none;border-image:url(<prefix><name>)}" with the "hover" and
    // "click" images for the hovered and pressed states.
    static QString imageStyle(const QString &prefix, const QString &name);
};
