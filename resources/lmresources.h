#pragma once

// Registers the compiled-in style sheets and pictures. They register themselves when the
// program starts; this is for code that must be sure before reading one (calling it again
// does nothing).
void lmInitResources();
