/*
 * Checks the machine's start and reset with firmware read from files. The fixture writes two
 * images into a scratch folder, points the global directory and date source at its own, spoils
 * RAM, registers, counters and inputs, and then calls power_on, so a value found clean afterwards
 * was set by it. The tests look at memory, map, patched date, processor and timer, and at what
 * machine_reset keeps or recomputes. The machine is global state, so the fixture puts back the
 * settings it replaced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <limits>
#include <vector>

#include "cpu6809/cpu.h"
#include "machine/firmware_images.h"
#include "machine/io_registers.h"
#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/reset.h"
#include "machine/run_loop.h"
#include "machine_state.h"
#include "machine/pointer.h"
#include "machine/run_loop.h"
#include "services/media.h"

namespace {

// Fixed date source: tm_mon counts from 0, so 2 is March, and tm_isdst = -1 lets mktime work out
// daylight saving. The time is local, and noon leaves hours on both sides before the day could
// change.
std::time_t fifth_of_march_2024()
{
    std::tm date{};
    date.tm_year = 2024 - 1900;
    date.tm_mon = 2;
    date.tm_mday = 5;
    date.tm_hour = 12;
    date.tm_isdst = -1;
    return std::mktime(&date);
}

// Makes the parent folder first, because ofstream creates files but not directories.
void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Firmware dumps with recognisable reset vectors in both monitor banks and
// a placeholder where the date goes.
class PowerOn : public ::testing::Test {
protected:
    ScratchDirectory directory{"kavrel-machine-test", false};
    std::string saved_directory;
    DateSource saved_date_source = nullptr;

    void SetUp() override
    {
        std::vector<uint8_t> internal(65536, 0x12);
        std::vector<uint8_t> monitor(16384, 0x34);
        // Offset $EB90 is $2B90 in internal ROM bank 3, which begins at $C000. Eight characters
        // hold the date, and a ninth byte after them its end mark.
        std::fill_n(internal.begin() + 0xEB90, 8, static_cast<uint8_t>('?'));
        // Each monitor bank is $2000 bytes shown at $E000, so its last two bytes are the vector at
        // $FFFE, high byte first.
        monitor[0x1FFE] = 0xE8;  // bank 0: $E821
        monitor[0x1FFF] = 0x21;
        monitor[0x3FFE] = 0xF0;  // bank 1: $F042
        monitor[0x3FFF] = 0x42;
        monitor[0x1FF8] = 0xE9;  // IRQ vector of bank 0: $E900
        monitor[0x1FF9] = 0x00;
        write_file(directory.path() / "roms" / "internal.rom", internal);
        write_file(directory.path() / "roms" / "monitor.rom", monitor);
        saved_directory = firmware_directory;
        saved_date_source = date_source;
        firmware_directory = directory.path().string();
        date_source = fifth_of_march_2024;
        // Leftovers that power-on must clear.
        ram.fill(0x5C);
        io_registers.fill(0x5C);
        cartridge_memory.fill(0x5C);
        beam_line = 123;
        beam_cycle = 45;
        frame_counter = 1;
        timer_latch = 7;
        timer_count = 7;
        dac_level = 9;
        caps_lock = 0;
        mouse_button_down = 1;
        key_state.fill(key_held);
        joystick_directions = 0;
        joystick_buttons = 0;
        // Comes last: power_on needs the image files, the folder and the date source in place, and
        // the leftovers must be there to be cleared.
        power_on();
    }
    // Later tests in the process would otherwise look for firmware in a folder that is deleted
    // with the fixture.
    void TearDown() override
    {
        firmware_directory = saved_directory;
        date_source = saved_date_source;
        mouse_button_down = 0;
    }
};

TEST_F(PowerOn, RamHoldsRunsOf128ZeroesAndOnes)
{
    EXPECT_EQ(ram[0x0000], 0x00);
    EXPECT_EQ(ram[0x007F], 0x00);
    EXPECT_EQ(ram[0x0080], 0xFF);
    EXPECT_EQ(ram[0x00FF], 0xFF);
    for (std::size_t run = 0; run < ram.size() / 128; ++run) {
        const uint8_t expected = (run % 2) ? 0xFF : 0x00;
        const auto begin = ram.begin() + static_cast<std::ptrdiff_t>(run * 128);
        ASSERT_TRUE(std::all_of(begin, begin + 128, [&](uint8_t b) { return b == expected; })) << run;
    }
}

TEST_F(PowerOn, RegistersAndCartridgeStartCleared)
{
    // k is the offset from $E7C0, so $09 is $E7C9, which starts at $0F and puts bank 2 in the data
    // window.
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(io_registers[k], k == 0x09 ? 0x0F : 0x00) << k;
    EXPECT_TRUE(std::all_of(cartridge_memory.begin(), cartridge_memory.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(timer_latch, 0xFFFF);
    EXPECT_EQ(timer_count, 0xFFFF);
    EXPECT_EQ(dac_level, 0);
    EXPECT_EQ(caps_lock, 1);
    EXPECT_EQ(mouse_button_down, 0);
    EXPECT_EQ(emulation_paused, 0);
    EXPECT_EQ(beam_line, 0);
    EXPECT_EQ(beam_cycle, 0);
    EXPECT_EQ(frame_counter, 0);
    EXPECT_EQ(rom_bank, 0);
}

TEST_F(PowerOn, MapShowsTheStartWindows)
{
    EXPECT_EQ(data_bank, 2);
    ram[2 * 0x4000 + 0x10] = 0x77;
    EXPECT_EQ(machine_read(0xA010), 0x77);
    cartridge_memory[0x10] = 0x66;
    EXPECT_EQ(machine_read(0x0010), 0x66);
    ram[0x0010] = 0x55;
    EXPECT_EQ(machine_read(0x4010), 0x55);
    EXPECT_EQ(machine_read(0xE000), 0x34);
}

TEST_F(PowerOn, WritesTheDateAndTheCallToTheDateParser)
{
    const uint8_t expected[] = {'0', '5', '-', '0', '3', '-', '2', '4', 0x1F};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), internal_rom.begin() + 0xEB90));
    const uint8_t call[] = {0x8E, 0x2B, 0x90, 0xBD, 0x29, 0xC8};
    EXPECT_TRUE(std::equal(std::begin(call), std::end(call), internal_rom.begin() + 0xE4E2));
    // The call fills six bytes, $E4E2 to $E4E7; the bytes on either side must keep the image's
    // fill value.
    EXPECT_EQ(internal_rom[0xE4E1], 0x12);
    EXPECT_EQ(internal_rom[0xE4E8], 0x12);
    // As the firmware sees it, with internal ROM bank 3 selected.
    machine_write(0xE7C3, 0x04);
    machine_write(0x0003, 0x00);
    EXPECT_EQ(machine_read(0x2B90), '0');
    EXPECT_EQ(machine_read(0x2B97), '4');
    EXPECT_EQ(machine_read(0x2B98), 0x1F);
    EXPECT_EQ(machine_read(0x24E2), 0x8E);
}

TEST_F(PowerOn, UnconvertibleDateKeepsThePlaceholder)
{
    // Nine marks also overwrite the end byte, so finding $1F again shows that it is written even
    // when the date cannot be converted. The largest 64-bit time_t gives a year too big for tm.
    std::fill_n(internal_rom.begin() + 0xEB90, 9, static_cast<uint8_t>('?'));
    write_date_patch(std::numeric_limits<std::time_t>::max());
    const uint8_t expected[] = {'?', '?', '?', '?', '?', '?', '?', '?', 0x1F};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), internal_rom.begin() + 0xEB90));
}

TEST_F(PowerOn, InstallsTheMemoryHooksAndStartsAtTheResetVector)
{
    EXPECT_EQ(mem_read, &machine_read);
    EXPECT_EQ(mem_write, &machine_write);
    EXPECT_EQ(cpu.CC, 0x10);
    EXPECT_EQ(cpu.PC, 0xE821);
}

TEST_F(PowerOn, ResetTakesTheVectorOfTheSelectedMonitorBank)
{
    cpu.CC = 0xFF;
    cpu.X = 0x1234;
    machine_write(0xE7C3, 0x10);
    machine_reset();
    EXPECT_EQ(cpu.PC, 0xF042);
    EXPECT_EQ(cpu.CC, 0x10);
    EXPECT_EQ(cpu.X, 0x1234);  // the other registers keep their values
    machine_write(0xE7C3, 0x00);
    machine_reset();
    EXPECT_EQ(cpu.PC, 0xE821);
}

TEST_F(PowerOn, TimerExpiryRequestsTheInterrupt)
{
    // $9000 lies in the window that stays on RAM bank 1, so the pushed bytes can be read back.
    cpu.S = 0x9000;
    timer_latch = 1;
    machine_write(0xE7C5, 0x01);
    machine_write(0xE7C5, 0x00);

    cpu.CC = CC_I;  // masked: the request is lost
    timer_step(2);
    EXPECT_EQ(machine_read(0xE7C0), 0x81);
    EXPECT_EQ(cpu.PC, 0xE821);
    EXPECT_EQ(cpu.S, 0x9000);

    cpu.CC = 0;
    timer_step(2);
    EXPECT_EQ(cpu.PC, 0xE900);
    EXPECT_EQ(cpu.S, 0x9000 - 12);  // the whole register set
    EXPECT_EQ(mem_read16(0x9000 - 2), 0xE821);  // the return address, pushed through the memory map
    EXPECT_TRUE(cpu.CC & CC_I);
}

TEST_F(PowerOn, ResetReleasesInputsAndKeepsMemoryAndRegisters)
{
    machine_write(0xE7C3, 0x04);
    machine_write(0x0002, 0x00);
    machine_write(0xE7DD, 0x47);
    machine_write(0xE7DC, 0x7B);
    machine_write(0xE7E7, 0x10);
    machine_write(0xE7E5, 0x0B);
    ram[0x1234] = 0xAB;
    io_registers[io_index(0xE7DF)] = 0x41;
    io_registers[io_index(0xE7C8)] = 1;
    key_state.fill(key_held);
    joystick_event(0, key_held);
    joystick_event(8, key_held);
    caps_lock = 0;
    timer_latch = 0x1000;
    beam_line = 77;
    display_page = 0;
    border_colour = 0;
    const auto registers = io_registers;

    machine_reset();

    EXPECT_EQ(io_registers, registers);
    EXPECT_EQ(ram[0x1234], 0xAB);
    EXPECT_TRUE(std::all_of(key_state.begin(), key_state.end(), [](int32_t s) { return s == key_released; }));
    EXPECT_EQ(joystick_directions, 0xFF);
    EXPECT_EQ(joystick_buttons, 0xC0);
    EXPECT_EQ(caps_lock, 0);
    EXPECT_EQ(timer_latch, 0x1000);
    EXPECT_EQ(beam_line, 77);
    EXPECT_EQ(rom_bank, 0);
    // Page and border were set to 0 directly; 1 and 7 agree with the kept $E7DD value $47, whose
    // top two bits are 01 and low digit 7. Bank 11 comes from the direct $0B.
    EXPECT_EQ(display_page, 1);
    EXPECT_EQ(border_colour, 7);
    EXPECT_EQ(data_bank, 11);
    EXPECT_EQ(machine_read(0xE7DC), 0x7B);
    EXPECT_EQ(cpu.CC, 0x10);
    internal_rom[0x0005] = 0xD0;
    EXPECT_EQ(machine_read(0x0005), 0xD0);  // bank 0 again

    machine_write(0xE7CE, 0x04);
    machine_write(0xE7CF, 0x04);
    EXPECT_EQ(machine_read(0xE7CC), 0xFF);
    EXPECT_EQ(machine_read(0xE7CD) & 0xC0, 0xC0);
}

// The values go in without machine_write, so no window moves before the reset. $24 is RAM bank 4
// without the write bit, seen from bank offset $2000 because of the swapped halves, and $60 gives
// data bank 6.
TEST_F(PowerOn, ResetRecomputesWindowsFromStoredRegisters)
{
    io_registers[io_index(0xE7C3)] = 0x01;
    io_registers[io_index(0xE7E6)] = 0x24;
    io_registers[io_index(0xE7C9)] = 0x60;
    ram[0x2000] = 0x01;
    ram[4 * 0x4000 + 0x2000] = 0x02;
    ram[6 * 0x4000] = 0x03;
    machine_reset();
    EXPECT_EQ(machine_read(0x4000), 0x01);
    EXPECT_EQ(machine_read(0x0000), 0x02);
    EXPECT_EQ(machine_read(0xA000), 0x03);
}

TEST(RamPattern, RefillsOnlyTheGivenRange)
{
    ram.fill(0x11);
    fill_ram_power_on_pattern(0x0100, 0x0200);
    EXPECT_EQ(ram[0x00FF], 0x11);
    EXPECT_EQ(ram[0x0100], 0x00);
    EXPECT_EQ(ram[0x017F], 0x00);
    EXPECT_EQ(ram[0x0180], 0xFF);
    EXPECT_EQ(ram[0x01FF], 0xFF);
    EXPECT_EQ(ram[0x0200], 0x11);
    // The run is chosen by address, not by distance from the start of the range: the last byte of
    // RAM belongs to an odd run and becomes $FF, although it is the first in this range.
    fill_ram_power_on_pattern(ram.size() - 1, ram.size() + 1000);  // clipped to the RAM
    EXPECT_EQ(ram[ram.size() - 1], 0xFF);
}

}  // namespace
