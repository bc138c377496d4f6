#include "machine/run_loop.h"

#include <algorithm>

#include "cpu6809/cpu.h"
#include "machine/host.h"
#include "machine/io_registers.h"
#include "machine/keyboard.h"
#include "machine/machine_settings.h"
#include "machine/video.h"
#include "services/traps.h"

int beam_cycle = 0;
int beam_line = 0;
int frame_counter = 0;
int line_visible = 0;
int line_start_cycle = 0;
long long frame_number = 0;
long long present_horizon = 0;
bool draw_every_frame = false;
int sample_carry = 0;
std::atomic<int> emulation_paused{0};
uint32_t frames_run = 0;

namespace {

constexpr long long cycles_per_frame = static_cast<long long>(cycles_per_line) * lines_per_frame;

void end_frame()
{
    ++frame_number;
    if (draw_every_frame) {
        if (frame_drawing != FrameDrawing::not_shown)
            machine_host.frame_end(true);
    } else if (frame_drawing == FrameDrawing::drawn) {
        machine_host.frame_end(true);
    } else if (frame_drawing == FrameDrawing::unchanged) {
        machine_host.frame_end(false);
    }
    // `>=` so that a frame_skip lowered below the counter wraps here.
    ++frame_counter;
    if (frame_counter >= settings.frame_skip)
        frame_counter = 0;
    if (frame_counter != 0) {
        begin_frame(false);
    } else if (draw_every_frame) {
        invalidate_picture();
        begin_frame(true);
    } else {
        // The next frame the skip lets through ends frame_skip + 1 frames
        // from now: when that is still before the next present, this one
        // would never be seen.
        const long long next_shown_end = (settings.frame_skip + 1) * cycles_per_frame;
        begin_frame(present_horizon < next_shown_end);
    }
}

}  // namespace

int run_cycles(int n)
{
    int sum = 0;
    while (sum < n) {
        int c = cpu_step();
        if (c < 0) {
            trap_dispatch(-c);
            c = trap_cycles;
        }
        sum += c;
        beam_cycle += c;
        if (line_visible)
            render_to_beam();
        // No instruction reaches 64 cycles, so at most one line ends here.
        if (beam_cycle >= cycles_per_line) {
            beam_cycle -= cycles_per_line;
            if (line_visible)
                end_of_line();
            line_start_cycle = beam_cycle;
            if (beam_line == lines_per_frame - 1) {
                beam_line = 0;
                ++frames_run;
                end_frame();
            } else {
                ++beam_line;
            }
            line_visible = frame_drawing == FrameDrawing::drawn && beam_line >= first_drawn_line &&
                           beam_line <= last_drawn_line;
        }
        present_horizon -= c;
        timer_step(c);
    }
    return sum - n;
}

void audio_callback(void*, uint8_t* buffer, int length)
{
    // The host presents at the latest when the frame in progress at the
    // buffer's end completes.
    const long long buffer_cycles = static_cast<long long>(length) * settings.cpu_speed * 100 / 2205;
    present_horizon = std::max(present_horizon, buffer_cycles);
    for (int i = 0; i < length; ++i) {
        if (emulation_paused.load(std::memory_order_relaxed)) {
            buffer[i] = 128;
            continue;
        }
        // Thousandths of a cycle per sample: 45351 at nominal speed.
        const int per_sample = settings.cpu_speed * 100000 / 2205;
        const int owed = per_sample + sample_carry;
        const int grant = owed / 1000;
        sample_carry = owed - grant * 1000;
        const int overrun = run_cycles(grant);
        sample_carry -= overrun * 1000;
        keyboard_sample();
        buffer[i] = static_cast<uint8_t>(dac_level + 128);
    }
    machine_host.samples_done();
}
