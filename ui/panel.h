// The one overlay box, the options menu and the mouse controller.
#pragma once

#include <atomic>
#include <mutex>

#include <SDL.h>

// 0 none, 1 message box, 2 settings page, 3 keyboard page, 4 joystick page,
// 5 disassembly page, 1000-1002 tape, disk and cartridge lists, 1003 options menu.
extern std::atomic<int> ui_mode;

extern SDL_Surface* panel_surface;  // the open box
extern SDL_Rect panel_rect;         // its place in the window
extern int drag_dx;
extern int drag_dy;

// Serialises drawing into panel_surface (main thread, and error boxes raised
// from the audio thread) with its replacement and its copy onto the window.
extern std::recursive_mutex panel_mutex;

void on_mouse_press();
