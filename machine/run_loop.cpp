#include "machine/run_loop.h"

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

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

namespace {

// Without a sound device the machine still has to run: a thread of ours
// then calls the audio callback at the pace of the sound card it stands
// for, and throws the samples away.
std::thread silent_clock;
// Held while the silent clock runs a buffer; recursive like SDL's audio
// lock, so that an EmulationLock may be taken inside another.
std::recursive_mutex silent_clock_mutex;
std::atomic<bool> silent_clock_running{false};

void run_silent_clock()
{
    std::array<uint8_t, audio_buffer_samples> buffer{};
    const auto period = std::chrono::microseconds(1000000LL * audio_buffer_samples / audio_sample_rate);
    auto next = std::chrono::steady_clock::now();
    while (silent_clock_running.load()) {
        {
            std::lock_guard<std::recursive_mutex> lock(silent_clock_mutex);
            audio_callback(nullptr, buffer.data(), audio_buffer_samples);
        }
        next += period;
        const auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now;  // fell behind: don't try to catch up in a burst
        std::this_thread::sleep_until(next);
    }
}

}  // namespace

void start_silent_clock()
{
    if (silent_clock_running.exchange(true))
        return;
    silent_clock = std::thread(run_silent_clock);
}

void stop_silent_clock()
{
    if (!silent_clock_running.exchange(false))
        return;
    silent_clock.join();
}

// SDL runs the audio callback under the audio device lock, and the silent
// clock under its own mutex; holding both keeps the main thread's work
// between two samples, whichever of them drives the machine.
void lock_emulation()
{
    SDL_LockAudio();
    silent_clock_mutex.lock();
}

void unlock_emulation()
{
    silent_clock_mutex.unlock();
    SDL_UnlockAudio();
}
