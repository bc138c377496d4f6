// The disk drive, served from a disk image in the media folder.
#pragma once

#include <cstdint>
#include <cstdio>

#include "firmware/trap_points.h"
#include "services/media.h"

// Firmware work area of the disk services.
inline constexpr uint16_t disk_unit_address = firmware_points::disk_unit;
inline constexpr uint16_t disk_track_high_address = firmware_points::disk_track_hi;  // must be 0
inline constexpr uint16_t disk_track_address = firmware_points::disk_track;
inline constexpr uint16_t disk_sector_address = firmware_points::disk_sector;
inline constexpr uint16_t disk_buffer_address = firmware_points::disk_buffer;  // word, high byte first

// Error numbers, stored minus one at $604E.
inline constexpr int disk_error_parameters = 53;
inline constexpr int disk_error_no_disk = 71;
inline constexpr int disk_error_protected = 72;

// When the user chooses a disk image whose size it cannot have
// (disk_image_size_allowed), this message says so and the drive keeps the
// disk it had; open_disk itself takes any file.
inline constexpr int message_not_a_disk = 58;
// message_not_a_disk when software/<name> opens and cannot be a disk, else 0.
int disk_image_refusal(const char* name);

// The open image, or null; its name is disk_name (shell/app.h).
extern std::FILE* disk_file;
// The host marks the open image read-only: it was opened for reading only,
// and its write protection stays on.
extern bool disk_file_read_only;

// Trap $14: reads the sector named by the work area into the buffer.
void disk_read_sector();
// Trap $15: writes the buffer to the sector named by the work area.
void disk_write_sector();
// Trap $18: formats the face of the unit at $6049.
void disk_format_face();
