// The trap dispatcher and the printer and light pen services.
#pragma once

#include <cstdint>

#include "firmware/trap_points.h"

// Trap opcodes that the firmware carries at its device routines
// (firmware/include/traps.inc).
enum : int {
    trap_disk_read = firmware_points::trap_disk_read,
    trap_disk_write = firmware_points::trap_disk_write,
    trap_disk_format = firmware_points::trap_disk_format,
    trap_tape_read = firmware_points::trap_tape_read,
    trap_tape_write = firmware_points::trap_tape_write,
    trap_light_pen = firmware_points::trap_light_pen,
    trap_light_pen_stored = firmware_points::trap_light_pen_stored,
    trap_printer = firmware_points::trap_printer,
    trap_light_pen_button = firmware_points::trap_light_pen_button,
};

// Runs the service of a trap code returned by cpu_step (as a positive
// number); any other code does nothing.
void trap_dispatch(int opcode);

// The disk services' error exit: stores number - 1 at $604E and sets C.
void service_error(int number);

inline constexpr uint16_t disk_status_address = firmware_points::disk_status;
