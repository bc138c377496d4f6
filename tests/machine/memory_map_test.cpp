/*
 * Checks how processor addresses turn into bytes of RAM, cartridge, internal ROM and monitor ROM.
 * The tests start from reset_map_state, set the mapping registers, put marker bytes straight into
 * the backing arrays and look for them with machine_read. A table drives one parameterised test
 * over the window edges, while separate tests follow sequences where earlier writes matter.
 * Arrays, registers and bank variables are globals that carry over between tests, and
 * reset_map_state leaves memory contents alone, so a test must store the memory bytes it expects.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/memory_map.h"
#include "machine_state.h"

namespace {

enum class Memory { ram, cartridge, internal, monitor };
// What a write through the window does: reaches the byte shown, changes nothing, or leaves the
// byte alone and sets rom_bank from the low two address bits.
enum class WriteEffect { lands, dropped, selects_bank };

// Gives the backing byte itself, bypassing the memory map, so that a test can compare both views.
// at() throws for an offset outside the array, which turns a wrong table row into a failure
// instead of a stray access.
uint8_t& cell(Memory memory, std::size_t offset)
{
    switch (memory) {
    case Memory::ram: return ram.at(offset);
    case Memory::cartridge: return cartridge_memory.at(offset);
    case Memory::internal: return internal_rom.at(offset);
    case Memory::monitor: return monitor_rom.at(offset);
    }
    return ram.at(0);
}

struct WindowCase {
    const char* what;
    uint8_t e7c3, e7e5, e7e7, e7c9, e7e6;
    int bank_select_address;  // a write there before the registers are set; -1 none
    uint16_t address;
    Memory memory;
    std::size_t offset;
    WriteEffect write;
};

constexpr std::size_t bank(int n) { return static_cast<std::size_t>(n) * 0x4000; }

// In $E7C3, bit $01 picks the second video half, $04 internal ROM over cartridge and $10 monitor
// bank 1. In $E7E6, $20 maps RAM, $40 makes it writable and the low five bits give the bank. $63
// is thus writable RAM bank 3, whose 8 KiB halves appear swapped: $0000 shows bank offset $2000
// and $2000 shows offset 0. For the data window, bit $10 of $E7E7 switches to the direct bank in
// $E7E5, masked to five bits, so $E9 gives 9.
const WindowCase window_cases[] = {
    // what                         C3    E5    E7    C9    E6   select  address  memory            offset                  write
    {"cartridge ROM start",         0x00, 0x00, 0x00, 0x0F, 0x00, -1,    0x0000, Memory::cartridge, 0x0000,                 WriteEffect::selects_bank},
    {"cartridge ROM end",           0x00, 0x00, 0x00, 0x0F, 0x00, -1,    0x3FFF, Memory::cartridge, 0x3FFF,                 WriteEffect::dropped},
    {"cartridge ROM bank 3",        0x00, 0x00, 0x00, 0x0F, 0x00, 0x0003, 0x2001, Memory::cartridge, bank(3) + 0x2001,      WriteEffect::dropped},
    {"internal ROM bank 0",         0x04, 0x00, 0x00, 0x0F, 0x00, -1,    0x0000, Memory::internal,  0x0000,                 WriteEffect::selects_bank},
    {"internal ROM bank 2 low",     0x04, 0x00, 0x00, 0x0F, 0x00, 0x1236, 0x1234, Memory::internal,  bank(2) + 0x1234,      WriteEffect::selects_bank},
    {"internal ROM bank 2 high",    0x04, 0x00, 0x00, 0x0F, 0x00, 0x1236, 0x3FFF, Memory::internal,  bank(2) + 0x3FFF,      WriteEffect::dropped},
    {"bank chosen by address bits", 0x04, 0x00, 0x00, 0x0F, 0x00, 0x1FFD, 0x2000, Memory::internal,  bank(1) + 0x2000,      WriteEffect::dropped},
    {"RAM bank 3 first address",    0x04, 0x00, 0x00, 0x0F, 0x63, -1,    0x0000, Memory::ram,       bank(3) + 0x2000,       WriteEffect::lands},
    {"RAM bank 3 end of low half",  0x04, 0x00, 0x00, 0x0F, 0x63, -1,    0x1FFF, Memory::ram,       bank(3) + 0x3FFF,       WriteEffect::lands},
    {"RAM bank 3 high half",        0x04, 0x00, 0x00, 0x0F, 0x63, -1,    0x2000, Memory::ram,       bank(3) + 0x0000,       WriteEffect::lands},
    {"RAM bank 3 last address",     0x04, 0x00, 0x00, 0x0F, 0x63, -1,    0x3FFF, Memory::ram,       bank(3) + 0x1FFF,       WriteEffect::lands},
    {"RAM bank 31 read-only low",   0x00, 0x00, 0x00, 0x0F, 0x3F, -1,    0x0010, Memory::ram,       bank(31) + 0x2010,      WriteEffect::dropped},
    {"RAM bank 31 read-only high",  0x00, 0x00, 0x00, 0x0F, 0x3F, -1,    0x2010, Memory::ram,       bank(31) + 0x0010,      WriteEffect::dropped},
    {"RAM bank 0 writable",         0x00, 0x00, 0x00, 0x0F, 0x60, -1,    0x2345, Memory::ram,       0x0345,                 WriteEffect::lands},
    {"video first half start",      0x00, 0x00, 0x00, 0x0F, 0x00, -1,    0x4000, Memory::ram,       0x0000,                 WriteEffect::lands},
    {"video first half end",        0x00, 0x00, 0x00, 0x0F, 0x00, -1,    0x5FFF, Memory::ram,       0x1FFF,                 WriteEffect::lands},
    {"video second half start",     0x01, 0x00, 0x00, 0x0F, 0x00, -1,    0x4000, Memory::ram,       0x2000,                 WriteEffect::lands},
    {"video second half end",       0x01, 0x00, 0x00, 0x0F, 0x00, -1,    0x5FFF, Memory::ram,       0x3FFF,                 WriteEffect::lands},
    {"system window start",         0x00, 0x00, 0x00, 0x0F, 0x00, -1,    0x6000, Memory::ram,       bank(1),                WriteEffect::lands},
    {"system window end",           0x11, 0x1F, 0x10, 0x0F, 0x7F, -1,    0x9FFF, Memory::ram,       bank(1) + 0x3FFF,       WriteEffect::lands},
    {"data window power-on bank",   0x00, 0x00, 0x00, 0x0F, 0x00, -1,    0xA000, Memory::ram,       bank(2),                WriteEffect::lands},
    {"data window $10 -> 3",        0x00, 0x00, 0x00, 0x17, 0x00, -1,    0xDFFF, Memory::ram,       bank(3) + 0x3FFF,       WriteEffect::lands},
    {"data window $E0 -> 4",        0x00, 0x00, 0x00, 0xE7, 0x00, -1,    0xB000, Memory::ram,       bank(4) + 0x1000,       WriteEffect::lands},
    {"data window $A0 -> 5",        0x00, 0x00, 0x00, 0xA0, 0x00, -1,    0xA001, Memory::ram,       bank(5) + 0x0001,       WriteEffect::lands},
    {"data window $60 -> 6",        0x00, 0x00, 0x00, 0x65, 0x00, -1,    0xC000, Memory::ram,       bank(6) + 0x2000,       WriteEffect::lands},
    {"data window $20 -> 7",        0x00, 0x00, 0x00, 0x27, 0x00, -1,    0xD000, Memory::ram,       bank(7) + 0x3000,       WriteEffect::lands},
    {"data window direct bank 31",  0x00, 0x1F, 0x10, 0x0F, 0x00, -1,    0xA000, Memory::ram,       bank(31),               WriteEffect::lands},
    {"data window direct masks",    0x00, 0xE9, 0x10, 0x20, 0x00, -1,    0xDFFF, Memory::ram,       bank(9) + 0x3FFF,       WriteEffect::lands},
    {"data window direct bank 0",   0x00, 0x00, 0x10, 0x10, 0x00, -1,    0xA000, Memory::ram,       0x0000,                 WriteEffect::lands},
    {"monitor bank 0 start",        0x00, 0x00, 0x00, 0x0F, 0x00, -1,    0xE000, Memory::monitor,   0x0000,                 WriteEffect::dropped},
    {"monitor below the I/O page",  0x00, 0x00, 0x00, 0x0F, 0x00, -1,    0xE7BF, Memory::monitor,   0x07BF,                 WriteEffect::dropped},
    {"monitor above the I/O page",  0x00, 0x00, 0x00, 0x0F, 0x00, -1,    0xE800, Memory::monitor,   0x0800,                 WriteEffect::dropped},
    {"monitor bank 0 end",          0x00, 0x00, 0x00, 0x0F, 0x00, -1,    0xFFFF, Memory::monitor,   0x1FFF,                 WriteEffect::dropped},
    {"monitor bank 1 start",        0x10, 0x00, 0x00, 0x0F, 0x00, -1,    0xE000, Memory::monitor,   0x2000,                 WriteEffect::dropped},
    {"monitor bank 1 vector",       0x10, 0x00, 0x00, 0x0F, 0x00, -1,    0xFFFE, Memory::monitor,   0x3FFE,                 WriteEffect::dropped},
};

class WindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowTest, AddressShowsItsByte)
{
    const WindowCase& c = GetParam();
    SCOPED_TRACE(c.what);
    reset_map_state();
    // The bank has to be chosen while ROM is still in the cartridge window, because with RAM
    // mapped there the same write no longer selects. $1FFD & 3 gives bank 1; the data byte $FF
    // plays no part.
    if (c.bank_select_address >= 0)
        machine_write(static_cast<uint16_t>(c.bank_select_address), 0xFF);
    machine_write(0xE7C3, c.e7c3);
    machine_write(0xE7E5, c.e7e5);
    machine_write(0xE7E7, c.e7e7);
    machine_write(0xE7C9, c.e7c9);
    machine_write(0xE7E6, c.e7e6);

    uint8_t& target = cell(c.memory, c.offset);
    // Two different values rule out a match by chance and show that the window follows the array
    // instead of holding an earlier copy.
    target = 0xA5;
    EXPECT_EQ(machine_read(c.address), 0xA5);
    target = 0x5A;
    EXPECT_EQ(machine_read(c.address), 0x5A);

    const int bank_before = rom_bank;
    machine_write(c.address, 0xC3);
    switch (c.write) {
    case WriteEffect::lands:
        EXPECT_EQ(target, 0xC3);
        EXPECT_EQ(machine_read(c.address), 0xC3);
        EXPECT_EQ(rom_bank, bank_before);
        break;
    case WriteEffect::dropped:
        EXPECT_EQ(target, 0x5A);
        EXPECT_EQ(machine_read(c.address), 0x5A);
        EXPECT_EQ(rom_bank, bank_before);
        break;
    // No second read here, since the write may have changed the bank under the address. $1234 in
    // internal ROM bank 2 has low bits 0, so bank 0 shows there afterwards.
    case WriteEffect::selects_bank:
        EXPECT_EQ(target, 0x5A);
        EXPECT_EQ(rom_bank, c.address & 3);
        break;
    }
}

// Test names may hold just letters, digits and underscores, so the index names the case and
// SCOPED_TRACE supplies the readable text.
INSTANTIATE_TEST_SUITE_P(Windows, WindowTest, ::testing::ValuesIn(window_cases),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return "case" + std::to_string(info.index); });

// $23 maps RAM bank 3 without the write bit. $0000, $0001 and $1FFF would select banks 0, 1 and 3
// if ROM were mapped, so bank 2 surviving shows that selection is off too.
TEST(MemoryMap, RamMappedButNotWritableDropsEveryWriteAndKeepsTheBank)
{
    reset_map_state();
    machine_write(0xE7C3, 0x04);
    machine_write(0x0002, 0);  // internal ROM bank 2
    machine_write(0xE7E6, 0x23);
    const std::vector<uint8_t> before(ram.begin(), ram.end());
    for (uint16_t address : {0x0000, 0x0001, 0x1236, 0x1FFF, 0x2000, 0x3FFF})
        machine_write(address, 0x55);
    EXPECT_EQ(rom_bank, 2);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), ram.begin()));
}

// One rom_bank serves both ROMs: bank 2, selected while the cartridge shows, still applies when
// $E7C3 switches to internal ROM and back. $2235 would give bank 1 if its low bits counted.
TEST(MemoryMap, BankSelectionFollowsTheAddressAndTheRomChoice)
{
    reset_map_state();
    internal_rom[bank(2) + 0x0100] = 0x22;
    cartridge_memory[bank(2) + 0x0100] = 0xCC;
    machine_write(0x1236, 0x00);
    EXPECT_EQ(rom_bank, 2);
    EXPECT_EQ(machine_read(0x0100), 0xCC);
    machine_write(0x2235, 0x00);  // the upper half never selects
    EXPECT_EQ(rom_bank, 2);
    machine_write(0xE7C3, 0x04);
    EXPECT_EQ(machine_read(0x0100), 0x22);
    machine_write(0xE7C3, 0x00);
    EXPECT_EQ(machine_read(0x0100), 0xCC);
}

// $65 is writable RAM bank 5, and address $0040 lies at bank offset $2040 because of the swapped
// halves. The selected ROM bank 1 must outlast the time RAM covers it.
TEST(MemoryMap, LeavingRamInTheCartridgeWindowShowsTheRomBankAgain)
{
    reset_map_state();
    machine_write(0xE7C3, 0x04);
    machine_write(0x0001, 0x00);
    internal_rom[bank(1) + 0x0040] = 0x11;
    ram[bank(5) + 0x2040] = 0x55;
    machine_write(0xE7E6, 0x65);
    EXPECT_EQ(machine_read(0x0040), 0x55);
    machine_write(0xE7E6, 0x00);
    EXPECT_EQ(machine_read(0x0040), 0x11);
}

// Each step writes one register and then reads the bank at $A000.
struct DataWindowStep {
    uint16_t address;
    uint8_t value;
    int expected_bank;
};

void run_data_window_steps(const std::vector<DataWindowStep>& steps)
{
    reset_map_state();
    for (const DataWindowStep& step : steps) {
        machine_write(step.address, step.value);
        // The marker holds the bank number, $83 for bank 3, so a window left on an earlier bank
        // reads that bank's marker and fails.
        ram[bank(step.expected_bank)] = static_cast<uint8_t>(0x80 | step.expected_bank);
        EXPECT_EQ(data_bank, step.expected_bank) << "after $" << std::hex << step.address << " = $" << int(step.value);
        EXPECT_EQ(machine_read(0xA000), 0x80 | step.expected_bank);
    }
}

// $E7C9 is matched by its upper five bits: $0F counts as $08 and gives 2. $F8, $00 and $C8 are no
// entries, so the bank stays as it was.
TEST(MemoryMap, DataWindowKeepsItsBankForValuesOutsideTheTable)
{
    run_data_window_steps({
        {0xE7C9, 0x0F, 2},
        {0xE7C9, 0xFF, 2},
        {0xE7C9, 0x10, 3},
        {0xE7C9, 0x00, 3},
        {0xE7C9, 0xC8, 3},
        {0xE7C9, 0x60, 6},
    });
}

// While the direct scheme is on, $E7C9 does not move the window. $FF is put there before leaving
// because it selects no bank, which lets 9 stay until $A0 gives 5. The last step masks $3E to 30.
TEST(MemoryMap, LeavingTheDirectSchemeKeepsTheDirectBank)
{
    run_data_window_steps({
        {0xE7C9, 0xFF, 2},
        {0xE7E5, 0x09, 2},  // compatibility scheme: $E7E5 has no effect
        {0xE7E7, 0x10, 9},
        {0xE7C9, 0xE0, 9},  // direct scheme: $E7C9 has no effect
        {0xE7C9, 0xFF, 9},
        {0xE7E7, 0x00, 9},
        {0xE7C9, 0xA0, 5},
        {0xE7E7, 0x10, 9},
        {0xE7E5, 0x3E, 30},
    });
}

// The ROM is filled with $77 so that an address wrongly falling through to it would show. Reads
// return what io_registers holds, as the $42 stored there directly proves.
TEST(MemoryMap, IoPageOutsideTheRegistersIgnoresWritesAndReadsStoredBytes)
{
    reset_map_state();
    monitor_rom.fill(0x77);
    const auto registers_before = io_registers;
    machine_write(0xE7C0, 0xFF);
    for (uint16_t address = 0xE7E8; address <= 0xE7FF; ++address)
        machine_write(address, 0xFF);
    EXPECT_EQ(io_registers, registers_before);
    for (uint16_t address = 0xE7E8; address <= 0xE7FF; ++address)
        EXPECT_EQ(machine_read(address), 0) << std::hex << address;
    io_registers[io_index(0xE7F0)] = 0x42;
    EXPECT_EQ(machine_read(0xE7F0), 0x42);
    EXPECT_EQ(machine_read(0xE7BF), 0x77);
    EXPECT_EQ(machine_read(0xE7C0), 0x00);  // the interrupt register, not the ROM byte
    EXPECT_EQ(machine_read(0xE800), 0x77);
}

TEST(MemoryMap, MonitorWindowWritesChangeNothing)
{
    reset_map_state();
    const std::vector<uint8_t> ram_before(ram.begin(), ram.end());
    const auto monitor_before = monitor_rom;
    const auto registers_before = io_registers;
    for (uint16_t address : {0xE000, 0xE7BF, 0xE800, 0xEFFF, 0xF000, 0xFFFE, 0xFFFF})
        machine_write(address, 0x99);
    EXPECT_EQ(monitor_rom, monitor_before);
    EXPECT_EQ(io_registers, registers_before);
    EXPECT_TRUE(std::equal(ram_before.begin(), ram_before.end(), ram.begin()));
}

// $15 combines second video half, internal ROM and monitor bank 1, and $E7E5 = $0C gives direct
// bank 12. Storing into io_registers and rom_bank directly moves no window; the three remap calls
// must do it, as after other changes that bypass machine_write.
TEST(MemoryMap, RemapsRecomputeFromRegistersStoredDirectly)
{
    reset_map_state();
    io_registers[io_index(0xE7C3)] = 0x15;
    io_registers[io_index(0xE7E6)] = 0x00;
    io_registers[io_index(0xE7E7)] = 0x10;
    io_registers[io_index(0xE7E5)] = 0x0C;
    rom_bank = 3;
    ram[0x2000] = 0x01;
    monitor_rom[0x2000] = 0x02;
    internal_rom[bank(3)] = 0x03;
    ram[bank(12)] = 0x04;
    remap_video_window();
    remap_data_window();
    remap_cartridge_window();
    EXPECT_EQ(machine_read(0x4000), 0x01);
    EXPECT_EQ(machine_read(0xE000), 0x02);
    EXPECT_EQ(machine_read(0x0000), 0x03);
    EXPECT_EQ(machine_read(0xA000), 0x04);
}

}  // namespace
