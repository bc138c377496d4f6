// The services over the machine's own memory map and reset, as the
// firmware meets them.
#include <algorithm>

#include "machine/io_registers.h"
#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/reset.h"
#include "service_fixture.h"
#include "services/disk.h"
#include "services/tape.h"
#include "services/traps.h"
#include "machine/pointer.h"
#include "machine/run_loop.h"
#include "services/media.h"
#include "machine/machine_settings.h"

namespace {

// SetUp plants this address in the monitor ROM, so finding it in PC shows that a reset took place.
constexpr uint16_t reset_vector = 0xE821;

class MachineMapTest : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        // Both ROMs are global and the vector below is patched into one of them, so the copies are
        // taken first and put back in TearDown.
        saved_monitor = monitor_rom;
        saved_internal = internal_rom;
        // The ROM is seen from $E000, which puts these two bytes at $FFFE, where the 6809 fetches
        // its reset vector, high byte first.
        monitor_rom[0x1FFE] = static_cast<uint8_t>(reset_vector >> 8);
        monitor_rom[0x1FFF] = static_cast<uint8_t>(reset_vector);
        std::fill(ram.begin(), ram.end(), 0x5A);
        std::fill(cartridge_memory.begin(), cartridge_memory.end(), 0);
        io_registers.fill(0);
        io_registers[io_index(0xE7C9)] = 0x0F;
        rom_bank = 0;
        machine_reset();
        // Moves CC and PC away from their values after a reset, so that was_reset() can only hold
        // once a test causes another.
        cpu.CC = 0;
        cpu.PC = 0x1234;
    }
    void TearDown() override
    {
        monitor_rom = saved_monitor;
        internal_rom = saved_internal;
        io_registers.fill(0);
        std::fill(cartridge_memory.begin(), cartridge_memory.end(), 0);
        cartridge_name.clear();
        rom_bank = 0;
        ServiceTest::TearDown();
    }

    static bool was_reset() { return cpu.PC == reset_vector && cpu.CC == CC_I && mem_read == machine_read; }

    std::array<uint8_t, 16384> saved_monitor{};
    std::array<uint8_t, 65536> saved_internal{};
};

TEST_F(MachineMapTest, ALoadedCartridgeShowsInTheCartridgeWindowAndSwitchesBanks)
{
    // 40000 bytes fill two banks of 16384 and leave 7232 bytes in the third.
    const std::vector<uint8_t> bytes = pattern_bytes(40000, 40);
    write_bytes(media("game.rom"), bytes);
    // A bank other than 0, so the reads below show that loading goes back to the first bank.
    rom_bank = 2;
    key_state.fill(0);
    load_cartridge("game.rom");
    EXPECT_TRUE(was_reset());
    EXPECT_TRUE(std::all_of(key_state.begin(), key_state.end(), [](int32_t k) { return k == key_released; }));
    // $E7C3 bit 2 and $E7E6 bit 5 clear: the cartridge, bank 0.
    EXPECT_EQ(machine_read(0x0000), bytes[0]);
    EXPECT_EQ(machine_read(0x3FFF), bytes[16383]);
    // The address written to selects the bank, not the value: $0001 brings in bank 1 and $0002
    // bank 2.
    machine_write(0x0001, 0x00);
    EXPECT_EQ(machine_read(0x0000), bytes[16384]);
    machine_write(0x0002, 0x00);
    EXPECT_EQ(machine_read(0x1C3F), bytes[32768 + 0x1C3F]);
    EXPECT_EQ(machine_read(0x1C40), 0x00);  // past the image's 7,232 bytes of bank 2
    // The RAM the machine sees through its windows restarts from the pattern.
    EXPECT_EQ(machine_read(0x4000), 0x00);
    EXPECT_EQ(machine_read(0x4080), 0xFF);
    EXPECT_EQ(machine_read(0xA07F), 0x00);
    // Offset $C000 is the start of ram bank 3, which no window shows here, so it keeps the fill
    // from SetUp.
    EXPECT_EQ(ram[0xC000], 0x5A);
}

TEST_F(MachineMapTest, UnloadingResetsTheMachineWithAnEmptyPort)
{
    write_bytes(media("game.rom"), pattern_bytes(16384, 41));
    load_cartridge("game.rom");
    // Leaves bank 3 selected, so the 0 expected afterwards must come from the unload.
    machine_write(0x0003, 0);
    // The first load already left PC at the reset vector; without this the check would pass even
    // if unloading did not reset.
    cpu.PC = 0x1234;
    load_cartridge("[unload]");
    EXPECT_TRUE(was_reset());
    EXPECT_EQ(rom_bank, 0);
    EXPECT_EQ(machine_read(0x0000), 0x00);
    EXPECT_EQ(cartridge_name, "");
}

TEST_F(MachineMapTest, TheTapeByteCopyAt2045IsDroppedWhileTheFileUtilityIsInTheWindow)
{
    write_bytes(media("tape.k7"), {0x3C, 0x5A});
    open_tape("tape.k7");
    // internal_rom bank 3 in the cartridge window, as when the tape routine runs.
    machine_write(0xE7C3, 0x04);
    machine_write(0x0003, 0);
    // Copies of ROM and RAM are taken before the trap to prove that the dropped byte landed in
    // neither.
    const std::array<uint8_t, 65536> internal = internal_rom;
    const std::vector<uint8_t> ram_before(ram.begin(), ram.end());
    trap_dispatch(trap_tape_read);
    EXPECT_EQ(cpu.A(), 0x3C);
    EXPECT_EQ(internal_rom, internal);
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), ram_before.begin()));

    // With writable RAM bank 3 in the window the copy lands there.
    machine_write(0xE7E6, 0x63);
    trap_dispatch(trap_tape_read);
    EXPECT_EQ(cpu.A(), 0x5A);
    // Address $2045 of the window corresponds to offset $0045 of the bank.
    EXPECT_EQ(ram[3 * 16384 + 0x0045], 0x5A);
    EXPECT_EQ(machine_read(0x2045), 0x5A);
}

TEST_F(MachineMapTest, TapeErrorsResetTheMachine)
{
    // Puts the real handler in place, so a tape error resets the machine.
    tape_stop = reset_and_show_message;
    open_tape("");
    // A keeps this value through the error and the reset, as no byte was read.
    cpu.set_A(0x77);
    trap_dispatch(trap_tape_read);
    EXPECT_TRUE(was_reset());
    EXPECT_EQ(cpu.A(), 0x77);

    write_bytes(media("tape.k7"), {1});
    open_tape("tape.k7");
    settings.tape_write_protect = 1;
    cpu.PC = 0x1234;
    trap_dispatch(trap_tape_write);
    EXPECT_TRUE(was_reset());
    EXPECT_EQ(read_bytes(media("tape.k7")), std::vector<uint8_t>{1});

    // Takes the only byte on the tape, so the next read meets the end and causes the reset. PC is
    // moved away between the two.
    trap_dispatch(trap_tape_read);
    cpu.PC = 0x1234;
    trap_dispatch(trap_tape_read);
    EXPECT_TRUE(was_reset());
    EXPECT_EQ(tape_block.load(), 0);
}

TEST_F(MachineMapTest, DiskSectorsMoveBetweenTheImageAndTheWindowsOfTheMap)
{
    const std::vector<uint8_t> bytes = pattern_bytes(327680, 42);
    write_bytes(media("disk.fd"), bytes);
    open_disk("disk.fd");
    settings.disk_write_protect = 0;
    // The work area is in the system window: ram bank 1.
    machine_write(0x6049, 0);
    machine_write(0x604A, 0);
    machine_write(0x604B, 2);
    machine_write(0x604C, 3);
    // The buffer address is stored high byte first. $A100 lies $100 into the data window, hence
    // the same offset in bank 2 below.
    machine_write(0x604F, 0xA1);  // buffer in the data window, ram bank 2
    machine_write(0x6050, 0x00);
    machine_write(0x604E, 0x00);
    trap_dispatch(trap_disk_read);
    // Track 2, sector 3 is sector 34 of the face, at byte 8704.
    const long offset = (2 * 16 + 2) * 256;
    EXPECT_TRUE(std::equal(bytes.begin() + offset, bytes.begin() + offset + 256, ram.begin() + 2 * 16384 + 0x100));
    EXPECT_FALSE(cpu.CC & CC_C);

    // A buffer in the monitor ROM: the read's bytes are dropped, the write
    // takes what the ROM holds.
    machine_write(0x604F, 0xF0);
    // The low byte of the buffer address is still 0, so the sector is taken from $F000, which is
    // offset $1000 of the ROM.
    trap_dispatch(trap_disk_write);
    const std::vector<uint8_t> image = read_bytes(media("disk.fd"));
    EXPECT_TRUE(std::equal(image.begin() + offset, image.begin() + offset + 256, monitor_rom.begin() + 0x1000));

    // Track 80 is one past the last, so the read fails with error 53.
    machine_write(0x604B, 80);
    trap_dispatch(trap_disk_read);
    EXPECT_TRUE(cpu.CC & CC_C);
    // The status byte at $604E lies $4E into the system window, so it is found at that offset of
    // ram bank 1.
    EXPECT_EQ(ram[0x4000 + 0x4E], 0x34);
}

}  // namespace
