// The last minute, kept in memory to step back through: one snapshot a
// second of host time, counted in the audio samples the machine has run
// (the sound card's clock, samples_run, whatever the processor speed: at
// 900 % a second holds nine of the machine's, at 10 % a tenth of one). The
// newest is kept whole, each older one as its difference from the next
// newer one (a second of a program changes little of the memory), 64 MB at
// most in all. Every call runs between two processor steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/run_loop.h"

// One for each of the last 60 seconds and one for the second in progress:
// from any moment the machine can go back a whole minute.
inline constexpr int rewind_snapshots = 61;
// Samples run between two snapshots: a second of the sound card.
inline constexpr uint64_t rewind_interval_samples = audio_sample_rate;
inline constexpr std::size_t rewind_memory_limit = 64u << 20;

// Takes a snapshot when none was taken yet, or when the machine has run
// rewind_interval_samples samples since the newest one; true when it did.
bool rewind_capture_if_due();
// Takes one now.
void rewind_capture();
// Steps back: the machine is put in the state of the newest snapshot taken
// before the sample it is at now, and the newer ones are forgotten (from
// there the machine runs on anew). False, the machine untouched, when none
// is kept.
bool rewind_step_back();
// Forgets every snapshot (a new machine, another snapshot restored).
void rewind_clear();

// How many are kept, and the bytes they take.
int rewind_kept();
std::size_t rewind_memory();

// A difference between two byte strings: `target` described from `base`
// (runs of equal bytes skipped), and back.
std::vector<uint8_t> encode_difference(const std::vector<uint8_t>& target, const std::vector<uint8_t>& base);
std::vector<uint8_t> apply_difference(const std::vector<uint8_t>& difference, const std::vector<uint8_t>& base);
