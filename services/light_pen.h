// The light pen services: the host pointer stands for the pen.
#pragma once

#include <cstdint>

#include "firmware/trap_points.h"

inline constexpr uint16_t light_pen_y_address = firmware_points::lpen_y;  // word, high byte first
inline constexpr uint16_t light_pen_x_address = firmware_points::lpen_x;
inline constexpr uint8_t display_mode_640 = 0x2A;

// Traps $4B and $4E: X = column (0..639 in the 640-wide mode, 0..319 in the
// others), Y = line (0..199), C clear; C set and X, Y unchanged when the
// pointer is off the picture. `store` (trap $4E) also writes x at $60D8 and
// y at $60D6.
void light_pen_position(bool store);

// Trap $52: A = 0 with Z and C set while the mouse button is held, else A = 3.
void light_pen_button();
