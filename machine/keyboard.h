// The emulated keyboard and the two joystick ports, seen from the machine.
#pragma once

#include <array>
#include <cstdint>

constexpr int emulated_key_count = 84;  // 84 means no key
constexpr int key_none = 84;
constexpr int joystick_function_none = 10;
constexpr int key_held = 0;
constexpr int key_released = 0x80;

extern std::array<int32_t, emulated_key_count> key_state;  // 0 held, $80 released
extern int caps_lock;
extern const std::array<uint8_t, 160> key_codes;

void key_event(int k);
void joystick_event(int f, int state);
