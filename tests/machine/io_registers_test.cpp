/*
 * Exercises the registers from $E7C0 to $E7E7 through machine_read and machine_write, as a program
 * on the machine would reach them. What an access does is then checked in the globals behind the
 * registers: io_registers, the timer, palette, sound and beam variables. Some state has no
 * writable register, such as the interrupt flags or the beam position, and the tests set it
 * directly. Because all of this is global, each test starts from the fixture's SetUp, and
 * table-driven tests call it again where rows would affect each other.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "machine/io_registers.h"
#include "machine/memory_map.h"
#include "machine/run_loop.h"
#include "machine/video.h"
#include "machine_state.h"
#include "machine/pointer.h"
#include "machine/run_loop.h"
#include "services/media.h"

namespace {

// Looks at the array directly, because a read through machine_read applies masks and can have side
// effects, such as moving the palette index.
uint8_t stored(uint16_t address) { return io_registers[io_index(address)]; }

class IoRegisters : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_map_state();
        palette_bytes.fill(0);
        timer_latch = 0xFFFF;
        timer_count = 0xFFFF;
        dac_level = 0;
        mouse_button_down = 0;
    }
    // The button is global and would otherwise stay pressed for tests outside this fixture.
    void TearDown() override { mouse_button_down = 0; }
};

// Registers whose write is dropped or stored and whose read returns the
// stored byte through a fixed mask.
struct PlainRegisterCase {
    uint16_t address;
    uint8_t written;
    uint8_t expected_stored;
    // Differs from the stored byte where the read is masked: $E7E5 holds 0xE9 but reads 0x09,
    // without bits 5 to 7, and $E7E6 reads 0x69, without bit 7 alone.
    uint8_t expected_read;
};

const PlainRegisterCase plain_register_cases[] = {
    {0xE7C1, 0xA7, 0xA7, 0xA7},
    {0xE7C2, 0xA7, 0x00, 0x00},
    {0xE7C4, 0xA7, 0x00, 0x00},
    {0xE7C8, 0xA7, 0x00, 0x00},
    {0xE7CB, 0xA7, 0x00, 0x00},
    {0xE7CF, 0xFB, 0xFB, 0xFB},
    {0xE7D0, 0xA7, 0x00, 0x00},
    {0xE7D9, 0xA7, 0x00, 0x00},
    {0xE7DB, 0xE5, 0xE5, 0xE5},
    {0xE7DE, 0xA7, 0x00, 0x00},
    {0xE7DF, 0xA7, 0x00, 0x00},
    {0xE7E0, 0xA7, 0x00, 0x00},
    {0xE7E3, 0xA7, 0x00, 0x00},
    {0xE7E5, 0xE9, 0xE9, 0x09},
    {0xE7E6, 0xE9, 0xE9, 0x69},
};

TEST_F(IoRegisters, PlainRegistersStoreOrDropAndMaskTheirRead)
{
    for (const PlainRegisterCase& c : plain_register_cases) {
        SetUp();
        machine_write(c.address, c.written);
        EXPECT_EQ(stored(c.address), c.expected_stored) << std::hex << c.address;
        EXPECT_EQ(machine_read(c.address), c.expected_read) << std::hex << c.address;
    }
}

TEST_F(IoRegisters, InterruptRegisterReadsZeroOrTheFlagsWithBit7)
{
    EXPECT_EQ(machine_read(0xE7C0), 0x00);
    // Set in the array because a write from the bus is dropped, as the end of this test shows.
    io_registers[io_index(0xE7C0)] = 0x01;
    EXPECT_EQ(machine_read(0xE7C0), 0x81);
    machine_write(0xE7C0, 0x00);  // not writable
    EXPECT_EQ(machine_read(0xE7C0), 0x81);
}

TEST_F(IoRegisters, SystemPortKeepsItsBitsAndShowsTheLightPenButton)
{
    machine_write(0xE7C3, 0xFF);
    // Bits 1, 6 and 7 of the written byte are not kept: 0xFF becomes 0x3D. On a read bit 7 is set
    // and bit 1 follows the button, giving 0xBD or 0xBF.
    EXPECT_EQ(stored(0xE7C3), 0x3D);
    EXPECT_EQ(machine_read(0xE7C3), 0xBD);
    mouse_button_down = 1;
    EXPECT_EQ(machine_read(0xE7C3), 0xBF);
    mouse_button_down = 0;
    machine_write(0xE7C3, 0x00);
    EXPECT_EQ(machine_read(0xE7C3), 0x80);
}

TEST_F(IoRegisters, TimerLatchLoadsIntoTheCount)
{
    machine_write(0xE7C6, 0x12);
    machine_write(0xE7C7, 0x34);
    EXPECT_EQ(timer_latch, 0x1234);
    // Setting bit 0 copies the latch into the count. Up to here the two writes have changed only
    // the latch.
    machine_write(0xE7C5, 0x01);
    EXPECT_EQ(stored(0xE7C5), 0x01);
    EXPECT_EQ(machine_read(0xE7C6), 0x12);
    EXPECT_EQ(machine_read(0xE7C7), 0x34);
    timer_step(100);  // held while bit 0 is set
    EXPECT_EQ(machine_read(0xE7C6), 0x12);
    EXPECT_EQ(machine_read(0xE7C7), 0x34);
    machine_write(0xE7C5, 0x00);  // counting, no reload
    // With control 0 each cycle is one count: 0x1234 - 8 = 0x122C.
    timer_step(8);
    EXPECT_EQ(machine_read(0xE7C6), 0x12);
    EXPECT_EQ(machine_read(0xE7C7), 0x2C);
    machine_write(0xE7C5, 0x04);  // one count per 8 cycles
    // 16 cycles at one count per 8 cycles take off 2: 0x122C becomes 0x122A.
    timer_step(16);
    EXPECT_EQ(machine_read(0xE7C7), 0x2A);
}

// timer_count is kept in eighths of a count, so a latch of 1 starts at 8. With control 0x04 and 2
// cycles per step it goes 8, 6, 4, and step 2 is the first at or below 5.
struct TimerCase {
    uint8_t control;
    uint16_t latch;
    int cycles_per_step;
    int steps_to_expiry;  // the step on which the flag rises
};

// Expiry comes once the count in eighths is 5 or less.
const TimerCase timer_cases[] = {
    {0x00, 100, 1, 100},  // 800 eighths, 8 per cycle
    {0x00, 100, 3, 34},   // 800 - 24 * 33 = 8, then -16
    {0x04, 100, 1, 795},  // 1 eighth per cycle
    {0x04, 100, 5, 159},  // 800 - 5 * 159 = 5
    {0x00, 1, 1, 1},
    {0x04, 1, 2, 2},
};

TEST_F(IoRegisters, TimerExpiresAtTheRightStepAndReloads)
{
    for (const TimerCase& c : timer_cases) {
        SetUp();
        timer_latch = c.latch;
        // Loads the count from the latch; the next write then lets it run without a reload. If
        // this were left out, counting would start from the 0xFFFF of SetUp.
        machine_write(0xE7C5, 0x01);
        machine_write(0xE7C5, c.control);
        for (int step = 1; step < c.steps_to_expiry; ++step) {
            timer_step(c.cycles_per_step);
            // ASSERT ends the test at the first early flag instead of reporting it for hundreds of
            // steps.
            ASSERT_EQ(machine_read(0xE7C0), 0x00) << "control " << int(c.control) << " step " << step;
        }
        timer_step(c.cycles_per_step);
        EXPECT_EQ(machine_read(0xE7C0), 0x81) << "control " << int(c.control);
        // The reload is the full latch and any overshoot is dropped: the row that ends at -16 goes
        // back to 800, not 784.
        EXPECT_EQ(timer_count, c.latch * 8);
    }
}

TEST_F(IoRegisters, TimerFlagFallsOnceTheCountIsMoreThan32CountsBelowTheLatch)
{
    timer_latch = 100;
    machine_write(0xE7C5, 0x01);
    machine_write(0xE7C5, 0x00);
    // 100 cycles take the count from 800 to 0, which raises the flag and reloads 800, so the fall
    // below is measured from a full latch.
    for (int step = 0; step < 100; ++step)
        timer_step(1);
    ASSERT_EQ(machine_read(0xE7C0), 0x81);
    // The check comes before the count moves: after 33 more cycles the count
    // is 33 below the latch, and the next step clears the flag.
    for (int step = 0; step < 33; ++step) {
        timer_step(1);
        ASSERT_EQ(machine_read(0xE7C0), 0x81) << step;
    }
    // The count is now 800 - 33 * 8 = 536, under the limit of 800 - 32 * 8 = 544.
    timer_step(1);
    EXPECT_EQ(machine_read(0xE7C0), 0x00);
}

TEST_F(IoRegisters, HeldTimerNeverExpiresAboveFive)
{
    timer_latch = 2;
    machine_write(0xE7C5, 0x01);
    // 60000 cycles would run out a count of 16 many times over if bit 0 did not hold it.
    for (int step = 0; step < 1000; ++step)
        timer_step(60);
    EXPECT_EQ(machine_read(0xE7C0), 0x00);
    EXPECT_EQ(timer_count, 16);
}

TEST_F(IoRegisters, GamePortDirectionLinesAndSound)
{
    joystick_directions = 0x5A;
    joystick_buttons = 0x40;
    machine_write(0xE7CC, 0x33);
    EXPECT_EQ(machine_read(0xE7CC), 0x33);  // bit 2 of $E7CE clear: the stored byte
    machine_write(0xE7CE, 0x04);
    EXPECT_EQ(machine_read(0xE7CC), 0x5A);
    EXPECT_EQ(machine_read(0xE7CE), 0x04);
    machine_write(0xE7CE, 0xFB);
    EXPECT_EQ(machine_read(0xE7CE), 0x04);  // always 4
    // The byte written at the start is still there, since selecting the joystick lines only
    // changed what a read shows.
    EXPECT_EQ(machine_read(0xE7CC), 0x33);

    machine_write(0xE7CD, 0x21);  // bit 2 of $E7CF clear: stored, no sound
    EXPECT_EQ(stored(0xE7CD), 0x21);
    EXPECT_EQ(dac_level, 0);
    EXPECT_EQ(machine_read(0xE7CD), 0x21);

    machine_write(0xE7CF, 0x04);
    machine_write(0xE7CD, 0xFF);
    // Only the low six bits reach the sound level: 0xFF gives 63, and 0x95 below gives 0x15.
    EXPECT_EQ(dac_level, 63);
    EXPECT_EQ(stored(0xE7CD), 0x21);
    // Bits 6 and 7 are the fire buttons and the low six match the sound level: 0x40 + 0x3F = 0x7F.
    EXPECT_EQ(machine_read(0xE7CD), 0x7F);
    joystick_buttons = 0xC0;
    EXPECT_EQ(machine_read(0xE7CD), 0xFF);
    machine_write(0xE7CD, 0x95);
    EXPECT_EQ(dac_level, 0x15);
}

TEST_F(IoRegisters, PaletteWritesPairsAndAdvancesTheIndex)
{
    machine_write(0xE7DB, 0x00);
    machine_write(0xE7DA, 0x21);
    machine_write(0xE7DA, 0x03);
    EXPECT_EQ(palette_bytes[0], 0x21);
    EXPECT_EQ(palette_bytes[1], 0x03);
    EXPECT_EQ(machine_read(0xE7DB), 0x02);

    machine_write(0xE7DB, 0x25);
    machine_write(0xE7DA, 0x0E);
    EXPECT_EQ(palette_bytes[5], 0x0E);
    EXPECT_EQ(machine_read(0xE7DB), 0x06);

    machine_write(0xE7DB, 0x1F);
    machine_write(0xE7DA, 0x44);
    EXPECT_EQ(palette_bytes[31], 0x44);
    // After byte 31 a write brings the index back to 0.
    EXPECT_EQ(machine_read(0xE7DB), 0x00);
}

// The colour a palette pair builds, compared with the same components given
// directly to another colour.
TEST_F(IoRegisters, PaletteOddByteRebuildsTheColour)
{
    // The index is even, so the first write of a pair gives green in the high nibble and red in
    // the low one, and the second gives blue. The colour is index / 2: index 0x0A with 0x5C and
    // 0xA7 sets colour 5 to red 12, green 5, blue 7.
    struct PairCase {
        uint8_t index;
        uint8_t green_red, blue;
        int colour, red, green, blue_component;
    };
    const PairCase cases[] = {
        {0x00, 0x21, 0x03, 0, 1, 2, 3},
        {0x1E, 0xF0, 0x0F, 15, 0, 15, 15},
        {0x0A, 0x5C, 0xA7, 5, 12, 5, 7},  // the high nibble of the blue byte is not used
    };
    for (const PairCase& c : cases) {
        // The reference has to be another colour than the one under test, or the comparison would
        // be with itself.
        const int reference = c.colour == 15 ? 14 : 15;
        set_palette_colour(reference, c.red, c.green, c.blue_component);
        // 9, 9, 9 matches none of the rows, so a colour that is not rebuilt shows up in the last
        // check.
        set_palette_colour(c.colour, 9, 9, 9);
        const uint32_t before = palette_pixels[c.colour];
        machine_write(0xE7DB, c.index);
        machine_write(0xE7DA, c.green_red);
        EXPECT_EQ(palette_pixels[c.colour], before) << "an even byte changes no colour";
        machine_write(0xE7DA, c.blue);
        EXPECT_EQ(palette_pixels[c.colour], palette_pixels[reference]) << int(c.index);
        EXPECT_NE(palette_pixels[c.colour], before);
    }
}

TEST_F(IoRegisters, PaletteReadsCountOnInEightBits)
{
    for (int i = 0; i < 32; ++i)
        palette_bytes[i] = static_cast<uint8_t>(0xC0 + i);
    machine_write(0xE7DB, 0x00);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(machine_read(0xE7DA), 0xC0 + i) << i;
    EXPECT_EQ(machine_read(0xE7DB), 0x20);
    EXPECT_EQ(machine_read(0xE7DA), 0xC0);  // index 32 addresses byte 0
    EXPECT_EQ(machine_read(0xE7DB), 0x21);
    machine_write(0xE7DA, 0x99);  // a write reduces the index again
    EXPECT_EQ(palette_bytes[1], 0x99);
    EXPECT_EQ(machine_read(0xE7DB), 0x02);

    machine_write(0xE7DB, 0xFF);
    EXPECT_EQ(machine_read(0xE7DA), 0xC0 + 31);
    // Index 0xFF addressed byte 31 through its low five bits, then wrapped to 0 as an eight-bit
    // value.
    EXPECT_EQ(machine_read(0xE7DB), 0x00);
}

TEST_F(IoRegisters, DisplayPageAndBorder)
{
    machine_write(0xE7DD, 0xB7);
    // The top two bits of 0xB7 are 10, which is page 2; the low bits give border 7.
    EXPECT_EQ(display_page, 2);
    EXPECT_EQ(border_colour, 7);
    EXPECT_EQ(machine_read(0xE7DD), 0xB7);
    machine_write(0xE7E4, 0x0F);
    // Not the 0x0F just written: the value matches the high nibble of the byte in $E7DD.
    EXPECT_EQ(machine_read(0xE7E4), 0xB0);
    machine_write(0xE7DC, 0x7B);
    EXPECT_EQ(machine_read(0xE7DC), 0x7B);
}

TEST_F(IoRegisters, KeyCodeReadClearsTheWaitingFlag)
{
    // Both key registers drop writes from the bus, so the key is placed in the array.
    io_registers[io_index(0xE7DE)] = 1;
    io_registers[io_index(0xE7DF)] = 0x41;
    EXPECT_EQ(machine_read(0xE7DE), 1);
    EXPECT_EQ(machine_read(0xE7DF), 0x41);
    EXPECT_EQ(machine_read(0xE7DE), 0);
    EXPECT_EQ(machine_read(0xE7DF), 0x41);
}

TEST_F(IoRegisters, LineCounterBit)
{
    struct LineCase {
        int line;
        uint8_t expected;
    };
    for (const LineCase& c : {LineCase{0, 0}, LineCase{199, 0}, LineCase{200, 2}, LineCase{311, 2}}) {
        beam_line = c.line;
        EXPECT_EQ(machine_read(0xE7CA), c.expected) << c.line;
    }
}

struct BeamCase {
    int line;
    int cycle;
    uint8_t expected;  // bits 7 and 5 of $E7E7
};

const BeamCase beam_cases[] = {
    {0, 0, 0x00},     {0, 10, 0x00},    {0, 11, 0x20},    {0, 51, 0x20},   {0, 52, 0x00},
    {55, 30, 0x20},   {56, 11, 0x20},   {56, 12, 0xA0},   {56, 63, 0x80},  {57, 0, 0x80},
    {100, 10, 0x80},  {100, 11, 0xA0},  {254, 63, 0x80},  {255, 0, 0x80},  {255, 50, 0xA0},
    {255, 51, 0x20},  {255, 52, 0x00},  {256, 20, 0x20},  {311, 63, 0x00},
};

TEST_F(IoRegisters, BeamBitsAtTheEdges)
{
    for (const BeamCase& c : beam_cases) {
        beam_line = c.line;
        beam_cycle = c.cycle;
        EXPECT_EQ(machine_read(0xE7E7), c.expected) << "line " << c.line << " cycle " << c.cycle;
    }
    machine_write(0xE7E4, 0x01);
    machine_write(0xE7E7, 0xFF);  // stored bits do not show
    beam_line = 100;
    beam_cycle = 20;
    // 0x80 and 0x20 for the beam position, plus the 0x01 written to $E7E4.
    EXPECT_EQ(machine_read(0xE7E7), 0xA1);
}

}  // namespace
