// The host pointer as the machine sees it: the light pen's place on the
// picture and the button, written by the program's event loop.
#pragma once

#include <atomic>

// Half-pixel column and line of the picture the pen points at (may lie
// outside it).
extern std::atomic<int> light_pen_x;
extern std::atomic<int> light_pen_y;
// 1 while a mouse button is held.
extern std::atomic<int> mouse_button_down;
