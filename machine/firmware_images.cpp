#include "machine/firmware_images.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "firmware/open_firmware.h"
#include "machine/memory_map.h"

const std::array<TrapPatch, 9> firmware_trap_patches = {{
    {FirmwareImage::monitor, 0, 0xE3A7, 2, {0x14, 0x39, 0x00}},   // read a disk sector
    {FirmwareImage::monitor, 0, 0xE177, 2, {0x15, 0x39, 0x00}},   // write a disk sector
    {FirmwareImage::monitor, 0, 0xE4C8, 1, {0x18, 0x00, 0x00}},   // format a disk face
    {FirmwareImage::internal, 3, 0x3338, 2, {0x42, 0x39, 0x00}},  // read a tape byte
    {FirmwareImage::internal, 3, 0x32F1, 2, {0x45, 0x39, 0x00}},  // write a tape byte
    {FirmwareImage::monitor, 0, 0xFAA1, 2, {0x4B, 0x39, 0x00}},   // light pen position
    {FirmwareImage::monitor, 1, 0xF193, 2, {0x4E, 0x39, 0x00}},   // light pen position, stored
    {FirmwareImage::monitor, 0, 0xFB83, 2, {0x51, 0x39, 0x00}},   // print a byte
    {FirmwareImage::monitor, 0, 0xFA72, 3, {0x52, 0x20, 0x0E}},   // light pen button, then BRA $FA83
}};

std::string firmware_directory = ".";

namespace {

// The whole file if it exists and holds exactly `size` bytes; else empty.
std::vector<uint8_t> read_image(const std::filesystem::path& path, std::size_t size)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) != size || error)
        return {};
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(size);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return {};
    return bytes;
}

template <std::size_t N>
void install(std::array<uint8_t, N>& rom, const unsigned char* image, std::size_t size)
{
    const std::size_t n = std::min(size, N);
    std::copy(image, image + n, rom.begin());
    std::fill(rom.begin() + static_cast<std::ptrdiff_t>(n), rom.end(), uint8_t{0});
}

}  // namespace

void write_trap_bytes()
{
    for (const TrapPatch& patch : firmware_trap_patches) {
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
    const std::vector<uint8_t> monitor = internal.empty() ? std::vector<uint8_t>{}
                                                          : read_image(roms / "monitor.rom", monitor_rom.size());
    if (!internal.empty() && !monitor.empty()) {
        install(internal_rom, internal.data(), internal.size());
        install(monitor_rom, monitor.data(), monitor.size());
        write_trap_bytes();
        return FirmwareSource::dumps;
    }
    install(internal_rom, open_firmware_internal, open_firmware_internal_size);
    install(monitor_rom, open_firmware_monitor, open_firmware_monitor_size);
    return FirmwareSource::open_firmware;
}
