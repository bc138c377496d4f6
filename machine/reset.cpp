/*
 * Builds the machine's power-on state, does the reset that power-on shares with later resets, and
 * carries the firmware's identity through snapshots. Power-on loads the images, hashes them,
 * patches the date and language into internal_rom, and ends with the reset, which releases all
 * input, rebuilds the memory windows from io_registers and fetches the start address. The snapshot
 * section holds the firmware's kind, its hash and the patched bytes, so a caller can compare
 * firmware before restoring those bytes.
 */
#include "machine/reset.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "cpu6809/cpu.h"
#include "firmware/trap_points.h"
#include "machine/firmware_images.h"
#include "machine/io_registers.h"
#include "machine/machine_settings.h"
#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/run_loop.h"
#include "machine/video.h"
#include "machine/pointer.h"

namespace {

std::time_t host_time() { return std::time(nullptr); }

// LDX #date text, JSR date parser: hands the date text to the firmware's
// date parser.
constexpr uint8_t ldx_immediate = 0x8E, jsr_extended = 0xBD;
constexpr std::array<uint8_t, 6> date_call = {
    ldx_immediate, firmware_points::b3_date_text >> 8, firmware_points::b3_date_text & 0xFF,
    jsr_extended,  firmware_points::b3_date_parse >> 8, firmware_points::b3_date_parse & 0xFF};

// The open firmware's language: the byte its cold start takes, in bank 3,
// and where its work area keeps the language shown, once the magic word
// there says the work area is set up.
constexpr uint16_t language_patch_address = firmware_points::b3_language;
constexpr uint16_t system_ram_address = 0x6000;
// The window at $6000 is fixed to bank 1, so these offsets hold whatever the bank registers say:
// $6100 would be ram[0x4100].
constexpr std::size_t system_ram_offset = 0x4000;  // $6000 in ram: bank 1
constexpr std::size_t work_area_magic = system_ram_offset + (firmware_points::sys_magic - system_ram_address);  // "KV"
constexpr std::size_t work_area_language = system_ram_offset + (firmware_points::sys_lang - system_ram_address);
constexpr uint8_t date_text_end = 0x1F;
constexpr uint8_t magic_first = 'K', magic_second = 'V';

}  // namespace

DateSource date_source = host_time;
FirmwareSource loaded_firmware = FirmwareSource::open_firmware;
uint64_t loaded_firmware_hash = 0;

void write_language_patch(int language)
{
    if (loaded_firmware != FirmwareSource::open_firmware)
        return;
    internal_rom[internal_rom_offset(3, language_patch_address)] = language == 1 ? 1 : 0;
}

// Gives 0 or 1, or -1 when the other firmware is loaded or the work area lacks its magic word, as
// the language byte means nothing then.
int open_firmware_language()
{
    if (loaded_firmware != FirmwareSource::open_firmware)
        return -1;
    if (ram[work_area_magic] != magic_first || ram[work_area_magic + 1] != magic_second)
        return -1;
    return ram[work_area_language] & 1;
}

void write_date_patch(std::time_t date)
{
    std::tm local{};
#ifdef _WIN32
    // The two conversions take their arguments in opposite order and report success differently:
    // zero here, a non-null pointer below.
    const bool converted = localtime_s(&local, &date) == 0;
#else
    const bool converted = localtime_r(&date, &local) != nullptr;
#endif
    char text[16];
    // A date the host cannot convert leaves the image's placeholder text.
    if (converted && std::strftime(text, sizeof text, "%d-%m-%y", &local) == 8)
        std::memcpy(internal_rom.data() + internal_rom_offset(3, firmware_points::b3_date_text), text, 8);
    internal_rom[internal_rom_offset(3, firmware_points::b3_date_end)] = date_text_end;
}

// Fills begin up to but not including end, cut to the size of ram; an empty or reversed range does
// nothing.
void fill_ram_power_on_pattern(std::size_t begin, std::size_t end)
{
    end = std::min(end, ram.size());
    for (std::size_t i = begin; i < end; ++i)
        ram[i] = ram_power_on_byte(i);
}

void power_on()
{
    emulation_paused = 1;
    loaded_firmware = load_firmware_images(firmware_directory);
    // Hashed before the date, language and call patches go in; taken later, the hash would change
    // with the date and snapshots would no longer match.
    loaded_firmware_hash = firmware_images_hash();
    fill_ram_power_on_pattern(0, ram.size());
    io_registers.fill(0);
    // With $E7E7 clear, 0x0F & 0xF8 = 0x08 makes remap_data_window choose bank 2 during the reset
    // below.
    io_registers[io_index(0xE7C9)] = 0x0F;
    key_queue_clear();
    cartridge_memory.fill(0);
    write_date_patch(date_source());
    write_language_patch(settings.language);
    beam_cycle = 0;
    beam_line = 0;
    std::copy(date_call.begin(), date_call.end(),
              internal_rom.begin() + internal_rom_offset(3, firmware_points::b3_init_call));
    frame_counter = 0;
    frame_number = 0;
    machine_reset();
    timer_latch = 0xFFFF;
    timer_count = 0xFFFF;
    dac_level = 0;
    mouse_button_down = 0;
    caps_lock = 1;
    emulation_paused = 0;
}

void machine_reset()
{
    key_state.fill(key_released);
    key_queue_clear();
    pen_button_forget();
    rom_bank = 0;
    // A set bit is a released line. release_joystick_sources clears only the holds and unseen
    // presses, so the lines are set here.
    joystick_directions = 0xFF;
    joystick_buttons = 0xC0;
    release_joystick_sources();
    select_renderer(0x00);  // not one of the four mode values: the default renderer
    mem_write = machine_write;
    mem_read = machine_read;
    // 0x47 gives page 1 and border 7. This precedes the remaps, which leave the shown page without
    // direct writes so that the picture learns of changes.
    const uint8_t page_and_border = io_registers[io_index(0xE7DD)];
    display_page = page_and_border >> 6;
    border_colour = page_and_border & 0x0F;
    remap_video_window();
    remap_data_window();
    remap_cartridge_window();
    invalidate_picture();
    cpu.CC = CC_I;
    // Read through the monitor window, so the remaps must come first; bit 4 of $E7C3 picks the
    // monitor bank that supplies the vector.
    cpu.PC = mem_read16(0xFFFE);
}

uint64_t firmware_images_hash()
{
    // The hash of internal_rom seeds that of monitor_rom, so one value covers both and their order
    // matters.
    return fnv1a(monitor_rom.data(), monitor_rom.size(), fnv1a(internal_rom.data(), internal_rom.size()));
}

namespace {

// What power_on writes into bank 3 of internal_rom: the date text, its
// terminator and the language byte, one run of bytes.
constexpr std::size_t power_on_patch_offset = internal_rom_offset(3, firmware_points::b3_date_text);
constexpr std::size_t power_on_patch_size = language_patch_address - firmware_points::b3_date_text + 1;
// Keeps the terminator inside the saved run and the size subtraction from going below zero.
static_assert(firmware_points::b3_date_end < language_patch_address && firmware_points::b3_date_text < firmware_points::b3_date_end);

uint8_t firmware_source_byte(FirmwareSource source) { return source == FirmwareSource::dumps ? 1 : 0; }

}  // namespace

void save_firmware_state(SnapshotWriter& out)
{
    out.u8(firmware_source_byte(loaded_firmware));
    out.u64(loaded_firmware_hash);
    out.bytes(internal_rom.data() + power_on_patch_offset, power_on_patch_size);
}

// Takes the reader by value, so the caller's own reader stays at the section's start for
// load_firmware_state.
FirmwareMatch firmware_state_matches(SnapshotReader in)
{
    const int source = in.u8_in(0, 1);
    const uint64_t hash = in.u64();
    std::array<uint8_t, power_on_patch_size> patch{};
    in.bytes(patch);
    if (!in.ok())
        return FirmwareMatch::damaged;
    return source == firmware_source_byte(loaded_firmware) && hash == loaded_firmware_hash ? FirmwareMatch::same
                                                                                           : FirmwareMatch::other;
}

bool load_firmware_state(SnapshotReader& in)
{
    // Source and hash are skipped, not compared: that is firmware_state_matches' work.
    in.u8();
    in.u64();
    std::array<uint8_t, power_on_patch_size> patch{};
    in.bytes(patch);
    if (!in.ok())
        return false;
    std::copy(patch.begin(), patch.end(), internal_rom.begin() + static_cast<std::ptrdiff_t>(power_on_patch_offset));
    return true;
}
