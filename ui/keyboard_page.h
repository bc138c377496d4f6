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

// Opens the page: a press on a key gives it the last host key pressed; the
// two buttons restore the standard layout and save it.
void open_keyboard_page();
// Redraws the two information lines: the last host key pressed and the
// emulated key it drives.
void show_key_correspondence();
// Shows emulated key `key` pressed or not while the page is open.
void light_key(int key, bool held);

// Re-creates the wide picture slots as the restore and save buttons of the
// mapping pages, labelled in the current language.
constexpr int wide_button_width = 214;
constexpr int wide_button_height = 20;
void prepare_layout_buttons();
