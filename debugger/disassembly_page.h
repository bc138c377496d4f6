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

// Opens the page: the digit buttons step the start address, "First" lists
// from it, "Next" from the listing's second instruction.
void open_disassembly_page();
// Draws the digits of disasm_address and twenty instructions from `address`
// (while the page is open).
void draw_disassembly(uint16_t address);
