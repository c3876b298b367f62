// Opening the utilities' input files (see util_file.h).

#include "util_file.h"

#include <cerrno>
#include <filesystem>

#include "common.h"

FILE *util_open_input(const char *name)
{
    if (os_is_endless_device(name))
        msg_report(1911, "input", name);
    FILE *f = fopen(name, "rb");
    // fopen in "rb" mode can succeed on a directory, so the stream is closed and the call fails
    // with errno set to EISDIR instead.
    if (f && os_is_directory(name)) {
        fclose(f);
        f = nullptr;
        errno = EISDIR;
    }
    return f;
}

void util_remove_unfinished(const char *name)
{
    std::error_code error;
    // The error_code form does not throw: a missing path, a directory or a device is left in
    // place, and only a regular file is removed.
    if (std::filesystem::is_regular_file(name, error))
        os_remove_file(name);
}
