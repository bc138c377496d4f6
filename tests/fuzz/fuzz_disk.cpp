// Disk faces: the directory and chain readers take any bytes; a face the
// check accepts takes a new file that reads back whole, changes nothing
// but its entry, its blocks and their allocation values, and leaves the
// face sound; deleting it frees what it took. The disk service reads any
// request from the image as it is.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "cpu6809/cpu.h"
#include "fuzz_support.h"
#include "machine/machine_settings.h"
#include "services/disk.h"
#include "services/formats/disk.h"
#include "services/traps.h"

namespace {

std::array<uint8_t, 65536> memory{};
uint8_t flat_read(uint16_t a) { return memory[a]; }
void flat_write(uint16_t a, uint8_t v) { memory[a] = v; }

constexpr long allocation = sector_offset(0, disk_directory_track, disk_allocation_sector);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    // The first bytes choose the new file and the service request; the
    // rest lies over a formatted face (most of a face is the data blocks).
    const std::size_t content_size = (data[0] | data[1] << 8) % 20000;
    const uint8_t name_byte = data[2];
    const uint8_t request = data[3];
    data += 4;
    size -= 4;
    // Buffers kept from one input to the next: a face is large, and the
    // sanitizers make every allocation of one costly.
    static const Bytes formatted = formatted_face();
    static Bytes face(formatted.size());
    static Bytes changed(formatted.size());
    std::copy(formatted.begin(), formatted.end(), face.begin());
    // the input overlays the directory track first, then the data
    const long directory = sector_offset(0, disk_directory_track, 1);
    size = std::min<std::size_t>(size, static_cast<std::size_t>(disk_face_size));
    for (std::size_t i = 0; i < size; ++i)
        face[static_cast<std::size_t>((directory + static_cast<long>(i)) % disk_face_size)] = data[i];

    std::vector<DirectoryEntry> entries;
    std::string problem;
    FUZZ_CHECK(list_directory(face, entries, problem));
    for (const DirectoryEntry& entry : entries) {
        Bytes content;
        if (read_disk_file(face, entry, content, problem))
            FUZZ_CHECK(content.size() <= std::size_t{disk_blocks} * disk_block_size);
    }
    const bool sound = check_face(face, problem);

    Bytes content(content_size);
    for (std::size_t i = 0; i < content_size; ++i)
        content[i] = static_cast<uint8_t>(i * 31 + name_byte);
    DirectoryEntry entry;
    FUZZ_CHECK(parse_file_name(std::string("F") + static_cast<char>('A' + name_byte % 26) + ".DAT", entry.header, problem));
    std::copy(face.begin(), face.end(), changed.begin());
    const bool added = add_disk_file(changed, entry, content, problem);
    if (!sound)
        FUZZ_CHECK(!added && changed == face);
    if (added) {
        FUZZ_CHECK(check_face(changed, problem));
        DirectoryEntry found;
        FUZZ_CHECK(find_disk_file(changed, entry.header, found, problem));
        Bytes back;
        FUZZ_CHECK(read_disk_file(changed, found, back, problem));
        FUZZ_CHECK(back == content);
        // nothing else changed: other files' blocks, the other entries
        std::vector<int> chain;
        std::vector<bool> mine(disk_blocks, false);
        for (uint8_t b = found.first_block;;) {
            mine[b] = true;
            const uint8_t link = changed[static_cast<std::size_t>(allocation + b + 1)];
            if (link >= disk_blocks)
                break;
            b = link;
        }
        for (int block = 0; block < disk_blocks; ++block) {
            if (mine[static_cast<std::size_t>(block)])
                continue;
            const long start = block / 2 * 4096 + (block % 2) * 2048;
            if (block / 2 == disk_directory_track)
                continue;
            FUZZ_CHECK(std::equal(face.begin() + start, face.begin() + start + 2048, changed.begin() + start));
            FUZZ_CHECK(face[static_cast<std::size_t>(allocation + block + 1)] ==
                       changed[static_cast<std::size_t>(allocation + block + 1)]);
        }
        FUZZ_CHECK(delete_disk_file(changed, entry.header, problem));
        FUZZ_CHECK(check_face(changed, problem));
        FUZZ_CHECK(free_blocks(changed) == free_blocks(face));
    }

    // the service, on the face as an image file in memory
    std::FILE* stream = fmemopen(face.data(), face.size(), "r+");
    FUZZ_CHECK(stream != nullptr);
    mem_read = flat_read;
    mem_write = flat_write;
    disk_file = stream;
    settings.disk_write_protect = 1;
    const int unit = request >> 6;
    const int track = (request * 7) % 82;
    const int sector = request % 18;
    memory[0x6049] = static_cast<uint8_t>(unit);
    memory[0x604A] = 0;
    memory[0x604B] = static_cast<uint8_t>(track);
    memory[0x604C] = static_cast<uint8_t>(sector);
    memory[0x604E] = 0;
    memory[0x604F] = 0x30;
    memory[0x6050] = 0x00;
    cpu.CC = 0;
    trap_dispatch(trap_disk_read);
    const bool ok = unit == 0 && track < disk_tracks && sector >= 1 && sector <= disk_sectors_per_track;
    FUZZ_CHECK(((cpu.CC & CC_C) == 0) == ok);
    if (ok) {
        const long offset = sector_offset(0, track, sector);
        FUZZ_CHECK(std::equal(face.begin() + offset, face.begin() + offset + disk_sector_size, memory.begin() + 0x3000));
    }
    std::fclose(stream);
    disk_file = nullptr;
    return 0;
}
