// What the X server tells the program beside SDL, where the video driver is
// X11 (elsewhere these do nothing and SDL's events are used alone).
//
// The window destroyed under the program: another client may destroy it
// (`xdotool windowclose`, a session tool); the next request on it then
// fails, and Xlib's own error handler would print the failure and end the
// process at once with status 1. Here such a failure only tells the event
// loop that the window is gone, and the program ends as for the close
// button.
//
// The keys: SDL 1.2 over SDL 2 loses keys typed faster than a person can
// (a program typing with no delay). SDL 2 takes a key released and pressed
// again within 2 ms for the host's own key repeat and drops both events
// (SDL 1.2's API has no repeat flag), and SDL 1.2's event queue holds 128
// events, past which a burst is dropped. The program therefore reads the
// window's key events on a connection of its own to the X server, whose
// queue has no limit, and hands each press and release to the key
// handlers with the symbol and scan code SDL would have given; SDL's own
// key events are then left aside.
#pragma once

// After each new window (set_window_size): the window the failures are
// told about and whose keys are read.
void watch_window_on_x11();

// True once a request on the window failed because the window is gone.
bool window_destroyed();

// Asks the server about the window (a window destroyed while nothing was
// drawn into it shows here); call it now and then while idle, between two
// processor steps (no other thread then talks to the server).
void probe_window();

// True while the window's keys come from the program's own connection:
// SDL's key events are then to be ignored.
bool keys_read_from_x11();

// True when key events wait on that connection (the main thread only).
bool x11_keys_waiting();

// Hands the key events waiting now to the handlers, in order; letting go
// of the window (the focus leaves it) releases the keys still held.
// Between two processor steps.
using KeyHandler = void (*)(int sym, int scancode);
void read_x11_keys(KeyHandler key_down, KeyHandler key_up);
