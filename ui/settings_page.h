// The settings page.
#pragma once

#include "shell/common/setting_steps.h"

#include <array>

#include "ui/images.h"

// The fifteen buttons of the page, positions relative to the box: the up
// and down buttons of each setting line in turn, then the wide button that
// restores the default values. Sizes filled by build_button_images.
constexpr int setting_lines = 7;
extern std::array<HotSpot, 2 * setting_lines + 1> settings_hotspots;

// Opens the page's box (the options menu's first row) and draws the page.
void open_settings_box();
// Draws the whole page into the open box and sets ui_mode to ui_settings_page.
void draw_settings_page();
