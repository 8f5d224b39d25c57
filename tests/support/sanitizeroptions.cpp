// Linked into every test executable: the sanitizers read these hooks at
// start-up, so the suppressions for Qt's uninstrumented internals apply
// however a test is started (ctest, a debugger, or by hand).
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options()
{
    return "suppressions=" KESTAL_SOURCE_DIR "/tests/tsan.supp";
}
#endif

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" KESTAL_SOURCE_DIR "/tests/lsan.supp";
}
#endif
