// The program's start-up, event loop and shutdown, and the host pointer state.
#pragma once

#include <atomic>

#include <SDL_ttf.h>

#include "machine/pointer.h"
#include "machine/run_loop.h"
#include "services/media.h"

// Host pointer position in the window, written by the event loop, read by
// the panel code.
extern std::atomic<int> mouse_x;
extern std::atomic<int> mouse_y;

// The three media open operations: 0 tape, 1 disk, 2 memo cartridge.

using MediaOpenOperation = void (*)(const char* name);
extern MediaOpenOperation media_open[3];

extern TTF_Font* font_mono_10;
extern TTF_Font* font_sans_9;
extern TTF_Font* font_sans_11;

void install_media_loaders();
void on_mouse_motion(int x, int y);
void run_event_loop();

// The start-up sequence up to (not including) the event loop, and the
// shutdown sequence after it. `main` is these three calls.
void start_up();
void shut_down();

// start_up in two halves: everything up to the window and its pictures,
// then the audio device that runs the machine. The headless runner uses
// the first half alone and drives the audio callback itself.
void start_up_machine_and_window();
// The machine's calls to the program: presents, the tape counter, the
// error boxes, the shift key poll. Part of start_up_machine_and_window.
void install_machine_host();
void start_up_audio();
// When kavrel.ini is not a settings file, says so in a box: the settings
// will not be saved (the last step of start_up).
void tell_when_settings_are_not_saved();
