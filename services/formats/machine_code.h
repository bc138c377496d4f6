// Machine-code file content (a tape file's data blocks joined, or a disk
// file's bytes): segments of $00, a 16-bit length, a 16-bit load address and
// the bytes; then $FF, $00 $00 and the 16-bit start address. 16-bit values
// high byte first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "services/formats/names.h"

struct CodeSegment {
    uint16_t load_address = 0;
    Bytes bytes;
};

struct MachineCode {
    std::vector<CodeSegment> segments;
    uint16_t start_address = 0;
};

// The file content of `code`. Segments longer than 65,535 bytes are split;
// empty segments are left out.
Bytes build_machine_code(const MachineCode& code);

// Reads a machine-code file content. Fails (with the reason) on a segment
// that runs past the end, a missing end record, a bad record type or bytes
// after the end record.
bool parse_machine_code(ByteView content, MachineCode& code, std::string& problem);

// The same reading for a content given in pieces (as a tape gives it),
// holding none of it: each segment is told when its record is read, then
// its bytes as they come; finish() at the end of the content says whether
// it was sound. A fault stops the reading: what follows is ignored.
class MachineCodeReader {
public:
    virtual ~MachineCodeReader() = default;
    void feed(ByteView bytes);
    // True with the start address, or false with the first fault.
    bool finish(uint16_t& start_address, std::string& problem);

protected:
    virtual void segment(uint16_t /*load_address*/, uint16_t /*length*/) {}
    virtual void segment_bytes(ByteView) {}

private:
    enum class Part { record, segment, after_end, fault };
    static constexpr std::size_t record_length = 5;

    void fail(std::string problem);

    Part part_ = Part::record;
    std::array<uint8_t, record_length> record_{};
    std::size_t record_filled_ = 0;
    std::size_t at_ = 0;         // offset of the next byte
    std::size_t record_at_ = 0;  // offset of the record being read
    std::size_t segment_left_ = 0;
    std::size_t after_end_ = 0;  // bytes after the end record
    uint16_t start_address_ = 0;
    std::string problem_;
};
