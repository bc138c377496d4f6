// The settings page.
#pragma once

#include <array>

#include "ui/images.h"

// The fifteen buttons of the page, positions relative to the box; sizes
// filled by build_button_images.
extern std::array<HotSpot, 15> settings_hotspots;

void draw_settings_page();
void click_settings_page();
