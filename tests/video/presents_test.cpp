// How often the window is presented while the machine runs: at most once
// per audio buffer, and then the last frame that the frame skip lets
// through to complete in that buffer. The machine runs a program that
// changes the picture several times a frame, driven by the audio callback
// buffer by buffer as the sound card drives it, and presents through the
// window code on SDL's dummy driver.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cpu6809/cpu.h"
#include "machine/host.h"
#include "machine/memory_map.h"
#include "machine/reset.h"
#include "machine/run_loop.h"
#include "machine/video.h"
#include "shell/app.h"
#include "shell/settings.h"
#include "shell/window.h"
#include "tools/asm/assembler.h"
#include "video_fixture.h"

namespace {

// A byte of the shown page changes about every 8000 cycles.
constexpr const char* changing_program = R"(
        ORG $A000
start   ORCC #$50
loop    INC $4000
        LDX #1000
wait    LEAX -1,X
        BNE wait
        BRA loop
)";

constexpr long long cycles_per_frame = static_cast<long long>(lines_per_frame) * cycles_per_line;

// The frame each present of the run showed (the number of frames complete
// when it was made).
std::vector<long long> presented_frames;

void present_and_record(bool picture_changed)
{
    const long long before = window_presents;
    present_frame(picture_changed);
    if (window_presents != before)
        presented_frames.push_back(frame_number);
}

struct PresentCase {
    int cpu_speed;
    int frame_skip;
};

class Presents : public VideoTest, public ::testing::WithParamInterface<PresentCase> {
protected:
    void TearDown() override
    {
        install_machine_host();
        settings = Settings{};
        VideoTest::TearDown();
    }
};

TEST_P(Presents, AtMostOncePerBufferAndThenTheLastFrameDoneInIt)
{
    const PresentCase c = GetParam();
    settings.cpu_speed = c.cpu_speed;
    settings.frame_skip = c.frame_skip;
    cpu_init();
    power_on();
    install_machine_host();
    machine_host.frame_end = present_and_record;
    const AsmResult assembled = assemble_text(changing_program);
    ASSERT_TRUE(assembled.ok());
    for (uint32_t a = 0xA000; a < 0xA020; ++a)
        mem_write(static_cast<uint16_t>(a), assembled.memory[a]);
    cpu.PC = 0xA000;
    // The beam restarts at line 0 of frame 1, which the skip lets through.
    start_window_picture();
    frame_number = 0;
    frame_counter = 0;
    sample_carry = 0;
    present_horizon = 0;
    presented_frames.clear();

    const long long buffer_cycles = static_cast<long long>(audio_buffer_samples) * c.cpu_speed / 1000 * 1000000 /
                                    audio_sample_rate;
    // Enough buffers for a dozen shown frames, and at least 30.
    const long long shown_period = cycles_per_frame * c.frame_skip;
    const int buffers = static_cast<int>(std::max<long long>(30, 12 * shown_period / buffer_cycles + 2));
    std::vector<uint8_t> samples(audio_buffer_samples);
    int presents = 0;
    int buffers_with_shown_frames = 0;
    for (int b = 0; b < buffers; ++b) {
        SCOPED_TRACE("buffer " + std::to_string(b));
        const long long frames_before = frame_number;
        const std::size_t presents_before = presented_frames.size();
        audio_callback(nullptr, samples.data(), audio_buffer_samples);
        const std::size_t made = presented_frames.size() - presents_before;
        ASSERT_LE(made, 1u) << "presents in one buffer";
        presents += static_cast<int>(made);
        // Frame k (1, 2, ...) is shown when k - 1 is a multiple of the skip.
        long long last_shown = 0;
        for (long long k = frames_before + 1; k <= frame_number; ++k)
            if ((k - 1) % c.frame_skip == 0)
                last_shown = k;
        if (last_shown != 0)
            ++buffers_with_shown_frames;
        // The first buffers draw the picture of power-on.
        if (b < 2)
            continue;
        if (last_shown == 0) {
            EXPECT_EQ(made, 0u) << "no frame the skip lets through ended";
        } else {
            ASSERT_EQ(made, 1u) << "the picture changed in frames " << frames_before + 1 << ".." << frame_number;
            EXPECT_EQ(presented_frames.back(), last_shown);
        }
    }
    EXPECT_GE(presents, buffers_with_shown_frames - 2);
}

INSTANTIATE_TEST_SUITE_P(SpeedsAndSkips, Presents,
                         ::testing::Values(PresentCase{9000, 1}, PresentCase{9000, 2}, PresentCase{9000, 5},
                                           PresentCase{4500, 1}, PresentCase{3000, 3}, PresentCase{1000, 1},
                                           PresentCase{1000, 2}, PresentCase{1000, 64}, PresentCase{400, 1},
                                           PresentCase{100, 1}, PresentCase{100, 2}),
                         [](const ::testing::TestParamInfo<PresentCase>& info) {
                             return "speed" + std::to_string(info.param.cpu_speed) + "_skip" +
                                    std::to_string(info.param.frame_skip);
                         });

}  // namespace
