// The terminal front end: the wizard as a line-oriented dialogue on
// standard input and output, the same on a terminal and on piped input
// (a script of commands gives a transcript).
//
// Each time the frame changes it prints the page's name and text, its
// controls (those the user can change numbered from 1) and the buttons.
// Commands, one a line:
//   next (n), back (b), cancel (c)   the buttons ("finish" is next)
//   tick N                           a check box toggled, a radio button chosen
//   path FOLDER                      the folder field's new text
//   choose N K                       entry K of list N
//   help (?)
// Message boxes print their caption and text; questions read y or n (and
// retries r or c). Reading a pipe, each line read is echoed after "> " so
// that the transcript shows it. The end of the input is the window being
// closed: the engine takes it as Cancel until the work is done.
#include "setup.h"
#include "frontend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

// The buttons as last shown.
static frame_view_t shown_frame;
static std::string shown_next_label;
// The numbered controls as last shown: number - 1 -> control.
static std::vector<control_t> numbered;
// The text boxes shown by the last call (their text is not printed again).
static std::set<int> textboxes_shown;
// The progress bar's last tenth printed (-1: none yet).
static int progress_tenth = -1;

static bool input_is_terminal() { return os_isatty(stdin); }

static void tty_flush() { fflush(stdout); }

// A label without its keyboard accelerator marks ("&&" is one '&').
static std::string plain_label(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '&' && i + 1 < text.size())
            i++;
        out += text[i];
    }
    return out;
}

// Every line of text, indented.
static void print_indented(const std::string &text, const char *indent)
{
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        printf("%s%s\n", indent, line.c_str());
        start = end + 1;
    }
}

static void tty_show_page(const frame_view_t *frame)
{
    shown_frame = *frame;
    shown_next_label = frame->next_label;
    shown_frame.next_label = shown_next_label.c_str();
    shown_frame.text = nullptr;
    printf("\n=== %s ===\n", frame->page_name);
    if (frame->text)
        print_indented(frame->text, "");
}

static void show_buttons()
{
    auto button = [](const char *label, bool enabled) {
        return std::string(label) + (enabled ? "" : " (disabled)");
    };
    printf("Buttons: %s | %s | %s\n", button("< Back", shown_frame.back_enabled).c_str(),
           button(shown_frame.next_label, shown_frame.next_enabled).c_str(),
           button("Cancel", shown_frame.cancel_enabled).c_str());
}

static void show_control(const control_t &c, std::set<int> &textboxes)
{
    const char *off = c.enabled ? "" : " (disabled)";
    std::string label = plain_label(c.text);
    switch (c.kind) {
    case CONTROL_FRAME:
        if (!label.empty())
            printf("--%s --\n", label.c_str());
        return;
    case CONTROL_LABEL:
        printf("  %s\n", label.c_str());
        return;
    case CONTROL_TEXTBOX:
        textboxes.insert(c.id);
        if (textboxes_shown.count(c.id))
            printf("  (the text shown above)\n");
        else
            print_indented(c.text, "  | ");
        return;
    case CONTROL_LOG:
    case CONTROL_PROGRESS:
        return;
    default:
        break;
    }
    numbered.push_back(c);
    int n = static_cast<int>(numbered.size());
    switch (c.kind) {
    case CONTROL_EDIT:
        printf("  %d Folder: %s%s\n", n, c.text.c_str(), off);
        break;
    case CONTROL_CHECK:
        printf("  %d [%c] %s%s\n", n, c.checked ? 'x' : ' ', label.c_str(), off);
        break;
    case CONTROL_RADIO:
        printf("  %d (%c) %s%s\n", n, c.checked ? '*' : ' ', label.c_str(), off);
        break;
    case CONTROL_LIST: {
        std::string entries;
        for (size_t i = 0; i < c.items.size(); i++)
            entries += (i ? ", " : "") + std::to_string(i + 1) + " " + c.items[i];
        const char *chosen = c.choice >= 0 && c.choice < static_cast<int>(c.items.size())
                                 ? c.items[static_cast<size_t>(c.choice)].c_str()
                                 : "";
        printf("  %d < %s >  (%s)%s\n", n, chosen, entries.c_str(), off);
        break;
    }
    default:
        break;
    }
}

static void tty_show_controls(const std::vector<const control_t *> &controls)
{
    numbered.clear();
    std::set<int> textboxes;
    for (const control_t *c : controls)
        show_control(*c, textboxes);
    textboxes_shown = textboxes;
    show_buttons();
    tty_flush();
}

// A line of input, echoed when it comes from a pipe; false at its end.
static bool read_answer(const char *prompt, std::string &line)
{
    printf("%s", prompt);
    tty_flush();
    if (!os_read_line(stdin, line)) {
        printf("(end of input)\n");
        tty_flush();
        return false;
    }
    if (!input_is_terminal())
        printf("%s\n", line.c_str());
    tty_flush();
    return true;
}

static bool tty_ask(box_kind kind, const char *caption, const char *text)
{
    printf("\n[%s]\n", caption);
    print_indented(text, "  ");
    if (kind != BOX_QUESTION && kind != BOX_RETRY) {
        tty_flush();
        return false;
    }
    const char *prompt = kind == BOX_QUESTION ? "Yes or No? [y/n] " : "Retry or Cancel? [r/c] ";
    const char *yes = kind == BOX_QUESTION ? "yY" : "rR";
    const char *no = kind == BOX_QUESTION ? "nN" : "cC";
    std::string answer;
    while (read_answer(prompt, answer)) {
        if (!answer.empty() && strchr(yes, answer[0]))
            return true;
        if (!answer.empty() && strchr(no, answer[0]))
            return false;
    }
    return false;
}

static void tty_log(const char *line)
{
    printf("  %s\n", line[0] == '\r' ? line + 1 : line);
    tty_flush();
}

// Printed at every tenth reached, so that a long copy shows it moves.
static void tty_progress(int position)
{
    if (position < 0) {
        progress_tenth = -1;
        return;
    }
    if (position / 10 == progress_tenth)
        return;
    progress_tenth = position / 10;
    printf("  Progress: %d%%\n", position);
    tty_flush();
}

static void tty_help()
{
    printf("Commands: next, back, cancel, tick N, path FOLDER, choose N K, help\n");
}

// The numbered control n when it is of one of the kinds, else null (said).
static const control_t *numbered_control(const std::string &number, std::initializer_list<control_kind> kinds)
{
    char *end;
    long n = strtol(number.c_str(), &end, 10);
    if (number.empty() || *end || n < 1 || n > static_cast<long>(numbered.size())) {
        printf("No control %s here\n", number.c_str());
        return nullptr;
    }
    const control_t &c = numbered[static_cast<size_t>(n - 1)];
    for (control_kind k : kinds)
        if (c.kind == k) {
            if (c.enabled)
                return &c;
            printf("%ld is disabled\n", n);
            return nullptr;
        }
    printf("%ld cannot be changed that way\n", n);
    return nullptr;
}

// One command into an event; false when the line asks for nothing (a
// message says why).
static bool tty_parse(const std::string &line, event_t *e)
{
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos)
        return false;
    size_t end = line.find_first_of(" \t", start);
    std::string word = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t rest_at = end == std::string::npos ? line.size() : line.find_first_not_of(" \t", end);
    std::string rest = rest_at == std::string::npos ? "" : line.substr(rest_at);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
        rest.pop_back();
    auto button = [&](event_kind kind, const char *label, bool enabled) {
        if (!enabled)
            printf("%s is disabled on this page\n", label);
        e->kind = kind;
        return enabled;
    };
    if (word == "next" || word == "n" || word == "finish")
        return button(EVENT_NEXT, shown_frame.next_label, shown_frame.next_enabled);
    if (word == "back" || word == "b")
        return button(EVENT_BACK, "< Back", shown_frame.back_enabled);
    if (word == "cancel" || word == "c")
        return button(EVENT_CANCEL, "Cancel", shown_frame.cancel_enabled);
    if (word == "tick" || word == "t") {
        const control_t *c = numbered_control(rest, {CONTROL_CHECK, CONTROL_RADIO});
        *e = event_t{EVENT_TICK, c ? c->id : 0, "", 0};
        return c != nullptr;
    }
    if (word == "path") {
        for (const control_t &c : numbered)
            if (c.kind == CONTROL_EDIT && c.enabled) {
                *e = event_t{EVENT_TEXT, c.id, rest, 0};
                return true;
            }
        printf("No folder to give on this page\n");
        return false;
    }
    if (word == "choose") {
        size_t space = rest.find(' ');
        const control_t *c = numbered_control(rest.substr(0, space), {CONTROL_LIST});
        long k = space == std::string::npos ? 0 : strtol(rest.c_str() + space, nullptr, 10);
        if (c && (k < 1 || k > static_cast<long>(c->items.size()))) {
            printf("No entry %s in that list\n", space == std::string::npos ? "" : rest.c_str() + space + 1);
            c = nullptr;
        }
        *e = event_t{EVENT_CHOOSE, c ? c->id : 0, "", static_cast<int>(k - 1)};
        return c != nullptr;
    }
    if (word != "help" && word != "?")
        printf("Unknown command: %s\n", word.c_str());
    tty_help();
    return false;
}

static bool tty_next_event(event_t *e)
{
    std::string line;
    for (;;) {
        if (!read_answer("> ", line))
            return false;
        if (tty_parse(line, e))
            return true;
        tty_flush();
    }
}

const frontend_t frontend_tty = {
    .name = "terminal",
    .headless = false,
    .show_page = tty_show_page,
    .show_controls = tty_show_controls,
    .ask = tty_ask,
    .log = tty_log,
    .progress = tty_progress,
    .next_event = tty_next_event,
};
