// Fast-forward as the user holds it: while the key is held the machine
// runs as fast as the host allows (shell/audio.h), and the status bar
// shows the speed reached, as a multiple of the machine's real time.
#pragma once

#include <string>

// The fast-forward key pressed or released.
void fast_forward_key(bool down);

// The event loop's call on every pass: the speed shown, twice a second.
// Between two processor steps.
void fast_forward_idle();

// How often the speed is measured and shown.
constexpr unsigned fast_forward_measure_ms = 500;

// What the status bar shows for a speed (a multiple of real time).
std::string fast_forward_text(double speed);
