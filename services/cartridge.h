// Memo cartridges: images copied into cartridge_memory when loaded.
#pragma once

#include "services/media.h"

// Fills ram offsets $0000-$BFFF (banks 0 to 2) with the power-on pattern:
// $FF where bit 7 of the offset is set, $00 elsewhere.
void fill_ram_power_on_pattern_low_banks();
