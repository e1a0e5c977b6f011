#pragma once

#include <QString>

struct LMWebPart;

// Loads the web part the executable carries, once per process.
class LMWebPartLoader final
{
public:
    // The web part, or null with *error saying why it could not be loaded.
    static const LMWebPart *load(QString *error);
    // The same, saying on standard error why it could not be loaded.
    static const LMWebPart *loadOrSay();

    // Page views embedded in this process share one OpenGL context with the web engine; a
    // process that loads the web part after its application object exists creates it here.
    static void shareOpenGLContexts();
};
