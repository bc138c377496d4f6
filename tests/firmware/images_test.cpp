// The assembled images: their sizes, the embedded copies, and every byte
// that the machine's services and the reset rely on, at its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "firmware/open_firmware.h"
#include "firmware_files.h"
#include "machine/firmware_images.h"

namespace {

TEST(FirmwareImages, BuildFolderHoldsBothImagesAsEmbedded)
{
    const std::vector<uint8_t> internal = firmware_file("internal.rom");
    const std::vector<uint8_t> monitor = firmware_file("monitor.rom");
    // The sizes are asserted before the contents because std::equal takes its length from the file
    // alone and would read past a shorter embedded array. 65536 is four banks of 0x4000, 16384 two
    // banks of 0x2000.
    ASSERT_EQ(internal.size(), 65536u);
    ASSERT_EQ(monitor.size(), 16384u);
    ASSERT_EQ(open_firmware_internal_size, internal.size());
    ASSERT_EQ(open_firmware_monitor_size, monitor.size());
    EXPECT_TRUE(std::equal(internal.begin(), internal.end(), open_firmware_internal));
    EXPECT_TRUE(std::equal(monitor.begin(), monitor.end(), open_firmware_monitor));
}

// One run of bytes that must sit at a fixed place. The address is the one the processor sees in
// the bank's window, not an offset in the image file.
struct FixedBytes {
    const char* what;
    bool monitor;  // monitor.rom, else internal.rom
    int bank;
    uint16_t address;
    std::vector<uint8_t> bytes;
};

// Several traps are followed by 0x39, the RTS that returns to the caller. In the light pen button
// row, 0x20 0x0E is a BRA at $FA73: the next instruction would be at $FA75, and $FA75 + $0E =
// $FA83. The date text starts at $2B90 and has eight characters, which puts its terminator at
// $2B98.
const FixedBytes fixed_bytes[] = {
    {"read sector trap", true, 0, 0xE3A7, {0x14, 0x39}},
    {"write sector trap", true, 0, 0xE177, {0x15, 0x39}},
    {"format trap", true, 0, 0xE4C8, {0x18}},
    {"light pen trap", true, 0, 0xFAA1, {0x4B, 0x39}},
    {"light pen button trap and branch to $FA83", true, 0, 0xFA72, {0x52, 0x20, 0x0E}},
    {"printer trap", true, 0, 0xFB83, {0x51, 0x39}},
    {"stored light pen trap of bank 1", true, 1, 0xF193, {0x4E, 0x39}},
    {"tape read trap", false, 3, 0x3338, {0x42, 0x39}},
    {"tape write trap", false, 3, 0x32F1, {0x45, 0x39}},
    {"initialisation: LDX #$2B90, JSR $29C8", false, 3, 0x24E2, {0x8E, 0x2B, 0x90, 0xBD, 0x29, 0xC8}},
    {"jump table: initialisation routine", false, 3, 0x3FF6, {0x7E, 0x24, 0xE0}},
    {"date text terminator", false, 3, 0x2B98, {0x1F}},
};

class FixedPlace : public ::testing::TestWithParam<FixedBytes> {};

TEST_P(FixedPlace, HoldsItsBytes)
{
    const FixedBytes& c = GetParam();
    const std::vector<uint8_t> bank = c.monitor ? monitor_bank(c.bank) : internal_bank(c.bank);
    // Turns the window address into an index in the bank: $E3A7 in the monitor becomes 0x3A7,
    // while internal banks start at 0 and need no change.
    const std::size_t offset = c.address - (c.monitor ? 0xE000 : 0x0000);
    const std::vector<uint8_t> held(bank.begin() + static_cast<std::ptrdiff_t>(offset),
                                    bank.begin() + static_cast<std::ptrdiff_t>(offset + c.bytes.size()));
    EXPECT_EQ(held, c.bytes) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, FixedPlace, ::testing::ValuesIn(fixed_bytes));

// The machine patches dumps with its own table of trap bytes: the open
// firmware must already hold every one of them.
TEST(FirmwareImages, HoldsEveryTrapPatchOfTheMachine)
{
    for (const TrapPatch& patch : firmware_trap_patches) {
        const bool monitor = patch.image == FirmwareImage::monitor;
        const std::vector<uint8_t> bank = monitor ? monitor_bank(patch.bank) : internal_bank(patch.bank);
        // The bank number passed here is 0, not patch.bank, because the vector already holds just
        // the selected bank; using patch.bank would add the bank's offset a second time.
        const std::size_t offset = monitor ? monitor_rom_offset(0, patch.address) : internal_rom_offset(0, patch.address);
        for (int i = 0; i < patch.length; ++i)
            EXPECT_EQ(bank[offset + static_cast<std::size_t>(i)], patch.bytes[static_cast<std::size_t>(i)])
                << "patch at $" << std::hex << patch.address << " byte " << i;
    }
}

// Checks the eight bytes $2B90-$2B97 for the shape 00-00-00: hyphens at indexes 2 and 5, digits
// elsewhere. The digits themselves may change without breaking the test.
TEST(FirmwareImages, DatePlaceholderIsADateOfTheSameShape)
{
    const std::vector<uint8_t> bank3 = internal_bank(3);
    for (int i = 0; i < 8; ++i) {
        const uint8_t c = bank3[0x2B90 + static_cast<std::size_t>(i)];
        if (i == 2 || i == 5)
            EXPECT_EQ(c, '-') << i;
        else
            EXPECT_TRUE(c >= '0' && c <= '9') << i;
    }
}

TEST(FirmwareImages, IoPageOfBothMonitorBanksIsLeftBlank)
{
    // 0x7C0-0x7FF in the bank is $E7C0-$E7FF in the window. 0xFF marks bytes with nothing
    // assembled in them, which the vector test below also relies on.
    for (int bank = 0; bank < 2; ++bank) {
        const std::vector<uint8_t> b = monitor_bank(bank);
        for (std::size_t a = 0x7C0; a < 0x800; ++a)
            EXPECT_EQ(b[a], 0xFF) << "bank " << bank << " $" << std::hex << (0xE000 + a);
    }
}

// Reads a 16-bit word high byte first, the 6809's order: bytes E1 23 give 0xE123. The address must
// lie in $E000-$FFFE so that both bytes are inside the bank.
uint16_t word_at(const std::vector<uint8_t>& bank, uint16_t address)
{
    const std::size_t o = address - 0xE000u;
    return static_cast<uint16_t>(bank[o] << 8 | bank[o + 1]);
}

// Every vector of both banks leads to code of that bank (assembled bytes,
// outside the I/O page); the reset entry is the same code in both banks, so
// that a reset with bank 1 selected goes on in bank 0.
TEST(FirmwareImages, ProcessorVectorsOfBothBanksLeadToCode)
{
    const std::vector<uint8_t> bank0 = monitor_bank(0);
    const std::vector<uint8_t> bank1 = monitor_bank(1);
    for (const auto* bank : {&bank0, &bank1}) {
        // Visits the seven vectors from $FFF2 to $FFFE. Adding 2 to $FFFE wraps to 0 in 16 bits,
        // which ends the loop; without the cast back to uint16_t the end test would not work this
        // way.
        for (uint16_t vector = 0xFFF2; vector != 0; vector = static_cast<uint16_t>(vector + 2)) {
            const uint16_t target = word_at(*bank, vector);
            EXPECT_GE(target, 0xE000) << std::hex << vector;
            EXPECT_FALSE(target >= 0xE7C0 && target < 0xE800) << std::hex << vector;
            EXPECT_NE((*bank)[target - 0xE000u], 0xFF) << "vector $" << std::hex << vector << " -> $" << target;
        }
    }
    const uint16_t reset = word_at(bank0, 0xFFFE);
    EXPECT_EQ(word_at(bank1, 0xFFFE), reset);
    // Equal vectors are not enough: once the bank changes, the processor fetches its next
    // instruction at the same address in the other bank, so the opening bytes must match too.
    for (uint16_t a = reset; a < reset + 10; ++a)
        EXPECT_EQ(bank0[a - 0xE000u], bank1[a - 0xE000u]) << std::hex << a;
}

// The kernel entry table right after the I/O page: a jump into bank 0 per
// entry, in the documented order.
TEST(FirmwareImages, KernelEntryTableJumpsIntoTheMonitor)
{
    const std::vector<uint8_t> bank0 = monitor_bank(0);
    const char* const entries[] = {"putc",   "getc",     "ktst",   "disk_command", "print_byte", "light_pen",
                                   "tape_byte", "light_pen_button", "puts", "puthex", "inkey", "getline",
                                   "cls",    "locate",   "colour", "beep",  "monitor", "menu",
                                   "reset_main", "puthex4", "set_bank", "glyph_address", "puts_lang"};
    // Each entry takes three bytes, the JMP opcode 0x7E and a two-byte target, so putc is at
    // $E800, getc at $E803 and disk_command at $E809. Programs call these addresses directly, as
    // the monitor tests do with BD E8 00, so inserting or moving a name shifts the entries after
    // it.
    uint16_t at = 0xE800;
    for (const char* name : entries) {
        EXPECT_EQ(bank0[at - 0xE000u], 0x7E) << name;
        // The expected target comes from the symbol table of the same build, so routines may move
        // as long as their table entry follows.
        EXPECT_EQ(word_at(bank0, static_cast<uint16_t>(at + 1)), firmware_symbol("monitor0", name)) << name;
        at = static_cast<uint16_t>(at + 3);
    }
}

}  // namespace
