// zeph: the compiler driver. main runs the build sequence (build.cpp);
// tool_exit is the exit hook the message system calls after a fatal message
// or at the error limit, and the one way the driver ends.
#include "zeph.h"

// Standard output carries the messages and the summary (standard error is
// joined to it): when it could not be written, as on a full disk, nothing
// can be reported, but the build does not pass for one that said all it had
// to say.
void tool_exit(int status)
{
    bool lost = fflush(stdout) != 0 || ferror(stdout) || fflush(stderr) != 0 || ferror(stderr);
    if (lost && status == 0)
        status = 1;
    exit(build_cleanup(status));
}

int main(int argc, char **argv)
{
    tool_exit(build_main(argc, argv));
}
