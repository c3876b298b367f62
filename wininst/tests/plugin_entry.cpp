// A plug-in library for the tests, loaded by setup to register it: its
// registration entry appends "registered" to the file named by
// SETUP_TEST_PLUGIN_MARK and returns the hexadecimal number in
// SETUP_TEST_PLUGIN_RESULT (0 when unset). Built a second time without
// the entry.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#ifndef SETUP_TEST_PLUGIN_NO_ENTRY
extern "C" int32_t DllRegisterServer()
{
    if (const char *mark = getenv("SETUP_TEST_PLUGIN_MARK"))
        if (FILE *f = fopen(mark, "a")) {
            fputs("registered\n", f);
            fclose(f);
        }
    const char *result = getenv("SETUP_TEST_PLUGIN_RESULT");
    return result ? static_cast<int32_t>(strtoul(result, nullptr, 16)) : 0;
}
#else
extern "C" int32_t DllUnregisterServer() { return 0; }
#endif
