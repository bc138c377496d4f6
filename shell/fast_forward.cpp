/*
 * Turns samples run against host time into the speed shown during fast-forward: the key press
 * opens a measuring interval, and an idle pass that finds it long enough shows the figure and
 * opens the next.
 */
#include "shell/fast_forward.h"

#include <cstdio>

#include <SDL.h>

#include "machine/keyboard.h"
#include "machine/run_loop.h"
#include "shell/audio.h"
#include "shell/interface.h"
#include "shell/messages.h"

namespace {

// The samples the machine had run, and the host time, when the speed was
// last measured.
uint64_t measured_samples = 0;
Uint32 measured_at = 0;

void start_measure()
{
    measured_samples = samples_run;
    measured_at = SDL_GetTicks();
}

}  // namespace

std::string fast_forward_text(double speed)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s x%.1f", message(msg_fast_forward), speed);
    return text;
}

void fast_forward_key(bool down)
{
    // A repeated press stops here, so it cannot restart the interval under way.
    if (down == fast_forwarding())
        return;
    set_fast_forward(down);
    if (down) {
        start_measure();
        interface_calls.show_notice(message(msg_fast_forward));
    }
}

void fast_forward_idle()
{
    if (!fast_forwarding())
        return;
    const Uint32 now = SDL_GetTicks();
    // Unsigned subtraction stays right when the tick counter wraps to 0.
    const Uint32 elapsed = now - measured_at;
    if (elapsed < fast_forward_measure_ms)
        return;
    // 1.5 machine seconds of samples in 500 ms of host time show as x3.0.
    const double machine_seconds = static_cast<double>(samples_run - measured_samples) / audio_sample_rate;
    interface_calls.show_notice(fast_forward_text(machine_seconds / (elapsed / 1000.0)));
    start_measure();
}
