#pragma once

#include <thread>

// Reading the system's font configuration is the largest single cost before the first
// window can paint text. It starts on a thread of its own as the process starts, beside the
// connection to the display, and is awaited before the first window is made.
class LMFontWarmUp final
{
public:
    LMFontWarmUp();
    ~LMFontWarmUp();

    // Waits for the font configuration; later calls return at once.
    void wait();

    LMFontWarmUp(const LMFontWarmUp &) = delete;
    LMFontWarmUp &operator=(const LMFontWarmUp &) = delete;

private:
    std::thread m_thread;
};
