// The persisted settings and the settings file "kavrel.ini".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "machine/machine_settings.h"

// Open for reading from load_settings to save_settings; null when there is
// no file yet (it is made at the first write) or when it cannot be read
// (the program then runs on defaults and never writes it).
extern std::FILE* settings_file;
// The settings file is read-only to the user: it is read, never written.
extern bool settings_read_only;
// "kavrel.ini" is there but is not a settings file (no magic, and not
// empty): the defaults are used and the file is never written.
extern bool settings_file_foreign;
// The file holds the magic and the whole 64-byte header: only then are
// saved layouts read from it.
extern bool settings_header_read;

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
// Opens "kavrel.ini" in the working directory and reads the settings; the
// file stays open. Writes (below) make a new file and rename it over
// "kavrel.ini": a link of that name is replaced, not followed, and a file
// is never written but by that rename.
void load_settings();
// The same from a stream already open (it becomes settings_file, and is
// written in place).
void load_settings_from(std::FILE* file, bool read_only);
// Writes the header (magic and settings) at offset 0 and closes the file;
// the saved layouts after it are left as they are.
void save_settings();

// The mapping pages' saves: key_map at offset 64, joystick_map at offset
// 320, written at once. Nothing is written to a file that is read-only,
// not a settings file, or could not be opened.
void save_key_layout_to_file();
void save_joystick_layout_to_file();
