#pragma once

// Whether the desktop composes translucent windows, so that a window with an alpha
// channel (the drop shadow) shows through instead of painting black.
namespace LMCompositor {

bool isActive();

} // namespace LMCompositor
