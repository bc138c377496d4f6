// The run loop: cycle grants per sample, overrun carry, beam and frame counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "cpu6809/cpu.h"
#include "machine/io_registers.h"
#include "machine/run_loop.h"
#include "machine/video.h"
#include "machine/machine_settings.h"

namespace {

std::array<uint8_t, 65536> memory;
long opcode_fetches = 0;

// Every byte of memory is the same one-byte opcode, so every read is an
// opcode fetch and PC simply runs through memory.
uint8_t counting_read(uint16_t address)
{
    ++opcode_fetches;
    return memory[address];
}
void ignore_write(uint16_t, uint8_t) {}

class RunLoop : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        settings = Settings{};
        start_picture(FrameBuffer{pixels.data(), 672, 432, 672 * 4});
    }
    static void TearDownTestSuite() { start_picture(FrameBuffer{}); }
    static std::vector<uint32_t> pixels;

    void SetUp() override
    {
        settings = Settings{};
        cpu_init();
        mem_read = counting_read;
        mem_write = ignore_write;
        cpu.PC = 0;
        cpu.CC = CC_I | CC_F;  // no timer interrupt
        beam_cycle = 0;
        beam_line = 0;
        frame_counter = 0;
        line_visible = 0;
        // Each test starts in a frame that is shown and drawn from its top.
        present_horizon = 0;
        invalidate_picture();
        begin_frame(true);
        sample_carry = 0;
        opcode_fetches = 0;
        dac_level = 0;
        emulation_paused = 0;
    }
    static void fill(uint8_t opcode) { memory.fill(opcode); }
};

std::vector<uint32_t> RunLoop::pixels(672 * 432);

constexpr uint8_t nop = 0x12;  // 2 cycles
constexpr uint8_t abx = 0x3A;  // 3 cycles
constexpr uint8_t unserved_trap = 0x87;

TEST_F(RunLoop, NominalSpeedGrantsAMillionCyclesPerSecond)
{
    fill(nop);
    std::vector<uint8_t> buffer(1024);
    long samples = 0;
    while (samples < audio_sample_rate) {
        const int n = static_cast<int>(std::min<long>(1024, audio_sample_rate - samples));
        audio_callback(nullptr, buffer.data(), n);
        samples += n;
    }
    const long cycles = opcode_fetches * 2;
    // Every thousandth granted is either executed or still in the carry;
    // 45351 per sample is the integer rate, a little under 1 MHz.
    EXPECT_EQ(cycles * 1000 + sample_carry, 22050L * 45351);
    EXPECT_NEAR(cycles, 1000000, 12);
    EXPECT_LT(std::abs(sample_carry), 2000);
}

TEST_F(RunLoop, EachSampleGrantsAbout45CyclesAndCarriesTheRest)
{
    fill(nop);
    std::vector<uint8_t> one(1);
    for (int i = 0; i < 200; ++i) {
        const int before = sample_carry;
        const int owed = 45351 + before;
        const int grant = owed / 1000;
        const long fetches = opcode_fetches;
        audio_callback(nullptr, one.data(), 1);
        // 45 or 46, one less after a sample that overran by a cycle.
        EXPECT_TRUE(grant >= 44 && grant <= 46) << grant;
        const long cycles = (opcode_fetches - fetches) * 2;
        EXPECT_GE(cycles, grant);
        EXPECT_LT(cycles, grant + 2);
        EXPECT_EQ(sample_carry, owed - grant * 1000 - (cycles - grant) * 1000);
    }
}

TEST_F(RunLoop, RunCyclesReturnsTheOverrun)
{
    fill(abx);
    EXPECT_EQ(run_cycles(10), 2);  // four ABX of 3 cycles
    EXPECT_EQ(opcode_fetches, 4);
    EXPECT_EQ(run_cycles(9), 0);
    EXPECT_EQ(opcode_fetches, 7);
}

TEST_F(RunLoop, NothingRunsForAZeroOrNegativeGrant)
{
    fill(nop);
    EXPECT_EQ(run_cycles(0), 0);
    EXPECT_EQ(run_cycles(-7), 7);
    EXPECT_EQ(opcode_fetches, 0);
}

TEST_F(RunLoop, OverrunReducesTheNextGrant)
{
    fill(abx);
    std::vector<uint8_t> one(1);
    audio_callback(nullptr, one.data(), 1);  // grant 45: 15 ABX exactly, carry 351
    EXPECT_EQ(opcode_fetches, 15);
    EXPECT_EQ(sample_carry, 351);
    audio_callback(nullptr, one.data(), 1);  // 45702: grant 45, 15 ABX, carry 702
    EXPECT_EQ(sample_carry, 702);
    audio_callback(nullptr, one.data(), 1);  // 46053: grant 46, 16 ABX = 48, overrun 2
    EXPECT_EQ(opcode_fetches, 46);
    EXPECT_EQ(sample_carry, 53 - 2000);
}

TEST_F(RunLoop, CarryExampleAndDebtThatGrantsNothing)
{
    fill(nop);
    std::vector<uint8_t> one(1);
    sample_carry = -14649;  // m = 30702: grant 30, remainder 702
    audio_callback(nullptr, one.data(), 1);
    EXPECT_EQ(opcode_fetches, 15);
    EXPECT_EQ(sample_carry, 702);

    settings.cpu_speed = 100;  // 4535 thousandths per sample
    sample_carry = -20000;     // m = -15465: grant -15, nothing runs
    opcode_fetches = 0;
    audio_callback(nullptr, one.data(), 1);
    EXPECT_EQ(opcode_fetches, 0);
    EXPECT_EQ(sample_carry, -15465);  // the whole debt stays
}

TEST_F(RunLoop, PausedOutputsSilenceAndMovesNothing)
{
    fill(nop);
    dac_level = 40;
    sample_carry = 123;
    beam_line = 77;
    beam_cycle = 5;
    emulation_paused = 1;
    std::vector<uint8_t> buffer(1024, 0);
    audio_callback(nullptr, buffer.data(), 1024);
    for (uint8_t s : buffer)
        ASSERT_EQ(s, 128);
    EXPECT_EQ(opcode_fetches, 0);
    EXPECT_EQ(sample_carry, 123);
    EXPECT_EQ(beam_line, 77);
    EXPECT_EQ(beam_cycle, 5);
}

TEST_F(RunLoop, SampleIsTheSoundLevelAbove128)
{
    fill(nop);
    std::vector<uint8_t> buffer(4);
    for (int level : {0, 1, 63}) {
        dac_level = level;
        audio_callback(nullptr, buffer.data(), 4);
        for (uint8_t s : buffer)
            EXPECT_EQ(s, 128 + level);
    }
}

TEST_F(RunLoop, TrapCostsOneLineExactly)
{
    fill(unserved_trap);
    beam_line = 100;
    beam_cycle = 10;
    run_cycles(1);
    EXPECT_EQ(beam_line, 101);
    EXPECT_EQ(beam_cycle, 10);
    EXPECT_EQ(cpu.PC, 1);  // skipped, nothing else
}

TEST_F(RunLoop, BeamWrapsAndFramesAlternateWithFrameSkip)
{
    fill(nop);
    settings.frame_skip = 2;
    // Run one full frame (312 lines of 64 cycles), watching line_visible.
    int visible_lines = 0;
    for (int line = 0; line < lines_per_frame; ++line) {
        run_cycles(64);
        visible_lines += line_visible;
    }
    EXPECT_EQ(beam_line, 0);
    EXPECT_EQ(frame_counter, 1);
    EXPECT_EQ(visible_lines, 216);  // lines 48..263
    for (int line = 0; line < lines_per_frame; ++line) {
        run_cycles(64);
        EXPECT_EQ(line_visible, 0) << "frame 1 is not drawn";
    }
    EXPECT_EQ(frame_counter, 0);

    settings.frame_skip = 1;
    for (int line = 0; line < lines_per_frame; ++line)
        run_cycles(64);
    EXPECT_EQ(frame_counter, 0);
}

TEST_F(RunLoop, LoweredFrameSkipWrapsAtTheNextFrameEnd)
{
    fill(nop);
    settings.frame_skip = 8;
    for (int frame = 0; frame < 5; ++frame)
        for (int line = 0; line < lines_per_frame; ++line)
            run_cycles(64);
    EXPECT_EQ(frame_counter, 5);
    settings.frame_skip = 2;
    for (int line = 0; line < lines_per_frame; ++line)
        run_cycles(64);
    EXPECT_EQ(frame_counter, 0);
}

}  // namespace

namespace {


}  // namespace
