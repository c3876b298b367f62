// The fixture of the in-process tests: a fresh variable store and manifest,
// a registry file of the test's own, fatal errors turned into exceptions
// whose text the tests read, and the standard error stream of a piece of
// the test captured (the installer's boxes are console texts there).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "setup.h"
#include "tool_run.h"

struct setup_fatal_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline void setup_throw_fatal(const char *text) { throw setup_fatal_error(text); }

// The fatal text that fn ends with, or "" when it returns.
inline std::string fatal_text(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const setup_fatal_error &e) {
        return e.what();
    }
    return "";
}

class SetupState : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        dir = tool_tempdir("setup-");
        setenv("VRK_REGISTRY", (dir + "/registry").c_str(), 1);
        vars_reset_for_tests();
        manifest_reset_for_tests();
        setup_set_fatal_hook(setup_throw_fatal);
    }
};

// What fn writes to the standard error stream.
inline std::string stderr_of(const std::function<void()> &fn)
{
    fflush(stderr);
    FILE *capture = tmpfile();
    int saved = dup(2);
    dup2(fileno(capture), 2);
    fn();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    rewind(capture);
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, capture))
        text.append(buf, n);
    fclose(capture);
    return text;
}
