// The one overlay box, the options menu and the mouse controller.
#pragma once

#include <array>

#include <SDL.h>

#include "shell/interface.h"

extern int drag_dx;                 // pointer offset from the box corner while dragging; 0 none yet
extern int drag_dy;

// What each row of the options menu does, top to bottom: the settings,
// keyboard, joystick and disassembly pages, "Save snapshot" and "Restore
// snapshot" (the snapshot list), "Paste" and "Type a text file" (the list
// of text files), "Screenshot", "Full screen".
using MenuAction = void (*)();
constexpr int options_menu_rows = 10;
extern std::array<MenuAction, options_menu_rows> options_menu_pages;
// The menu's width: its longest row in either language.
constexpr int options_menu_width = 176;

// The pointer's button. A press acts once, where it begins: on the status
// bar, on the open box (its title strip starts a drag) or on the picture.
// On the picture it is the light pen's button (mouse_button_down) until the
// release, but only while nothing is open over the picture: with a menu or
// a media list open it closes that, beside a box it does nothing, and in
// both cases the pen never sees it. Moving with the button held drags a box
// grabbed by its title strip, or moves the pen; it presses nothing else.
void on_mouse_press();
void on_mouse_drag();
void on_mouse_release();

enum class PressOrigin { none, status_bar, box, title_strip, picture, beside_box };
// Where the press being held began (none while the button is up).
extern PressOrigin press_origin;

// Whether (px, py) lies strictly inside the rectangle: a press on its first
// column or row is not a hit.
bool strictly_inside(int px, int py, int x, int y, int w, int h);

void click_status_bar();
void open_options_menu();
void click_box();
void click_list_or_menu();
void open_settings_page();
// One step of dragging the open box by its title strip.
void drag_box();
