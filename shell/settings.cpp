/*
 * Keeps the user's settings in a small binary file. load_settings finds and opens the stream,
 * load_settings_from takes it over and reads it, and it then stays open in settings_file so that
 * the layout saves can write through it. save_settings writes the header and closes the stream, so
 * a layout saved after that goes nowhere. Reading and writing both walk settings_fields(), whose
 * order is therefore the file format.
 */
#include "shell/settings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include <sys/stat.h>

#include "shell/host_keys.h"

std::FILE* settings_file = nullptr;
bool settings_read_only = false;

namespace {

// The eight fields in file order.
std::array<int32_t*, 8> settings_fields()
{
    return {&settings.language,           &settings.cpu_speed,
            &settings.window_width,       &settings.window_height,
            &settings.frame_skip,         &settings.tape_write_protect,
            &settings.disk_write_protect, &settings.joystick_priority};
}

bool read_int32(std::FILE* file, int32_t& value)
{
    std::array<unsigned char, 4> bytes{};
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        return false;
    // Built byte by byte, so the host's byte order does not matter: 64 01 00 00 reads as 0x64 +
    // 0x100 = 356. The casts come before the shifts because a byte promoted to int could overflow
    // when shifted by 24.
    const uint32_t v = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                       static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    value = static_cast<int32_t>(v);
    return true;
}

void put_int32(std::array<unsigned char, settings_header_size>& header, std::size_t at, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        header[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Any nonzero value counts as set: -1 becomes 1, where a clamp to 0..1 would turn it into 0.
int32_t flag(int32_t value) { return value != 0 ? 1 : 0; }

void clamp_settings()
{
    settings.language = std::clamp(settings.language, 0, 1);
    settings.cpu_speed = std::clamp(settings.cpu_speed, 100, 9000);
    settings.window_width = std::clamp(settings.window_width, 336, 1344);
    settings.window_height = std::clamp(settings.window_height, 216, 864);
    settings.frame_skip = std::clamp(settings.frame_skip, 1, 64);
    settings.tape_write_protect = flag(settings.tape_write_protect);
    settings.disk_write_protect = flag(settings.disk_write_protect);
    settings.joystick_priority = flag(settings.joystick_priority);
}

void write_layout(long offset, const std::array<uint8_t, 256>& map)
{
    if (!settings_file || settings_read_only)
        return;
    // The seek also makes the switch from reading to writing legal on an update stream.
    if (std::fseek(settings_file, offset, SEEK_SET) != 0)
        return;
    std::fwrite(map.data(), 1, map.size(), settings_file);
    // The stream stays open for the session; flushing hands the layout to the system now instead
    // of at the close.
    std::fflush(settings_file);
}

}  // namespace

void reset_settings() { settings = Settings{}; }

void load_settings()
{
    reset_settings();
    // A second load drops the earlier stream without writing the current settings to it.
    if (settings_file) {
        std::fclose(settings_file);
        settings_file = nullptr;
    }
    settings_read_only = false;
    const std::string name(settings_file_name);
    std::FILE* file = std::fopen(name.c_str(), "rb+");
    // Create the file only when it does not exist: a file that is there
    // but cannot be opened for update is never truncated.
    if (!file && errno == ENOENT)
        file = std::fopen(name.c_str(), "wb+");
    // A file the user made read-only is still read; nothing is written to it.
    bool read_only = false;
    if (!file) {
        file = std::fopen(name.c_str(), "rb");
        read_only = file != nullptr;
    }
    if (!file)
        return;
    // A file without write permission stays unwritten even for a user (root)
    // whom the system would let write it.
    struct stat status {};
    // Opening a directory for reading can succeed, so the type is checked on the open descriptor,
    // not on the name.
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fclose(file);  // a directory or a device: no settings file
        return;
    }
    // One write bit for anyone is enough: mode 0644 stays writable, 0444 does not.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        read_only = true;
    load_settings_from(file, read_only);
}

void load_settings_from(std::FILE* file, bool read_only)
{
    // Defaults go in first, so each early return below leaves a complete set of values.
    reset_settings();
    settings_file = file;
    settings_read_only = read_only;
    if (!settings_file || std::fseek(settings_file, 0, SEEK_SET) != 0)
        return;
    // A newly created file is empty and stops here; it stays open and gets its header from
    // save_settings.
    std::array<char, settings_magic.size()> magic{};
    if (std::fread(magic.data(), 1, magic.size(), settings_file) != magic.size() ||
        std::string_view(magic.data(), magic.size()) != settings_magic)
        return;
    // A short file keeps the fields read so far and leaves the rest at their defaults.
    for (int32_t* field : settings_fields()) {
        int32_t value = 0;
        if (!read_int32(settings_file, value))
            break;
        *field = value;
    }
    clamp_settings();
}

void save_settings()
{
    if (!settings_file)
        return;
    std::array<unsigned char, settings_header_size> header{};
    std::copy(settings_magic.begin(), settings_magic.end(), header.begin());
    // Runs from 12 in steps of 4 to 44, which leaves 20 zero bytes up to the header's 64.
    std::size_t at = settings_magic.size();
    for (const int32_t* field : settings_fields()) {
        put_int32(header, at, *field);
        at += 4;
    }
    // The reserved words after the fields stay zero.
    if (!settings_read_only && std::fseek(settings_file, 0, SEEK_SET) == 0)
        std::fwrite(header.data(), 1, header.size(), settings_file);
    std::fclose(settings_file);
    settings_file = nullptr;
}

void save_key_layout_to_file() { write_layout(key_layout_offset, key_map); }

void save_joystick_layout_to_file() { write_layout(joystick_layout_offset, joystick_map); }
