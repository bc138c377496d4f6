// The kavrel-asm command, callable in-process (the tests run it so).
#pragma once

#include <string>
#include <vector>

// Runs kavrel-asm with the given arguments (without the program name);
// `usage` is printed for --help and after a usage error. Returns the exit
// status: 0 success, 1 assembly or output errors, 2 bad usage.
int kavrel_asm_command(const std::vector<std::string>& args, const char* usage);
