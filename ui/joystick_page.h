// The joystick mapping page.
#pragma once

#include <array>

#include "ui/images.h"

extern std::array<HotSpot, 10> joystick_hotspots;

void open_joystick_page();
void show_joystick_correspondence();
void joystick_page_click();
