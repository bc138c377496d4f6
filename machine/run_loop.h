// The run loop: the audio callback drives the whole machine, sample by sample.
#pragma once

#include <cstdint>

constexpr int cycles_per_line = 64;
constexpr int lines_per_frame = 312;
constexpr int trap_cycles = 64;
constexpr int audio_sample_rate = 22050;
constexpr int audio_buffer_samples = 1024;

extern int beam_cycle;     // 0..63 between steps
extern int beam_line;      // 0..311
extern int frame_counter;  // 0..frame_skip-1; frame 0 is drawn
extern int line_visible;   // 1 while the current line is drawn
extern int sample_carry;   // thousandths of a cycle owed to (+) or by (-) the next sample

// SDL audio callback: fills `length` unsigned 8-bit samples.
void audio_callback(void* user_data, uint8_t* buffer, int length);

// Runs whole instructions until at least n cycles have run; returns the
// cycles run beyond n (for n <= 0 runs nothing and returns -n).
int run_cycles(int n);

// When no sound device can be opened, a thread of the program's own runs the
// audio callback at the sound card's pace instead (the samples are dropped).
void start_silent_clock();
void stop_silent_clock();

// Main-thread code that touches machine state (reset key, media loading,
// key events, pages that change settings) holds this lock, so that it never
// overlaps a processor step: the audio callback runs under the same lock.
void lock_emulation();
void unlock_emulation();

struct EmulationLock {
    EmulationLock() { lock_emulation(); }
    ~EmulationLock() { unlock_emulation(); }
    EmulationLock(const EmulationLock&) = delete;
    EmulationLock& operator=(const EmulationLock&) = delete;
};
