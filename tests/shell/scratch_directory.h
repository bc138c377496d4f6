// A fresh temporary working directory for one test of the shell, left and
// removed at the end; the settings file stream is closed first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/settings.h"
#include "support/scratch_directory.h"

// The settings file stream is closed before the folder is left.
class ShellScratch {
public:
    ShellScratch() = default;
    ~ShellScratch()
    {
        if (settings_file) {
            std::fclose(settings_file);
            settings_file = nullptr;
        }
    }
    ShellScratch(const ShellScratch&) = delete;
    ShellScratch& operator=(const ShellScratch&) = delete;

private:
    ScratchDirectory directory_{"kavrel-shell"};
};

inline void write_file(const char* name, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> read_file(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void append_int32(std::vector<uint8_t>& bytes, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Magic and the eight fields, without the reserved words.
inline std::vector<uint8_t> settings_bytes(const std::vector<int32_t>& fields, const std::string& magic = "kavrelini-01")
{
    std::vector<uint8_t> bytes(magic.begin(), magic.end());
    for (int32_t field : fields)
        append_int32(bytes, field);
    return bytes;
}

inline std::vector<int32_t> default_fields() { return {0, 1000, 672, 432, 2, 1, 1, 0}; }

inline std::vector<int32_t> current_fields()
{
    return {settings.language,           settings.cpu_speed,          settings.window_width,
            settings.window_height,      settings.frame_skip,         settings.tape_write_protect,
            settings.disk_write_protect, settings.joystick_priority};
}
