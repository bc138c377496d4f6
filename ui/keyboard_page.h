// The keyboard mapping page.
#pragma once

#include <array>

#include "ui/images.h"

extern std::array<HotSpot, 84> key_hotspots;
// Restore and save buttons of the page; sizes filled by build_button_images.
extern std::array<HotSpot, 2> keyboard_layout_buttons;

void open_keyboard_page();
void show_key_correspondence();
void keyboard_page_click();
