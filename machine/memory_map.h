// The address decoder: the machine's memories and the five windows.
#pragma once

#include <array>
#include <cstdint>

#include "machine/snapshot_format.h"

extern std::array<uint8_t, 524288> ram;             // 32 banks of 16 KB
extern std::array<uint8_t, 65536> cartridge_memory; // 4 banks of 16 KB
extern std::array<uint8_t, 65536> internal_rom;     // 4 banks of 16 KB
extern std::array<uint8_t, 16384> monitor_rom;      // 2 banks of 8 KB
extern std::array<uint8_t, 64> io_registers;        // byte k is the register $E7C0 + k

extern int rom_bank;       // 0..3
extern int data_bank;      // ram bank seen at $A000-$DFFF
extern int display_page;   // 0..3, from $E7DD
extern int border_colour;  // 0..15, from $E7DD

// Index into io_registers of the register at `address` ($E7C0..$E7FF).
constexpr int io_index(uint16_t address) { return address & 0x3F; }

uint8_t machine_read(uint16_t address);
void machine_write(uint16_t address, uint8_t value);
// What machine_read gives, without a read's side effects (for the debugger).
uint8_t machine_peek(uint16_t address);

// The processor's memory pages (cpu6809/cpu.h) follow the windows: the
// remaps below keep them, and this maps them all again (after the shown
// page changed, or memory_pages were replaced).
void map_all_memory_pages();

void remap_video_window();
void remap_data_window();
void remap_cartridge_window();

// The memory section of a snapshot: all RAM, the I/O page's stored bytes
// and the bank selections. Loading recomputes the windows; the cartridge
// and the ROMs are not in it.
void save_memory_map(SnapshotWriter& out);
bool load_memory_map(SnapshotReader& in);
