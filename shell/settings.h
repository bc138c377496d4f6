// The persisted settings and the settings file "kavrel.ini".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "machine/machine_settings.h"

// Open from load_settings to save_settings; null when the file could be
// neither opened nor created (the program then runs on defaults).
extern std::FILE* settings_file;
// The settings file could only be opened for reading: it is read, never written.
extern bool settings_read_only;

// File layout: 12-byte magic, eight little-endian 32-bit fields, five zero
// words; then optionally the keyboard layout (256 bytes of key_map) and the
// joystick layout (256 bytes of joystick_map).
constexpr std::string_view settings_file_name = "kavrel.ini";
constexpr std::string_view settings_magic = "kavrelini-01";
constexpr long settings_header_size = 64;
constexpr long key_layout_offset = 64;
constexpr long joystick_layout_offset = 320;
constexpr long layout_size = 256;

void reset_settings();
// Opens "kavrel.ini" in the working directory (created when missing) and
// reads the settings; the file stays open.
void load_settings();
// The same from a stream already open (it becomes settings_file).
void load_settings_from(std::FILE* file, bool read_only);
// Writes the header (magic and settings) at offset 0 and closes the file;
// the saved layouts after it are left as they are.
void save_settings();

// The mapping pages' saves: key_map at offset 64, joystick_map at offset
// 320, written through settings_file and flushed. Nothing happens while
// the file is not open.
void save_key_layout_to_file();
void save_joystick_layout_to_file();
