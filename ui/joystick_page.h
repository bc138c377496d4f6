// The joystick mapping page.
#pragma once

#include <array>
#include <string>

#include "ui/images.h"

// One row per joystick function: its name, place on the box and image; the
// size is that of the image.
extern std::array<HotSpot, 10> joystick_hotspots;
// Restore and save buttons of the page; sizes filled by build_button_images.
extern std::array<HotSpot, 2> joystick_layout_buttons;

// Function j's name as the page shows it in the current language ("[0] up",
// "[1] action").
std::string joystick_shown_label(int j);

// Opens the page: a press on a function gives it the last host key
// pressed; the two buttons restore the standard layout and save it.
void open_joystick_page();
// Redraws the two information lines: the last host key pressed and the
// joystick function it drives.
void show_joystick_correspondence();
// Shows a joystick function pressed or not while the page is open.
void light_joystick_function(int function, bool held);
