// Machine benchmark: the open firmware booted headless, then a drawing
// loop, at the top speed setting with frame skip 1 in the largest window.
// Runs twice, side by side: drawing every frame the skip lets through (the
// design before frames were drawn only when they count), then drawing only
// the frames that are presented, with a present at the end of every audio
// buffer as the sound card gives them. Prints each speed as a multiple of
// real time of the 1 MHz machine, and their ratio.
//   bench_machine FRAMES
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <stdlib.h>

#include <chrono>

#include "cpu6809/cpu.h"
#include "kavrel_version.h"
#include "machine/host.h"
#include "machine/run_loop.h"
#include "shell/window.h"
#include "tools/headless/headless.h"
#include "scratch_machine.h"

extern const unsigned char machine_workload[];
extern const std::size_t machine_workload_size;

namespace {

constexpr int top_speed = 9000;
constexpr int frames_per_second = 50;

// Frames of one audio buffer at the top speed (about 21): the real program
// presents once per buffer at most.
constexpr long long frames_per_buffer =
    (static_cast<long long>(audio_buffer_samples) * frames_per_second * top_speed / 1000 + audio_sample_rate / 2) /
    audio_sample_rate;

// The presents of the design before: at the end of every drawn frame, but
// no sooner than 15 ms after the last one.
void present_at_most_every_15_ms(bool picture_changed)
{
    static auto last = std::chrono::steady_clock::time_point{};
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(15))
        return;
    last = now;
    present_frame(picture_changed);
}

// Runs the workload for `measured_frames` frames; returns the speed as a
// multiple of the nominal 1 MHz.
double measure(bool every_frame, long long measured_frames)
{
    draw_every_frame = every_frame;
    machine_host.frame_end = every_frame ? present_at_most_every_15_ms : present_frame;
    // The workload image starts at $A000 (see machine_workload.asm).
    for (std::size_t i = 0; i < machine_workload_size; ++i)
        mem_write(static_cast<uint16_t>(0xA000 + i), machine_workload[i]);
    cpu.PC = 0xA000;
    const HeadlessTotals before = headless_totals();
    for (long long done = 0; done < measured_frames; done += frames_per_buffer)
        headless_run_frames(frames_per_buffer);
    const HeadlessTotals& after = headless_totals();
    const double seconds = after.seconds - before.seconds;
    const double megacycles = static_cast<double>(after.cycles - before.cycles) / 1e6;
    std::printf("  %-34s %lld frames in %.2f s: %.1fx real time of the 1 MHz machine\n",
                every_frame ? "every frame drawn:" : "only the frames presented drawn:",
                after.frames - before.frames, seconds, megacycles / seconds);
    draw_every_frame = false;
    machine_host.frame_end = present_frame;
    return megacycles / seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    const long long measured_frames = argc == 2 ? std::atoll(argv[1]) : 0;
    if (measured_frames <= 0) {
        std::fprintf(stderr,
                     "usage: bench_machine FRAMES\n"
                     "  FRAMES  frames of the machine measured each way (the README's figures: 3000)\n" KAVREL_VERSION_LINE);
        return 2;
    }
    HeadlessConfig config;
    config.width = 1344;
    config.height = 864;
    config.frame_skip = 1;
    config.cpu_speed = top_speed;
    const std::string folder = start_scratch_machine(config);
    if (folder.empty())
        return 1;
    headless_run_frames(100);  // let the firmware boot

    std::printf("machine (cpu_speed %d, frame_skip 1, 1344x864, a present every %lld frames):\n", top_speed,
                frames_per_buffer);
    const double every = measure(true, measured_frames);
    const double presented = measure(false, measured_frames);
    std::printf("  ratio: %.1f\n", presented / every);
    headless_stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
