// The host keyboard's layouts on the TO9+ keyboard and joysticks, shared
// by the desktop shell and the web shell: the standard layouts, the maps
// in use, the key legends, and what a host key code drives.
//
// A host key code is the PC set-1 scan code of a key's position, plus 64
// for Num Lock and the keypad keys (each front end turns its toolkit's
// key events into these codes); the maps are indexed with it reduced to
// 8 bits.
#pragma once

#include <array>
#include <cstdint>

extern std::array<uint8_t, 256> key_map;       // host key code -> emulated key (84 none)
extern std::array<uint8_t, 256> joystick_map;  // host key code -> joystick function (10 none)

// The standard layouts: entry k is the host key code of emulated key k, entry
// j that of joystick function j (255 = none).
extern const std::array<int32_t, 84> default_key_codes;
extern const std::array<int32_t, 10> default_joystick_codes;
// The TO9+ key legends (Latin-1) and the joystick function names.
extern const std::array<const char*, 84> key_labels;
extern const std::array<const char*, 10> joystick_labels;

// key_map / joystick_map from the standard layout.
void reset_key_map();
void reset_joystick_map();

// What a host key code drives under the maps and the joystick priority
// setting: a joystick function or an emulated key, the other one none
// (both none for a code that drives nothing).
struct HostKeyTargets {
    int joystick_function;  // joystick_function_none when none
    int key;                // key_none when none
};
HostKeyTargets host_code_targets(int code);

// Told what a press or release acted on: a joystick function (`joystick`)
// or an emulated key, by its number.
using KeyTargetChanged = void (*)(bool joystick, int index, bool down);

// Presses what the host key code drives under the maps and the joystick
// priority setting: the joystick function, through the keypad's joystick
// source, or the emulated key, through the keyboard port and its queue.
// Alt and AltGr (56) first let go of what Ctrl (29) drives, so that AltGr
// (sent with a left Ctrl by some hosts) gives ACC without CNT.
void press_host_code(int code, KeyTargetChanged changed = nullptr);
void release_host_code(int code, KeyTargetChanged changed = nullptr);
