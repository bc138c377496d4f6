// The settings the user chooses, shared by the machine (speed, frame skip,
// write protections) and the program (window, language, layouts). The
// program reads and writes them in its settings file.
#pragma once

#include <cstdint>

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
