// The last minute of the machine, kept in memory to step back through: one
// snapshot a second of the machine's time. The newest is kept whole, each
// older one as its difference from the next newer one (a second of a
// program changes little of the memory), 64 MB at most in all. Every
// call runs between two processor steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One for each of the last 60 seconds and one for the second in progress:
// from any moment the machine can go back a whole minute.
inline constexpr int rewind_snapshots = 61;
// Frames of the beam between two snapshots: a second at 50 frames a second.
inline constexpr long long rewind_interval_frames = 50;
inline constexpr std::size_t rewind_memory_limit = 64u << 20;

// Takes a snapshot when none was taken yet, or when the beam has completed
// rewind_interval_frames frames since the newest one; true when it did.
bool rewind_capture_if_due();
// Takes one now.
void rewind_capture();
// Steps back: the machine is put in the state of the newest snapshot taken
// before the frame it is in now, and the newer ones are forgotten (from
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
