#include "shell/audio.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include <SDL.h>

#include "machine/keyboard.h"
#include "machine/run_loop.h"
#include "shell/common/text_typing.h"
#include "shell/messages.h"

namespace {

// Without a sound device the machine still has to run: a thread of ours
// then calls the audio callback at the pace of the sound card it stands
// for, and throws the samples away.
std::thread silent_clock;
// Held while the silent clock runs a buffer; recursive like SDL's audio
// lock, so that an EmulationLock may be taken inside another.
std::recursive_mutex silent_clock_mutex;
std::atomic<bool> silent_clock_running{false};
// Fast-forward: the clock runs buffer after buffer without waiting.
std::atomic<bool> clock_fast{false};
// Whether the sound device was opened (it is paused while fast-forward runs).
bool device_open = false;
// Main-thread takers of the emulation lock waiting for it: the fast clock
// lets them in between two buffers.
std::atomic<int> lock_waiters{0};

void run_silent_clock()
{
    std::array<uint8_t, audio_buffer_samples> buffer{};
    const auto period = std::chrono::microseconds(1000000LL * audio_buffer_samples / audio_sample_rate);
    const auto pause = std::chrono::microseconds(50);
    auto next = std::chrono::steady_clock::now();
    while (silent_clock_running.load()) {
        {
            // Tried rather than waited for: a thread that stops the clock
            // while it holds the lock can then join this one.
            std::unique_lock<std::recursive_mutex> lock(silent_clock_mutex, std::defer_lock);
            while (!lock.try_lock()) {
                if (!silent_clock_running.load())
                    return;
                std::this_thread::sleep_for(pause);
            }
            program_audio_callback(nullptr, buffer.data(), audio_buffer_samples);
        }
        if (clock_fast.load()) {
            // As fast as the host allows, but the main thread's events get in.
            while (lock_waiters.load() > 0 && silent_clock_running.load())
                std::this_thread::sleep_for(pause);
            next = std::chrono::steady_clock::now();
            continue;
        }
        next += period;
        const auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now;  // fell behind: don't try to catch up in a burst
        std::this_thread::sleep_until(next);
    }
}

}  // namespace

void program_audio_callback(void* user_data, unsigned char* buffer, int length)
{
    text_typing_step();
    audio_callback(user_data, buffer, length);
}

void start_audio()
{
    if (SDL_Init(SDL_INIT_AUDIO) < 0)
        show_sdl_error(sdl_error_audio_start);
    SDL_AudioSpec wanted{};
    wanted.freq = audio_sample_rate;
    wanted.format = AUDIO_U8;
    wanted.channels = 1;
    wanted.samples = audio_buffer_samples;
    wanted.callback = program_audio_callback;
    wanted.userdata = nullptr;
    // Each failing step is reported and start-up goes on with the next.
    const bool audio = SDL_OpenAudio(&wanted, nullptr) >= 0;
    if (!audio)
        show_sdl_error(sdl_error_audio_open);
    device_open = audio;
    if (audio)
        SDL_PauseAudio(0);
    else
        start_silent_clock();  // no sound, but the machine runs
}

void stop_audio()
{
    SDL_PauseAudio(1);
    stop_silent_clock();
}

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
    ++lock_waiters;
    SDL_LockAudio();
    silent_clock_mutex.lock();
    --lock_waiters;
}

void unlock_emulation()
{
    silent_clock_mutex.unlock();
    SDL_UnlockAudio();
}

void set_fast_forward(bool on)
{
    if (clock_fast.load() == on)
        return;
    clock_fast = on;
    key_repeat_suspended = on;
    if (!device_open)
        return;  // the silent clock drives the machine already
    // The sound device stays silent meanwhile; the clock runs the machine.
    if (on) {
        SDL_PauseAudio(1);
        start_silent_clock();
    } else {
        stop_silent_clock();
        SDL_PauseAudio(0);
    }
}

bool fast_forwarding() { return clock_fast.load(); }
