// The persisted settings and the settings file "kavrel.ini".
#pragma once

#include <cstdint>
#include <cstdio>

struct Settings {
    int32_t language = 0;            // 0 French, 1 English
    int32_t cpu_speed = 1000;        // thousandths of the nominal 1 MHz, 100..9000
    int32_t window_width = 672;      // 336..1344
    int32_t window_height = 432;     // 216..864, status bar not included
    int32_t frame_skip = 2;          // 1..64
    int32_t tape_write_protect = 1;  // 0..1
    int32_t disk_write_protect = 1;  // 0..1
    int32_t joystick_priority = 0;   // 0 joystick emulation has priority, 1 keyboard
};

extern Settings settings;

// Open from load_settings to save_settings; null when the file could be
// neither opened nor created (the program then runs on defaults).
extern std::FILE* settings_file;

void reset_settings();
void load_settings();
void save_settings();
