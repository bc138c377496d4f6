// The tape recorder, served from a tape image in the media folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "services/media.h"

inline constexpr long tape_block_size = 512;
inline constexpr uint16_t tape_byte_address = 0x2045;

inline constexpr int message_no_tape = 11;
inline constexpr int message_end_of_tape = 12;
inline constexpr int message_tape_write_error = 13;

// The open image, or null; its name is tape_name (shell/app.h).
extern std::FILE* tape_file;
// The host marks the open image read-only: it was opened for reading only,
// and its write protection stays on.
extern bool tape_file_read_only;
// The tape counter: position / 512, updated at each 512-byte boundary and at
// rewinds, and the image's length / 512 when it was opened. Written by the
// emulation, read by the status bar on the main thread.
// 64-bit: a tape image may be larger than 2^31 blocks of 512 bytes.
extern std::atomic<int64_t> tape_block;
extern std::atomic<int64_t> tape_blocks;
// The position in the image, in bytes.
extern long tape_position;

// Trap $42: the next byte of the tape into A (and $2045).
void tape_read_byte();
// Trap $45: writes A at the tape position (and 0 to $2045).
void tape_write_byte();

// How a tape operation that cannot go on ends: by default the machine is
// reset (the program that was loading or saving is abandoned) and message
// n is shown. Tests may put their own function here.
extern void (*tape_stop)(int message);
void reset_and_show_message(int message);
