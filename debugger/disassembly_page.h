// The page that lists emulated memory as 6809 instructions.
#pragma once

#include <array>

#include "ui/images.h"

// The address and paging buttons, positions relative to the box; sizes
// filled by build_button_images.
extern std::array<HotSpot, 10> disasm_buttons;

void open_disassembly_page();
void disassembly_page_click();
