/*
 * Checks the dispatcher itself rather than one service: codes it does not know must leave
 * registers, memory and host files as they were, and a known code must work whatever PC holds. It
 * also checks service_error, through which a service reports a number to the emulated program by a
 * memory byte and the carry flag.
 */
#include "service_fixture.h"
#include "services/disk.h"
#include "services/traps.h"
#include "machine/pointer.h"
#include "machine/run_loop.h"
#include "services/media.h"

namespace {

class TrapTest : public ServiceTest {};

TEST_F(TrapTest, CodesWithoutAServiceChangeNothing)
{
    write_bytes(media("disk.fd"), std::vector<uint8_t>(327680, 0x11));
    write_bytes(media("tape.k7"), std::vector<uint8_t>(100, 0x22));
    open_disk("disk.fd");
    open_tape("tape.k7");
    // With disk and tape in and the pen and button active, a code served by mistake has something
    // to act on.
    light_pen_x = 10;
    light_pen_y = 10;
    mouse_button_down = 1;
    // The page-1 and page-2 forms of the service opcodes, and opcodes that
    // serve nothing.
    for (int code : {0x00, 0x01, 0x05, 0x13, 0x16, 0x17, 0x19, 0x41, 0x43, 0x4C, 0x50, 0x53, 0x55, 0xFF,
                     0x1014, 0x1015, 0x1018, 0x1042, 0x104B, 0x1051, 0x1052, 0x1114, 0x1142, 0x1152, -1}) {
        SCOPED_TRACE(code);
        cpu = CpuState{};
        // Distinct patterns, so a changed or swapped register shows.
        cpu.D = 0x1234;
        cpu.X = 0x5678;
        cpu.CC = 0x5A;
        const CpuState before = cpu;
        service_writes.clear();
        trap_dispatch(code);
        EXPECT_EQ(cpu.D, before.D);
        EXPECT_EQ(cpu.X, before.X);
        EXPECT_EQ(cpu.Y, before.Y);
        EXPECT_EQ(cpu.CC, before.CC);
        EXPECT_TRUE(service_writes.empty());
    }
    EXPECT_TRUE(tape_messages.empty());
    EXPECT_FALSE(std::filesystem::exists(directory / "kavrel-printer.txt"));
    EXPECT_EQ(read_bytes(media("tape.k7")), std::vector<uint8_t>(100, 0x22));
    // The fixture does not reset these globals, so they are cleared here for the tests that
    // follow.
    mouse_button_down = 0;
    light_pen_x = 0;
    light_pen_y = 0;
}

TEST_F(TrapTest, ServiceErrorStoresTheNumberMinusOneAndSetsCarry)
{
    // The ends of the range are included: 1 is stored as 0, and 256 as 255, the largest value a
    // byte holds.
    for (int number : {53, 71, 72, 1, 256}) {
        // Carry clear with nothing else set, carry clear with every other flag set, and carry
        // already set: 0xFE must become 0xFF and 0x01 must stay 0x01.
        for (uint8_t cc : {uint8_t{0x00}, uint8_t{0xFE}, uint8_t{0x01}}) {
            service_writes.clear();
            cpu.CC = cc;
            service_error(number);
            EXPECT_EQ(service_writes, (std::vector<MemoryWrite>{{0x604E, static_cast<uint8_t>(number - 1)}}));
            EXPECT_EQ(cpu.CC, cc | CC_C);
        }
    }
}

TEST_F(TrapTest, AServiceOpcodeRunsWhereverItIsMet)
{
    // The service depends only on the code, not on PC.
    cpu.PC = 0x1234;
    cpu.set_B('Z');
    trap_dispatch(0x51);
    EXPECT_EQ(read_bytes(directory / "kavrel-printer.txt"), std::vector<uint8_t>{'Z'});
    EXPECT_EQ(cpu.PC, 0x1234);
}

}  // namespace
