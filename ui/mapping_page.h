// What the keyboard and the joystick mapping pages have in common: a row
// of pictures, one per target (an emulated key, a joystick function), that
// a click gives to the last host key pressed; two lines that tell which
// target that host key drives; the restore and save buttons.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <SDL.h>

#include "ui/images.h"

struct MappingPage {
    int mode;                         // ui_mode while the page is open
    HotSpot* targets;                 // one picture per target, by number
    int target_count;                 // also the map's value for "no target"
    std::array<uint8_t, 256>* map;    // host key code -> target
    std::array<HotSpot, 2>* buttons;  // restore, save
    int target_message;               // what the page calls a target
    std::string (*target_name)(int);  // a target's name in the current language
    SDL_Rect key_line;                // "0xNN = name" of the last host key
    SDL_Rect target_line;             // "<target_message> : <target>"
    void (*restore)();                // puts the standard layout back
    void (*save)();                   // writes the layout to the settings file
};

// SDL's name of a host key, in the current language.
const char* host_key_name(int sym);

// Draws the two lines for the last host key pressed (the page must be open).
void show_mapping_correspondence(const MappingPage& page);

// A press inside the open page below its title strip: a button, or a target
// (shown pressed for 200 ms) that the last host key pressed drives from then
// on, and no other host key.
void mapping_page_click(const MappingPage& page);

// The restore and save buttons, shown pressed around their action.
void restore_mapping_layout(const MappingPage& page);
void save_mapping_layout(const MappingPage& page);

// Shows a target pressed while a host key holds it, normal once released
// (only while the page is open).
void light_mapping_target(const MappingPage& page, int target, bool held);
