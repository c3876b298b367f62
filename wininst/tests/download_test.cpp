// The downloader against loopback servers only (servers.py; proxies from
// the test's environment unset): names from the address and from
// Content-Disposition, statuses, short and unannounced bodies, redirects,
// a proxy that wants credentials, anonymous FTP, unreachable hosts; and the
// transfer-rate lines with a clock the test drives.
#include "setup_test.h"
#include "installer_build.h"
#include "local_servers.h"

#include <fcntl.h>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;


static std::vector<std::pair<uint64_t, uint64_t>> progress_calls;

static void record_progress(uint64_t received, uint64_t total) { progress_calls.push_back({received, total}); }

class Download : public SetupState {
protected:
    std::string served, target;

    void SetUp() override
    {
        SetupState::SetUp();
        unset_proxies();
        served = dir + "/served";
        target = dir + "/target";
        fs::create_directories(served);
        fs::create_directories(target);
        tool_write(served + "/tool.bin", std::string(1000, 't'));
        tool_write(served + "/empty", "");
        std::string big;
        for (int i = 0; i < 102400; i++)
            big += char('a' + i % 26);
        tool_write(served + "/big.bin", big);
        progress_calls.clear();
    }

    // The download, what it said, and the target folder emptied again.
    std::string fetch(const std::string &url, std::string *said, std::string *bytes = nullptr)
    {
        std::string path;
        *said = stderr_of([&] {
            char *p = DownloadUrl(url.c_str(), target.c_str(), record_progress);
            path = p ? p : "";
            free(p);
        });
        if (bytes)
            *bytes = path.empty() ? "" : tool_read(path);
        std::vector<std::string> left = folder_entries(target);
        EXPECT_EQ(left.size(), path.empty() ? 0u : 1u) << url;
        for (const std::string &name : left)
            fs::remove(target + "/" + name);
        return path.empty() ? "" : fs::path(path).filename().string();
    }
};

TEST_F(Download, HttpNamesStatusesAndBodies)
{
    local_server http("http", served);
    ASSERT_GT(http.port, 0);
    const struct {
        std::string path;
        const char *name;      // the file written, "" for none
        std::string said;      // the soft error, "" for none
    } rows[] = {
        {"/files/tool.bin", "tool.bin", ""},
        {"/cd/tool.bin?as=../../x", "x", ""},
        {"/cd/tool.bin?as=..%5C..%5Cwin.exe", "win.exe", ""},
        {"/cd/tool.bin?as=..", "", "Error: Bad file name from the server: ..\n"},
        {"/cd/tool.bin?as=a%01b", "", "Error: Bad file name from the server: a\x01" "b\n"},
        {"/files/tool.bin?x=1/y", "tool.bin", ""},
        {"/nolen/tool.bin", "tool.bin", ""},
        {"/status/404", "", "Error: Server error 404 while downloading\n"},
        {"/files/absent", "", "Error: Server error 404 while downloading\n"},
        {"/files/empty", "empty", ""},
        {"/short/tool.bin", "", "Error: Download of " + target + "/tool.bin ended early: 1000 of 1100 bytes\n"},
        // redirects are followed to http only; the name is the address's
        {"/redirect?to=" + http.url("http", "/files/tool.bin"), "redirect", ""},
        {"/redirect?to=file:///etc/hostname", "",
         "Error: Redirected to an address that does not start with http:// or ftp://\n"},
    };
    for (const auto &r : rows) {
        std::string said, bytes;
        EXPECT_EQ(fetch(http.url("http", r.path), &said, &bytes), r.name) << r.path;
        EXPECT_EQ(said, r.said) << r.path;
        if (*r.name) {
            EXPECT_EQ(bytes, strcmp(r.name, "empty") ? std::string(1000, 't') : "") << r.path;
        }
    }
    // A Content-Length gives a call per piece of at most 16 KiB; none without.
    progress_calls.clear();
    std::string said, bytes;
    EXPECT_EQ(fetch(http.url("http", "/files/big.bin"), &said, &bytes), "big.bin");
    EXPECT_EQ(bytes, tool_read(served + "/big.bin"));
    ASSERT_GE(progress_calls.size(), 7u);
    uint64_t last = 0;
    for (const auto &c : progress_calls) {
        EXPECT_EQ(c.second, 102400u);
        EXPECT_GT(c.first, last);
        EXPECT_LE(c.first - last, 16384u);
        last = c.first;
    }
    EXPECT_EQ(last, 102400u);
    progress_calls.clear();
    EXPECT_EQ(fetch(http.url("http", "/nolen/big.bin"), &said), "big.bin");
    EXPECT_EQ(progress_calls.size(), 0u);
}

TEST_F(Download, AddressesAndUnreachableHosts)
{
    int port = closed_port();
    const struct {
        std::string url;
        const char *said;
    } rows[] = {
        {"HTTP://127.0.0.1/x", "Error: Must start with http:// or ftp://\n"},
        {"https://127.0.0.1/x", "Error: Must start with http:// or ftp://\n"},
        {"ftp:/127.0.0.1/x", "Error: Must start with http:// or ftp://\n"},
        {"http://127.0.0.1", "Error: No host part\n\n"},
        {"http:///x", "Error: No host part\n\n"},
        {"http://127.0.0.1:" + std::to_string(port) + "/x", "Error: HttpSendRequest failed: 111\n"},
        {"ftp://127.0.0.1:" + std::to_string(port) + "/x", ""},
    };
    for (const auto &r : rows) {
        std::string said;
        EXPECT_EQ(fetch(r.url, &said), "") << r.url;
        EXPECT_EQ(said, r.said) << r.url;
    }
    SetVariableTruth("SuppressMessages", true);
    std::string said;
    EXPECT_EQ(fetch("HTTP://127.0.0.1/x", &said), "");
    EXPECT_EQ(said, "");
}

TEST_F(Download, AnonymousFtp)
{
    local_server ftp("ftp", served);
    ASSERT_GT(ftp.port, 0) << "the FTP test needs /usr/bin/python3 with pyftpdlib (python3-pyftpdlib)";
    std::string said, bytes;
    EXPECT_EQ(fetch(ftp.url("ftp", "/big.bin"), &said, &bytes), "big.bin");
    EXPECT_EQ(bytes, tool_read(served + "/big.bin"));
    EXPECT_EQ(said, "");
    EXPECT_EQ(progress_calls.size(), 0u); // FTP has no total
    // A file the server does not have: nothing, and nothing said.
    EXPECT_EQ(fetch(ftp.url("ftp", "/absent"), &said), "");
    EXPECT_EQ(said, "");
}

// The proxy wants user:pw. Without them a headless run fails with 407; with
// them in the proxy's address, or typed when asked, the file comes.
TEST_F(Download, ProxyCredentials)
{
    local_server http("http", served);
    std::string url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/files/tool.bin";
    std::string proxy = "127.0.0.1:" + std::to_string(http.port);
    setenv("http_proxy", ("http://" + proxy).c_str(), 1);
    SetVariableTruth("HeadlessInstall", true);
    std::string said, bytes;
    EXPECT_EQ(fetch(url, &said), "");
    EXPECT_EQ(said, "Error: Server error 407 while downloading\n");
    setenv("http_proxy", ("http://user:pw@" + proxy).c_str(), 1);
    EXPECT_EQ(fetch(url, &said, &bytes), "tool.bin");
    EXPECT_EQ(bytes, std::string(1000, 't'));
    // Asked on the console, outside a headless run.
    setenv("http_proxy", ("http://" + proxy).c_str(), 1);
    SetVariableTruth("HeadlessInstall", false);
    tool_write(dir + "/answers", "y\nuser\npw\n");
    int saved = dup(0);
    int answers = open((dir + "/answers").c_str(), O_RDONLY);
    dup2(answers, 0);
    close(answers);
    clearerr(stdin);
    EXPECT_EQ(fetch(url, &said), "tool.bin");
    dup2(saved, 0);
    close(saved);
    clearerr(stdin);
    EXPECT_NE(said.find("Proxy authentication: The proxy asks for a user name and a password."), std::string::npos)
        << said;
    unset_proxies();
}

// Rate lines: the clock starts at the first call; a line at most every
// three seconds, in bytes, kilobytes or megabytes a second.
TEST(DownloadRate, Lines)
{
    const struct {
        uint64_t bytes;    // received in the three seconds
        const char *line;
    } rows[] = {
        {3000, "\rtool.bin 1000 bytes/second (%d%% complete)"},
        {3 * 1023, "\rtool.bin 1023 bytes/second (%d%% complete)"},
        {3 * 1024, "\rtool.bin 1.00 kilobytes/second (%d%% complete)"},
        {3 * 1048575ull, "\rtool.bin 1024.00 kilobytes/second (%d%% complete)"},
        {3 * 1048576ull, "\rtool.bin 1.00 megabytes/second (%d%% complete)"},
        {3 * 2621440ull, "\rtool.bin 2.50 megabytes/second (%d%% complete)"},
    };
    for (const auto &r : rows) {
        rate_state_t s{};
        uint64_t total = 3 * r.bytes;
        EXPECT_EQ(rate_line(s, "tool.bin", 100, total, 10.0), "");
        EXPECT_EQ(rate_line(s, "tool.bin", 100 + r.bytes / 2, total, 12.9), "");
        char want[256];
        snprintf(want, sizeof want, r.line, static_cast<int>((100 + r.bytes) * 100 / total));
        EXPECT_EQ(rate_line(s, "tool.bin", 100 + r.bytes, total, 13.0), want) << r.bytes;
        // the mark moved: the next line needs three more seconds
        EXPECT_EQ(rate_line(s, "tool.bin", 200 + r.bytes, total, 15.0), "");
    }
    rate_state_t s{};
    rate_line(s, std::string(300, 'n').c_str(), 0, 10, 0);
    EXPECT_EQ(rate_line(s, std::string(300, 'n').c_str(), 9, 10, 3).size(), 200u);
    // A transfer begun again counts from 0: the clock starts over, no rate
    // from a negative difference.
    rate_state_t again{};
    EXPECT_EQ(rate_line(again, "t", 5000, 10000, 10), "");
    EXPECT_EQ(rate_line(again, "t", 1000, 10000, 14), "");
    EXPECT_EQ(rate_line(again, "t", 4000, 10000, 17), "\rt 1000 bytes/second (40% complete)");
}
