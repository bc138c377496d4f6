// The emulated keyboard and the two joystick ports, seen from the machine.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "machine/snapshot_format.h"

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
// What a read of $E7C8 gives: 1 while a code key is held, and also once
// after a press that no read has seen yet (it may have been released in
// the same burst of host events).
uint8_t key_held_flag_read();
// The same, as a look that sees nothing (for the debugger).
uint8_t key_held_flag_peek();
// Forgets the presses that wait behind the code in $E7DF, the key repeat
// and the presses kept for a reader (power-on and every reset).
void key_queue_clear();
// Codes that no read of $E7DF has taken yet: the one in the register, if
// it waits, and those queued behind it.
int key_codes_waiting();
// Presses the queue can still take before one is dropped.
int key_queue_room();

// Host time for the keyboard: the audio samples the machine has run (the
// sound card's clock, whatever the processor speed). The key repeat and
// the releases held for a reader are timed by it.
extern uint64_t samples_run;
extern uint64_t keyboard_next_event;  // samples_run at the next timed event
// While set (the host runs the machine faster than the sound card's clock:
// fast-forward), a held key does not repeat: its samples no longer follow
// the host's time, and a key held for a moment would repeat at once.
extern std::atomic<bool> key_repeat_suspended;
void keyboard_timer_due();
// Once per sample run.
inline void keyboard_sample()
{
    if (++samples_run >= keyboard_next_event)
        keyboard_timer_due();
}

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
// What a read of the ports gives ($E7CC the directions, bits 6-7 of $E7CD
// the fire buttons): the lines, with a press that no read has seen yet
// shown held once (it may have been released in the same burst of host
// events).
uint8_t joystick_directions_read();
uint8_t joystick_buttons_read();
// The same, as looks that see nothing (for the debugger).
uint8_t joystick_directions_peek();
uint8_t joystick_buttons_peek();
// Every held key and joystick line is let go, as their releases would
// (after a snapshot restored in the window, whose host keys are all up).
void release_keys_and_joysticks();

// The keyboard section of a snapshot: the keys held, caps lock, the presses
// waiting behind $E7DF, the key repeat and the presses kept for a reader
// (in host time, which it holds too), and which source holds which
// joystick line.
void save_keyboard_state(SnapshotWriter& out);
bool load_keyboard_state(SnapshotReader& in);
