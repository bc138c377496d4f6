// Turning what SDL reports for a key into the PC scan code set 1, which the
// key tables and the saved layouts are written in.
#pragma once

#include <string_view>

enum class HostScancodes {
    set1,          // SDL already reports set-1 scan codes (Windows)
    x11_keycodes,  // X keycodes: the Linux key code + 8 (X11, and SDL 1.2 over SDL 2 on Linux)
};

// What kind of scan code an SDL video driver reports.
HostScancodes host_scancodes_for_driver(std::string_view driver_name);

// The kind reported by the running SDL video driver (set1 while video is
// not initialised, and for drivers that deliver no real keyboard).
HostScancodes host_scancodes();

// The set-1 scan code of a key event; 0 for a key that has none.
// Under X, SDL 1.2 over SDL 2 reports scancode 0 for the extended keys
// (arrows, editing block, keypad Enter and divide, right Ctrl and Alt...),
// which are then recognised by their symbol.
int set1_scancode(int sym, int scancode, HostScancodes kind);

// The host key code: the set-1 scan code, plus 64 for Num Lock and plus 64
// for the keypad symbols, so that the keypad differs from the arrow and
// editing keys that share its scan codes. Not reduced to 8 bits.
int key_code_from_set1(int sym, int set1);
