// Tape images: the tools' reader takes any bytes and what it finds is
// consistent; files it reads whole write back to a tape that reads the
// same; read as a stream in pieces of any sizes, the image reads the same
// as whole; the tape service gives exactly the image's bytes, then the end.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cpu6809/cpu.h"
#include "fuzz_support.h"
#include "machine/memory_map.h"
#include "services/formats/tape.h"
#include "services/tape.h"
#include "services/traps.h"

namespace {

std::vector<int> stops;
void note_stop(int message) { stops.push_back(message); }

// Keeps what a scan tells, like read_tape.
class Collector : public TapeVisitor {
public:
    void block(const TapeBlock& block) override { listing.blocks.push_back(block); }
    void file_opened(const TapeFile&) override { content.clear(); }
    void file_data(const TapeFile& file, ByteView payload) override
    {
        content.insert(content.end(), payload.begin(), payload.end());
        FUZZ_CHECK(file.content_length == content.size());
    }
    void file_closed(const TapeFile& file) override
    {
        listing.files.push_back(file);
        listing.files.back().content = content;
    }
    void problem(const std::string& text) override { listing.problems.push_back(text); }

    TapeListing listing;
    Bytes content;
};

std::array<uint8_t, 65536> memory{};
uint8_t flat_read(uint16_t a) { return memory[a]; }
void flat_write(uint16_t a, uint8_t v) { memory[a] = v; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const ByteView image(data, size);
    const TapeListing listing = read_tape(image);
    std::size_t previous_end = 0;
    for (const TapeBlock& block : listing.blocks) {
        FUZZ_CHECK(block.offset >= previous_end);
        FUZZ_CHECK(block.payload.size() <= tape_block_payload_max);
        FUZZ_CHECK(block.offset + 4 + block.payload.size() + 1 <= size);
        FUZZ_CHECK(block.checksum_ok == (block.checksum == tape_checksum(block.payload)));
        previous_end = block.offset + 4 + block.payload.size() + 1;
    }
    for (const TapeFile& file : listing.files) {
        FUZZ_CHECK(file.content.size() == file.content_length);
        if (!file.complete || !file.checksums_ok)
            continue;
        Bytes copy;
        append_tape_file(copy, file.header, file.content);
        const TapeListing again = read_tape(copy);
        FUZZ_CHECK(again.problems.empty());
        FUZZ_CHECK(again.files.size() == 1);
        FUZZ_CHECK(again.files[0].content == file.content);
        FUZZ_CHECK(again.files[0].header.name == file.header.name);
    }

    // The same bytes in pieces whose sizes the bytes themselves choose.
    std::size_t given = 0;
    Collector collector;
    scan_tape(
        [&]() {
            const std::size_t piece = given < size ? 1 + data[given] % 300 : 0;
            const ByteView next = image.subspan(given, std::min(piece, size - given));
            given += next.size();
            return next;
        },
        collector);
    FUZZ_CHECK(collector.listing.blocks == listing.blocks);
    FUZZ_CHECK(collector.listing.files == listing.files);
    FUZZ_CHECK(collector.listing.problems == listing.problems);

    // The service reads the image byte by byte from the stream, as from a file.
    if (size == 0)
        return 0;
    std::vector<uint8_t> buffer(data, data + size);
    std::FILE* stream = fmemopen(buffer.data(), buffer.size(), "r+");
    FUZZ_CHECK(stream != nullptr);
    mem_read = flat_read;
    mem_write = flat_write;
    tape_file = stream;
    tape_position = 0;
    tape_stop = note_stop;
    stops.clear();
    const std::size_t reads = std::min<std::size_t>(size, 4096);
    for (std::size_t i = 0; i < reads; ++i) {
        trap_dispatch(trap_tape_read);
        FUZZ_CHECK(stops.empty());
        FUZZ_CHECK(cpu.A() == data[i]);
        FUZZ_CHECK(memory[tape_byte_address] == data[i]);
    }
    if (reads == size) {
        trap_dispatch(trap_tape_read);
        FUZZ_CHECK(stops == std::vector<int>{message_end_of_tape});
        FUZZ_CHECK(tape_position == 0);
    }
    std::fclose(stream);
    tape_file = nullptr;
    return 0;
}
