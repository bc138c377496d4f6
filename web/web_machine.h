// The machine as the web page runs it: no window and no sound device of
// its own. The page hands it time in audio samples (from its audio clock,
// or a timer until the browser allows sound), draws the frame buffer when
// a frame changed it, and puts media into the in-memory file system's
// software/ folder before opening them. Compiled natively too, for the
// comparison runs of the same machine in both forms.
#pragma once

#include <cstdint>
#include <ctime>

// The picture at its own resolution: 672 half-pixels by 216 lines
// (border included). The page shows it twice as high.
constexpr int web_picture_width = 672;
constexpr int web_picture_height = 216;

// Powers the machine on with the settings as they stand, the firmware in
// `language` (0 French, 1 English) and `date` on its start screen (0: the
// host's clock).
void web_power_on(int language, std::time_t date);

// The frame buffer: web_picture_width x web_picture_height pixels, each
// 32 bits, bytes red, green, blue, opaque alpha in memory order.
const uint32_t* web_pixels();

// Runs the machine for `count` samples at the processor speed set,
// writing the unsigned 8-bit sound samples to `out` (null: thrown away).
// Text being typed is delivered between samples as it comes due.
void web_run_samples(uint8_t* out, int count);

// True once after frames that changed the picture: the page draws then.
bool web_take_picture_changed();
// Frames completed since power-on.
long long web_frames();
// The message number a service stopped on since the last call, or -1.
int web_take_message();

// A host key code (web/browser_keys.h) pressed or released: what it drives
// under the key maps and the joystick priority. A press also ends a pause.
void web_key(int code, bool down);
// Lets go of every key and joystick line the page holds (the page lost
// the focus, and will not hear the releases).
void web_release_all();
// Joystick function f (0..9) of a game controller (source 1 or 2) held or
// released.
void web_controller(int source, int f, bool down);
// The pointer over the picture, in half-pixel columns and lines of the
// 672 x 216 picture, and the button: the light pen.
void web_pointer(int x, int y, bool button);

// Escape's reset: the machine restarts, and a pause ends.
void web_reset();
// Pause: the processor stops until the next key (web_key) or reset.
void web_pause();
bool web_paused();

// Opens software/NAME in drive `kind` (0 tape, 1 disk, 2 cartridge); a
// name that opens nothing empties the drive. The name loaded after it.
const char* web_open(int kind, const char* name);
const char* web_media_name(int kind);
// The tape counter as the desktop's status bar shows it ("" without tape).
const char* web_tape_counter();
