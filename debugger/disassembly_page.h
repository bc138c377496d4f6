// The page that lists emulated memory as 6809 instructions.
#pragma once

#include <array>
#include <cstdint>

#include <SDL.h>

#include "ui/images.h"

// The address and paging buttons, positions relative to the box; sizes
// filled by build_button_images.
extern std::array<HotSpot, 10> disasm_buttons;

// The start address shown by the digits (kept for the whole run), and the
// address of the second instruction of the listing last drawn.
extern uint16_t disasm_address;
extern uint16_t disasm_next_address;

void open_disassembly_page();
// A press inside the box below its title strip while ui_mode is ui_disassembly_page.
void disassembly_page_click();
// Draws the digits of disasm_address and twenty instructions from `address`.
void draw_disassembly(uint16_t address);
// Draws the listing line last built into a rectangle of the box.
void draw_listing_line(SDL_Rect rect);
