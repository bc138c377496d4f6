// Runs the machine headless, exactly as the program powers it on, but with
// the audio callback driven as fast as possible instead of by a sound card.
// Used by kavrel-headless, the tests and the benchmarks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "machine/snapshot.h"

struct HeadlessConfig {
    std::string working_directory;  // empty: stay where we are
    int width = 0;                  // picture size; 0 keeps the settings file's
    int height = 0;
    int frame_skip = 0;  // 0 keeps the settings file's
    int cpu_speed = 0;   // 0 keeps the settings file's
};

struct HeadlessTotals {
    long long cycles = 0;   // processor cycles executed
    long long samples = 0;  // audio samples produced
    long long frames = 0;   // frames the beam completed
    double seconds = 0;     // host time spent running
    // Emulated time over host time, at the speed setting in use.
    double real_time_multiple() const;
    // Emulated cycles per host second over the nominal 1 MHz.
    double nominal_multiple() const;
};

// SDL's dummy drivers are chosen here; call once, before anything else.
bool headless_start(const HeadlessConfig& config);
void headless_stop();

// Runs until the beam has completed `frames` more frames.
void headless_run_frames(long long frames);
// Runs until `done`, asked after every audio sample (45 cycles), says so,
// for at most `max_frames` frames; false when it never did.
bool headless_run_until(bool (*done)(), long long max_frames);
// The open firmware's key-in routine waits for a key (GETC's flag at $6051).
bool headless_firmware_waits_for_key();

// Queues TEXT (UTF-8) to be typed from frame `at_frame` on (counted from
// start), after what is queued before it, through the typing the window's
// paste uses: a line break (LF, CR LF or CR) is ENT. Returns the characters
// the TO9+ keyboard cannot type, which are skipped (each once).
std::u32string headless_type(std::string_view text, long long at_frame);

// What typing TEXT would do, without queuing it: the presses and releases
// of emulated keys in order, their frames counted from the first (for
// checks of the typing itself).
struct HeadlessKeyEvent {
    long long frame;
    bool down;
    int key;
};
std::vector<HeadlessKeyEvent> headless_typing_plan(std::string_view text);

// The typing is not over: queued keys are still to be typed, or wait unread
// in the keyboard or in the open firmware's key buffer. Keys go as fast as
// the open firmware takes them, which keeps keys typed ahead of a line it
// is busy with (a BASIC command), so none of them is lost.
bool headless_typing();

const HeadlessTotals& headless_totals();

// Writes the window as a PNG file (a name ending with .png) or a BMP file;
// false on failure.
bool headless_save_screenshot(const std::string& path);

// Puts the machine in the state of a snapshot file, as the program does
// (the status bar shows its media); call before running.
SnapshotRestore headless_load_state(const std::string& path);
// Writes the machine's state as a snapshot file; false on failure.
bool headless_save_state(const std::string& path);

// While set, every audio sample the runs produce is appended to it.
void headless_record_sound(std::vector<uint8_t>* samples);
