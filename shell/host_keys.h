// Host keyboard translation into emulated keys and joystick functions.
#pragma once

#include <array>
#include <cstdint>

extern std::array<uint8_t, 256> key_map;       // host key code -> emulated key (84 none)
extern std::array<uint8_t, 256> joystick_map;  // host key code -> joystick function (10 none)
extern int last_key_sym;
extern int last_key_code;

// The standard layouts: entry k is the host key code of emulated key k, entry
// j that of joystick function j (255 = none).
extern const std::array<int32_t, 84> default_key_codes;
extern const std::array<int32_t, 10> default_joystick_codes;
// The TO9+ key legends (Latin-1) and the joystick function names.
extern const std::array<const char*, 84> key_labels;
extern const std::array<const char*, 10> joystick_labels;

// The host key code of a key event (before reduction to 8 bits): the PC
// set-1 scan code of the key, +64 for Num Lock and the keypad keys.
int host_key_code(int sym, int scancode);

// key_map / joystick_map from the standard layout.
void reset_key_map();
void reset_joystick_map();

void init_input_maps();
void on_key_down(int sym, int scancode);
void on_key_up(int sym, int scancode);
void poll_shift_keys();
