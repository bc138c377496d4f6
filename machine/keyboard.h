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
// A read of $E7DF has taken the waiting code: the next press that came
// while it waited, if any, now waits in its place.
void key_code_taken();
// A read of $E7DE: some reader polls the keyboard.
void key_ready_polled();
// Forgets the presses that wait behind the code in $E7DF, and the reader
// (power-on).
void key_queue_clear();

// Several host devices can drive the joystick lines at once: the keypad
// and up to two game controllers. A line is held while any source holds
// it; a direction is refused while its opposite line is held.
constexpr int joystick_source_keys = 0;
constexpr int joystick_source_controller_0 = 1;
constexpr int joystick_source_controller_1 = 2;
constexpr int joystick_source_count = 3;

void joystick_source_event(int source, int f, int state);
// The keypad's events (joystick_source_keys).
void joystick_event(int f, int state);
// Every source lets go of every line (the registers are reset apart).
void release_joystick_sources();
