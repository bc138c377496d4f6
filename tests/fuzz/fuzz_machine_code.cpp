// Machine-code file contents (segments, then the start address): the
// parser takes any bytes; given in pieces of any sizes they read the same
// as whole; what it accepts builds back into bytes that parse to the same
// segments and start (the builder leaves out segments of no bytes, which
// load nothing).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "services/formats/machine_code.h"

namespace {

// The segments a reader tells, their bytes joined.
class SegmentKeeper : public MachineCodeReader {
public:
    std::vector<std::pair<uint16_t, uint16_t>> segments;
    Bytes bytes;

protected:
    void segment(uint16_t load_address, uint16_t length) override { segments.emplace_back(load_address, length); }
    void segment_bytes(ByteView piece) override { bytes.insert(bytes.end(), piece.begin(), piece.end()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    MachineCode code;
    std::string problem;
    const bool whole = parse_machine_code(ByteView(data, size), code, problem);

    // In pieces whose sizes the bytes themselves choose.
    SegmentKeeper keeper;
    for (std::size_t at = 0; at < size;) {
        const std::size_t piece = std::min<std::size_t>(1 + data[at] % 9, size - at);
        keeper.feed(ByteView(data + at, piece));
        at += piece;
    }
    uint16_t start = 0;
    std::string pieces_problem;
    FUZZ_CHECK(keeper.finish(start, pieces_problem) == whole);
    FUZZ_CHECK(pieces_problem == problem);
    if (!whole)
        return 0;
    FUZZ_CHECK(start == code.start_address);
    FUZZ_CHECK(keeper.segments.size() == code.segments.size());
    Bytes joined;
    for (std::size_t i = 0; i < code.segments.size(); ++i) {
        FUZZ_CHECK(keeper.segments[i].first == code.segments[i].load_address);
        FUZZ_CHECK(keeper.segments[i].second == code.segments[i].bytes.size());
        joined.insert(joined.end(), code.segments[i].bytes.begin(), code.segments[i].bytes.end());
    }
    FUZZ_CHECK(keeper.bytes == joined);

    std::erase_if(code.segments, [](const CodeSegment& s) { return s.bytes.empty(); });
    const Bytes built = build_machine_code(code);
    MachineCode again;
    FUZZ_CHECK(parse_machine_code(built, again, problem));
    FUZZ_CHECK(again.start_address == code.start_address);
    FUZZ_CHECK(again.segments.size() == code.segments.size());
    for (std::size_t i = 0; i < code.segments.size(); ++i) {
        FUZZ_CHECK(again.segments[i].load_address == code.segments[i].load_address);
        FUZZ_CHECK(again.segments[i].bytes == code.segments[i].bytes);
    }
    return 0;
}
