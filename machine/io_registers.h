// The I/O page $E7C0-$E7E7: timer, system port, keyboard, game port, gate array.
#pragma once

#include <array>
#include <cstdint>

#include "machine/snapshot_format.h"

extern uint16_t timer_latch;
extern int timer_count;  // in eighths of a count
extern int dac_level;    // 0..63
extern std::array<uint8_t, 32> palette_bytes;
extern uint8_t joystick_directions;  // 0 = pressed
extern uint8_t joystick_buttons;     // bits 6 and 7, 0 = pressed

uint8_t io_read(uint16_t address);               // $E7C0..$E7E7
uint8_t io_peek(uint16_t address);               // what io_read gives, with no side effect
void io_write(uint16_t address, uint8_t value);  // $E7C1..$E7E7

// The timer after `cycles` cycles of instructions, none of which but the
// last reached its next event: the flag cleared at the first step that
// starts below the latch's threshold, the count run down, and at 5 or
// below the flag set, the interrupt requested and the count reloaded.
void timer_step(int cycles);
// Cycles until the timer's next event: it runs out, or (flag set) its count
// goes below the threshold where the flag is cleared.
constexpr int no_timer_event = 1 << 30;
int timer_cycles_to_event();
void write_palette(uint8_t value);

// The I/O section of a snapshot: timer, sound level, palette bytes,
// joystick lines, and the light pen's place and button as the machine
// last saw them.
void save_io_state(SnapshotWriter& out);
bool load_io_state(SnapshotReader& in);
