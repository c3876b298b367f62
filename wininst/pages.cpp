// The wizard: the frame's state, the page engine and the six pages.
//
// The frame has Back, Next and Cancel and shows the current page's text and
// controls; the engine walks the page table (Welcome, Licence, Installdir,
// Configuration, Copyfiles, Complete; index 6 quits). Each page's handler
// gets enter and leave with the direction of the move, and a notification
// when one of its controls changes. Enter may skip the page (the engine
// goes on in the same direction) and lock Back; leave may refuse the move.
// A page whose enter skipped it gets no leave: only a page that was shown
// may act on leaving, so that skipped pages in a headless run never touch
// Remove or the installation folder.
//
// Nothing here draws: the front end (frontend.h) shows the state after
// every change and hands back the user's actions. Headless, every page
// skips itself or works without controls.
#include "setup.h"
#include "frontend.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// the page table
// ---------------------------------------------------------------------------
enum page_message { MSG_ENTER, MSG_LEAVE, MSG_NOTIFY };
// param: for enter and leave, 1 when the move goes forward; for a
// notification, the control's identifier.
typedef int (*page_handler_t)(page_message message, int param);

static int page_welcome(page_message message, int param);
static int page_licence(page_message message, int param);
static int page_installdir(page_message message, int param);
static int page_configuration(page_message message, int param);
static int page_copyfiles(page_message message, int param);
static int page_complete(page_message message, int param);

struct page_t {
    bool enabled;
    const char *name;
    page_handler_t handler;
};

// index               enabled  name             handler
static const page_t page_table[] = {
    /* PAGE_WELCOME */ {true, "Welcome", page_welcome},
    /* PAGE_LICENCE */ {true, "Licence", page_licence},
    /* PAGE_INSTALLDIR */ {true, "Installdir", page_installdir},
    /* PAGE_CONFIGURATION */ {true, "Configuration", page_configuration},
    /* PAGE_COPYFILES */ {true, "Copyfiles", page_copyfiles},
    /* PAGE_COMPLETE */ {true, "Complete", page_complete},
};
static_assert(sizeof page_table / sizeof page_table[0] == PAGE_QUIT, "one row per page");

// ---------------------------------------------------------------------------
// engine state
// ---------------------------------------------------------------------------
// The front end in use during the run.
static const frontend_t *fe;
// The current page, -1 before the first.
static int current = -1;
// True when the current page's enter showed it (did not skip it).
static bool current_shown;
// The page the frame shows: the current one, or the one being entered.
static int painted = -1;
// Back stays disabled once locked.
static bool back_locked;
// The page text; has_text false for none.
static std::string page_text;
static bool has_text;
// The buttons.
static bool next_enabled;
static bool back_enabled;
static bool cancel_enabled = true;
static const char *next_label = "Next >";
// Every control any page created (a deque: pointers stay valid).
static std::deque<control_t> controls;
// Set when the run ends: its status, and whether the last page was passed
// (the after-run actions then follow).
static bool quit;
static int quit_status;
static bool reached_end;
// The work's status (0, or 1 when it reported a failure).
static int work_status;
// The folder the program was started in.
static std::string start_folder;
// The Complete page's ticked boxes.
static std::vector<std::string> ticked_documents;
// Each page creates its controls on its first enter.
static bool page_made[PAGE_QUIT];

// True the first time a page asks (it then creates its controls).
static bool first_enter(int page)
{
    bool first = !page_made[page];
    page_made[page] = true;
    return first;
}

static bool headless() { return fe && fe->headless; }

// ---------------------------------------------------------------------------
// controls
// ---------------------------------------------------------------------------
static control_t *control_find(int id)
{
    for (control_t &c : controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

static control_t *control_add(int id, control_kind kind, const std::string &text)
{
    control_t c{};
    c.id = id;
    c.kind = kind;
    c.text = text;
    c.enabled = true;
    controls.push_back(c);
    return &controls.back();
}

static bool control_checked(int id)
{
    control_t *c = control_find(id);
    return c && c->checked;
}

// Shows or hides the controls with identifiers in [from, to].
static void controls_show(int from, int to, bool visible)
{
    for (control_t &c : controls)
        if (c.id >= from && c.id <= to)
            c.visible = visible;
}

static void frame_repaint()
{
    if (!fe)
        return;
    frame_view_t view{painted, painted >= 0 && painted < PAGE_QUIT ? page_table[painted].name : "",
                      has_text ? page_text.c_str() : nullptr, next_label, back_enabled, next_enabled,
                      cancel_enabled};
    fe->show_page(&view);
    std::vector<const control_t *> shown;
    for (const control_t &c : controls)
        if (c.visible)
            shown.push_back(&c);
    fe->show_controls(shown);
}

// Replaces the page text (null clears it).
static void page_set_text(const char *text)
{
    has_text = text != nullptr;
    page_text = text ? text : "";
}

static std::string expand(const char *text)
{
    char *e = ExpandVariables(text);
    std::string s = e;
    free(e);
    return s;
}

// ---------------------------------------------------------------------------
// the log and the progress bar
// ---------------------------------------------------------------------------
// The log keeps at most about 10000 characters: past that its oldest 5000
// go, at a line's end (the newest lines are the ones the user reads).
static const size_t LOG_LIMIT = 10000;
static const size_t LOG_DROP = 5000;
static const int ID_LOG = 501;
static const int ID_PROGRESS = 502;

static std::string log_text;

static void log_append(const char *line)
{
    if (line[0] == '\r') {
        line++;
        // The line end before the last line's, if any.
        size_t end = log_text.size() >= 3 ? log_text.rfind("\r\n", log_text.size() - 3) : std::string::npos;
        log_text.erase(end == std::string::npos ? 0 : end + 2);
    }
    if (log_text.size() > LOG_LIMIT) {
        size_t cut = log_text.find("\r\n", LOG_DROP);
        log_text.erase(0, cut == std::string::npos ? LOG_DROP : cut + 2);
    }
    log_text += line;
    log_text += "\r\n";
    if (control_t *c = control_find(ID_LOG))
        c->text = log_text;
}

void pages_log_line(const char *line)
{
    if (headless() || !fe)
        return;
    log_append(line);
    fe->log(line);
}

void setup_progress(int position)
{
    if (position < -1)
        position = -1;
    if (position > 100)
        position = 100;
    if (control_t *c = control_find(ID_PROGRESS))
        c->choice = position;
    if (fe && !headless())
        fe->progress(position);
}

int setup_percent(uint64_t done, uint64_t scale)
{
    if (!scale)
        return 0;
    uint64_t p = done / scale + (done % scale != 0);
    return p > 100 ? 100 : static_cast<int>(p);
}

// ---------------------------------------------------------------------------
// the engine
// ---------------------------------------------------------------------------
// Moves to page t (steps of the frame's algorithm). A page that skips
// itself becomes current without being shown and the move goes on in the
// same direction; a backward move that runs out of pages turns forward
// from the first.
static void pages_goto(int t)
{
    if (t < 0)
        return;
    bool forward = current < t;
    while (t != PAGE_QUIT && !quit) {
        if (current >= 0 && current_shown && (page_table[current].handler(MSG_LEAVE, forward) & PAGE_STAY)) {
            painted = current;
            frame_repaint();
            return;
        }
        if (!headless())
            next_enabled = true;
        painted = t;
        int result = page_table[t].handler(MSG_ENTER, forward);
        if (result & PAGE_LOCK_BACK)
            back_locked = true;
        if (quit)
            return;
        current = t;
        current_shown = !(result & PAGE_SKIP);
        if (current_shown) {
            bool last = t == PAGE_COMPLETE;
            next_label = last ? "Finish" : "Next >";
            cancel_enabled = !last;
            back_enabled = t > 0 && !back_locked;
            frame_repaint();
            return;
        }
        t += forward ? 1 : -1;
        if (t < 0) {
            t = 0;
            forward = true;
        }
    }
    if (!quit) {
        // Past the last page: the run is complete.
        setup_remove_temp_paths();
        quit = true;
        reached_end = true;
        quit_status = work_status;
    }
}

static void pages_quit(int status)
{
    quit = true;
    quit_status = status;
}

static int next_page_after(int page)
{
    for (int t = page + 1; t < PAGE_QUIT; t++)
        if (page_table[t].enabled)
            return t;
    return PAGE_QUIT;
}

static int page_before(int page)
{
    for (int t = page - 1; t >= 0; t--)
        if (page_table[t].enabled)
            return t;
    return 0;
}

// A control changed by the user: applied when it is shown and enabled,
// then the page is told.
static void pages_control_event(const event_t &e)
{
    control_t *c = control_find(e.control);
    if (!c || !c->visible || !c->enabled)
        return;
    switch (e.kind) {
    case EVENT_TICK:
        if (c->kind == CONTROL_CHECK)
            c->checked = !c->checked;
        else if (c->kind == CONTROL_RADIO) {
            for (control_t &other : controls)
                if (other.kind == CONTROL_RADIO && other.visible)
                    other.checked = false;
            c->checked = true;
        } else
            return;
        break;
    case EVENT_TEXT:
        if (c->kind != CONTROL_EDIT)
            return;
        c->text = e.text;
        break;
    case EVENT_CHOOSE:
        if (c->kind != CONTROL_LIST || e.choice < 0 || e.choice >= static_cast<int>(c->items.size()))
            return;
        c->choice = e.choice;
        break;
    default:
        return;
    }
    page_table[current].handler(MSG_NOTIFY, e.control);
    frame_repaint();
}

// Cancel: asked, except where it is disabled; Yes ends the run at once.
static void pages_cancel()
{
    if (!cancel_enabled)
        return;
    if (setup_question("Cancel setup", "Setup is not complete;\nare you sure you want to quit?"))
        pages_quit(1);
}

static void pages_dispatch(const event_t &e)
{
    switch (e.kind) {
    case EVENT_NEXT:
        if (next_enabled)
            pages_goto(next_page_after(current));
        break;
    case EVENT_BACK:
        if (back_enabled)
            pages_goto(page_before(current));
        break;
    case EVENT_CANCEL:
        pages_cancel();
        break;
    case EVENT_CLOSE:
        // Closing before the work is done is Cancel; on the last page the
        // work is done and the run ends with its status, starting nothing.
        pages_quit(current == PAGE_COMPLETE ? work_status : 1);
        break;
    default:
        pages_control_event(e);
        break;
    }
}

static void pages_start(const frontend_t *front)
{
    fe = front;
    frontend_use(front);
    current = painted = -1;
    current_shown = false;
    quit = reached_end = false;
}

int pages_run(const frontend_t *front)
{
    pages_start(front);
    pages_goto(PAGE_WELCOME);
    while (!quit) {
        event_t e{};
        if (!fe->next_event(&e))
            e.kind = EVENT_CLOSE;
        pages_dispatch(e);
    }
    return quit_status;
}

bool pages_reached_end() { return reached_end; }
int pages_current() { return current; }
bool pages_back_locked() { return back_locked; }
const control_t *pages_control(int id) { return control_find(id); }
const std::string &pages_log_text() { return log_text; }
void pages_set_start_folder(const char *folder) { start_folder = folder ? folder : ""; }
const std::vector<std::string> &pages_ticked_documents() { return ticked_documents; }

// ---------------------------------------------------------------------------
// Welcome: install, or repair or remove an installation
// ---------------------------------------------------------------------------
static const int ID_WELCOME_FRAME = 600;
static const int ID_REMOVE = 601;
static const int ID_REPAIR = 602;

static std::string welcome_text;

static void welcome_create()
{
    if (IsVariableTrue("Install")) {
        welcome_text = VariableEquals("PatchLevel", "PL0")
                           ? expand("This program will install\n[Description] version [Version].\nPress Next to continue.")
                           : expand("This program will install\n[Description] version [Version][PatchLevel].\nPress "
                                    "Next to continue.");
        return;
    }
    control_add(ID_WELCOME_FRAME, CONTROL_FRAME, "");
    if (IsVariableTrue("Remove")) {
        control_add(ID_REMOVE, CONTROL_RADIO, "&Remove the installation")->checked = true;
        welcome_text = expand("This program will remove\n[Description] version [FullVersion].\nSelect an option and "
                              "press Next to continue.");
        return;
    }
    control_add(ID_REPAIR, CONTROL_RADIO, "Repair the installation");
    control_add(ID_REMOVE, CONTROL_RADIO, "&Remove the installation");
    welcome_text = expand("This program will repair or remove\n[Description] version [FullVersion].\nSelect an option "
                          "and press Next to continue.");
}

static void welcome_update_next()
{
    next_enabled = IsVariableTrue("Install") || control_checked(ID_REPAIR) || control_checked(ID_REMOVE);
}

static int page_welcome(page_message message, int)
{
    switch (message) {
    case MSG_ENTER:
        if (IsVariableTrue("Install") && IsVariableTrue("CheckInstalledVersions") && !VersionNewerCheck()) {
            pages_quit(1);
            return PAGE_SKIP;
        }
        if (headless() || IsVariableTrue("DoProceed"))
            return PAGE_SKIP;
        if (first_enter(PAGE_WELCOME))
            welcome_create();
        controls_show(ID_WELCOME_FRAME, ID_REPAIR, true);
        page_set_text(welcome_text.c_str());
        welcome_update_next();
        return 0;
    case MSG_LEAVE:
        if (!IsVariableTrue("Install")) {
            bool remove = control_checked(ID_REMOVE);
            SetVariableTruth("Remove", remove);
            SetVariableTruth("Repair", !remove);
            if (remove && !setup_question("Remove installation", "Are you sure you want to completely remove\n%s V%s?",
                                          GetVariable("Description") ? GetVariable("Description") : "",
                                          GetVariable("Version") ? GetVariable("Version") : ""))
                return PAGE_STAY;
        }
        controls_show(ID_WELCOME_FRAME, ID_REPAIR, false);
        page_set_text(nullptr);
        return 0;
    case MSG_NOTIFY:
        welcome_update_next();
        return 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Licence: the agreement and its box
// ---------------------------------------------------------------------------
static const int ID_LICENCE_TEXT = 301;
static const int ID_LICENCE_ACCEPT = 302;
static const size_t LICENCE_LIMIT = 16384;

static void licence_create()
{
    const char *path = GetVariable("LICENCE");
    FILE *f = path ? fopen(path, "rb") : nullptr;
    if (!f)
        setup_fatal("Could not find licence agreement");
    std::string text(LICENCE_LIMIT, '\0');
    text.resize(fread(text.data(), 1, LICENCE_LIMIT, f));
    fclose(f);
    control_add(ID_LICENCE_TEXT, CONTROL_TEXTBOX, text);
    control_add(ID_LICENCE_ACCEPT, CONTROL_CHECK, "I &accept the terms of the licence agreement");
}

static int page_licence(page_message message, int)
{
    switch (message) {
    case MSG_ENTER:
        if (IsVariableTrue("Remove") || headless())
            return PAGE_SKIP;
        if (first_enter(PAGE_LICENCE))
            licence_create();
        controls_show(ID_LICENCE_TEXT, ID_LICENCE_ACCEPT, true);
        next_enabled = control_checked(ID_LICENCE_ACCEPT);
        return 0;
    case MSG_NOTIFY:
        next_enabled = control_checked(ID_LICENCE_ACCEPT);
        return 0;
    case MSG_LEAVE:
        controls_show(ID_LICENCE_TEXT, ID_LICENCE_ACCEPT, false);
        return 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Installdir: components, the folder, the space figures
// ---------------------------------------------------------------------------
static const int ID_DIR_FRAME = 200;
static const int ID_DIR = 201;
static const int ID_SPACE_REQUIRED = 202;
static const int ID_SPACE_AVAILABLE = 203;
static const int ID_COMPONENT = 250; // + the component's index
static const int COMPONENT_BOXES = 11;

static component_t *component_at(uint32_t i) { return static_cast<component_t *>(vec_get(manifest.components, i)); }

// The components counted for boxes: from the first up to the first
// without a description.
static uint32_t component_count()
{
    uint32_t n = 0;
    while (manifest.components && n < vec_count(manifest.components) && component_at(n)->description)
        n++;
    return n;
}

static bool component_has_work(const component_t *c)
{
    for (uint32_t i = 0; i < vec_count(c->features); i++) {
        const feature_t *f = static_cast<const feature_t *>(vec_get(c->features, i));
        if (vec_count(f->folders) || vec_count(f->installers))
            return true;
    }
    return false;
}

// True when --no-<name> left the component out.
static bool component_excluded(const char *name)
{
    for (uint32_t i = 0; manifest.excluded && i < vec_count(manifest.excluded); i++)
        if (strcasecmp(static_cast<const char *>(vec_get(manifest.excluded, i)), name) == 0)
            return true;
    return false;
}

// True when an installer of the component comes from the web: its first
// available place is an address.
static bool component_downloads(const component_t *c)
{
    for (uint32_t i = 0; i < vec_count(c->features); i++) {
        const feature_t *f = static_cast<const feature_t *>(vec_get(c->features, i));
        for (uint32_t j = 0; j < vec_count(f->installers); j++) {
            const installer_entry_t *e = static_cast<const installer_entry_t *>(vec_get(f->installers, j));
            std::vector<const char *> places{e->source};
            for (uint32_t k = 0; k < vec_count(e->alternates); k++)
                places.push_back(static_cast<const char *>(vec_get(e->alternates, k)));
            for (const char *p : places)
                if (installer_source_available(p)) {
                    if (strncasecmp(p, "http://", 7) == 0 || strncasecmp(p, "ftp://", 6) == 0)
                        return true;
                    break;
                }
        }
    }
    return false;
}

// The folder the path names, or the nearest one above it that exists.
static std::string existing_folder(std::string path)
{
    struct stat st;
    while (!path.empty() && stat(path.c_str(), &st) != 0) {
        size_t slash = path.rfind('/');
        path = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
    }
    return path.empty() ? "." : path;
}

// Bytes the selected features and the resources need on the target's
// file system, each file rounded up to its blocks; the progress scale
// comes from the same sums.
uint64_t pages_space_required(const char *folder)
{
    struct statvfs vfs;
    uint64_t cluster = statvfs(existing_folder(folder).c_str(), &vfs) == 0 && vfs.f_bsize ? vfs.f_bsize : 4096;
    auto rounded = [cluster](uint64_t size) { return (size + cluster - 1) / cluster * cluster; };
    select_features_from_components();
    uint64_t total = 0, scale = 99;
    for (uint32_t i = 0; manifest.features && i < vec_count(manifest.features); i++) {
        const feature_t *f = static_cast<const feature_t *>(vec_get(manifest.features, i));
        if (!f->selected)
            continue;
        if (!vec_count(f->folders) && !f->present)
            total += f->download_size;
        for (uint32_t j = 0; j < vec_count(f->folders); j++) {
            const folder_t *folder_entry = static_cast<const folder_t *>(vec_get(f->folders, j));
            for (uint32_t k = 0; k < vec_count(folder_entry->files); k++) {
                uint32_t size = static_cast<const file_entry_t *>(vec_get(folder_entry->files, k))->size;
                total += rounded(size);
                scale += size + 8192;
            }
        }
    }
    for (uint32_t i = 0; manifest.resources && i < vec_count(manifest.resources); i++) {
        uint32_t size = static_cast<const resource_t *>(vec_get(manifest.resources, i))->size;
        total += rounded(size);
        scale += size + 8192;
    }
    payload_scale = scale / 100;
    return total;
}

// Free bytes for the user where the folder is (or would be); 0 unknown.
static uint64_t space_available(const char *folder)
{
    struct statvfs vfs;
    if (statvfs(existing_folder(folder).c_str(), &vfs) != 0)
        return 0;
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

static void installdir_refresh()
{
    for (uint32_t i = 0; i < component_count() && i < COMPONENT_BOXES; i++) {
        component_t *c = component_at(i);
        if (control_t *box = control_find(ID_COMPONENT + static_cast<int>(i)))
            c->selected = c->required || box->checked;
    }
    const char *folder = control_find(ID_DIR)->text.c_str();
    uint64_t kib = (pages_space_required(folder) + 1023) / 1024;
    char text[64];
    snprintf(text, sizeof text, "Space required: %.1f MB", static_cast<double>(kib) / 1024.0);
    control_find(ID_SPACE_REQUIRED)->text = text;
    snprintf(text, sizeof text, "Space available: %lu MB",
             static_cast<unsigned long>(space_available(folder) / (1024 * 1024)));
    control_find(ID_SPACE_AVAILABLE)->text = text;
}

static std::string installdir_text;

static void installdir_create()
{
    uint32_t n = component_count();
    bool any_download = false;
    control_add(ID_DIR_FRAME, CONTROL_FRAME, "");
    if (n >= 2)
        for (uint32_t i = 0; i < n && i < COMPONENT_BOXES; i++) {
            component_t *c = component_at(i);
            if (!component_has_work(c))
                continue;
            bool downloads = component_downloads(c);
            any_download |= downloads;
            std::string label = std::string(downloads ? "** " : "") + c->description + (c->present ? " (installed)" : "");
            control_t *box = control_add(ID_COMPONENT + static_cast<int>(i), CONTROL_CHECK, label);
            box->checked = c->selected;
            box->enabled = c->installable && !c->required;
        }
    control_add(ID_DIR, CONTROL_EDIT, GetVariable("InstDir") ? GetVariable("InstDir") : "");
    control_add(ID_SPACE_REQUIRED, CONTROL_LABEL, "");
    control_add(ID_SPACE_AVAILABLE, CONTROL_LABEL, "");
    if (n < 2)
        installdir_text = "Please choose the folder to install into, then click Next to complete the installation.";
    else
        installdir_text = std::string("Please select components to install, and choose the installation folder, "
                                      "then click Next to complete the installation.") +
                          (any_download ? "\n\nComponents marked with ** will be downloaded from the website." : "");
}

// The folder typed: relative to the folder the program was started in.
static std::string installdir_folder()
{
    std::string text = control_find(ID_DIR)->text;
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    if (text.empty() || text[0] == '/')
        return text;
    std::string base = start_folder.empty() ? "." : start_folder;
    char *joined = os_path_join(base.c_str(), text.c_str());
    char *abs = os_path_absolute(joined);
    std::string out = abs;
    free(joined);
    free(abs);
    return out;
}

// Going forward: the folder must be usable, and a previous installation
// there is removed or knowingly overwritten. False: stay.
static bool installdir_accept(const std::string &folder)
{
    struct stat st;
    if (folder.empty()) {
        setup_error("Bad installation folder", "Please give the folder to install into");
        return false;
    }
    if (stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        setup_error("Bad installation folder", "Already exists but is not a folder!");
        return false;
    }
    std::string previous = folder + "/resources/setup";
    if (access(previous.c_str(), F_OK) != 0)
        return true;
    if (setup_question("Previous Installation",
                       "There is a previous installation in that location.\nDo you want to remove it (recommended)?")) {
        if (!setup_run_and_wait(previous.c_str(), "--remove --setTrue-DoProceed"))
            setup_error("Previous Installation", "The previous installation could not be removed:\n%s",
                        previous.c_str());
        return true;
    }
    return setup_question("Previous Installation", "Then is it OK to overwrite the previous installation?");
}

static int page_installdir(page_message message, int param)
{
    switch (message) {
    case MSG_ENTER:
        if (headless() || !IsVariableTrue("Install")) {
            // The plug-in index moves with a headless install too.
            if (headless() && IsVariableTrue("Install") && param && IsVariableTrue("InstallMPLABPlugin"))
                PluginIndexStep();
            return PAGE_SKIP;
        }
        if (first_enter(PAGE_INSTALLDIR))
            installdir_create();
        controls_show(ID_DIR_FRAME, ID_COMPONENT + COMPONENT_BOXES - 1, true);
        page_set_text(installdir_text.c_str());
        installdir_refresh();
        return 0;
    case MSG_NOTIFY:
        if (param >= ID_DIR && param <= ID_COMPONENT + 10)
            installdir_refresh();
        return 0;
    case MSG_LEAVE: {
        if (IsVariableTrue("InstallMPLABPlugin"))
            PluginIndexStep();
        std::string folder = installdir_folder();
        if (param && !installdir_accept(folder))
            return PAGE_STAY;
        if (!folder.empty())
            SetVariable("InstDir", folder.c_str());
        controls_show(ID_DIR_FRAME, ID_COMPONENT + COMPONENT_BOXES - 1, false);
        page_set_text(nullptr);
        return 0;
    }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Configuration: the message language and PATH
// ---------------------------------------------------------------------------
static const int ID_LANGUAGE_FRAME = 401;
static const int ID_LANGUAGE = 402;
static const int ID_ADD_PATH = 403;

// The languages offered, of those the installation has messages for:
// name and id.
static const struct {
    const char *name;
    int id;
} languages[] = {
    {"German;Deutsch", 7},
    {"English", 9},
    {"French;Français", 12},
};

// An install starts from English (or the language the switches chose) and
// an unticked box; a repair from what the installation has now, so that
// clicking through it changes nothing.
static void configuration_create()
{
    bool repair = !IsVariableTrue("Install");
    const char *given = GetVariable("Language");
    int preselected = repair ? configuration_installed_language() : given ? atoi(given) : 9;
    control_add(ID_LANGUAGE_FRAME, CONTROL_FRAME, "  Language to use for messages");
    control_t *list = control_add(ID_LANGUAGE, CONTROL_LIST, "");
    int chosen = -1, english = 0;
    for (const auto &l : languages) {
        if (!language_installed(l.id))
            continue;
        int at = static_cast<int>(list->items.size());
        chosen = l.id == preselected ? at : chosen;
        english = l.id == 9 ? at : english;
        list->items.push_back(l.name);
        list->item_values.push_back(l.id);
    }
    list->choice = chosen >= 0 ? chosen : english;
    if (!IsVariableTrue("DontAddPath"))
        control_add(ID_ADD_PATH, CONTROL_CHECK, "Add to environment path")->checked =
            repair ? configuration_installed_path() : IsVariableTrue("AddToPath");
}

static int page_configuration(page_message message, int)
{
    switch (message) {
    case MSG_ENTER: {
        if (headless() || IsVariableTrue("Remove"))
            return PAGE_SKIP;
        if (first_enter(PAGE_CONFIGURATION))
            configuration_create();
        controls_show(ID_LANGUAGE_FRAME, ID_ADD_PATH, true);
        page_set_text(IsVariableTrue("DontAddPath")
                          ? "Customize your installation.\n\nChoose the preferred language for error, warning and "
                            "advisory messages."
                          : "Customize your installation.\n\nChoose the preferred language for error, warning and "
                            "advisory messages. For command line usage, you may also choose to have the executables "
                            "added to your environment PATH.");
        return 0;
    }
    case MSG_LEAVE: {
        // Only the choice is kept here: it is applied with the files.
        const control_t *list = control_find(ID_LANGUAGE);
        configuration_chosen(list->item_values[static_cast<size_t>(list->choice)], control_checked(ID_ADD_PATH));
        controls_show(ID_LANGUAGE_FRAME, ID_ADD_PATH, false);
        page_set_text(nullptr);
        return 0;
    }
    case MSG_NOTIFY:
        return 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Copyfiles: the work, with its log and bar
// ---------------------------------------------------------------------------
// The work of the run by mode; each step's failure makes the status 1.
static int copyfiles_work()
{
    int status = 0;
    if (IsVariableTrue("Install"))
        status |= engine_install();
    else if (IsVariableTrue("Repair")) {
        status |= engine_repair();
        UnsetVariable("ReadQuickstart");
        UnsetVariable("ReadPDFs");
    }
    if (IsVariableTrue("Remove")) {
        status |= engine_remove();
        UnsetVariable("ReadQuickstart");
        UnsetVariable("ReadPDFs");
    }
    return status;
}

// The tests replace the work.
static int (*work)() = copyfiles_work;

void pages_set_work(int (*fn)()) { work = fn ? fn : copyfiles_work; }

static int page_copyfiles(page_message message, int)
{
    if (message != MSG_ENTER)
        return 0;
    if (!headless()) {
        page_set_text(IsVariableTrue("Remove") ? "Uninstalling files and updating the registry"
                                               : "Installing files and updating the registry");
        if (!control_find(ID_LOG)) {
            control_add(ID_LOG, CONTROL_LOG, "");
            control_add(ID_PROGRESS, CONTROL_PROGRESS, "")->choice = 0;
        }
        log_text.clear();
        control_find(ID_LOG)->text.clear();
        controls_show(ID_LOG, ID_PROGRESS, true);
        next_enabled = back_enabled = false;
        frame_repaint();
    }
    // An error box shown on the way (a driver not installed, a registry
    // value not written) fails the work too: the run never claims a
    // success it did not have.
    int errors = setup_error_count();
    work_status = work();
    if (setup_error_count() != errors)
        work_status = 1;
    // What its leave did: the page moves straight on, so it is done here.
    if (headless()) {
        UnsetVariable("ReadQuickstart");
        UnsetVariable("ReadPDFs");
    } else {
        controls_show(ID_LOG, ID_PROGRESS, false);
        page_set_text(nullptr);
    }
    return PAGE_SKIP | PAGE_LOCK_BACK;
}

// ---------------------------------------------------------------------------
// Complete: the result and what to do next
// ---------------------------------------------------------------------------
static const int ID_COMPLETE_FRAME = 700;
static const int ID_COMPLETE_LABEL = 701;
static const int ID_QUICKSTART = 702;
static const int ID_RUN_IDE = 703;
static const int ID_DOCUMENT = 710; // + the document's place in ReadPDFs
static const int ID_COMPLETE_LAST = 1 << 30;

// The document boxes: box identifier and variable name.
static std::vector<std::pair<int, std::string>> document_boxes;
// The IDE box offers the Java runtime's installer instead of the IDE.
static bool ide_box_java;
static std::string complete_text;

static std::string complete_result_text()
{
    bool pl0 = VariableEquals("PatchLevel", "PL0");
    if (IsVariableTrue("Remove"))
        return work_status ? expand("[Description] V[Version][PatchLevel] was not completely uninstalled: some files "
                                    "or settings could not be removed.")
                           : expand("[Description] V[Version][PatchLevel] has been successfully uninstalled.");
    if (!IsVariableTrue("Install"))
        return work_status ? expand("[Description] version [FullVersion] could not be repaired: files are missing.\n"
                                    "Run the installer again on [InstDir] to restore them.")
                           : expand("[Description] version [FullVersion] has been repaired.");
    // An install whose work reported a failure it went on after (a driver,
    // a registry value, a sub-installer the user let go) is no success.
    if (work_status)
        return pl0 ? expand("[Description] version [Version] has been installed, but not completely: see the "
                            "messages shown during the installation.")
                   : expand("[Description] version [Version][PatchLevel] has been installed, but not completely: see "
                            "the messages shown during the installation.");
    return pl0 ? expand("Congratulations!\n[Description] version [Version] has been successfully installed")
               : expand("Congratulations!\n[Description] version [Version][PatchLevel] has been successfully installed");
}

// ReadPDFs: variable names separated by '|'; each holds a label, a '|'
// and a path below InstDir. The boxes go upwards, the last listed lowest.
static std::vector<std::string> document_names()
{
    std::vector<std::string> names;
    std::string list = GetVariable("ReadPDFs");
    for (size_t start = 0; start <= list.size();) {
        size_t bar = list.find('|', start);
        std::string name = list.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (!name.empty())
            names.push_back(name);
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return names;
}

// The boxes stack upwards from the bottom: the IDE's lowest, then the
// quick-start guide's, then one per document in the listed order, and the
// label on top; the controls are made in screen order, top first.
static void complete_create()
{
    complete_text = complete_result_text();
    // The IDE itself being installed: its program is in this installation.
    if (GetVariable("TarnelOnly"))
        ide_program = expand("[InstDir]/bin/tarnel");
    if (IsVariableTrue("Remove"))
        return;
    bool proceed = IsVariableTrue("DoProceed");
    bool ide = !ide_program.empty() && !component_excluded("Tarnel");
    bool quickstart = GetVariable("ReadQuickstart") && !proceed;
    std::vector<std::string> names;
    if (GetVariable("ReadPDFs") && !proceed)
        names = document_names();
    if (ide || quickstart || !names.empty())
        control_add(ID_COMPLETE_FRAME, CONTROL_FRAME, "");
    if (!names.empty())
        control_add(ID_COMPLETE_LABEL, CONTROL_LABEL, "Would you like to read the");
    for (size_t i = names.size(); i-- > 0;) {
        const char *value = GetVariable(names[i].c_str());
        if (!value)
            setup_fatal("Can't find variable \"%s\" in manifest", names[i].c_str());
        const char *bar = strchr(value, '|');
        if (!bar)
            setup_fatal("Syntax error in value of variable \"%s\"", names[i].c_str());
        int id = ID_DOCUMENT + static_cast<int>(i);
        control_add(id, CONTROL_CHECK, std::string(value, bar));
        document_boxes.push_back({id, names[i]});
    }
    if (quickstart)
        control_add(ID_QUICKSTART, CONTROL_CHECK, "Read quickstart guide now ?")->checked = true;
    if (ide) {
        ide_box_java = !JavaRuntimeSuitable();
        control_add(ID_RUN_IDE, CONTROL_CHECK,
                    ide_box_java ? "Tarnel requires Java. Run Java Runtime Environment installer ?" : "Run Tarnel now ?")
            ->checked = ide_box_java;
    }
}

// The states of the boxes, kept for the after-run actions.
static void complete_store()
{
    ticked_documents.clear();
    if (control_checked(ID_RUN_IDE))
        ticked_documents.push_back(ide_box_java ? "java" : "ide");
    if (control_checked(ID_QUICKSTART))
        ticked_documents.push_back("quickstart");
    for (const auto &box : document_boxes)
        if (control_checked(box.first))
            ticked_documents.push_back(box.second);
}

static int page_complete(page_message message, int)
{
    if (message == MSG_ENTER) {
        if (headless() || (IsVariableTrue("Remove") && IsVariableTrue("DoProceed")))
            return PAGE_SKIP;
        if (first_enter(PAGE_COMPLETE))
            complete_create();
        controls_show(ID_COMPLETE_FRAME, ID_COMPLETE_LAST, true);
        page_set_text(complete_text.c_str());
        next_enabled = true;
    }
    complete_store();
    return 0;
}

void pages_reset_for_tests()
{
    fe = nullptr;
    frontend_use(nullptr);
    current = painted = -1;
    current_shown = back_locked = has_text = false;
    page_text.clear();
    next_enabled = back_enabled = false;
    cancel_enabled = true;
    next_label = "Next >";
    controls.clear();
    quit = reached_end = false;
    quit_status = work_status = 0;
    ticked_documents.clear();
    document_boxes.clear();
    ide_box_java = false;
    log_text.clear();
    welcome_text.clear();
    installdir_text.clear();
    complete_text.clear();
    work = copyfiles_work;
    for (bool &made : page_made)
        made = false;
}
