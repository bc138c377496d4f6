// The trap dispatcher and the printer and light pen services.
#pragma once

#include <cstdint>

// Trap opcodes that the firmware carries at its device routines.
enum : int {
    trap_disk_read = 0x14,
    trap_disk_write = 0x15,
    trap_disk_format = 0x18,
    trap_tape_read = 0x42,
    trap_tape_write = 0x45,
    trap_light_pen = 0x4B,
    trap_light_pen_stored = 0x4E,
    trap_printer = 0x51,
    trap_light_pen_button = 0x52,
};

// Runs the service of a trap code returned by cpu_step (as a positive
// number); any other code does nothing.
void trap_dispatch(int opcode);

// The disk services' error exit: stores number - 1 at $604E and sets C.
void service_error(int number);

inline constexpr uint16_t disk_status_address = 0x604E;
