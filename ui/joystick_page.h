// The joystick mapping page.
#pragma once

#include <array>

#include "ui/images.h"

extern std::array<HotSpot, 10> joystick_hotspots;
// Restore and save buttons of the page; sizes filled by build_button_images.
extern std::array<HotSpot, 2> joystick_layout_buttons;

void open_joystick_page();
void show_joystick_correspondence();
void joystick_page_click();
