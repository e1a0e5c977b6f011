#pragma once

#include "platform/processes.h"

#include <QString>

// Names the installer writes and the uninstaller removes.
namespace LMSetupNames {

inline constexpr char ProductName[] = "Lumo游戏盒子";
inline constexpr char AppGuid[] = "{0C9E2B71-6A54-4D38-B1F7-2E6A9D03C4B5}";
inline constexpr char Publisher[] = "Lumo网络";
// The install-options file in the install folder.
inline constexpr char OptionsFileName[] = "lmunins000.dat";
// The picture the desktop entries show, kept in the install folder.
inline constexpr char IconFileName[] = "lmgamebox.svg";

// The private temporary folders of the uninstaller copies start with this.
inline constexpr char UninstallerTempPrefix[] = "lmunins000-";

// The client and its uninstaller in the install folder, with the platform's suffix.
inline QString clientFileName() { return QStringLiteral("lmgamebox") + QLatin1String(LMExecutableSuffix); }
inline QString uninstallerFileName() { return QStringLiteral("lmunins000") + QLatin1String(LMExecutableSuffix); }

inline QString productName() { return QString::fromUtf8(ProductName); }
// "Lumo游戏盒子.lnk" and "卸载 Lumo游戏盒子.lnk": desktop entries here (see shortcuts.h).
inline QString clientLinkName() { return productName() + QStringLiteral(".lnk"); }
inline QString uninstallerLinkName() { return QStringLiteral("卸载 ") + productName() + QStringLiteral(".lnk"); }

} // namespace LMSetupNames
