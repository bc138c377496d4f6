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

// The button went down on the picture (after mouse_button_down = 1). A
// click can be released before the machine has run at all: the next read
// of the button still sees it held, once.
void pen_button_pressed();
// The button as a read of it sees it ($E7C3 bit 1, the light pen button
// service); a press not yet seen counts as held, once.
bool pen_button_read();
// Forgets a press not yet seen (reset).
void pen_button_forget();
