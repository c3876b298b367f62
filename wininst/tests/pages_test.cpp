// The page engine in the test process, driven through a recording front
// end: a script of user actions in, the frames, boxes, log lines and
// progress out. The Copyfiles page's work is replaced by one that records
// when it ran. The moves (skips, Back, the Back lock, refused leaves),
// Cancel and the end of input, the installed copy's choice, the folder
// page's checks, the components, the Complete page's boxes, the log and
// the percentages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "frontend.h"
#include "setup.h"
#include "setup_test.h"
#include "tool_run.h"

// ---------------------------------------------------------------------------
// the recording front end
// ---------------------------------------------------------------------------
struct recording {
    // Each frame shown: "<page> next:<on|off> back:<on|off> cancel:<on|off>".
    std::vector<std::string> frames;
    std::string last_text;
    std::string next_label;
    std::vector<std::string> boxes;    // "<caption>: <text>"
    std::vector<bool> answers;         // for questions and retries, in order
    std::vector<event_t> script;       // the user's actions
    std::vector<std::string> log;
    std::vector<int> progress;
    size_t answered = 0;
    size_t played = 0;
};

static recording rec;

static const char *on(bool b) { return b ? "on" : "off"; }

static void rec_show_page(const frame_view_t *f)
{
    rec.frames.push_back(std::string(f->page_name) + " next:" + on(f->next_enabled) + " back:" + on(f->back_enabled) +
                         " cancel:" + on(f->cancel_enabled));
    rec.last_text = f->text ? f->text : "";
    rec.next_label = f->next_label;
}

static void rec_show_controls(const std::vector<const control_t *> &) {}

static bool rec_ask(box_kind kind, const char *caption, const char *text)
{
    rec.boxes.push_back(std::string(caption) + ": " + text);
    if (kind != BOX_QUESTION && kind != BOX_RETRY)
        return false;
    return rec.answered < rec.answers.size() && rec.answers[rec.answered++];
}

static void rec_log(const char *line) { rec.log.push_back(line); }
static void rec_progress(int position) { rec.progress.push_back(position); }

static bool rec_next_event(event_t *e)
{
    if (rec.played == rec.script.size())
        return false;
    *e = rec.script[rec.played++];
    return true;
}

static const frontend_t recorder = {
    .name = "recording",
    .headless = false,
    .show_page = rec_show_page,
    .show_controls = rec_show_controls,
    .ask = rec_ask,
    .log = rec_log,
    .progress = rec_progress,
    .next_event = rec_next_event,
};

static event_t next() { return {EVENT_NEXT, 0, "", 0}; }
static event_t back() { return {EVENT_BACK, 0, "", 0}; }
static event_t cancel() { return {EVENT_CANCEL, 0, "", 0}; }
static event_t tick(int id) { return {EVENT_TICK, id, "", 0}; }
static event_t text(int id, const std::string &t) { return {EVENT_TEXT, id, t, 0}; }
static event_t choose(int id, int k) { return {EVENT_CHOOSE, id, "", k}; }

// The work: runs once, logs and moves the bar, returns its status.
static int work_runs;
static int work_result;
static std::string work_instdir;

static int fake_work()
{
    work_runs++;
    work_instdir = GetVariable("InstDir") ? GetVariable("InstDir") : "";
    setup_log("Copying file %s", "a");
    setup_progress(150);
    return work_result;
}

// The page names of the frames, each change once.
static std::vector<std::string> page_trail()
{
    std::vector<std::string> trail;
    for (const std::string &f : rec.frames) {
        std::string name = f.substr(0, f.find(' '));
        if (trail.empty() || trail.back() != name)
            trail.push_back(name);
    }
    return trail;
}

static bool has_frame(const std::string &frame)
{
    for (const std::string &f : rec.frames)
        if (f == frame)
            return true;
    return false;
}

class SetupPages : public SetupState {
protected:
    void SetUp() override
    {
        SetupState::SetUp();
        pages_reset_for_tests();
        pages_set_work(fake_work);
        pages_set_start_folder(dir.c_str());
        rec = recording{};
        work_runs = work_result = 0;
        work_instdir.clear();
        SetVariable("Description", "Zeph test");
        SetVariable("Version", "9.60");
        SetVariable("PatchLevel", "PL5");
        SetVariable("InstDir", (dir + "/inst").c_str());
        tool_write(dir + "/licence.txt", "The terms.\n");
        SetVariable("LICENCE", (dir + "/licence.txt").c_str());
    }
    void TearDown() override { pages_reset_for_tests(); }

    int run(const std::vector<event_t> &script, const std::vector<bool> &answers = {})
    {
        rec.script = script;
        rec.answers = answers;
        return pages_run(&recorder);
    }
};

// The payload's one required component brings these message files
// ("name\tsize" lines) into dat.
static void offer_messages(const std::string &files)
{
    ParseManifest(("SIG\n[Features]\nFeature=Zeph\ndat/\n" + files +
                   "[Components]\nComponent=Zeph\nRequired=yes\nZeph\n[Run]\n").c_str());
    ResolveSelection();
}

// An install through every page: Next waits for the agreement, Back from
// the folder page returns to the licence with the box still ticked, a
// relative folder is taken from the start folder, the language is kept
// for the work, and after Copyfiles Back is locked and Cancel disabled.
TEST_F(SetupPages, InstallThroughEveryPage)
{
    offer_messages("en_msgs.txt\t10\nfr_msgs.txt\t10\n");
    SetVariableTruth("Install", true);
    SetVariable("InstDir", "/opt/default");
    int st = run({next(), next(), tick(302), next(), back(), next(), text(201, "rel/x/"), next(), choose(402, 1),
                  next(), next()});
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(pages_reached_end());
    EXPECT_EQ(page_trail(), (std::vector<std::string>{"Welcome", "Licence", "Installdir", "Licence", "Installdir",
                                                      "Configuration", "Copyfiles", "Complete"}));
    EXPECT_TRUE(has_frame("Welcome next:on back:off cancel:on"));
    EXPECT_TRUE(has_frame("Licence next:off back:on cancel:on"));
    EXPECT_TRUE(has_frame("Licence next:on back:on cancel:on"));
    EXPECT_TRUE(has_frame("Copyfiles next:off back:off cancel:on"));
    EXPECT_EQ(rec.frames.back(), "Complete next:on back:off cancel:off");
    EXPECT_EQ(rec.next_label, "Finish");
    EXPECT_EQ(rec.last_text, "Congratulations!\nZeph test version 9.60PL5 has been successfully installed");
    EXPECT_TRUE(pages_back_locked());
    EXPECT_EQ(work_runs, 1);
    EXPECT_EQ(work_instdir, dir + "/rel/x");
    EXPECT_STREQ(GetVariable("Language"), "12");
    EXPECT_EQ(rec.log, std::vector<std::string>{"Copying file a"});
    EXPECT_EQ(rec.progress, std::vector<int>{100});
    EXPECT_TRUE(rec.boxes.empty());
}

// Headless every page skips itself; the skipped pages' leaves do nothing,
// so Remove, Repair and the folder stay as the switches left them.
TEST_F(SetupPages, HeadlessSkipsEveryPageAndLeavesNothingToTheLeaves)
{
    const struct {
        bool install;
        bool remove;
    } rows[] = {{true, false}, {false, true}, {false, false}};
    for (const auto &r : rows) {
        vars_reset_for_tests();
        pages_reset_for_tests();
        pages_set_work(fake_work);
        work_runs = 0;
        SetVariableTruth("HeadlessInstall", true);
        SetVariable("InstDir", "/given");
        if (r.install)
            SetVariableTruth("Install", true);
        if (r.remove)
            SetVariableTruth("Remove", true);
        EXPECT_EQ(pages_run(&frontend_headless), 0);
        EXPECT_TRUE(pages_reached_end());
        EXPECT_EQ(work_runs, 1);
        EXPECT_STREQ(GetVariable("InstDir"), "/given");
        EXPECT_EQ(IsVariableTrue("Remove"), r.remove);
        EXPECT_EQ(GetVariable("Repair"), nullptr);
        EXPECT_EQ(GetVariable("Language"), nullptr);
    }
}

// Cancel asks (No stays), the end of input is Cancel before the work and
// the work's status after it; Cancel on the Complete page does nothing.
TEST_F(SetupPages, CancelAndTheEndOfInput)
{
    const struct {
        const char *what;
        std::vector<event_t> script;
        std::vector<bool> answers;
        int work_result;
        int status;
        int work_runs;
        bool reached_end;
    } rows[] = {
        {"cancel, yes", {cancel()}, {true}, 0, 1, 0, false},
        {"cancel, no, then the input ends", {cancel()}, {false}, 0, 1, 0, false},
        {"input ends on the licence", {next()}, {}, 0, 1, 0, false},
        {"input ends on Complete", {next(), tick(302), next(), next(), next()}, {}, 0, 0, 1, false},
        {"input ends on Complete after a failure", {next(), tick(302), next(), next(), next()}, {}, 1, 1, 1, false},
        {"Cancel disabled on Complete, then Finish",
         {next(), tick(302), next(), next(), next(), cancel(), next()}, {true}, 0, 0, 1, true},
    };
    for (const auto &r : rows) {
        SetUp();
        SetVariableTruth("Install", true);
        work_result = r.work_result;
        EXPECT_EQ(run(r.script, r.answers), r.status) << r.what;
        EXPECT_EQ(work_runs, r.work_runs) << r.what;
        EXPECT_EQ(pages_reached_end(), r.reached_end) << r.what;
        bool asked = !rec.boxes.empty() && rec.boxes[0] == "Cancel setup: Setup is not complete;\nare you sure you want to quit?";
        EXPECT_EQ(asked, r.script.size() == 1 && r.script[0].kind == EVENT_CANCEL) << r.what;
    }
}

// An error box shown during the work (a driver that cannot be installed,
// a registry value not written) makes it no success, though the work went
// on: the Complete page says so and the status is 1.
TEST_F(SetupPages, ErrorShownDuringTheWorkIsNoSuccess)
{
    pages_set_work([] {
        setup_error("Driver Install Error", "%s", "not here");
        return 0;
    });
    SetVariableTruth("Install", true);
    EXPECT_EQ(run({next(), tick(302), next(), next(), next(), next()}), 1);
    EXPECT_TRUE(pages_reached_end());
    EXPECT_EQ(rec.boxes, std::vector<std::string>{"Driver Install Error: not here"});
    EXPECT_EQ(rec.last_text, "Zeph test version 9.60PL5 has been installed, but not completely: see the messages "
                             "shown during the installation.");
}

// The installed copy: Next waits for a choice; removing is asked about
// (No stays); then the licence, folder and configuration pages skip.
// Repairing shows the licence and the configuration.
TEST_F(SetupPages, InstalledCopyRepairsOrRemoves)
{
    SetVariable("InstDir", "/inst");
    int st = run({next(), tick(601), next(), next(), next()}, {false, true});
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(has_frame("Welcome next:off back:off cancel:on"));
    EXPECT_TRUE(has_frame("Welcome next:on back:off cancel:on"));
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_EQ(rec.boxes[0], "Remove installation: Are you sure you want to completely remove\nZeph test V9.60?");
    EXPECT_EQ(page_trail(), (std::vector<std::string>{"Welcome", "Copyfiles", "Complete"}));
    EXPECT_TRUE(IsVariableTrue("Remove"));
    EXPECT_FALSE(IsVariableTrue("Repair"));
    EXPECT_EQ(rec.last_text, "Zeph test V9.60PL5 has been successfully uninstalled.");
    EXPECT_EQ(work_runs, 1);

    SetUp();
    SetVariable("InstDir", "/inst");
    work_result = 1;
    st = run({tick(602), next(), tick(302), next(), next(), next()});
    EXPECT_EQ(st, 1);
    EXPECT_EQ(page_trail(), (std::vector<std::string>{"Welcome", "Licence", "Configuration", "Copyfiles", "Complete"}));
    EXPECT_TRUE(IsVariableTrue("Repair"));
    EXPECT_EQ(rec.last_text, "Zeph test version 9.60PL5 could not be repaired: files are missing.\n"
                             "Run the installer again on /inst to restore them.");
}

// The Configuration page offers the languages whose messages the
// installation gets (English always); an install starts from English and
// an unticked box. A repair starts from what the installation has: the
// language stored (French, its messages in dat) and the PATH line in the
// profile, so that clicking through changes nothing; a language stored
// whose messages are gone is shown as English, and stays stored.
TEST_F(SetupPages, ConfigurationOffersInstalledLanguagesAndRepairStartsFromTheInstallation)
{
    auto offered = [] {
        const control_t *list = pages_control(402);
        std::vector<std::string> items = list->items;
        items.push_back("chosen: " + list->items[static_cast<size_t>(list->choice)]);
        items.push_back(std::string("path: ") + (pages_control(403)->checked ? "yes" : "no"));
        return items;
    };
    SetVariableTruth("Install", true);
    run({next(), tick(302), next(), next()});
    EXPECT_EQ(offered(), (std::vector<std::string>{"English", "chosen: English", "path: no"}));

    SetUp();
    offer_messages("de_msgs.txt\t10\nen_msgs.txt\t10\n");
    SetVariableTruth("Install", true);
    run({next(), tick(302), next(), next()});
    EXPECT_EQ(offered(), (std::vector<std::string>{"German;Deutsch", "English", "chosen: English", "path: no"}));

    // the installed copy of an installation in French, on PATH
    std::string inst = dir + "/inst";
    std::string home = dir + "/home";
    ASSERT_EQ(system(("mkdir -p '" + inst + "/dat' '" + home + "'").c_str()), 0);
    tool_write(inst + "/dat/en_msgs.txt", "");
    tool_write(inst + "/dat/fr_msgs.txt", "");
    setenv("HOME", home.c_str(), 1);
    ASSERT_EQ(sysenv_update(0, "PATH", (inst + "/bin").c_str()), 1);
    for (uint32_t stored : {12u, 7u}) {
        SetUp();
        SetVariable("InstDir", inst.c_str());
        ASSERT_EQ(reg_write_dword(REG_ROOT_HKLM, setup_product_key(), "language", stored), 0);
        EXPECT_EQ(run({tick(602), next(), tick(302), next(), next(), next()}), 0);
        EXPECT_EQ(offered(), (std::vector<std::string>{"English", "French;Français",
                                                       stored == 12 ? "chosen: French;Français" : "chosen: English",
                                                       "path: yes"}))
            << stored;
        EXPECT_EQ(GetVariable("Language"), nullptr) << stored;   // unchanged: nothing to write
        EXPECT_TRUE(IsVariableTrue("AddToPath"));
    }
}

// With DoProceed the Welcome page skips; Back from the licence finds no
// page before it that shows and comes back forward to the licence.
TEST_F(SetupPages, BackPastSkippedPagesTurnsForward)
{
    SetVariableTruth("Install", true);
    SetVariableTruth("DoProceed", true);
    EXPECT_EQ(run({back(), tick(302), next()}), 1);
    EXPECT_EQ(page_trail(), (std::vector<std::string>{"Licence", "Installdir"}));
    EXPECT_EQ(pages_current(), PAGE_INSTALLDIR);
}

// The folder page going forward: an empty name and a file are refused
// (the page stays); a previous installation there is removed by its own
// setup, or overwritten only when the user agrees.
TEST_F(SetupPages, FolderPageChecksTheFolder)
{
    std::string file = dir + "/file";
    tool_write(file, "x");
    std::string prev = dir + "/prev";
    mkdir(prev.c_str(), 0755);
    mkdir((prev + "/resources").c_str(), 0755);
    std::string args = dir + "/args";
    tool_write(prev + "/resources/setup", "#!/bin/sh\necho \"$@\" > '" + args + "'\n");
    chmod((prev + "/resources/setup").c_str(), 0755);
    const struct {
        const char *what;
        std::string folder;
        std::vector<bool> answers;
        const char *box;
        bool stays;
        bool removed;
    } rows[] = {
        {"empty", "", {}, "Bad installation folder: Please give the folder to install into", true, false},
        {"a file", file, {}, "Bad installation folder: Already exists but is not a folder!", true, false},
        {"previous, removed", prev, {true},
         "Previous Installation: There is a previous installation in that location.\nDo you want to remove it "
         "(recommended)?",
         false, true},
        {"previous, not removed, not overwritten", prev, {false, false}, nullptr, true, false},
        {"previous, overwritten", prev, {false, true}, nullptr, false, false},
    };
    for (const auto &r : rows) {
        SetUp();
        unlink(args.c_str());
        SetVariableTruth("Install", true);
        run({next(), tick(302), next(), text(201, r.folder), next()}, r.answers);
        EXPECT_EQ(pages_current(), r.stays ? PAGE_INSTALLDIR : PAGE_CONFIGURATION) << r.what;
        if (r.box) {
            ASSERT_FALSE(rec.boxes.empty()) << r.what;
            EXPECT_EQ(rec.boxes[0], r.box) << r.what;
        }
        EXPECT_EQ(rec.boxes.size(), std::max<size_t>(r.answers.size(), r.box ? 1 : 0)) << r.what;
        EXPECT_EQ(tool_read(args), r.removed ? "--remove --setTrue-DoProceed\n" : "") << r.what;
        if (!r.stays) {
            EXPECT_EQ(GetVariable("InstDir"), prev) << r.what;
        }
    }
}

// Components: a box for each of the first components that have
// descriptions and something to install; a required one cannot be
// unticked; one whose installer comes from the web is marked; unticking
// a component lowers the space required.
TEST_F(SetupPages, ComponentBoxesAndSpace)
{
    ParseManifest("SIG\n[Features]\nFeature=Core\nbin/\nprog\t3000000\nFeature=Docs\ndocs/\nbook\t2000000\n"
                  "Feature=Web\nInstaller=http://example.invalid/web\t100\n"
                  "[Components]\nComponent=Core\nDescription=The compiler\nRequired=yes\nCore\n"
                  "Component=Docs\nDescription=The manuals\nDocs\n"
                  "Component=Web\nDescription=The web part\nWeb\n"
                  "Component=Hidden\nCore\n[Run]\n");
    ResolveSelection();
    SetVariableTruth("Install", true);
    SetVariable("InstDir", dir.c_str());
    run({next(), tick(302), next(), tick(250), tick(251)});
    const control_t *core = pages_control(250);
    const control_t *docs = pages_control(251);
    const control_t *web = pages_control(252);
    ASSERT_TRUE(core && docs && web);
    EXPECT_EQ(pages_control(253), nullptr);
    EXPECT_EQ(core->text, "The compiler");
    EXPECT_TRUE(core->checked);
    EXPECT_FALSE(core->enabled);
    EXPECT_FALSE(docs->checked);
    EXPECT_EQ(web->text, "** The web part");
    EXPECT_EQ(rec.last_text, "Please select components to install, and choose the installation folder, then click "
                             "Next to complete the installation.\n\nComponents marked with ** will be downloaded "
                             "from the website.");
    // 3,000,000 bytes and the licence, each rounded up to the block size
    double mb = atof(pages_control(202)->text.c_str() + strlen("Space required: "));
    EXPECT_NEAR(mb, 3000000.0 / (1024 * 1024), 0.2);
    EXPECT_EQ(pages_control(203)->text.rfind("Space available: ", 0), 0u);
}

// The Complete page: the quick-start box ticked, one box per document
// with the listed last on top, and the label above them; the ticked boxes
// are kept for after the wizard. Bad document variables are fatal.
TEST_F(SetupPages, CompletePageOffers)
{
    SetVariableTruth("Install", true);
    SetVariable("ReadQuickstart", "docs/quick.txt");
    SetVariable("ReadPDFs", "DocA|DocB");
    SetVariable("DocA", "Manual|docs/a.pdf");
    SetVariable("DocB", "Guide|docs/b.pdf");
    std::vector<event_t> to_complete{next(), tick(302), next(), next(), next()};
    std::vector<event_t> script = to_complete;
    script.push_back(tick(711));
    script.push_back(next());
    EXPECT_EQ(run(script), 0);
    EXPECT_EQ(pages_control(702)->text, "Read quickstart guide now ?");
    EXPECT_EQ(pages_control(710)->text, "Manual");
    EXPECT_EQ(pages_control(711)->text, "Guide");
    EXPECT_EQ(pages_control(701)->text, "Would you like to read the");
    EXPECT_EQ(pages_ticked_documents(), (std::vector<std::string>{"quickstart", "DocB"}));

    const struct {
        const char *value;
        const char *fatal;
    } rows[] = {
        {nullptr, "Can't find variable \"DocB\" in manifest"},
        {"no bar", "Syntax error in value of variable \"DocB\""},
    };
    for (const auto &r : rows) {
        SetUp();
        SetVariableTruth("Install", true);
        SetVariable("ReadPDFs", "DocB");
        if (r.value)
            SetVariable("DocB", r.value);
        EXPECT_EQ(fatal_text([&] { run(to_complete); }), r.fatal);
    }
    // After a repair or a removal, and with DoProceed, nothing is offered.
    SetUp();
    SetVariableTruth("Install", true);
    SetVariableTruth("DoProceed", true);
    SetVariable("ReadQuickstart", "docs/quick.txt");
    run({tick(302), next(), next(), next(), next()});
    EXPECT_EQ(pages_control(702), nullptr);
    EXPECT_TRUE(pages_ticked_documents().empty());
}

// After Finish, what was ticked on the Complete page: the quick-start
// guide and a document opened with xdg-open (a fake one on PATH here), a
// document that is not there shown as an error, and the IDE (with
// TarnelOnly, the one in the installation) run and waited for.
TEST_F(SetupPages, AfterRunOpensAndRunsWhatWasTicked)
{
    std::string inst = dir + "/inst";
    mkdir(inst.c_str(), 0755);
    mkdir((inst + "/docs").c_str(), 0755);
    tool_write(inst + "/docs/quick.txt", "quick");
    tool_write(inst + "/docs/a.pdf", "%PDF");
    mkdir((dir + "/fakebin").c_str(), 0755);
    tool_write(dir + "/fakebin/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + dir + "/opened'\n");
    mkdir((inst + "/bin").c_str(), 0755);
    tool_write(inst + "/bin/tarnel", "#!/bin/sh\nsleep 1\necho ran > '" + dir + "/ide'\n");
    chmod((dir + "/fakebin/xdg-open").c_str(), 0755);
    chmod((inst + "/bin/tarnel").c_str(), 0755);
    std::string path = getenv("PATH");
    setenv("PATH", (dir + "/fakebin:" + path).c_str(), 1);
    SetVariableTruth("Install", true);
    SetVariable("ReadQuickstart", "docs/quick.txt");
    SetVariable("ReadPDFs", "DocA|DocB");
    SetVariable("DocA", "Manual|docs/a.pdf");
    SetVariable("DocB", "Guide|docs/missing.pdf");
    SetVariable("TarnelOnly", "yes");
    EXPECT_EQ(run({next(), tick(302), next(), next(), next(), tick(710), tick(711), tick(703), next()}), 0);
    ASSERT_TRUE(pages_reached_end());
    frame_after_run();
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(ide_program, inst + "/bin/tarnel");
    ide_program.clear();
    EXPECT_EQ(tool_read(dir + "/opened"), inst + "/docs/quick.txt\n" + inst + "/docs/a.pdf\n");
    EXPECT_EQ(rec.boxes, std::vector<std::string>{"Read PDF: Could not locate the \"Guide\":\n " + inst +
                                                  "/docs/missing.pdf"});
    EXPECT_EQ(tool_read(dir + "/ide"), "ran\n");
}

// The log keeps its newest lines: past 10000 characters the oldest 5000
// go, at a line's end; a line starting with '\r' replaces the last one.
TEST_F(SetupPages, LogKeepsItsNewestLines)
{
    static const std::string line(99, 'x'); // 101 characters with CR LF
    pages_set_work([] {
        setup_log("first");
        setup_log("\rreplaced");
        for (int i = 0; i < 120; i++)
            setup_log("%s", line.c_str());
        setup_log("last");
        return 0;
    });
    SetVariableTruth("Install", true);
    run({next(), tick(302), next(), next(), next()});
    const std::string &log = pages_log_text();
    EXPECT_LE(log.size(), 10000u + 200);
    EXPECT_GE(log.size(), 10000u - 5000);
    EXPECT_EQ(log.find("first"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 6), "last\r\n");
    EXPECT_EQ(log.find(line), 0u);
    EXPECT_EQ(rec.log[1], "\rreplaced");
}

// The log's '\r' replacement on its own, before any trimming; an empty
// first line is replaced too.
TEST_F(SetupPages, LogReplacesItsLastLine)
{
    pages_set_work([] {
        setup_log("%s", "");
        setup_log("\rone");
        setup_log("two");
        setup_log("\rthree");
        return 0;
    });
    SetVariableTruth("Install", true);
    run({next(), tick(302), next(), next(), next()});
    EXPECT_EQ(pages_log_text(), "one\r\nthree\r\n");
}

// Percentages: rounded up, never above 100, a zero scale gives 0 (no
// division by zero), sizes past 4 GiB do not wrap.
TEST(SetupPercent, ClampedAndSafe)
{
    const struct {
        uint64_t done;
        uint64_t scale;
        int percent;
    } rows[] = {
        {0, 0, 0},       {5, 0, 0},           {0, 99, 0},          {1, 99, 1},
        {99, 99, 1},     {100, 99, 2},        {9900, 99, 100},     {1000000, 99, 100},
        {6000000000ull, 70000000ull, 86},     {UINT64_MAX, 1, 100},
    };
    for (const auto &r : rows)
        EXPECT_EQ(setup_percent(r.done, r.scale), r.percent) << r.done << "/" << r.scale;
}
