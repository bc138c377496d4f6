#include "machine/run_loop.h"

#include <SDL.h>

#include "cpu6809/cpu.h"
#include "machine/io_registers.h"
#include "machine/video.h"
#include "services/traps.h"
#include "shell/app.h"
#include "shell/host_keys.h"
#include "shell/settings.h"

int beam_cycle = 0;
int beam_line = 0;
int frame_counter = 0;
int line_visible = 0;
int sample_carry = 0;

namespace {

// Presenting copies the whole window out (1.5 ms at the largest size), and a
// host display shows no more than about 60 pictures a second. A drawn frame
// that completes less than this long after the last present is drawn into
// the window but not presented: this keeps the top speed settings and the
// headless runner from spending most of their time presenting pictures
// nobody can see. The audio callback runs the machine in bursts of one
// buffer, so even at nominal speed the frames of one burst collapse into one
// present; the picture is still presented at least once per buffer.
constexpr Uint32 min_present_interval_ms = 15;
Uint32 last_present_ticks = 0;

void present_frame()
{
    const Uint32 now = SDL_GetTicks();
    if (now - last_present_ticks < min_present_interval_ms)
        return;
    last_present_ticks = now;
    refresh_screen();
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
            if (beam_line == lines_per_frame - 1) {
                beam_line = 0;
                if (frame_counter == 0)
                    present_frame();
                // `>=` so that a frame_skip lowered below the counter wraps here.
                ++frame_counter;
                if (frame_counter >= settings.frame_skip)
                    frame_counter = 0;
            } else {
                ++beam_line;
            }
            line_visible = frame_counter == 0 && beam_line >= 48 && beam_line <= 263;
        }
        timer_step(c);
    }
    return sum - n;
}

void audio_callback(void*, uint8_t* buffer, int length)
{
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
        buffer[i] = static_cast<uint8_t>(dac_level + 128);
    }
    poll_shift_keys();
}

// SDL runs the audio callback under the audio device lock, so holding that
// lock keeps the main thread's work between two samples.
void lock_emulation() { SDL_LockAudio(); }
void unlock_emulation() { SDL_UnlockAudio(); }
