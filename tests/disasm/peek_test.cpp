// The disassembler reads memory without side effects: listing the I/O page
// of the running machine, where a read takes the waiting key ($E7DF), moves
// the palette index ($E7DA) and sees the presses kept for a reader ($E7C8,
// the joystick ports), changes nothing in the machine, and lists the bytes
// a read would give.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "cpu6809/cpu.h"
#include "debugger/disassembler.h"
#include "machine/io_registers.h"
#include "machine/keyboard.h"
#include "machine/machine_settings.h"
#include "machine/memory_map.h"
#include "machine/reset.h"
#include "machine/run_loop.h"
#include "machine/snapshot.h"

namespace {

std::time_t fixed_date() { return 1700000000; }

constexpr int key_a = 2;  // an emulated key that gives a code
constexpr int key_z = 3;

TEST(Peek, ListingTheIoPageChangesNothingInTheMachine)
{
    settings = Settings{};
    date_source = fixed_date;
    cpu_init();
    power_on();
    run_cycles(5 * 19968);  // the firmware is up
    // A key waits in $E7DF with another behind it, a joystick press no read
    // has seen, the palette index at 5, the port in its direct mode.
    key_state[key_a] = key_held;
    key_event(key_a);
    key_state[key_z] = key_held;
    key_event(key_z);
    joystick_event(0, key_held);
    mem_write(0xE7CE, 0x04);
    mem_write(0xE7DB, 5);
    const uint8_t waiting_code = io_registers[io_index(0xE7DF)];
    ASSERT_NE(io_registers[io_index(0xE7DE)], 0) << "a key waits";

    const std::vector<uint8_t> before = save_snapshot();
    std::string listing;
    char line[96];
    // A line from every address of the page: each byte is read as an
    // opcode and as an operand.
    for (unsigned address = 0xE7C0; address < 0xE800; ++address) {
        disassemble_instruction(static_cast<uint16_t>(address), line);
        listing += line;
        listing += '\n';
    }
    const std::vector<uint8_t> after = save_snapshot();
    EXPECT_TRUE(before == after) << "the machine changed while its I/O page was listed:\n" << listing;

    // What was listed is what a read gives: the waiting code at $E7DF, the
    // palette byte at the index at $E7DA.
    char expected[16];
    std::snprintf(expected, sizeof expected, "E7DF %02X", waiting_code);
    EXPECT_NE(listing.find(expected), std::string::npos) << listing;
    std::snprintf(expected, sizeof expected, "E7DA %02X", palette_bytes[5]);
    EXPECT_NE(listing.find(expected), std::string::npos) << listing;
    // Where a read does change it.
    EXPECT_EQ(mem_read(0xE7DF), waiting_code);
    EXPECT_FALSE(save_snapshot() == after) << "a read takes the key";
}

}  // namespace
