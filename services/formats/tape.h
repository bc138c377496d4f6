// Tape image (".k7"): the raw stream of bytes the firmware reads and writes.
// A tape file is a sequence of blocks:
//   leader   at least 16 bytes $01 (the tools write 16)
//   sync     $3C $5A
//   type     $00 header, $01 data, $FF end of file
//   length   L = payload length + 2, modulo 256: a full data block of 254
//            payload bytes has L = 0; L = 1 is never valid
//   payload  L - 2 bytes (254 when L = 0)
//   checksum 256 minus the payload's byte sum, modulo 256 (payload + checksum
//            sum to 0 modulo 256)
// The header payload is 13 bytes: the name (8 characters) and extension (3),
// upper case and space-padded, the file type (0 BASIC, 1 data, 2 machine
// code) and the mode ($00 binary, $FF text). Data blocks carry at most 254
// bytes of the file's content, in order; the end block has no payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "services/formats/names.h"

inline constexpr uint8_t tape_leader_byte = 0x01;
inline constexpr std::size_t tape_leader_length = 16;
inline constexpr uint8_t tape_sync_first = 0x3C;
inline constexpr uint8_t tape_sync_second = 0x5A;
inline constexpr uint8_t tape_block_header = 0x00;
inline constexpr uint8_t tape_block_data = 0x01;
inline constexpr uint8_t tape_block_end = 0xFF;
inline constexpr std::size_t tape_block_payload_max = 254;
inline constexpr std::size_t tape_header_payload_length = 13;

uint8_t tape_checksum(ByteView payload);

// Appends one block (leader, sync, type, length, payload, checksum).
// The payload is at most 254 bytes.
void append_tape_block(Bytes& tape, uint8_t type, ByteView payload);

// Appends a whole file: header block, data blocks of up to 254 bytes, end block.
void append_tape_file(Bytes& tape, const FileHeader& header, ByteView content);

struct TapeBlock {
    std::size_t offset = 0;  // of the first sync byte
    std::size_t leader = 0;  // $01 bytes just before the sync
    uint8_t type = 0;
    Bytes payload;
    uint8_t checksum = 0;
    bool checksum_ok = false;

    friend bool operator==(const TapeBlock&, const TapeBlock&) = default;
};

struct TapeFile {
    FileHeader header;
    Bytes content;                   // its data blocks' payloads (read_tape only)
    std::size_t content_length = 0;  // bytes in its data blocks
    int data_blocks = 0;
    bool complete = false;      // an end block was found
    bool checksums_ok = true;   // every block of the file verified

    friend bool operator==(const TapeFile&, const TapeFile&) = default;
};

struct TapeListing {
    std::vector<TapeBlock> blocks;
    std::vector<TapeFile> files;
    std::vector<std::string> problems;  // empty for a sound tape
};

// Gives a tape's bytes in order, a piece at each call; an empty piece marks
// the end. A piece stays valid until the next call.
using TapeSource = std::function<ByteView()>;

// What a tape holds, told as it is read. The TapeFile given carries no
// content: its payloads come through file_data.
class TapeVisitor {
public:
    virtual ~TapeVisitor() = default;
    virtual void block(const TapeBlock&) {}
    virtual void file_opened(const TapeFile&) {}  // a header block was read
    virtual void file_data(const TapeFile&, ByteView) {}
    // The file ended: by its end block, or without one (at a new header or
    // at the end of the tape).
    virtual void file_closed(const TapeFile&) {}
    virtual void problem(const std::string&) {}
    // Asked after each block: true stops the reading there.
    virtual bool done() const { return false; }
};

// Reads a tape from `source` block by block, checking leaders, checksums and
// the order of blocks; what is wrong goes to visitor.problem, in the order
// it is met. Only one block is held at a time, so a tape of any length is
// read in bounded memory.
void scan_tape(const TapeSource& source, TapeVisitor& visitor);

// The whole of a tape image in memory: every block, every file with its
// content, every problem. Never fails.
TapeListing read_tape(ByteView image);
