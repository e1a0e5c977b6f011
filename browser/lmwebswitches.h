#pragma once

#include <QByteArray>
#include <QByteArrayList>

// The Chromium switches a process of the client starts its web engine with.
//
// A game page host keeps its renderer inside itself: a crashing page ends exactly that
// host, and each game costs one process instead of three. Graphics follow what the machine
// offers, in the hall and page hosts alike: with a software-only OpenGL (llvmpipe, Xvfb)
// Chromium's own software compositor and a view scene drawn on the CPU are much cheaper;
// a real GPU keeps the GPU path that WebGL games want.
//
// Switches the user set in QTWEBENGINE_CHROMIUM_FLAGS always win; ours only fill in what
// the user left open.
class LMWebSwitches final
{
public:
    enum class Graphics { Gpu, Software };
    // Hall: the hall and every other process with views of its own; PageHost: a game page host.
    enum class Role { Hall, PageHost };

    // The switches of a role and graphics choice.
    static QByteArrayList switches(Role role, Graphics graphics);
    // The user's switches, followed by each of ours whose name the user did not set;
    // any GPU or GL switch of the user's leaves the graphics choice to the user.
    static QByteArray merged(const QByteArray &userFlags, Role role, Graphics graphics);
    // Software when the OpenGL the application gets renders on the CPU or is missing.
    static Graphics detectGraphics();
    // Whether an OpenGL renderer string names a software rasteriser.
    static bool isSoftwareRenderer(const QByteArray &renderer);
    // This process runs its renderer inside itself (its switches or arguments say
    // --single-process): the engine then allows it a single profile.
    static bool rendersInProcess();
    // The switches this process inherited already make pages draw on the CPU (a page host or
    // window started by a hall that chose so): it needs no shared OpenGL context.
    static bool inheritsCpuDrawing();
    // Sets up this process for its role, once: call after the application object and before
    // any web engine object exists (the engine reads its switches once, when it starts).
    // Views and the hall's profile call it for the hall's role; a page host calls it first.
    static void apply(Role role);
};
