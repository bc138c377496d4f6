// What the keyboard and the joystick mapping pages have in common: a row
// of pictures, one per target (an emulated key, a joystick function), that
// a click gives to the last host key pressed; two lines that tell which
// target that host key drives; the restore and save buttons.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>

#include "ui/images.h"
#include "ui/page.h"

struct MappingPage {
    int mode;                         // ui_mode while the page is open
    int width, height;                // the box
    int title;                        // message
    HotSpot* targets;                 // one picture per target, by number
    int target_count;                 // also the map's value for "no target"
    std::array<uint8_t, 256>* map;    // host key code -> target
    std::array<HotSpot, 2>* buttons;  // restore, save
    int target_message;               // what the page calls a target
    std::string (*target_name)(int);  // a target's name in the current language
    SDL_Rect key_line;                // "0xNN = name" of the last host key
    SDL_Rect target_line;             // "<target_message> : <target>"
    SDL_Rect instruction_lines[2];    // how to use the page
    void (*restore)();                // puts the standard layout back
    void (*save)();                   // writes the layout to the settings file
};

// SDL's name of a host key, in the current language.
const char* host_key_name(int sym);

// Opens the page: its title, instructions, buttons and targets, then
// `extras` (the page's own texts), and the two information lines for no
// host key yet. The machine is held off meanwhile.
void open_mapping_page(const MappingPage& page, std::vector<PageElement> extras);

// Draws the two lines for the last host key pressed (the page must be open).
void show_mapping_correspondence(const MappingPage& page);

// Shows a target pressed while a host key holds it, normal once released
// (only while the page is open).
void light_mapping_target(const MappingPage& page, int target, bool held);
