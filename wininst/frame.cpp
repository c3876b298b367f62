// The frame's run around the pages: the single-instance check before the
// payload is read, and the after-run actions once the last page is
// passed.
//
// Single instance: a wizard holds an exclusive lock (flock) on a file in
// XDG_RUNTIME_DIR, or in the temporary folder with the user's number in
// its name, for as long as it runs; a copy started with --subinstall that
// finds the lock held ends at once with status 0 (an installer that a
// running installer starts as one of its sub-installers has nothing to do).
#include "setup.h"
#include "frontend.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The lock held by this run's wizard (-1: none).
static int instance_fd = -1;

std::string frame_lock_path()
{
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/vormak-installer.lock";
    return os_temp_folder() + "/vormak-installer-" + std::to_string(geteuid()) + ".lock";
}

void frame_single_instance(bool wizard)
{
    bool sub = IsVariableTrue("SubInstall");
    if (!wizard && !sub)
        return;
    int fd = open(frame_lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return; // no lock to be had: nothing can be told apart
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        if (sub)
            exit(0);
        return;
    }
    if (wizard)
        instance_fd = fd;
    else
        close(fd);
}

// ---------------------------------------------------------------------------
// after-run actions: what the Complete page's ticked boxes asked for
// ---------------------------------------------------------------------------
static bool ticked(const char *name)
{
    for (const std::string &t : pages_ticked_documents())
        if (t == name)
            return true;
    return false;
}

static std::string below_instdir(const char *relative)
{
    const char *dir = GetVariable("InstDir");
    return std::string(dir ? dir : "") + "/" + relative;
}

static void open_quickstart()
{
    std::string path = below_instdir(GetVariable("ReadQuickstart") ? GetVariable("ReadQuickstart") : "");
    if (access(path.c_str(), F_OK) != 0 || !setup_open_document(path.c_str()))
        setup_error("Quickstart", "Could not locate quickstart guide:\n %s", path.c_str());
}

// A document variable holds its label, a '|' and its path below InstDir.
static void open_document(const std::string &variable)
{
    const char *value = GetVariable(variable.c_str());
    const char *bar = value ? strchr(value, '|') : nullptr;
    if (!bar)
        return;
    std::string label(value, bar);
    std::string path = below_instdir(bar + 1);
    if (access(path.c_str(), F_OK) != 0 || !setup_open_document(path.c_str()))
        setup_error("Read PDF", "Could not locate the \"%s\":\n %s", label.c_str(), path.c_str());
}

void frame_after_run()
{
    if (ticked("quickstart"))
        open_quickstart();
    for (const std::string &t : pages_ticked_documents())
        if (t != "quickstart" && t != "ide" && t != "java")
            open_document(t);
    if (ticked("java") && GetVariable("JAVA"))
        setup_run_and_wait(GetVariable("JAVA"), "");
    else if (ticked("ide") && !ide_program.empty())
        setup_run_and_wait(ide_program.c_str(), "");
}
