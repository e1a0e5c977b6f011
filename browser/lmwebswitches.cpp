#include "browser/lmwebswitches.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

namespace {

const char FlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// The name of a switch: "--use-gl=swiftshader" gives "--use-gl".
QByteArray switchName(const QByteArray &flag)
{
    const int equals = flag.indexOf('=');
    return equals < 0 ? flag : flag.left(equals);
}

// Switches by which the user has already chosen how pages draw.
bool choosesGraphics(const QByteArray &name)
{
    static const QByteArrayList names{"--disable-gpu", "--enable-gpu", "--use-gl", "--use-angle",
                                      "--disable-gpu-compositing", "--enable-gpu-rasterization",
                                      "--ignore-gpu-blocklist", "--in-process-gpu", "--disable-software-rasterizer"};
    return names.contains(name);
}

bool hasFlag(const QByteArray &flags, const QByteArray &flag)
{
    return flags.simplified().split(' ').contains(flag);
}

bool drawsOnCpu(const QByteArray &flags)
{
    return hasFlag(flags, "--disable-gpu");
}

} // namespace

QByteArrayList LMWebSwitches::switches(Role role, Graphics graphics)
{
    QByteArrayList result;
    // A page host: its renderer inside it, and the engine's memory-saving settings (smaller
    // caches, scripts compiled for size), about 2 MiB less per game at the same frame rate.
    if (role == Role::PageHost)
        result << "--single-process" << "--enable-low-end-device-mode";
    if (graphics == Graphics::Software)
        result << "--disable-gpu";
    return result;
}

QByteArray LMWebSwitches::merged(const QByteArray &userFlags, Role role, Graphics graphics)
{
    QByteArrayList result;
    QByteArrayList names;
    bool userGraphics = false;
    for (const QByteArray &flag : userFlags.simplified().split(' ')) {
        if (flag.isEmpty())
            continue;
        result << flag;
        names << switchName(flag);
        userGraphics = userGraphics || choosesGraphics(switchName(flag));
    }
    for (const QByteArray &flag : switches(role, userGraphics ? Graphics::Gpu : graphics)) {
        const QByteArray name = switchName(flag);
        if (names.contains(name))
            continue;
        result << flag;
        names << name;
    }
    return result.join(' ');
}

bool LMWebSwitches::isSoftwareRenderer(const QByteArray &renderer)
{
    const QByteArray lower = renderer.toLower();
    return lower.isEmpty() || lower.contains("llvmpipe") || lower.contains("softpipe") || lower.contains("swrast")
        || lower.contains("software rasterizer") || lower.contains("swiftshader");
}

LMWebSwitches::Graphics LMWebSwitches::detectGraphics()
{
    // The context the views share exists already; a fresh one stands in when it does not.
    QOpenGLContext own;
    QOpenGLContext *context = QOpenGLContext::globalShareContext();
    if (!context || !context->isValid()) {
        if (!own.create())
            return Graphics::Software;
        context = &own;
    }
    QOffscreenSurface surface;
    surface.setFormat(context->format());
    surface.create();
    if (!surface.isValid() || !context->makeCurrent(&surface))
        return Graphics::Software;
    const auto *renderer = reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER));
    const QByteArray name(renderer ? renderer : "");
    context->doneCurrent();
    return isSoftwareRenderer(name) ? Graphics::Software : Graphics::Gpu;
}

bool LMWebSwitches::rendersInProcess()
{
    return hasFlag(qgetenv(FlagsVariable), "--single-process")
           || QCoreApplication::arguments().contains(QStringLiteral("--single-process"));
}

bool LMWebSwitches::inheritsCpuDrawing()
{
    return drawsOnCpu(qgetenv(FlagsVariable));
}

void LMWebSwitches::apply(Role role)
{
    // The first call decides: a page host sets up before its pages make their views.
    static bool applied = false;
    if (applied)
        return;
    applied = true;
    // A choice already made (by the user, or by the hall for its page hosts) needs no look
    // at the OpenGL.
    const QByteArray user = qgetenv(FlagsVariable);
    const Graphics graphics = merged(user, Role::Hall, Graphics::Gpu) != merged(user, Role::Hall, Graphics::Software)
        ? detectGraphics()
        : Graphics::Gpu;
    const QByteArray flags = merged(user, role, graphics);
    qputenv(FlagsVariable, flags);
    // Chromium hands over software frames then: the view's scene is cheaper drawn on the
    // CPU than through a software OpenGL.
    if (drawsOnCpu(flags) && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}
