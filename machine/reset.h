// Power-on, reset and the firmware images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "machine/firmware_images.h"
#include "machine/snapshot_format.h"

// Cold start: loads the firmware images (machine/firmware_images.h), fills
// the memories, writes the host date into internal_rom bank 3, then resets.
void power_on();
// Warm start: releases keys and joystick lines, installs the memory hooks,
// recomputes the map and restarts the processor at the reset vector.
void machine_reset();

// The clock power_on takes the date from; std::time unless replaced.
using DateSource = std::time_t (*)();
extern DateSource date_source;

// Writes `date` (host local time) as "dd-mm-yy" at $2B90 of internal_rom
// bank 3, followed by $1F at $2B98.
void write_date_patch(std::time_t date);

// The firmware images power_on loaded last.
extern FirmwareSource loaded_firmware;

// With the open firmware loaded: writes the language its cold start takes
// (0 French, 1 English) at $2B99 of internal_rom bank 3. power_on writes
// the interface language there; the maker's images are left alone.
void write_language_patch(int language);

// With the open firmware loaded and its work area set up: the language it
// shows now (0 French, 1 English); otherwise -1.
int open_firmware_language();

// The RAM contents at power-on: $FF where bit 7 of the offset is set, $00 elsewhere.
constexpr uint8_t ram_power_on_byte(std::size_t offset) { return (offset & 0x80) ? 0xFF : 0x00; }
// Restores that pattern in ram offsets [begin, end).
void fill_ram_power_on_pattern(std::size_t begin, std::size_t end);

// A hash of the firmware images as power_on loaded them (after the trap
// bytes, before the date and language): a snapshot is only ever loaded into
// a machine running the firmware it was taken with.
extern uint64_t loaded_firmware_hash;
uint64_t firmware_images_hash();

// The firmware's section of a snapshot: which images, their hash, and the
// bytes power_on wrote into them (the date and the language).
void save_firmware_state(SnapshotWriter& out);
enum class FirmwareMatch { same, other, damaged };
// Whether the section names the firmware running now.
FirmwareMatch firmware_state_matches(SnapshotReader in);
bool load_firmware_state(SnapshotReader& in);
