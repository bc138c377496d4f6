// Where the firmware images come from, and the trap bytes they must carry.
//
// power_on loads the images first: if `firmware_directory` holds
// roms/internal.rom (exactly 65,536 bytes) and roms/monitor.rom (exactly
// 16,384 bytes), those dumps are used, with the trap bytes written in place;
// otherwise the embedded open firmware is used as it is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

enum class FirmwareSource { dumps, open_firmware };
enum class FirmwareImage { internal, monitor };

// One run of trap bytes, at an address as the bank is seen in its window.
struct TrapPatch {
    FirmwareImage image;
    int bank;
    uint16_t address;
    int length;
    std::array<uint8_t, 3> bytes;
};

extern const std::array<TrapPatch, 9> firmware_trap_patches;

// Directory searched for roms/internal.rom and roms/monitor.rom; the working
// directory unless changed (the tests point it elsewhere).
extern std::string firmware_directory;

// Offset in internal_rom of `address` ($0000-$3FFF) of bank 0..3, and in
// monitor_rom of `address` ($E000-$FFFF) of bank 0..1.
constexpr std::size_t internal_rom_offset(int bank, uint16_t address)
{
    return static_cast<std::size_t>(bank) * 0x4000 + (address & 0x3FFF);
}
constexpr std::size_t monitor_rom_offset(int bank, uint16_t address)
{
    return static_cast<std::size_t>(bank) * 0x2000 + (address & 0x1FFF);
}

// Writes every run of firmware_trap_patches into internal_rom and monitor_rom.
void write_trap_bytes();

// Fills internal_rom and monitor_rom from the dumps in `directory` (patched
// with the trap bytes) or else from the open firmware; says which.
FirmwareSource load_firmware_images(const std::string& directory);
