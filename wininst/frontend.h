// setup's front ends: how the wizard reaches the user.
//
// The page engine (pages.cpp) owns the state of the frame (current page,
// page text, the three buttons) and of every control the pages create; a
// front end only shows that state, asks the message boxes, shows log lines
// and the progress bar, and hands back what the user did as events. Three
// front ends fill in the table: the headless one (frontend_headless.cpp:
// nothing shown, questions answered No or Cancel), the terminal
// (frontend_tty.cpp: a line-oriented dialogue on standard input and
// output, a terminal or a pipe), and the tests' recording one.
#pragma once

#include <string>
#include <vector>

// The kinds of control the pages create.
enum control_kind {
    CONTROL_FRAME,    // a bordered frame around other controls (its text, if any, is a label)
    CONTROL_LABEL,    // read-only text
    CONTROL_TEXTBOX,  // read-only scrolling text (the licence)
    CONTROL_EDIT,     // a one-line text field (the installation folder)
    CONTROL_CHECK,    // a check box
    CONTROL_RADIO,    // a radio button; the radio buttons of a page form one group
    CONTROL_LIST,     // a drop-down list: items, one chosen
    CONTROL_LOG,      // the log of the work
    CONTROL_PROGRESS, // the progress bar, 0..100
};

struct control_t {
    int id;
    control_kind kind;
    std::string text;                 // label, content, or the field's text
    std::vector<std::string> items;   // list entries
    std::vector<int> item_values;     // list: the value of each entry
    int choice;                       // list: index of the chosen entry; progress: position, -1 hidden
    bool checked;
    bool enabled;
    bool visible;
};

// Message boxes: the kinds every part of setup uses.
enum box_kind {
    BOX_FATAL,       // "Fatal error", OK: the run ends with status 1
    BOX_ERROR,       // OK; headless, the run's status becomes 1
    BOX_QUESTION,    // Yes/No: true for Yes
    BOX_RETRY,       // Retry/Cancel: true for Retry
    BOX_INFORMATION, // OK
    BOX_SOFT_ERROR,  // "Error", OK; not shown when SuppressMessages is true
};

// What the frame shows around the page's own controls.
struct frame_view_t {
    int page;               // index of the current page
    const char *page_name;
    const char *text;       // the page text, or null for none
    const char *next_label; // "Next >" or "Finish"
    bool back_enabled;
    bool next_enabled;
    bool cancel_enabled;
};

// What the user did.
enum event_kind {
    EVENT_NEXT,
    EVENT_BACK,
    EVENT_CANCEL,
    EVENT_CLOSE,  // the window closed or the input ended
    EVENT_TICK,   // a check box toggled or a radio button chosen (control)
    EVENT_TEXT,   // a text field given new text (control, text)
    EVENT_CHOOSE, // a list entry chosen (control, choice)
};

struct event_t {
    event_kind kind;
    int control;
    std::string text;
    int choice;
};

// The front end's table of functions.
struct frontend_t {
    const char *name;
    bool headless;
    // The frame: page, text and buttons; then the page's visible controls.
    void (*show_page)(const frame_view_t *frame);
    void (*show_controls)(const std::vector<const control_t *> &controls);
    // A message box; the answer for questions and retries.
    bool (*ask)(box_kind kind, const char *caption, const char *text);
    // A line added to the log (a line starting with '\r' replaces the last).
    void (*log)(const char *line);
    // The progress bar: 0..100, -1 hides it.
    void (*progress)(int position);
    // Waits for the user's next action; false when the input has ended.
    bool (*next_event)(event_t *event);
};

extern const frontend_t frontend_headless;
extern const frontend_t frontend_tty;

// The front end in use (null before the wizard starts: boxes then go to
// the console as plain lines).
const frontend_t *frontend_current();
void frontend_use(const frontend_t *fe);

// ---------------------------------------------------------------------------
// pages.cpp: the page engine
// ---------------------------------------------------------------------------
enum page_index { PAGE_WELCOME, PAGE_LICENCE, PAGE_INSTALLDIR, PAGE_CONFIGURATION, PAGE_COPYFILES, PAGE_COMPLETE,
                  PAGE_QUIT };

// Result bits of a page's handler: of leave, stay on the page; of enter,
// skip it, and lock Back for the rest of the run.
enum { PAGE_STAY = 1, PAGE_SKIP = 2, PAGE_LOCK_BACK = 4 };

// Runs the wizard with the front end, from page 0 to the end; returns the
// run's exit status (Cancel, or the input ending before the work is done,
// is 1; a failure the work reported is 1).
int pages_run(const frontend_t *fe);

// The engine's state, for the tests.
int pages_current();
bool pages_back_locked();
const control_t *pages_control(int id);
// The text of the log control.
const std::string &pages_log_text();
// Back to the state before any run (tests only).
void pages_reset_for_tests();

// The folder the program was started in (relative folders typed into the
// wizard are taken from there).
void pages_set_start_folder(const char *folder);

// The Complete page's document boxes that were ticked when it was last
// entered or left: "quickstart" or the variable name of a document.
const std::vector<std::string> &pages_ticked_documents();
// True when the run passed the last page (the after-run actions follow).
bool pages_reached_end();
// The tests replace the Copyfiles page's work (null: the real one).
void pages_set_work(int (*work)());

// ---------------------------------------------------------------------------
// frontend_headless.cpp
// ---------------------------------------------------------------------------
// True once an error box was shown headless: the run's status is then 1.
bool frontend_headless_failed();

// ---------------------------------------------------------------------------
// frame.cpp: around the pages
// ---------------------------------------------------------------------------
// The lock file that tells a running wizard.
std::string frame_lock_path();
// A wizard takes the lock for its run; a --subinstall copy that finds it
// held ends the program with status 0.
void frame_single_instance(bool wizard);
// Once the last page is passed: the documents and programs whose boxes
// were ticked on the Complete page.
void frame_after_run();
