// setup: installs a build of Zeph from the payload appended to this program,
// and (as the copy left in the installation's resources folder) repairs or
// removes it.
//
// Headless with the agreement switch and --dir (install), --remove-silently
// (remove) or --setTrue-HeadlessInstall --setTrue-Repair (repair, from the
// installed copy); otherwise the wizard runs on the terminal (standard
// input and output, a terminal or a pipe).
#include "setup.h"
#include "frontend.h"

#include <cstdlib>

// Exit status of a headless run that asked for what cannot be done.
static const int EXIT_NOT_AVAILABLE = 2;

[[noreturn]] static void refuse(const char *text)
{
    setup_error("Setup", "%s; nothing was changed", text);
    exit(EXIT_NOT_AVAILABLE);
}

// What the switches asked for must make sense before any page is shown.
static void check_request(bool headless)
{
    if (IsVariableTrue("Install") && IsVariableTrue("Remove"))
        refuse("Removing is done by the setup in the installation's resources folder, not by the installer");
    if (!headless)
        return;
    if (IsVariableTrue("Install") && !IsVariableTrue("LicenceAgreed"))
        refuse("Installing needs the agreement: \"--I agree to the terms of the licence\"");
    if (!IsVariableTrue("Install") && !IsVariableTrue("Remove") && !IsVariableTrue("Repair"))
        refuse("Say what to do with the installation: --remove-silently, or --setTrue-Repair to check it");
}

int main(int argc, char **argv)
{
    // Folders typed into the wizard are taken from where setup was started.
    char *start = os_current_dir();
    pages_set_start_folder(start);
    free(start);
    // Switches read, the folder given made absolute, the program's own
    // folder made current.
    setup_read_command_line(argc, argv);
    if (setup_unknown_switches())
        exit(EXIT_NOT_AVAILABLE);   // each named (1912); nothing was changed
    bool headless = IsVariableTrue("HeadlessInstall");
    // From here on a headless run answers every question No or Cancel, also
    // those asked before the pages (a resource that cannot be written).
    if (headless)
        frontend_use(&frontend_headless);
    // A --subinstall copy beside a running wizard ends here (status 0),
    // before its payload is read.
    frame_single_instance(!headless);
    // Payload found and checked, manifest parsed, resources extracted,
    // selection resolved (or, for an installed copy, its manifest read).
    setup_locate();
    engine_check_admin();
    check_request(headless);
    // The pages: headless, each skips itself or works; otherwise the
    // wizard until Finish, Cancel or the end of the input.
    int status = pages_run(headless ? &frontend_headless : &frontend_tty);
    if (pages_reached_end())
        frame_after_run();
    if (headless && frontend_headless_failed())
        status = 1;
    return status;
}
