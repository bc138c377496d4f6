// The silent clock: without a sound device, a thread of the program's own
// runs the machine at the sound card's pace, under the emulation lock.
#include <gtest/gtest.h>

#include <atomic>

#include <SDL.h>

#include "cpu6809/cpu.h"
#include "machine/machine_settings.h"
#include "machine/run_loop.h"
#include "machine/video.h"
#include "shell/audio.h"

namespace {

std::atomic<long> opcode_fetches{0};

// Every byte is NOP (2 cycles): every read is an opcode fetch.
uint8_t nop_read(uint16_t)
{
    ++opcode_fetches;
    return 0x12;
}
void ignore_write(uint16_t, uint8_t) {}

class SilentClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = Settings{};
        cpu_init();
        mem_read = nop_read;
        mem_write = ignore_write;
        cpu.PC = 0;
        cpu.CC = CC_I | CC_F;  // no timer interrupt
        emulation_paused = 0;
        start_picture(FrameBuffer{});
    }
};

TEST_F(SilentClock, RunsTheMachineAtTheSoundCardsPace)
{
    start_silent_clock();
    start_silent_clock();  // a second start is harmless
    SDL_Delay(300);
    {
        EmulationLock lock;  // holds the clock off between two buffers
        EmulationLock nested;  // and may be taken again inside
        const long seen = opcode_fetches;
        SDL_Delay(100);
        EXPECT_EQ(opcode_fetches, seen);
    }
    stop_silent_clock();
    const long fetches = opcode_fetches;
    // About 0.4 s of machine time at 1 MHz, in whole buffers of 46 ms; a
    // clock that ran flat out would have run millions of cycles.
    EXPECT_GT(fetches * 2, 40000);  // at least one buffer ran
    EXPECT_LT(fetches * 2, 700000);
    SDL_Delay(100);
    EXPECT_EQ(opcode_fetches, fetches) << "stopped for good";
    stop_silent_clock();  // a second stop is harmless
}

}  // namespace
