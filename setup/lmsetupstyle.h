#pragma once

#include <QString>

// Style sheets the setup windows share: their own close button and the picture buttons.
namespace LMSetupStyle {

inline constexpr char CloseButton[] = "QToolButton{border:none;border-image:url(:/pub/close)}"
                                      "QToolButton:hover{border-image:url(:/pub/closehover)}"
                                      "QToolButton:pressed{border-image:url(:/pub/closeclick)}";

// A push button drawn only by its three pictures.
inline QString pictureButton(const QString &normal, const QString &hover, const QString &pressed)
{
    return QStringLiteral("QPushButton{border-style:none;background-color:transparent;border-image:url(%1)}"
                          "QPushButton:hover{border-image:url(%2)}QPushButton:clicked{border-image:url(%3)}")
        .arg(normal, hover, pressed);
}

} // namespace LMSetupStyle
