/*
 * Fills the two ROM arrays, either from a pair of dump files or from the embedded images.
 * load_firmware_images reads both files before it changes a ROM, so the two sources are never
 * mixed. Dumps then get the trap bytes from firmware_trap_patches, written over the installed
 * image; the embedded images are installed without that step.
 */
#include "machine/firmware_images.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "firmware/open_firmware.h"
#include "firmware/trap_points.h"
#include "machine/memory_map.h"

namespace {

using namespace firmware_points;

constexpr uint8_t rts = 0x39;
// Its displacement counts from the byte after the two-byte BRA, which is the trap address plus 3.
// A target 10 bytes after the trap would need 7.
constexpr uint8_t bra = 0x20;
// The light pen button's trap is followed by a BRA to the common result.
constexpr uint8_t button_branch = trap_light_pen_button_result - (trap_light_pen_button_at + 3);

}  // namespace

// Only the first `length` bytes of a run are written; the zeros behind them are padding. Most runs
// put an RTS after the trap opcode, while the format run replaces a single byte and leaves the
// following ones of the image in place.
const std::array<TrapPatch, 9> firmware_trap_patches = {{
    {FirmwareImage::monitor, 0, trap_disk_read_at, 2, {trap_disk_read, rts, 0x00}},
    {FirmwareImage::monitor, 0, trap_disk_write_at, 2, {trap_disk_write, rts, 0x00}},
    {FirmwareImage::monitor, 0, trap_disk_format_at, 1, {trap_disk_format, 0x00, 0x00}},
    {FirmwareImage::internal, 3, trap_tape_read_at, 2, {trap_tape_read, rts, 0x00}},
    {FirmwareImage::internal, 3, trap_tape_write_at, 2, {trap_tape_write, rts, 0x00}},
    {FirmwareImage::monitor, 0, trap_light_pen_at, 2, {trap_light_pen, rts, 0x00}},
    {FirmwareImage::monitor, 1, trap_light_pen_stored_at, 2, {trap_light_pen_stored, rts, 0x00}},
    {FirmwareImage::monitor, 0, trap_printer_at, 2, {trap_printer, rts, 0x00}},
    {FirmwareImage::monitor, 0, trap_light_pen_button_at, 3, {trap_light_pen_button, bra, button_branch}},
}};

std::string firmware_directory = ".";

namespace {

// The whole file if it exists and holds exactly `size` bytes; else empty.
std::vector<uint8_t> read_image(const std::filesystem::path& path, std::size_t size)
{
    std::error_code error;
    // The calls that take an error code do not throw, so a missing or unreadable file simply
    // counts as no image.
    if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) != size || error)
        return {};
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(size);
    // The read is checked too, since a file can fail or shrink after its size was tested.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return {};
    return bytes;
}

template <std::size_t N>
void install(std::array<uint8_t, N>& rom, const unsigned char* image, std::size_t size)
{
    // An image longer than the ROM is cut and a shorter one is followed by zeros, so no bytes of
    // an earlier image remain.
    const std::size_t n = std::min(size, N);
    std::copy(image, image + n, rom.begin());
    std::fill(rom.begin() + static_cast<std::ptrdiff_t>(n), rom.end(), uint8_t{0});
}

}  // namespace

void write_trap_bytes()
{
    for (const TrapPatch& patch : firmware_trap_patches) {
        // Banks lie one after the other, so monitor address $E010 in bank 1 is offset $2000 +
        // $0010 = $2010.
        uint8_t* at = patch.image == FirmwareImage::internal
                          ? internal_rom.data() + internal_rom_offset(patch.bank, patch.address)
                          : monitor_rom.data() + monitor_rom_offset(patch.bank, patch.address);
        std::copy(patch.bytes.begin(), patch.bytes.begin() + patch.length, at);
    }
}

FirmwareSource load_firmware_images(const std::string& directory)
{
    const std::filesystem::path roms = std::filesystem::path(directory) / "roms";
    const std::vector<uint8_t> internal = read_image(roms / "internal.rom", internal_rom.size());
    // Without a valid internal image the monitor dump could not be used, so it is not read.
    const std::vector<uint8_t> monitor = internal.empty() ? std::vector<uint8_t>{}
                                                          : read_image(roms / "monitor.rom", monitor_rom.size());
    if (!internal.empty() && !monitor.empty()) {
        install(internal_rom, internal.data(), internal.size());
        install(monitor_rom, monitor.data(), monitor.size());
        // Must follow both installs, which would overwrite the trap bytes.
        write_trap_bytes();
        return FirmwareSource::dumps;
    }
    install(internal_rom, open_firmware_internal, open_firmware_internal_size);
    install(monitor_rom, open_firmware_monitor, open_firmware_monitor_size);
    return FirmwareSource::open_firmware;
}
