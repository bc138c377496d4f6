// The sound device that drives the machine, the silent clock that stands in
// for it, and the lock that keeps the main thread between two samples.
#pragma once

// Opens the sound device and starts it; without one, starts the silent
// clock (each failing step is reported).
void start_audio();
// Stops whichever drives the machine.
void stop_audio();

// The audio callback the program gives the sound device (and the silent
// clock): the text being typed (a paste) moves on, then the buffer runs.
void program_audio_callback(void* user_data, unsigned char* buffer, int length);

// When no sound device can be opened, a thread of the program's own runs the
// audio callback at the sound card's pace instead (the samples are dropped).
void start_silent_clock();
void stop_silent_clock();

// Fast-forward: while on, the machine runs buffer after buffer as fast as
// the host allows, on the silent clock's thread, without sound (a sound
// device is paused meanwhile) and without key repeat; off, it runs at the
// sound card's pace again. Any thread.
void set_fast_forward(bool on);
bool fast_forwarding();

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
