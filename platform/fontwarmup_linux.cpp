#include "platform/fontwarmup.h"

#include <fontconfig/fontconfig.h>

LMFontWarmUp::LMFontWarmUp()
{
    try {
        // fontconfig's current configuration is process-wide; Qt finds it loaded.
        m_thread = std::thread([] { FcInit(); });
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
