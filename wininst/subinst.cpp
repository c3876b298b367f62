// The sub-installers and drivers of a feature.
//
// A feature may name installers of its own: each Installer= line with its
// Alternate= places is a list of places of one program, and the lines are
// tried in order. Every available place is tried in turn (a local file, a
// variable naming one, or a web address downloaded into the private
// temporary folder) until one runs and exits with status 0; a program that
// cannot be started or exits otherwise makes the next place be tried. The
// programs run through the process layer, no shell between.
//
// Only what this run put in its temporary folder (downloads, extracted
// resources) is made executable and deleted at exit; a program named by
// the manifest elsewhere is run as it is and left alone.
//
// Drivers (an INF file for the Windows driver store) cannot be installed on
// this system: the step says so for every feature that has one, and never
// reports them installed.
#include "setup.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

static std::string expand(const char *text)
{
    char *e = ExpandVariables(text);
    std::string s = e;
    free(e);
    return s;
}

static bool is_web_address(const std::string &text)
{
    return strncasecmp(text.c_str(), "http://", 7) == 0 || strncasecmp(text.c_str(), "ftp://", 6) == 0;
}

// True for a path below this run's temporary folder: none of its parts
// after the folder is empty, "." or "..".
static bool in_temp_folder(const std::string &path)
{
    const char *tmp = GetVariable("TmpDir");
    if (!tmp || !*tmp)
        return false;
    std::string root = std::string(tmp) + "/";
    return path.compare(0, root.size(), root) == 0 && path_name_is_safe(path.c_str() + root.size(), PATH_RELATIVE);
}

// A new folder of its own in the temporary folder (deleted at exit), or ""
// when none can be made.
static std::string private_subfolder(const char *prefix)
{
    const char *tmp = GetVariable("TmpDir");
    if (!tmp || !*tmp)
        return "";
    std::string folder = std::string(tmp) + "/" + prefix + "XXXXXX";
    if (!mkdtemp(folder.data()))
        return "";
    setup_remember_temp(folder.c_str());
    return folder;
}

// The available places of one installer line, in order.
static std::vector<std::string> installer_places(const installer_entry_t *e)
{
    std::vector<std::string> places;
    if (installer_source_available(e->source))
        places.push_back(e->source);
    for (uint32_t i = 0; i < vec_count(e->alternates); i++) {
        const char *alt = static_cast<const char *>(vec_get(e->alternates, i));
        if (installer_source_available(alt))
            places.push_back(alt);
    }
    return places;
}

// A program that is not executable where it lies (a medium that keeps no
// modes) runs as a copy made executable in a folder of its own in the
// temporary folder; its own file is left as it is. "" when there is no such
// copy.
static std::string executable_copy(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return "";
    std::string folder = private_subfolder("run");
    if (folder.empty())
        return "";
    std::string copy = folder + "/" + os_path_basename(path.c_str());
    if (!replace_file_contents(copy.c_str(), file_contents(path.c_str()), 0700))
        return "";
    setup_remember_temp(copy.c_str());
    return copy;
}

// One place: resolved, fetched when it is a web address, run. True when it
// ran and exited 0. A download goes into a folder of its own, so that the
// name the server gives cannot replace a resource extracted beside it (the
// resources are copied into the installation after the features). A signal
// noted during the download or the run ends the run here.
static bool try_place(const feature_t *f, const std::string &place, const char *arguments)
{
    std::string path = place;
    if (const char *value = GetVariable(place.c_str())) {
        path = value;
        if (in_temp_folder(path))
            setup_remember_temp(path.c_str());
    }
    if (is_web_address(path)) {
        setup_log("Downloading %s from the website, please wait...", f->description);
        setup_log("%s", "");
        download_set_name(os_path_basename(path.c_str()));
        std::string folder = private_subfolder("dl");
        char *file = folder.empty() ? nullptr : DownloadUrl(path.c_str(), folder.c_str(), download_show_rate);
        setup_poll_signal();
        if (!file)
            return false;
        setup_remember_temp(file);
        path = file;
        free(file);
    }
    if (in_temp_folder(path))
        chmod(path.c_str(), 0700);
    else if (access(path.c_str(), X_OK) != 0) {
        std::string copy = executable_copy(path);
        if (!copy.empty())
            path = copy;
    }
    setup_log("Installing components - Please wait, this may take several minutes");
    int status = setup_run_program(path.c_str(), expand(arguments).c_str());
    setup_poll_signal();
    if (status == 0)
        return true;
    if (status < 0)
        setup_log("    %s could not be started", path.c_str());
    else
        setup_log("    %s ended with status %d", path.c_str(), status);
    return false;
}

void RunSubInstaller(feature_t *f)
{
    if (!f->selected || f->present)
        return;
    payload_done = 0;
    bool done = false;
    for (uint32_t i = 0; !done && i < vec_count(f->installers); i++) {
        const installer_entry_t *e = static_cast<const installer_entry_t *>(vec_get(f->installers, i));
        std::vector<std::string> places = installer_places(e);
        if (places.empty()) {
            if (!setup_question("Installer not found", "No installer for %s was found\n%s\nDo you want to continue anyway?",
                                f->description, f->errmess))
                setup_fatal("Installation terminated - please install %s\nthen retry this installation", f->description);
            done = true;
            break;
        }
        for (const std::string &place : places)
            if ((done = try_place(f, place, e->arguments)))
                break;
    }
    if (!done) {
        if (!setup_question("Install failed", "The installation of %s was not successful\n%s\nDo you want to continue anyway?",
                            f->description, f->errmess))
            setup_fatal("Installation terminated - suggest you install %s\nthen retry this installation", f->description);
        return;
    }
    select_probe_feature(f);
}

void InstallDriver(feature_t *f)
{
    if (!f->driver_inf)
        return;
    std::string inf = expand("[InstDir]/drivers/") + f->driver_inf;
    std::string what = "Unable to install driver files: drivers are not installed on this system (" + inf + ")";
    if (f->driver_device)
        what += std::string("; the devices ") + f->driver_device + " keep their drivers";
    setup_error("Driver Install Error", "%s for %s", what.c_str(), f->name);
}
