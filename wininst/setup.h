// setup, the installer: private header.
//
// The program carries the whole distribution appended to its own file: a
// frame, an MD5-checked gzip stream of length-prefixed records (the
// manifest first, then the resources, then the feature files in manifest
// order) and a referral trailer. payload.cpp finds and checks that payload
// and pulls the records; manifest.cpp reads the manifest into the records
// below; select.cpp resolves what is installed and installable; vars.cpp is
// the store of installer variables; alert.cpp the message boxes (texts on
// the console here), the fatal path and the temporary paths removed at
// every exit and the undo of unfinished work; startup.cpp the switches and
// the start-up sequence; engine.cpp installing, repairing and removing.
//
// setup has no numbered messages: its texts are its own, fixed.
#pragma once

#include "common.h"
#include "setup_layout.h"

#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// alert.cpp: message boxes, the fatal path and the path lists
// ---------------------------------------------------------------------------
// Fatal: "Fatal error" with the text (at most 4096 bytes), the temporary
// paths deleted, exit status 1.
[[noreturn]] void setup_fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));
// An error box: the caption and the text; returns.
void setup_error(const char *caption, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Error boxes shown so far: work that showed one did not succeed.
int setup_error_count();
// A Retry/Cancel question: true for Retry; no answer (end of input, or a
// headless run) is Cancel.
bool setup_retry(const char *caption, const char *format, ...) __attribute__((format(printf, 2, 3)));
// A Yes/No question: true for Yes; no answer (end of input, or a headless
// run) is No.
bool setup_question(const char *caption, const char *format, ...) __attribute__((format(printf, 2, 3)));
// An information box.
void setup_information(const char *caption, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The soft error: caption "Error", not shown when SuppressMessages is true.
void setup_soft_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A line of the work's log (nothing in headless mode); a leading '\r'
// replaces the previous line.
void setup_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Tests replace the fatal exit: the hook gets the text and must not return.
typedef void (*setup_fatal_hook_t)(const char *text);
void setup_set_fatal_hook(setup_fatal_hook_t hook);

// The three path lists (owned strings): temporary paths deleted at exit,
// installed files and installed folders.
extern vector_t *setup_temp_paths;
extern vector_t *setup_installed_files;
extern vector_t *setup_installed_folders;
// The files this run created where nothing was before (the undo deletes
// them; setup_installed_folders holds only folders this run created).
extern vector_t *setup_created_files;
// The undo of the work in progress: run by every exit (a fatal error, a
// failed allocation) until it is cleared with null.
void setup_set_rollback(void (*undo)());
// SIGINT, SIGTERM and SIGHUP during the work are only noted; this, called
// between writes, undoes the work and ends the run by the signal.
void setup_poll_signal();
// True while such a signal waits for setup_poll_signal: a long wait (a
// download, a sub-installer) gives up and returns.
bool setup_signal_pending();
void setup_lists_init();
void setup_remember_temp(const char *path);
// From the last entry to the first: folders removed (when empty), other
// paths deleted; failures ignored. Runs on every exit.
void setup_remove_temp_paths();
// The file being written while a record is extracted: removed when the run
// ends before it is complete (null: none).
void setup_set_unfinished(const char *path);

// ---------------------------------------------------------------------------
// vars.cpp: installer variables
// ---------------------------------------------------------------------------
const char *SetVariable(const char *name, const char *value);
const char *GetVariable(const char *name);
char *ExpandVariables(const char *text);
bool IsVariableTrue(const char *name);
void SetVariableTruth(const char *name, bool flag);
// True when the variable is set and equals text without case.
bool VariableEquals(const char *name, const char *text);
// Back to the state at program start (tests only).
void vars_reset_for_tests();

// ---------------------------------------------------------------------------
// manifest.cpp: manifest records
// ---------------------------------------------------------------------------
struct file_entry_t {
    char *name;       // base name
    uint32_t size;    // bytes: the record's length
};

struct folder_t {
    char *name;       // relative folder, '/' separated, no trailing separator
    vector_t *files;  // file_entry_t
};

struct installer_entry_t {
    char *source;        // path, variable name or URL, up to its TAB
    vector_t *alternates; // char*: further places of the same installer
    char *arguments;     // command-line arguments, expanded at run time
};

struct feature_t {
    char *name;
    char *description;   // the name when none is given
    char *errmess;       // wrapped error text, "" when none
    bool selected;
    bool installable;
    bool present;
    bool outdated;
    char *regkey;        // probe key under HKLM, or null
    char *hkcr;          // probe key under HKEY_CLASSES_ROOT, or null
    char *minversion;
    char *maxversion;
    char *uninstall;     // uninstall command the probe found, or null
    vector_t *folders;   // folder_t
    vector_t *installers; // installer_entry_t
    vector_t *required_names; // char*: prerequisite names not yet resolved
    vector_t *prerequisites; // feature_t
    char *driver_inf;
    char *driver_device;
    uint64_t download_size;
};

struct component_t {
    char *name;
    char *description;
    bool selected;
    bool required;
    bool installable;
    bool present;
    bool runtime;        // Java=
    vector_t *features;  // feature_t
    vector_t *alternates; // char*: component names
};

struct resource_t {
    char *file;          // base name
    char *path;          // its place in the temporary folder (the program's own path for the head)
    char *variable;      // or null
    uint32_t size;
    bool head;           // the program's own head, not a payload record
};

struct shortcut_t {
    char *name;
    char *target;        // relative to InstDir
    char *arguments;     // or null
    char *icon;          // icon variable name, or null
};

enum { REG_ROOT_HKCR = 1, REG_ROOT_HKCC = 2, REG_ROOT_HKCU = 3, REG_ROOT_HKLM = 4, REG_ROOT_HKPP = 5 };

struct registry_record_t {
    int root;
    char *key;
    char *value;
    bool is_dword;
    char *text;          // string data
    uint32_t dword;      // DWORD data
};

struct manifest_t {
    vector_t *features;        // null: no feature list
    vector_t *components;      // null: no component list
    vector_t *resources;       // resource_t; the first is the program's head
    vector_t *shortcuts;       // shortcut_t
    vector_t *registry;        // registry_record_t
    vector_t *variable_names;  // char*: names from [Variables], in order
    vector_t *excluded;        // char*: components excluded by --no-
};
extern manifest_t manifest;

// Parses the sections after the signature line (the first line is
// skipped); returns when [Run] has been handled.
void ParseManifest(const char *text);
// The section parsers; each reads its lines up to the next header.
void ParseResources();
void ParseVariables();
void ParseFeatures();
void ParseComponents();
void ParseShortcuts();
void ParseRegistry();
void ParseFolders();
void ParseFiles();
// One [Registry] line into a record (fatal when bad).
registry_record_t *ParseRegistryLine(const char *line);
void manifest_exclude_component(const char *name);
// The product and release keys under HKLM, from the variables.
const char *setup_product_key();
const char *setup_release_key();
void manifest_reset_for_tests();

// A name from the manifest that becomes part of a path: true when it is
// safe. A base name has no separator at all; a relative path has no
// absolute start and no "." or ".." or empty part; a listed path (from
// [Files] and [Folders]) has no ".." part. None has control characters.
enum path_kind { PATH_BASE, PATH_RELATIVE, PATH_LISTED };
bool path_name_is_safe(const char *name, path_kind kind);

// ---------------------------------------------------------------------------
// select.cpp: lookups and the selection
// ---------------------------------------------------------------------------
feature_t *feature_find(const char *name);
component_t *component_find(const char *name);
void ResolveSelection();
// Every feature unselected, then every feature of a selected component
// selected.
void select_features_from_components();
// The installed state of one feature from its registry probes.
void select_probe_feature(feature_t *f);
// An installer's place is available when it is a web address (any case),
// names a set variable or names an existing file.
bool installer_source_available(const char *text);

// ---------------------------------------------------------------------------
// payload.cpp: the container
// ---------------------------------------------------------------------------

// Start-up: temporary folder, frame, digest, manifest; returns after [Run].
void LocatePayload();
// The same from a given program file and folder (tests and fuzzing).
void payload_locate_from(const char *program_file, const char *program_folder);
bool CheckPayloadDigest(uint32_t range_length, uint32_t range_start);
uint32_t ReadRecordLength();
// Writes the next record to path, or reads and drops it when path is null.
void ExtractRecord(const char *path, uint32_t expected_size);
// Copies the program's first n bytes (its head) to target.
void CopyFileHead(const char *target, uint32_t n);
// Copies the first n bytes of the file source to target (fatal when it is
// shorter).
void CopyFilePart(const char *source, const char *target, uint32_t n);
// The resources named in [Resources], extracted into the temporary folder.
void payload_extract_resources();
// The referral trailer: ReferralID and OrderingURL.
void payload_apply_referral();
// After the last record: the gzip member must end cleanly (CRC and length)
// at the end of the digested range. Closes the stream.
void payload_finish();
// True while a payload was found.
bool payload_located();
const char *payload_signature_text();
uint32_t payload_head_size();
// Progress: done-count advanced per file and per chunk when a scale is set.
extern uint64_t payload_done;
extern uint64_t payload_scale;

// Feature files: for every feature in manifest order, a selected one's files
// are written below target (folders made as needed), the others' records
// read and dropped; target null drops them all. Ends with payload_finish.
void payload_extract_features(const char *target);
// Steps run for each feature that is written: before its files (its
// sub-installers) and after them (its drivers). Null: none.
void payload_set_feature_steps(void (*before)(feature_t *), void (*after)(feature_t *));
// Folder creation with its missing parents, each recorded. Below the root
// (when one is set) nothing is followed: a symbolic link where a folder
// should be is refused. Every installed file is written under a temporary
// name beside its place and renamed there when complete.
void setup_make_folder(const char *path);
void setup_set_folder_root(const char *root);
// The temporary names ("<name>.vkpart") that a killed run left in a folder
// it was writing to, deleted before this run writes there.
void setup_sweep_folder(const char *folder);

// ---------------------------------------------------------------------------
// startup.cpp: switches and start-up
// ---------------------------------------------------------------------------
// The command-line switches; any other argument is named by 1912 and
// counted, and the run then changes nothing.
void setup_read_switches(int argc, char **argv);
int setup_unknown_switches();
// Signals, current folder, switches, payload and manifest.
void setup_start(int argc, char **argv);

// ---------------------------------------------------------------------------
// engine.cpp: install, repair and remove
// ---------------------------------------------------------------------------
// Each returns the exit status: 0 done, 1 a failure reported. A fatal
// error during an install undoes everything the run wrote.
int engine_install();
int engine_repair();
int engine_remove();
// The manifest's [Registry] records written; each failure reported. The
// count of failures.
int engine_register_records();
// A path with InstDir (any case) as a leading whole-path prefix has it
// replaced by "%InstDir%"; other paths come back unchanged.
std::string engine_relative_to_instdir(const char *path);

// ---------------------------------------------------------------------------
// shortcuts.cpp: the shortcut folder and the shortcuts (freedesktop .desktop
// files: a program gets Type=Application, anything else a file:// link)
// ---------------------------------------------------------------------------
// ShortcutFolder: the programs folder ($XDG_DATA_HOME/applications, else
// ~/.local/share/applications, else the store's Shell Folders "Programs")
// + "/Vormak Software/" + ShortcutFolderName (or Description). Run when
// [Variables] ends.
void shell_folder_variables();
// Every shortcut of the manifest (and the Holtek IDE's) written into
// ShortcutFolder; each file is an installed file.
void CreateShortcuts();
// One .desktop file: target (absolute), link file, description (Comment),
// arguments and working folder (or null), icon path (or null).
void CreateShortcut(const char *target, const char *link, const char *description, const char *arguments,
                    const char *workdir, const char *icon);
// The text of a .desktop file for these (tests read it).
std::string shortcut_desktop_text(const char *name, const char *target, const char *description,
                                  const char *arguments, const char *workdir, const char *icon);

// ---------------------------------------------------------------------------
// integrate.cpp: other programs' settings, the plug-in, the language, PATH
// ---------------------------------------------------------------------------
// Versions compared part by part: runs of digits as numbers, anything else
// byte by byte (9.70 is older than 10.00). <0, 0, >0.
int version_compare(const char *a, const char *b);
// The version-newer check (install with CheckInstalledVersions): false when
// a newer version is installed and the user (or a headless run) declines:
// the program then ends with status 1. Asks once per run.
bool VersionNewerCheck();
// The plug-in index step (Installdir leave with InstallMPLABPlugin): the
// index of an older patch level in the same folder is found; it moves to
// this release when the plug-in is registered.
void PluginIndexStep();
extern int32_t plugin_index;
// The integrations of RegisterInstall, in order: the Holtek IDE hook, the
// simulator tool paths, the plug-in registration, the IDE lookup.
void EditHoltekIDE();
void SetupFASM();
void RegisterPlugin();
void TarnelShortcut();
void integrate_register();
// The IDE program found by the lookup (or set for TarnelOnly); "" for none.
extern std::string ide_program;
// The Java runtime check (Complete page): true when a listed runtime is
// installed (its JavaHome given back when asked); true as well when JAVA is
// unset (none needed).
bool JavaRuntimeSuitable(std::string *java_home = nullptr);
// The Configuration page's choices: the message language (7, 9 or 12) and
// the PATH box. Recorded in Language and AddToPath; the engine applies them
// with the install or repair (a headless run gives them as
// --setVariable-Language=<id> and --setTrue-AddToPath).
void configuration_chosen(int language, bool add_path);
// Checked before the first write: fatal for an unknown language id, and
// for one whose messages the installation does not have.
void configuration_check();
// Whether the installation has (or the payload brings) the language's
// messages: English always, German and French with their files in dat.
bool language_installed(int id);
// What the installation has now, where a repair starts from: the stored
// language (English when none, or one without its messages) and whether
// its bin folder is on PATH through the profile line.
int configuration_installed_language();
bool configuration_installed_path();
// The language value under the product key and the PATH line.
void configuration_apply();
// Removal: the PATH line of this installation taken out again; 1 when that
// failed (reported).
int configuration_remove();
// Files outside the installation changed by this run (the profile, another
// program's settings) get their old contents back when the run is undone.
void integrate_remember_file(const char *path);
void integrate_undo();
// An argument text split into words: blanks separate them, a ' or " quotes
// up to the same character (dropped); no length limit. Null gives none.
std::vector<std::string> split_arguments(const char *text);
// Running a program and waiting: the process layer, no shell; the argument
// text split as the argument reader does. True when it started and exited 0.
bool setup_run_and_wait(const char *program, const char *arguments);
// The same, giving the exit status (-1: not started).
int setup_run_program(const char *program, const char *arguments);
// A whole file ("" when it cannot be read); a file's contents replaced
// (written beside it, then renamed over it) with the mode given.
std::string file_contents(const char *path);
bool replace_file_contents(const char *path, const std::string &bytes, unsigned mode);
// A document opened with xdg-open; true when that succeeded.
bool setup_open_document(const char *path);

// ---------------------------------------------------------------------------
// subinst.cpp: sub-installers and drivers of a feature
// ---------------------------------------------------------------------------
// Its installer entries tried in order (each place, then its alternates)
// until one runs and exits 0.
void RunSubInstaller(feature_t *f);
// Drivers are not installed on this system: said, never claimed.
void InstallDriver(feature_t *f);

// ---------------------------------------------------------------------------
// download.cpp: the downloader (libcurl; http:// and ftp:// only)
// ---------------------------------------------------------------------------
typedef void (*download_progress_t)(uint64_t received, uint64_t total);
// The file written below folder (its name from the address or the
// server's Content-Disposition), or null after at most one soft error. A
// transfer that ends short is a failure and leaves no file.
char *DownloadUrl(const char *url, const char *folder, download_progress_t progress);
// The installer's rate display: the line for this call, or "" (the clock
// passed in seconds, so that tests can drive it).
struct rate_state_t {
    bool started;
    double mark_time;
    uint64_t mark_bytes;
};
std::string rate_line(rate_state_t &state, const char *name, uint64_t received, uint64_t total, double now);
// The progress callback that the sub-installer step uses: rate lines to
// the log with the name set here.
void download_set_name(const char *name);
void download_show_rate(uint64_t received, uint64_t total);

// ---------------------------------------------------------------------------
// pages.cpp, frame.cpp, the front ends: the wizard (frontend.h has the
// page engine and the front ends' table)
// ---------------------------------------------------------------------------
// The progress bar: 0..100 (clamped), -1 hides it.
void setup_progress(int position);
// done / scale rounded up, as a percentage no larger than 100 (0 when the
// scale is 0).
int setup_percent(uint64_t done, uint64_t scale);
// A line for the log of the wizard's Copyfiles page (nothing headless).
void pages_log_line(const char *line);
// Bytes the selected features and resources need below folder; sets the
// progress scale.
uint64_t pages_space_required(const char *folder);
// Variables unset again (the after-run offers of a repair or removal).
void UnsetVariable(const char *name);
// Start-up in two steps: the command line (switches, the folder given
// made absolute, the program's folder made current), then the payload
// and the manifest. setup_start runs both.
void setup_read_command_line(int argc, char **argv);
void setup_locate();
// The administrator check: a value written and deleted under
// SOFTWARE\[Manufacturer]; the store is left as it was. Fatal when the
// store cannot be written.
void engine_check_admin();
