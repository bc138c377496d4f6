#include "services/disk.h"

#include <array>

#include "cpu6809/cpu.h"
#include "services/formats/disk.h"
#include "services/traps.h"
#include "machine/machine_settings.h"

std::FILE* disk_file = nullptr;
bool disk_file_read_only = false;

namespace {

using Sector = std::array<uint8_t, disk_sector_size>;

uint16_t buffer_address()
{
    return static_cast<uint16_t>(mem_read(disk_buffer_address) << 8 | mem_read(disk_buffer_address + 1));
}

// Checks the unit, track and sector of the work area; on success returns
// the sector's byte offset in the image, otherwise -1.
long checked_sector_offset()
{
    const int unit = mem_read(disk_unit_address);
    const int track_high = mem_read(disk_track_high_address);
    const int track = mem_read(disk_track_address);
    const int sector = mem_read(disk_sector_address);
    if (unit >= disk_units || track_high != 0 || track >= disk_tracks || sector == 0 || sector > disk_sectors_per_track)
        return -1;
    return sector_offset(unit, track, sector);
}

// Writes one sector and makes sure it reached the host file.
bool write_sector_at(long offset, const Sector& data)
{
    if (std::fseek(disk_file, offset, SEEK_SET) != 0)
        return false;
    if (std::fwrite(data.data(), 1, data.size(), disk_file) != data.size())
        return false;
    return std::fflush(disk_file) == 0;
}

// A failed host operation leaves the stream's error flag set; the next
// service starts clean.
void disk_failed(int number)
{
    std::clearerr(disk_file);
    service_error(number);
}

}  // namespace

int disk_image_refusal(const char* name)
{
    std::FILE* file = name && *name ? open_media_file(name) : nullptr;
    if (!file)
        return 0;
    const bool allowed = disk_image_size_allowed(media_file_size(file));
    std::fclose(file);
    return allowed ? 0 : message_not_a_disk;
}

void open_disk(const char* name)
{
    if (disk_file) {
        std::fclose(disk_file);
        disk_file = nullptr;
    }
    // The file is closed now, so the status bar must not keep its name.
    if (!name || !*name) {
        disk_name.clear();
        return;
    }
    disk_file = open_media_file(name, &disk_file_read_only);
    if (disk_file_read_only)
        settings.disk_write_protect = 1;
    disk_name = disk_file ? name : "";
}

void disk_read_sector()
{
    if (!disk_file) {
        service_error(disk_error_no_disk);
        return;
    }
    const long offset = checked_sector_offset();
    if (offset < 0) {
        service_error(disk_error_parameters);
        return;
    }
    Sector data;
    // A sector past the end of the image gives a short read.
    if (std::fseek(disk_file, offset, SEEK_SET) != 0 ||
        std::fread(data.data(), 1, data.size(), disk_file) != data.size()) {
        disk_failed(disk_error_parameters);
        return;
    }
    const uint16_t buffer = buffer_address();
    for (int i = 0; i < disk_sector_size; ++i)
        mem_write(static_cast<uint16_t>(buffer + i), data[i]);
}

void disk_write_sector()
{
    if (!disk_file) {
        service_error(disk_error_no_disk);
        return;
    }
    if (settings.disk_write_protect == 1) {
        service_error(disk_error_protected);
        return;
    }
    const long offset = checked_sector_offset();
    if (offset < 0) {
        service_error(disk_error_parameters);
        return;
    }
    Sector data;
    const uint16_t buffer = buffer_address();
    for (int i = 0; i < disk_sector_size; ++i)
        data[i] = mem_read(static_cast<uint16_t>(buffer + i));
    if (!write_sector_at(offset, data))
        disk_failed(disk_error_parameters);
}

void disk_format_face()
{
    if (!disk_file) {
        service_error(disk_error_no_disk);
        return;
    }
    if (settings.disk_write_protect == 1) {
        service_error(disk_error_protected);
        return;
    }
    // A unit past the last is refused as the read and write services refuse it.
    const int unit = mem_read(disk_unit_address);
    if (unit >= disk_units) {
        service_error(disk_error_parameters);
        return;
    }
    // The face's sectors lie one after the other: one pass writes them all.
    Sector data;
    bool written = std::fseek(disk_file, sector_offset(unit, 0, 1), SEEK_SET) == 0;
    for (int track = 0; track < disk_tracks && written; ++track)
        for (int sector = 1; sector <= disk_sectors_per_track && written; ++sector) {
            formatted_sector(track, sector, data);
            written = std::fwrite(data.data(), 1, data.size(), disk_file) == data.size();
        }
    if (!written || std::fflush(disk_file) != 0)
        disk_failed(disk_error_parameters);
}
