// The run loop: the audio callback drives the whole machine, sample by sample.
#pragma once

#include <atomic>
#include <cstdint>

#include "machine/snapshot_format.h"

constexpr int cycles_per_line = 64;
constexpr int lines_per_frame = 312;
constexpr int trap_cycles = 64;
constexpr int audio_sample_rate = 22050;
constexpr int audio_buffer_samples = 1024;

extern int beam_cycle;     // 0..63 between steps
extern int beam_line;      // 0..311
extern int frame_counter;  // 0..frame_skip-1; frame 0 is drawn
extern int line_visible;   // 1 while the current line is drawn
extern int line_start_cycle;  // beam_cycle when the current line began
extern long long frame_number;  // frames the beam has completed since power-on
extern int sample_carry;   // thousandths of a cycle owed to (+) or by (-) the next sample
extern uint32_t frames_run;  // frames the beam has completed, wrapping; never reset

// While 1 the audio callback outputs silence and runs nothing.
extern std::atomic<int> emulation_paused;

// The audio callback (the sound card's, or the silent clock's): fills
// `length` unsigned 8-bit samples.
void audio_callback(void* user_data, uint8_t* buffer, int length);

// Cycles from now until the host next presents a frame, and the cycles
// between its presents after that (0: not known, any frame after the
// horizon may be presented as it ends). A shown frame whose next shown
// frame also ends by the present that follows it is not drawn. The audio
// callback sets them to the end of its buffer and the length of a buffer
// (the window presents at most once a buffer); the headless runner sets
// the horizon to the end of its run and no interval.
extern long long present_horizon;
extern long long present_interval;

// Audio buffers the callback has begun, and whether one is running: the
// window presents at most once per buffer.
extern long long audio_buffers_begun;
extern bool audio_buffer_running;

// Every frame that the frame skip lets through is drawn from its top and
// reported as changed, whether or not anything changed or it is presented:
// the design before frames were drawn only when they count, kept for the
// benchmark's comparison and the tests.
extern bool draw_every_frame;

// Runs whole instructions until at least n cycles have run; returns the
// cycles run beyond n (for n <= 0 runs nothing and returns -n). The
// processor runs them in batches up to the next event (the end of a line,
// the timer's), and the beam and the timer follow each batch; the machine's
// handlers bring them to the instruction in progress (machine_catch_up)
// before anything that looks at them or at the picture.
int run_cycles(int n);

// The run loop's section of a snapshot: the beam, the frame counts and the
// cycles owed between samples. Whether the current line is drawn is the
// picture's to decide after loading (restore_picture, machine/video.h).
void save_run_state(SnapshotWriter& out);
bool load_run_state(SnapshotReader& in);

// From a handler, during a batch: the beam (and the picture drawn so far)
// and the timer as they stand at the instruction in progress, as if they
// had followed every instruction. Does nothing between batches.
void machine_catch_up();
