// The loopback servers of servers.py, started for a test and stopped with
// it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tool_run.h"

// The system's Python: it has pyftpdlib (python3-pyftpdlib).
static const char SYSTEM_PYTHON[] = "/usr/bin/python3";

struct local_server {
    pid_t pid = -1;
    int port = 0;

    // kind "http" or "ftp", serving the files of root.
    local_server(const char *kind, const std::string &root)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        std::string script = std::string(ZEPH_SOURCE_DIR) + "/wininst/tests/servers.py";
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execl(SYSTEM_PYTHON, SYSTEM_PYTHON, script.c_str(), kind, root.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        port = atoi(line.c_str());
    }
    ~local_server()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string url(const char *scheme, const std::string &path) const
    {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
    }
};

// A port on which nothing listens: bound, then closed again.
inline int closed_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

// No proxy from the test's environment reaches the loopback servers.
inline void unset_proxies()
{
    for (const char *name : {"http_proxy", "HTTP_PROXY", "ftp_proxy", "FTP_PROXY", "all_proxy", "ALL_PROXY",
                             "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        unsetenv(name);
}
