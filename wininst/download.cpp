// The downloader: one blocking transfer over libcurl into a folder, with a
// progress callback that the installer uses for its transfer-rate lines.
//
// Only addresses that begin with "http://" or "ftp://" (exactly so) are
// taken, and redirects are followed only to those two schemes; the port of
// the address is honoured. A proxy comes from the environment (http_proxy,
// ftp_proxy, all_proxy, no_proxy), with credentials in its address or,
// when the proxy asks for them (status 407) in a run with a console, typed
// there. FTP logs in anonymously.
//
// The file's name is the last part of the address's path, or the name in
// the final response's Content-Disposition; either is cut to its base name
// and refused when it is ".", "..", empty or holds a control character. The
// file is made when the first piece arrives (or after an empty body) and is
// deleted again when anything goes wrong: a final status above 299, a
// failed write, a connection that ends early, a body shorter than its
// Content-Length. Pieces are read 16 KiB at a time.
//
// Every failure is one soft error at most (none for an FTP connection or
// file that cannot be opened) and gives null.
#include "setup.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

// Bytes asked for per piece.
static const long PIECE = 16384;
// Seconds between two rate lines, and the longest rate line.
static const double RATE_EVERY = 3.0;
static const size_t RATE_LINE_MAX = 200;
// A connection that cannot be made in this many seconds, or that carries
// less than one byte a second for the second figure, is given up.
static const long CONNECT_SECONDS = 30;
static const long STALL_SECONDS = 60;

// One transfer.
struct download_t {
    CURL *curl;
    bool http;
    std::string folder;
    std::string name;          // from the address
    std::string offered;       // from Content-Disposition, or ""
    std::string path;          // the file, once made
    int fd;
    uint64_t received;
    uint64_t total;            // Content-Length of an HTTP response, else 0
    download_progress_t progress;
    bool refused;              // a status above 299 stopped the body
    bool failed;               // reported already (the file could not be made or written)
};

// ---------------------------------------------------------------------------
// names
// ---------------------------------------------------------------------------
// The base name of a name from the server or the address; "" when it is
// no file name.
static std::string base_name(const std::string &name)
{
    size_t cut = name.find_last_of("/\\");
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    if (base.empty() || base == "." || base == "..")
        return "";
    for (unsigned char c : base)
        if (c < 0x20 || c == 0x7F)
            return "";
    return base;
}

// Content-Disposition: the text after filename=" up to the next quote.
static void read_disposition(download_t &d, const std::string &header)
{
    static const char field[] = "content-disposition:";
    if (strncasecmp(header.c_str(), field, sizeof field - 1) != 0)
        return;
    size_t at = header.find("filename=\"");
    if (at == std::string::npos)
        return;
    at += 10;
    size_t end = header.find('"', at);
    d.offered = header.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (d.offered.empty())
        d.offered = "\"\"";
}

// ---------------------------------------------------------------------------
// callbacks
// ---------------------------------------------------------------------------
static size_t on_header(char *data, size_t size, size_t count, void *user)
{
    download_t &d = *static_cast<download_t *>(user);
    std::string header(data, size * count);
    // A new response (a redirect's target, a retry): its own headers count.
    if (header.compare(0, 5, "HTTP/") == 0)
        d.offered.clear();
    else if (d.http)
        read_disposition(d, header);
    return size * count;
}

static void close_file(download_t &d, bool keep)
{
    if (d.fd >= 0)
        close(d.fd);
    d.fd = -1;
    if (!keep && !d.path.empty())
        unlink(d.path.c_str());
    if (!keep)
        d.path.clear();
}

static long response_status(download_t &d)
{
    long status = 0;
    curl_easy_getinfo(d.curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// The file, made when the body begins: false (reported) when it cannot be.
static bool open_file(download_t &d)
{
    std::string name = base_name(d.offered.empty() ? d.name : d.offered);
    if (name.empty()) {
        setup_soft_error("Bad file name from the server: %s", d.offered.empty() ? d.name.c_str() : d.offered.c_str());
        return false;
    }
    d.path = d.folder + "/" + name;
    d.fd = open(d.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (d.fd < 0) {
        setup_soft_error("Can't create file: %s: %d", d.path.c_str(), errno);
        d.path.clear();
        return false;
    }
    if (d.http) {
        curl_off_t length = -1;
        curl_easy_getinfo(d.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        d.total = length > 0 ? static_cast<uint64_t>(length) : 0;
    }
    return true;
}

static size_t on_data(char *data, size_t size, size_t count, void *user)
{
    download_t &d = *static_cast<download_t *>(user);
    size_t n = size * count;
    if (d.http && response_status(d) > 299) {
        d.refused = true;
        return 0;
    }
    if (d.fd < 0) {
        if (d.failed)
            return 0;
        if (!open_file(d)) {
            d.failed = true;
            return 0;
        }
    }
    for (size_t done = 0; done < n;) {
        ssize_t w = write(d.fd, data + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            setup_soft_error("Write error on %s\n%s", d.path.c_str(), strerror(errno));
            d.failed = true;
            return 0;
        }
        done += static_cast<size_t>(w);
    }
    d.received += n;
    if (d.progress && d.total)
        d.progress(d.received, d.total);
    return n;
}

// A signal that setup noted (SIGINT, SIGTERM, SIGHUP during the work) ends
// the transfer at once; the run is then undone.
static int on_progress(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return setup_signal_pending() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// proxy credentials
// ---------------------------------------------------------------------------
// Asked on the console when the proxy wants them (never in a headless run):
// "user:password", or "" when none are given.
static std::string ask_proxy_credentials()
{
    if (IsVariableTrue("HeadlessInstall") ||
        !setup_question("Proxy authentication", "The proxy asks for a user name and a password.\nGive them now?"))
        return "";
    std::string user, password;
    fputs("User name: ", stderr);
    fflush(stderr);
    if (!os_read_line(stdin, user))
        return "";
    fputs("Password: ", stderr);
    fflush(stderr);
    // Not shown on a terminal.
    termios saved;
    bool terminal = isatty(0) && tcgetattr(0, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(0, TCSAFLUSH, &quiet);
    }
    bool read = os_read_line(stdin, password);
    if (terminal) {
        tcsetattr(0, TCSAFLUSH, &saved);
        fputc('\n', stderr);
    }
    return read ? user + ":" + password : "";
}

// ---------------------------------------------------------------------------
// the transfer
// ---------------------------------------------------------------------------
static void set_options(download_t &d, const char *url)
{
    curl_easy_setopt(d.curl, CURLOPT_URL, url);
    curl_easy_setopt(d.curl, CURLOPT_USERAGENT, "URL_download");
    curl_easy_setopt(d.curl, CURLOPT_PROTOCOLS_STR, "http,ftp");
    curl_easy_setopt(d.curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,ftp");
    curl_easy_setopt(d.curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(d.curl, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(d.curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
    curl_easy_setopt(d.curl, CURLOPT_BUFFERSIZE, PIECE);
    curl_easy_setopt(d.curl, CURLOPT_CONNECTTIMEOUT, CONNECT_SECONDS);
    curl_easy_setopt(d.curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(d.curl, CURLOPT_LOW_SPEED_TIME, STALL_SECONDS);
    curl_easy_setopt(d.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(d.curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(d.curl, CURLOPT_HEADERDATA, &d);
    curl_easy_setopt(d.curl, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(d.curl, CURLOPT_WRITEDATA, &d);
    curl_easy_setopt(d.curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(d.curl, CURLOPT_NOPROGRESS, 0L);
    if (!d.http)
        curl_easy_setopt(d.curl, CURLOPT_FTP_USE_EPSV, 1L);
}

// The address checked and split: false (reported) when it is not one.
static bool read_address(download_t &d, const char *url)
{
    size_t scheme;
    if (strncmp(url, "http://", 7) == 0)
        scheme = 7;
    else if (strncmp(url, "ftp://", 6) == 0)
        scheme = 6;
    else {
        setup_soft_error("Must start with http:// or ftp://");
        return false;
    }
    d.http = scheme == 7;
    const char *slash = strchr(url + scheme, '/');
    if (!slash || slash == url + scheme) {
        setup_soft_error("No host part\n");
        return false;
    }
    std::string path(slash, strcspn(slash, "?#"));
    d.name = path.substr(path.rfind('/') + 1);
    return true;
}

// A transfer that failed before or while the body came: its report.
static void report_failure(download_t &d, CURLcode rc, long status)
{
    if (d.failed || rc == CURLE_ABORTED_BY_CALLBACK)
        return;
    if (d.refused || (d.http && status > 299 && rc == CURLE_OK)) {
        setup_soft_error("Server error %ld while downloading", status);
        return;
    }
    if (d.received || rc == CURLE_OK || rc == CURLE_PARTIAL_FILE) {
        setup_soft_error("Download of %s ended early: %llu of %llu bytes", d.path.empty() ? d.name.c_str() : d.path.c_str(),
                         static_cast<unsigned long long>(d.received), static_cast<unsigned long long>(d.total));
        return;
    }
    // Nothing came: no connection, or no such file. FTP says nothing.
    if (!d.http)
        return;
    if (rc == CURLE_UNSUPPORTED_PROTOCOL) {
        setup_soft_error("Redirected to an address that does not start with http:// or ftp://");
        return;
    }
    long os_error = 0;
    curl_easy_getinfo(d.curl, CURLINFO_OS_ERRNO, &os_error);
    setup_soft_error("HttpSendRequest failed: %ld", os_error ? os_error : static_cast<long>(rc));
}

char *DownloadUrl(const char *url, const char *folder, download_progress_t progress)
{
    download_t d{};
    d.fd = -1;
    d.folder = folder ? folder : ".";
    d.progress = progress;
    if (!read_address(d, url))
        return nullptr;
    static bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    d.curl = initialised ? curl_easy_init() : nullptr;
    if (!d.curl) {
        setup_soft_error("InternetOpen failed: %d", errno);
        return nullptr;
    }
    set_options(d, url);
    CURLcode rc;
    long status;
    for (;;) {
        rc = curl_easy_perform(d.curl);
        status = d.http ? response_status(d) : 0;
        if (!(d.http && status == 407 && !d.failed))
            break;
        std::string credentials = ask_proxy_credentials();
        if (credentials.empty())
            break;
        close_file(d, false);
        d.received = d.total = 0;
        d.refused = false;
        curl_easy_setopt(d.curl, CURLOPT_PROXYUSERPWD, credentials.c_str());
    }
    bool ok = rc == CURLE_OK && !d.failed && !(d.http && status > 299) && (!d.total || d.received == d.total);
    // An empty body still makes its file.
    if (ok && d.fd < 0 && !(ok = open_file(d)))
        d.failed = true;
    if (ok && d.fd >= 0 && close(d.fd) != 0) {
        setup_soft_error("Write error on %s\n%s", d.path.c_str(), strerror(errno));
        d.failed = true;
        ok = false;
    } else if (ok) {
        d.fd = -1;
    }
    if (!ok)
        report_failure(d, rc, status);
    close_file(d, ok);
    curl_easy_cleanup(d.curl);
    return ok ? xstrdup(d.path.c_str()) : nullptr;
}

// ---------------------------------------------------------------------------
// the installer's rate display
// ---------------------------------------------------------------------------
std::string rate_line(rate_state_t &state, const char *name, uint64_t received, uint64_t total, double now)
{
    // The first call starts the clock; so does a transfer begun again (the
    // proxy's credentials given), whose count starts from 0.
    if (!state.started || received < state.mark_bytes) {
        state = {true, now, received};
        return "";
    }
    double seconds = now - state.mark_time;
    if (seconds < RATE_EVERY || !total)
        return "";
    double rate = static_cast<double>(received - state.mark_bytes) / seconds;
    int percent = static_cast<int>(received * 100 / total);
    char line[RATE_LINE_MAX + 1];
    if (rate < 1024)
        snprintf(line, sizeof line, "\r%s %u bytes/second (%d%% complete)", name, static_cast<unsigned>(rate), percent);
    else if (rate > 1048575)
        snprintf(line, sizeof line, "\r%s %.2f megabytes/second (%d%% complete)", name, rate / 1048576, percent);
    else
        snprintf(line, sizeof line, "\r%s %.2f kilobytes/second (%d%% complete)", name, rate / 1024, percent);
    state.mark_time = now;
    state.mark_bytes = received;
    return line;
}

static rate_state_t rate_state;
static std::string rate_name;

void download_set_name(const char *name)
{
    rate_name = name ? name : "";
    rate_state = {};
}

void download_show_rate(uint64_t received, uint64_t total)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::string line = rate_line(rate_state, rate_name.c_str(), received, total,
                                 static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9);
    if (!line.empty())
        setup_log("%s", line.c_str());
    setup_progress(static_cast<int>(received * 100 / total));
}
