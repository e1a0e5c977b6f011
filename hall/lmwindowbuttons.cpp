/*
 * Builds QToolButton style sheets from image resources: imageStyle fills in the normal, hover and
 * pressed image paths from a prefix and a base name, and the three fixed styles call it with the
 * shared resource prefix.
 */
#include "hall/lmwindowbuttons.h"

QString LMWindowButtons::imageStyle(const QString &prefix, const QString &name)
{
    // For prefix ":/pub/" and name "close" the images are :/pub/close, :/pub/closehover and
    // :/pub/closeclick.
    return QStringLiteral("QToolButton{border:none;border-image:url(%1%2)}"
                          "QToolButton:hover{border-image:url(%1%2hover)}"
                          "QToolButton:pressed{border-image:url(%1%2click)}")
        .arg(prefix, name);
}

QString LMWindowButtons::minStyle()
{
    return imageStyle(QStringLiteral(":/pub/"), QStringLiteral("mini"));
}

QString LMWindowButtons::maxStyle()
{
    return imageStyle(QStringLiteral(":/pub/"), QStringLiteral("max"));
}

QString LMWindowButtons::closeStyle()
{
    return imageStyle(QStringLiteral(":/pub/"), QStringLiteral("close"));
}
