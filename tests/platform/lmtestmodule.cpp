// A module for tst_modules: one exported function with a known answer.
extern "C" __attribute__((visibility("default"))) int lmTestModuleAnswer()
{
    return 42;
}
