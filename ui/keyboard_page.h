// The keyboard mapping page.
#pragma once

#include <array>
#include <string>

#include "ui/images.h"

// One row per emulated key: its legend, place on the box, size; image k.
extern std::array<HotSpot, 84> key_hotspots;
// Restore and save buttons of the page; sizes filled by build_button_images.
extern std::array<HotSpot, 2> keyboard_layout_buttons;

// Key k's legend as the page shows it in the current language: the space
// bar's word and the keypad's mark are translated; every other legend is
// the TO9+ key's own.
std::string key_shown_label(int k);

void open_keyboard_page();
// Redraws the two information lines: the last host key pressed and the
// emulated key it drives.
void show_key_correspondence();
// A press inside the box below its title strip while ui_mode is ui_keyboard_page.
void keyboard_page_click();
void restore_standard_key_layout();
void save_key_layout();
// Shows emulated key `key` pressed or not while the page is open.
void light_key(int key, bool held);

// Re-creates images 100 and 101 as the wide restore and save buttons of
// the mapping pages, labelled in the current language.
void prepare_layout_buttons();

// Helpers of the two mapping pages. Whether the pointer lies strictly
// inside the picture placed by `spot` on the open box (judged with the
// size of the image's normal picture).
bool pointer_on_picture(const HotSpot& spot);
// Copies a picture of the spot's image onto the box at the spot's place.
void show_picture(const HotSpot& spot, bool pressed);
// Shows a button pressed on the screen, waits 200 ms after `action`, then
// shows it normal again.
void press_layout_button(const HotSpot& button, void (*action)());
