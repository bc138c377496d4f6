// Helpers shared by the machine tests: a known map state without going
// through power_on, and a scratch folder (not entered) for image files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/scratch_directory.h"

#include "machine/io_registers.h"
#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/run_loop.h"

// Registers as after power-on ($E7C9 = $0F, everything else 0), bank 0,
// every window recomputed, every key and joystick line released.
inline void reset_map_state()
{
    io_registers.fill(0);
    io_registers[io_index(0xE7C9)] = 0x0F;
    rom_bank = 0;
    remap_video_window();
    remap_data_window();
    remap_cartridge_window();
    key_state.fill(key_released);
    key_queue_clear();
    release_joystick_sources();  // lines and unseen presses held by an earlier case
    joystick_directions = 0xFF;
    joystick_buttons = 0xC0;
    beam_line = 0;
    beam_cycle = 0;
}
