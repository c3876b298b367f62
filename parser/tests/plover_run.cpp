// Runs plover as the driver does: options, input file, output file and
// string-store file, in a folder of the run's own through the common runner
// (tool_run.h); alone, or after wren on C source.
#include "plover_run.h"
#include "tool_run.h"

#include <sstream>
#include <unistd.h>

const char *const driver_switches =
    "-Gstrings,const -M -B -J -Y -r -QP,bank0 -QX,bank1 -QY,bank2 -QZ,bank3 -QF,far -QN,near "
    "-QI,interrupt -QS,persistent -QCu,const";

plover_result plover_run(const std::string &switches, const std::string &source)
{
    std::string dir = tool_tempdir("plover_run");
    tool_write(dir + "/t.pre", source);
    tool_result run = tool_shell(dir, "'" + tool_program_path("plover") + "' " + switches + " t.pre t.plover s.tmp");
    plover_result r;
    r.status = run.status;
    r.output = tool_read(dir + "/t.plover");
    r.errors = run.err;
    r.xref = tool_read(dir + "/t.crf");
    r.protos = tool_read(dir + "/t.pro");
    r.info = tool_read(dir + "/t.fi");
    return r;
}

// A folder of its own for each run, so that threads may run several at once.
plover_result plover_chain(const std::string &source)
{
    std::string dir = tool_tempdir("plover_chain");
    tool_write(dir + "/p.c", source);
    tool_result run = tool_shell(dir, "'" + tool_program_path("wren") + "' -D_PIC14 -D_MPC_ -S1,2,2,3,4,3,3 p.c p.pre && '" +
                                          tool_program_path("plover") + "' -v -u -fp " + driver_switches +
                                          " p.pre p.plover s.tmp");
    plover_result r;
    r.status = run.status;
    r.output = tool_read(dir + "/p.plover");
    r.errors = run.err;
    return r;
}

bool plover_chain_ready()
{
    return access((std::string(ZEPH_BUILD_DIR) + "/bin/wren").c_str(), X_OK) == 0;
}

std::string plover_body(const std::string &records)
{
    size_t from = records.find("[f ]\n");
    size_t to = records.find("[e :UE ", from);
    if (from == std::string::npos || to == std::string::npos)
        return "(no body) " + records;
    return records.substr(from + 5, to - from - 5);
}

std::string plover_records(const std::string &output)
{
    std::stringstream in(output), out;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '"')
            out << line << "\n";
    return out.str();
}

bool plover_reported(const plover_result &r, int n)
{
    return r.errors.find("(" + std::to_string(n) + ")") != std::string::npos;
}
