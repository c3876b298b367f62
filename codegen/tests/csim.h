// C programs built by the installed driver and run in gpsim: the harness of
// the code generator's running tests and of the differential tester.
//
// A program is given as C text; the harness puts a prelude in front of the
// main file (the chip header, the configuration word with the watchdog off,
// the finish flag) so that every program ends with FINISH() and the
// simulator stops there. Values are read back from the RAM dump at the
// addresses the link's symbol file gives.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

struct c_program {
    std::string chip = "16F877A";
    std::vector<std::pair<std::string, std::string>> files;   // name, text; the first is main
    std::string options;                                      // further driver options
    unsigned long cycles = 3000000;                           // bound of the simulated run
    bool prelude = true;                                      // put the prelude before the main file
    // RAM as power-up may leave it: every byte of these ranges (first, last)
    // holds `fill` when the run starts (the simulator's RAM starts cleared)
    std::vector<std::pair<unsigned, unsigned>> fill_ranges;
    unsigned fill = 0xA5;
    // C globals (name, bytes) whose every read the simulator logs, in the
    // order the program makes them from main on (c_run::reads); f_x names
    // f's auto or parameter x
    std::vector<std::pair<std::string, unsigned>> logged;
    // functions called from one place stay functions (KESTREL_INLINE_ONCE=0),
    // for the tests of what calls themselves do: frames, levels, directives
    bool calls_kept = false;
};

struct c_run {
    int status = -1;                            // the driver's exit status
    std::string output;                         // what the driver printed
    std::string dir;                            // where the files are
    std::map<std::string, unsigned> symbols;    // global symbols of the link
    std::map<unsigned, unsigned> ram;           // the register dump after the run
    bool finished = false;                      // the program reached FINISH()
    std::string log;                            // what gpsim printed
    // the reads of the logged globals in the order they were made: the
    // global and the byte of it read
    std::vector<std::pair<std::string, unsigned>> reads;
    // The byte at a C global's address plus offset (-1 when it has none).
    int byte(const std::string &c_name, unsigned offset = 0) const;
    // The value of a C global of `bytes` bytes, least significant first.
    unsigned long value(const std::string &c_name, unsigned bytes) const;
    // The address of a C global, or -1.
    long address(const std::string &c_name) const;
};

// The driver option that gives a calibrated chip the oscillator value a
// programmer would keep for it (" --runtime=+oscval:80"), unless the
// options give one; "" for other chips.
std::string c_calibration(const std::string &chip, const std::string &options = "");
// The driver's run: files written to a fresh folder, zeph run there.
c_run c_compile(const c_program &p);
// The driver's run, then the HEX file in gpsim until FINISH().
c_run c_compile_and_run(const c_program &p);
// One main file of C text for the chip, compiled and run.
c_run c_run_text(const std::string &chip, const std::string &text);
// The same with the functions called from one place kept (calls_kept).
c_run c_run_kept(const std::string &chip, const std::string &text);
// The same program compiled to assembly alone (-S): the text of its main
// file's .as, "" when the driver failed.
std::string c_assembly(c_program p);
// Whether gpsim and the chain's tools are there to run programs.
bool c_can_simulate();
// Whether they are, and gpsim simulates the chip (or its twin).
bool c_can_simulate(const std::string &chip);
// The prelude put before a main file: the chip header, the configuration
// word, the finish flag (declared as flag_object) and FINISH() setting flag.
std::string c_prelude(const std::string &chip, const std::string &flag_object = "test_done",
                      const std::string &flag = "test_done");
// The chip's RAM, by the ranges of its banks in the chip database.
std::vector<std::pair<unsigned, unsigned>> c_chip_ram(const std::string &chip);
// A chip name as the simulator and the headers write it.
std::string c_lower(std::string s);
// A function's text in an assembly file, from its label to its end ("" when
// it is not there).
std::string c_function_text(const std::string &as, const std::string &name);

// A comparison of two values as C makes it (1 or 0); -1 when op is no
// comparison operator.
inline int c_comparison(const std::string &op, long long a, long long b)
{
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    if (op == ">=") return a >= b;
    return -1;
}

// In a test: skipped (not failed) where gpsim is not installed.
#define NEEDS_SIMULATOR()                                         \
    do {                                                          \
        if (!c_can_simulate())                                    \
            GTEST_SKIP() << "gpsim is not installed";             \
    } while (0)
