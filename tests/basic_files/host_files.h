// Host files for the file statements' tests: bytes in and out, and the
// media tools of the build.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "services/formats/names.h"

inline Bytes file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void put_file(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A media tool of the build, run with `arguments`; its exit status.
inline int run_tool(const std::string& tool, const std::string& arguments)
{
    const std::string command = std::string(KAVREL_BINARY_DIR) + "/tools/" + tool + " " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str());
}
