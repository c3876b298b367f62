// Message boxes, the fatal path and the path lists.
//
// Every box goes through the wizard's front end (frontend.h); before the
// wizard starts, and in the programs that have none, it is a console text,
// "<caption>: <text>" on the standard error stream, and a question is
// answered on standard input (no answer is the safe one). A fatal error deletes the temporary paths and
// the file left unfinished, then ends the program with status 1; every
// other exit runs the same clean-up from tool_exit and an exit handler.
#include "setup.h"
#include "frontend.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

vector_t *setup_temp_paths;
vector_t *setup_installed_files;
vector_t *setup_installed_folders;

vector_t *setup_created_files;

// The test hook that replaces the fatal exit, or null.
static setup_fatal_hook_t fatal_hook;
// The file being written by a record extraction, or null.
static char *unfinished;

void setup_set_fatal_hook(setup_fatal_hook_t hook) { fatal_hook = hook; }

static std::string alert_format(const char *format, va_list args)
{
    char text[4096];
    vsnprintf(text, sizeof text, format, args);
    return text;
}

// The front end in use, or null: then the console.
static const frontend_t *front;

const frontend_t *frontend_current() { return front; }
void frontend_use(const frontend_t *fe) { front = fe; }

static void alert_show(const char *caption, const std::string &text)
{
    fflush(stdout);
    fprintf(stderr, "%s: %s\n", caption, text.c_str());
    fflush(stderr);
}

// A question on the console: the first letter of the answer line; no
// answer (end of input) is the second choice.
static bool console_ask(const char *prompt, char yes)
{
    fputs(prompt, stderr);
    fflush(stderr);
    std::string answer;
    if (!os_read_line(stdin, answer))
        return false;
    return !answer.empty() && tolower(static_cast<unsigned char>(answer[0])) == yes;
}

// Error boxes shown so far.
static int errors_shown;

int setup_error_count() { return errors_shown; }

// Every box: through the front end, or on the console before the wizard
// starts. A signal that cut a question short ends the run by that signal.
static bool alert_box(box_kind kind, const char *caption, const std::string &text)
{
    bool answer = false;
    if (kind == BOX_ERROR)
        errors_shown++;
    if (front)
        answer = front->ask(kind, caption, text.c_str());
    else {
        alert_show(caption, text);
        if (kind == BOX_QUESTION)
            answer = console_ask("Yes or No? [y/n] ", 'y');
        else if (kind == BOX_RETRY)
            answer = console_ask("Retry or Cancel? [r/c] ", 'r');
    }
    if (kind == BOX_QUESTION || kind == BOX_RETRY)
        setup_poll_signal();
    return answer;
}

void setup_fatal(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = alert_format(format, args);
    va_end(args);
    if (fatal_hook) {
        fatal_hook(text.c_str());
        abort();
    }
    alert_box(BOX_FATAL, "Fatal error", text);
    exit(1);
}

void setup_error(const char *caption, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = alert_format(format, args);
    va_end(args);
    alert_box(BOX_ERROR, caption, text);
}

bool setup_question(const char *caption, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = alert_format(format, args);
    va_end(args);
    return alert_box(BOX_QUESTION, caption, text);
}

bool setup_retry(const char *caption, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = alert_format(format, args);
    va_end(args);
    return alert_box(BOX_RETRY, caption, text);
}

void setup_information(const char *caption, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = alert_format(format, args);
    va_end(args);
    alert_box(BOX_INFORMATION, caption, text);
}

// The soft error: an information box captioned "Error", not shown at all
// when SuppressMessages is true.
void setup_soft_error(const char *format, ...)
{
    if (IsVariableTrue("SuppressMessages"))
        return;
    va_list args;
    va_start(args, format);
    std::string text = alert_format(format, args);
    va_end(args);
    alert_box(BOX_SOFT_ERROR, "Error", text);
}

// A line of the work's log: the wizard's log; before the wizard, standard
// output; nothing in headless mode. A line that starts with '\r' replaces
// the previous one.
void setup_log(const char *format, ...)
{
    if (IsVariableTrue("HeadlessInstall"))
        return;
    va_list args;
    va_start(args, format);
    std::string text = alert_format(format, args);
    va_end(args);
    if (front) {
        pages_log_line(text.c_str());
        return;
    }
    if (!text.empty() && text[0] == '\r')
        fputs(text.c_str(), stdout);
    else
        printf("%s\n", text.c_str());
    fflush(stdout);
}

// ---------------------------------------------------------------------------
// path lists and clean-up
// ---------------------------------------------------------------------------
// The undo of the work in progress, or null; and a signal that arrived
// while it was set.
static void (*rollback)();
static volatile sig_atomic_t signal_pending;

void setup_set_rollback(void (*undo)()) { rollback = undo; }

// Every exit while work is in progress undoes it first.
static void alert_run_rollback()
{
    void (*undo)() = rollback;
    rollback = nullptr;
    if (!undo)
        return;
    // The file half written goes first: its folder is then empty.
    if (unfinished) {
        unlink(unfinished);
        free(unfinished);
        unfinished = nullptr;
    }
    undo();
}

static void alert_atexit()
{
    alert_run_rollback();
    setup_remove_temp_paths();
}

// The temporary paths and the unfinished file deleted, nothing freed: safe
// inside a signal handler (only lstat, unlink and rmdir are called).
static void alert_delete_temp_paths()
{
    if (unfinished)
        unlink(unfinished);
    for (uint32_t i = setup_temp_paths ? vec_count(setup_temp_paths) : 0; i-- > 0;) {
        const char *path = static_cast<const char *>(vec_get(setup_temp_paths, i));
        struct stat st;
        if (lstat(path, &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            rmdir(path);
        else
            unlink(path);
    }
}

// A signal outside the work ends the run as Cancel does: the temporary
// paths go. During the work it is only noted: setup_poll_signal undoes the
// work between two writes, where nothing is half done.
static void alert_on_signal(int sig)
{
    if (rollback) {
        signal_pending = sig;
        return;
    }
    alert_delete_temp_paths();
    signal(sig, SIG_DFL);
    raise(sig);
}

bool setup_signal_pending() { return signal_pending != 0; }

void setup_poll_signal()
{
    int sig = signal_pending;
    if (!sig)
        return;
    alert_show("Setup", "Interrupted; the changes made by this run were undone");
    alert_run_rollback();
    setup_remove_temp_paths();
    signal(sig, SIG_DFL);
    raise(sig);
}

void setup_lists_init()
{
    if (setup_temp_paths)
        return;
    setup_temp_paths = vec_new_default();
    setup_installed_files = vec_new_default();
    setup_installed_folders = vec_new_default();
    setup_created_files = vec_new_default();
    atexit(alert_atexit);
    // No restart: a question waiting for input ends as Cancel.
    struct sigaction sa {};
    sa.sa_handler = alert_on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
    // A file larger than the limit is a failed write, not the end of the
    // run; so is output to a pipe whose reader has gone (the terminal
    // front end piped through another program): the work is never cut
    // short between two files.
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

void setup_remember_temp(const char *path)
{
    setup_lists_init();
    vec_push(setup_temp_paths, xstrdup(path));
}

void setup_set_unfinished(const char *path)
{
    free(unfinished);
    unfinished = path ? xstrdup(path) : nullptr;
}

void setup_remove_temp_paths()
{
    alert_delete_temp_paths();
    free(unfinished);
    unfinished = nullptr;
    if (setup_temp_paths)
        vec_clear(setup_temp_paths);
}

// The common library calls this after its own fatal reports (an allocation
// that fails).
void tool_exit(int)
{
    alert_run_rollback();
    setup_remove_temp_paths();
}
