// Machine-code file contents (segments, then the start address): the
// parser takes any bytes; what it accepts builds back into bytes that
// parse to the same segments and start (the builder leaves out segments
// of no bytes, which load nothing).
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "services/media_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    MachineCode code;
    std::string problem;
    if (!parse_machine_code(ByteView(data, size), code, problem))
        return 0;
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
