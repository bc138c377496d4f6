// The keyboard mapping page.
#pragma once

#include <array>

#include "ui/images.h"

extern std::array<HotSpot, 84> key_hotspots;

void open_keyboard_page();
void show_key_correspondence();
void keyboard_page_click();
