/*
 * Loads the web module carried in the executable's own image at most once per process and keeps
 * either its entry table or the reason it failed. load hands back that cached result on every
 * call, and loadOrSay wraps it to print the reason on standard error. shareOpenGLContexts serves
 * processes whose application object already exists, creating Qt's global share context late.
 */
#include "app/lmwebpartloader.h"

#include "app/lmwebpart.h"
#include "platform/modules.h"

#include <QOpenGLContext>
#include <QGuiApplication>

#include <cstdio>
#include <utility>

// The module's image, linked into the executable (lmwebimage.S).
extern "C" const char lm_web_module_begin[];
extern "C" const char lm_web_module_end[];

// Qt's global share context, which the web engine looks for; Qt sets it itself only when
// asked before the application object exists.
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

const LMWebPart *LMWebPartLoader::load(QString *error)
{
    // The result and the failure text are kept across calls, so a failed load is never retried.
    static const LMWebPart *part = nullptr;
    static QString failure;
    static bool tried = false;
    // std::exchange marks the load as tried and returns the old flag, so only the first call
    // loads, whether or not it succeeds.
    if (!std::exchange(tried, true)) {
        void *module = LMModules::loadCarried("lmgamebox-web", lm_web_module_begin, lm_web_module_end, &failure);
        auto entry = reinterpret_cast<LMWebPartEntry>(LMModules::resolve(module, LM_WEB_PART_ENTRY));
        part = entry ? entry() : nullptr;
        // A module that loaded but has no entry gets its own message; when the module itself
        // failed, the text from loadCarried stays.
        if (module && !part)
            failure = QStringLiteral("the web part has no entry \"%1\"").arg(QLatin1String(LM_WEB_PART_ENTRY));
    }
    // error may be null, as when page hosts call load only to prepare.
    if (!part && error)
        *error = failure;
    return part;
}

const LMWebPart *LMWebPartLoader::loadOrSay()
{
    QString error;
    const LMWebPart *part = load(&error);
    if (!part)
        std::fprintf(stderr, "lmgamebox: %s\n", qPrintable(error));
    return part;
}

void LMWebPartLoader::shareOpenGLContexts()
{
    // Nothing to do without a GUI application, or when a share context already exists.
    if (!qGuiApp || qt_gl_global_share_context())
        return;
    // The context is owned by the application; if it cannot be created it is dropped and no share
    // context is set.
    auto *context = new QOpenGLContext(qGuiApp);
    if (context->create())
        qt_gl_set_global_share_context(context);
    else
        delete context;
}
