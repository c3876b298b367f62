// Test harness of the utilities: runs a built program of the installation
// tree in a scratch folder, with given standard input, through the shared
// runner (tool_run.h), and collects its exit status, standard output and
// standard error.
#pragma once

#include "tool_run.h"

#include <string>
#include <vector>

// A fresh, empty folder for one test, named after the test.
std::string scratch_dir();
// Runs build/bin/<program> with the arguments in folder dir, its messages in
// their default formats.
tool_result run_tool(const std::string &dir, const char *program, const std::vector<std::string> &args,
                     const std::string &input = "");
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
bool file_exists(const std::string &path);
// True when err holds the numbered message n, as "(n) ".
bool has_message(const tool_result &r, int n);
