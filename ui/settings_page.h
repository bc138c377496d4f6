// The settings page.
#pragma once

#include "shell/common/setting_steps.h"

#include <array>

#include "ui/images.h"

// The fifteen buttons of the page, positions relative to the box; sizes
// filled by build_button_images.
extern std::array<HotSpot, 15> settings_hotspots;

// Draws the whole page into the open box and sets ui_mode to ui_settings_page.
void draw_settings_page();
// A press inside the box below its title strip while ui_mode is ui_settings_page.
void click_settings_page();

