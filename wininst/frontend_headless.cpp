// The headless front end: unattended installs and removals. Nothing is
// shown; boxes that report a failure go to standard error, and an error
// box makes the run's status 1. Questions have no one to answer them:
// they take No, and a retry takes Cancel.
#include "setup.h"
#include "frontend.h"

#include <cstdio>

// An error box was shown: the run has failed.
static bool error_shown;

bool frontend_headless_failed() { return error_shown; }

static void headless_show_page(const frame_view_t *) {}

static void headless_show_controls(const std::vector<const control_t *> &) {}

static bool headless_ask(box_kind kind, const char *caption, const char *text)
{
    switch (kind) {
    case BOX_FATAL:
    case BOX_ERROR:
    case BOX_SOFT_ERROR:
        fprintf(stderr, "%s: %s\n", caption, text);
        fflush(stderr);
        if (kind == BOX_ERROR)
            error_shown = true;
        return false;
    case BOX_QUESTION:
    case BOX_RETRY:
    case BOX_INFORMATION:
        return false;
    }
    return false;
}

static void headless_log(const char *) {}

static void headless_progress(int) {}

// Nothing waits for input: every page skips itself or works.
static bool headless_next_event(event_t *) { return false; }

const frontend_t frontend_headless = {
    .name = "headless",
    .headless = true,
    .show_page = headless_show_page,
    .show_controls = headless_show_controls,
    .ask = headless_ask,
    .log = headless_log,
    .progress = headless_progress,
    .next_event = headless_next_event,
};
