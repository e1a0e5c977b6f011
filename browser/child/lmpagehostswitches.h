#pragma once

#include <QByteArray>
#include <QByteArrayList>

// The Chromium switches a game page host runs with. A page host holds one game, so its
// renderer lives inside it: a crashing page ends exactly that host, and the tree costs one
// process instead of three. Graphics follow what the machine offers: a software-only
// OpenGL (llvmpipe, Xvfb) draws pages faster with Chromium's own software compositor, a
// real GPU keeps the GPU path that WebGL games want.
//
// Switches the user set in QTWEBENGINE_CHROMIUM_FLAGS always win; ours only fill in what
// the user left open.
class LMPageHostSwitches final
{
public:
    enum class Graphics { Gpu, Software };

    // The switches of a page host, without the graphics choice.
    static QByteArrayList baseSwitches();
    // The switches of that graphics choice.
    static QByteArrayList graphicsSwitches(Graphics graphics);
    // The user's switches, followed by each of ours whose name the user did not set;
    // any GPU or GL switch of the user's leaves the graphics choice to the user.
    static QByteArray merged(const QByteArray &userFlags, Graphics graphics);
    // Software when the OpenGL the application gets renders on the CPU or is missing.
    static Graphics detectGraphics();
    // Whether an OpenGL renderer string names a software rasteriser.
    static bool isSoftwareRenderer(const QByteArray &renderer);
    // Sets the environment of this process (flags, Qt Quick backend) for a page host:
    // call after the application object and before any web engine object exists.
    static void apply();
};
