#pragma once

#include <QStringList>

#include <thread>

// Reading the system's font configuration is the largest single cost before the first
// window can paint text. It starts on a thread of its own as the process starts, beside the
// connection to the display, and is awaited before the first window is made. The same
// thread finds which of the wanted families are installed: every absent family in a font's
// list is resolved again through the font configuration for each new font the windows ask
// for.
class LMFontWarmUp final
{
public:
    explicit LMFontWarmUp(const QStringList &wantedFamilies = QStringList());
    ~LMFontWarmUp();

    // Waits for the font configuration; later calls return at once.
    void wait();

    // After wait(): the wanted families that are installed, in the order asked; empty when
    // none is, or when the configuration could not be read.
    QStringList installedFamilies() const { return m_installed; }

    LMFontWarmUp(const LMFontWarmUp &) = delete;
    LMFontWarmUp &operator=(const LMFontWarmUp &) = delete;

private:
    std::thread m_thread;
    QStringList m_installed;
};
