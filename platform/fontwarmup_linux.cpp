#include "platform/fontwarmup.h"

#include <fontconfig/fontconfig.h>

namespace {

// Only the family's own name counts: the configuration's aliases would find a stand-in for
// any name.
bool isInstalled(const QString &family)
{
    const QByteArray name = family.toUtf8();
    FcPattern *pattern = FcPatternCreate();
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (!pattern || !objects) {
        if (pattern)
            FcPatternDestroy(pattern);
        if (objects)
            FcObjectSetDestroy(objects);
        return false;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcFontSet *fonts = FcFontList(nullptr, pattern, objects);
    const bool found = fonts && fonts->nfont > 0;
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

} // namespace

LMFontWarmUp::LMFontWarmUp(const QStringList &wantedFamilies)
{
    try {
        // fontconfig's current configuration is process-wide; Qt finds it loaded.
        m_thread = std::thread([this, wantedFamilies] {
            if (!FcInit())
                return;
            for (const QString &family : wantedFamilies) {
                if (isInstalled(family))
                    m_installed << family;
            }
        });
    } catch (...) {
        // No thread: Qt loads the configuration itself when it first needs it.
    }
}

LMFontWarmUp::~LMFontWarmUp()
{
    wait();
}

void LMFontWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
