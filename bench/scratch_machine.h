// The benchmarks' machine: the headless runner's, started in a fresh folder
// of its own (the machine writes kavrel.ini there), which the benchmark
// removes when it is done.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/headless/headless.h"

// The folder, or "" when the machine could not start.
inline std::string start_scratch_machine(HeadlessConfig config)
{
    char folder[] = "/tmp/kavrel-bench-XXXXXX";
    if (!mkdtemp(folder))
        return "";
    config.working_directory = folder;
    if (!headless_start(config)) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        return "";
    }
    return folder;
}
