/*
 * Builds and parses machine code files: records with a five-byte header (type, length, address,
 * high bytes first), type $00 followed by a segment's bytes and type $FF closing the file with the
 * start address. The reader is a state machine that takes input in pieces of any size through
 * feed, hands segments to virtual methods as they come, and gives its verdict in finish.
 * parse_machine_code runs it over a whole file with a collector that stores the segments.
 */
#include "services/formats/machine_code.h"

#include <algorithm>

Bytes build_machine_code(const MachineCode& code)
{
    Bytes out;
    for (const CodeSegment& segment : code.segments) {
        std::size_t done = 0;
        while (done < segment.bytes.size()) {
            // The length field has 16 bits, so a longer segment is split: 70000 bytes at $1000
            // become 65535 at $1000 and 4465 at $0FFF, the address wrapping at 64 KB. An empty
            // segment writes no record.
            const std::size_t length = std::min<std::size_t>(segment.bytes.size() - done, 0xFFFF);
            const uint16_t address = static_cast<uint16_t>(segment.load_address + done);
            out.push_back(0x00);
            out.push_back(static_cast<uint8_t>(length >> 8));
            out.push_back(static_cast<uint8_t>(length));
            out.push_back(static_cast<uint8_t>(address >> 8));
            out.push_back(static_cast<uint8_t>(address));
            out.insert(out.end(), segment.bytes.begin() + static_cast<long>(done),
                       segment.bytes.begin() + static_cast<long>(done + length));
            done += length;
        }
    }
    out.push_back(0xFF);
    out.push_back(0x00);
    out.push_back(0x00);
    out.push_back(static_cast<uint8_t>(code.start_address >> 8));
    out.push_back(static_cast<uint8_t>(code.start_address));
    return out;
}

// The fault state is final: feed ignores further input, so the first problem is the one finish
// reports.
void MachineCodeReader::fail(std::string problem)
{
    part_ = Part::fault;
    problem_ = std::move(problem);
}

void MachineCodeReader::feed(ByteView bytes)
{
    const uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        switch (part_) {
        case Part::fault:
            return;
        // Bytes after the end record are just counted here; finish turns them into an error.
        case Part::after_end:
            after_end_ += left;
            at_ += left;
            return;
        case Part::segment: {
            // Passes on what has arrived without waiting for the whole segment, so segment_bytes
            // may be called several times for one segment.
            const std::size_t part = std::min(left, segment_left_);
            segment_bytes(ByteView(data, part));
            data += part;
            left -= part;
            at_ += part;
            segment_left_ -= part;
            if (segment_left_ == 0) {
                part_ = Part::record;
                record_at_ = at_;
            }
            break;
        }
        case Part::record: {
            // A header can be split between two calls of feed, so its bytes gather in record_
            // until it is complete.
            const std::size_t part = std::min(left, record_length - record_filled_);
            std::copy_n(data, part, record_.begin() + static_cast<long>(record_filled_));
            data += part;
            left -= part;
            at_ += part;
            record_filled_ += part;
            if (record_filled_ < record_length)
                break;
            record_filled_ = 0;
            const uint8_t kind = record_[0];
            const uint16_t length = static_cast<uint16_t>(record_[1] << 8 | record_[2]);
            const uint16_t address = static_cast<uint16_t>(record_[3] << 8 | record_[4]);
            if (kind == 0xFF) {
                if (length != 0) {
                    fail("the end record of the machine code has a length that is not zero");
                    return;
                }
                start_address_ = address;
                part_ = Part::after_end;
            } else if (kind != 0x00) {
                fail("bad record type in the machine code at byte " + std::to_string(record_at_));
                return;
            } else {
                segment(address, length);
                segment_left_ = length;
                // A segment of length zero has no bytes to wait for, so the next record starts
                // right here.
                if (length > 0)
                    part_ = Part::segment;
                else
                    record_at_ = at_;
            }
            break;
        }
        }
    }
}

// Call it once all input has been fed. `start_address` is set only on success, `problem` only on
// failure.
bool MachineCodeReader::finish(uint16_t& start_address, std::string& problem)
{
    switch (part_) {
    case Part::fault:
        break;
    case Part::record:
        fail("machine code cut short at byte " + std::to_string(record_at_) + " (no end record)");
        break;
    case Part::segment:
        fail("a segment of the machine code runs past its end (byte " + std::to_string(record_at_) + ")");
        break;
    case Part::after_end:
        if (after_end_ == 0) {
            start_address = start_address_;
            return true;
        }
        fail(std::to_string(after_end_) + " bytes after the end record of the machine code");
        break;
    }
    problem = problem_;
    return false;
}

namespace {

// Keeps the segments and their bytes.
class MachineCodeCollector : public MachineCodeReader {
public:
    explicit MachineCodeCollector(MachineCode& code) : code_(code) {}

protected:
    void segment(uint16_t load_address, uint16_t length) override
    {
        // The reader announces a segment before its bytes, so segment_bytes can append to the last
        // one.
        code_.segments.push_back({load_address, {}});
        code_.segments.back().bytes.reserve(length);
    }
    void segment_bytes(ByteView bytes) override
    {
        Bytes& out = code_.segments.back().bytes;
        out.insert(out.end(), bytes.begin(), bytes.end());
    }

private:
    // A reference, so the caller's MachineCode must outlive the collector.
    MachineCode& code_;
};

}  // namespace

bool parse_machine_code(ByteView content, MachineCode& code, std::string& problem)
{
    code = MachineCode{};
    MachineCodeCollector collector(code);
    collector.feed(content);
    // After a failure `code` still holds the segments read up to the fault, so callers must heed
    // the result.
    return collector.finish(code.start_address, problem);
}
