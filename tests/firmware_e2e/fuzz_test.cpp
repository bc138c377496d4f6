// Damaged media against the firmware's own directory, disk and tape code,
// with a fixed seed: random disk images listed and loaded from, random
// tapes loaded from. The machine must always come back to the user (the
// monitor's prompt, or the start screen after the tape service stopped at
// the end of the tape), within a bounded number of frames, and must never
// write to a protected image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_machine.h"
#include "machine/reset.h"
#include "services/formats/tape.h"
#include "services/tape.h"
#include "shell/settings.h"
#include "ui/panel.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int disk_cases = 60;
constexpr int tape_cases = 75;
#else
constexpr int disk_cases = 120;
constexpr int tape_cases = 150;
#endif

// Frames a command may take on any image: a full directory of 112 entries
// scrolling the screen, or a chain of 160 blocks, stays well below.
constexpr int command_frames = 3000;

using Random = std::mt19937;

int below(Random& random, int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }
uint8_t any_byte(Random& random) { return static_cast<uint8_t>(random()); }
bool one_in(Random& random, int n) { return below(random, n) == 0; }

Bytes random_bytes(Random& random, std::size_t n)
{
    Bytes bytes(n);
    for (uint8_t& b : bytes)
        b = any_byte(random);
    return bytes;
}

// A load address that hits the places a file may or may not use.
uint16_t interesting_address(Random& random)
{
    static const uint16_t places[] = {0x0000, 0x3FFF, 0x4000, 0x5FF0, 0x6000, 0x6400, 0x67FF, 0x6800,
                                      0x7000, 0x9FF0, 0xA000, 0xDFF0, 0xE000, 0xE7B8, 0xE7C0, 0xE7E6,
                                      0xE7F8, 0xE800, 0xFFF0, 0xFFFF};
    if (one_in(random, 3))
        return static_cast<uint16_t>(random());
    return static_cast<uint16_t>(places[below(random, std::size(places))] + below(random, 8));
}

// Machine-code file content, right or wrong in random ways; a third of
// them are sound files of system RAM.
Bytes random_machine_code(Random& random)
{
    if (one_in(random, 3)) {
        MachineCode code;
        for (int s = 1 + below(random, 3); s > 0; --s)
            code.segments.push_back({static_cast<uint16_t>(0x6800 + below(random, 0x3000)),
                                     random_bytes(random, 1 + static_cast<std::size_t>(below(random, 3000)))});
        code.start_address = static_cast<uint16_t>(random());
        return build_machine_code(code);
    }
    Bytes out;
    const int segments = below(random, 4);
    for (int s = 0; s < segments; ++s) {
        const uint16_t load = interesting_address(random);
        std::size_t length = static_cast<std::size_t>(below(random, 600));
        uint16_t said = static_cast<uint16_t>(length);
        if (one_in(random, 5))
            said = static_cast<uint16_t>(random());  // a length the bytes do not follow
        out.push_back(one_in(random, 12) ? any_byte(random) : 0x00);
        out.push_back(static_cast<uint8_t>(said >> 8));
        out.push_back(static_cast<uint8_t>(said));
        out.push_back(static_cast<uint8_t>(load >> 8));
        out.push_back(static_cast<uint8_t>(load));
        const Bytes body = random_bytes(random, length);
        out.insert(out.end(), body.begin(), body.end());
    }
    if (!one_in(random, 6)) {
        out.push_back(0xFF);
        out.push_back(one_in(random, 8) ? any_byte(random) : 0x00);
        out.push_back(0x00);
        out.push_back(0x70);
        out.push_back(0x00);
    }
    if (one_in(random, 6)) {
        const Bytes tail = random_bytes(random, static_cast<std::size_t>(below(random, 40)));
        out.insert(out.end(), tail.begin(), tail.end());
    }
    return out;
}

std::string random_name(Random& random)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name;
    const int length = 1 + below(random, 8);
    for (int i = 0; i < length; ++i)
        name += letters[below(random, 36)];
    return name;
}

FileHeader header_named(const std::string& name)
{
    FileHeader header;
    std::string problem;
    EXPECT_TRUE(parse_file_name(name, header, problem)) << problem;
    return header;
}

// A name from 11 bytes of a directory entry or a tape header, when the
// keyboard can type it (letters and digits, space-padded).
bool typable_name(const uint8_t* bytes, std::string& name)
{
    auto plain = [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    std::string base, extension;
    for (int i = 0; i < 8 && bytes[i] != ' '; ++i)
        base += static_cast<char>(bytes[i]);
    for (int i = 8; i < 11 && bytes[i] != ' '; ++i)
        extension += static_cast<char>(bytes[i]);
    for (int i = static_cast<int>(base.size()); i < 8; ++i)
        if (bytes[i] != ' ')
            return false;
    for (int i = 8 + static_cast<int>(extension.size()); i < 11; ++i)
        if (bytes[i] != ' ')
            return false;
    if (base.empty() || !std::all_of(base.begin(), base.end(), plain) ||
        !std::all_of(extension.begin(), extension.end(), plain))
        return false;
    name = extension.empty() ? base : base + "." + extension;
    return true;
}

// ---------------------------------------------------------------- disks

constexpr std::size_t face_bytes = static_cast<std::size_t>(disk_face_size);
const std::size_t table_offset = static_cast<std::size_t>(sector_offset(0, disk_directory_track, disk_allocation_sector));
const std::size_t entries_offset = static_cast<std::size_t>(sector_offset(0, disk_directory_track, disk_first_entry_sector));

// A formatted face with a few files, some of them machine code.
Bytes face_with_files(Random& random, std::vector<DirectoryEntry>& added)
{
    Bytes face = formatted_face();
    const int files = 1 + below(random, 6);
    for (int f = 0; f < files; ++f) {
        DirectoryEntry entry;
        entry.header = header_named(random_name(random) + (one_in(random, 2) ? ".BIN" : ""));
        entry.comment.fill(' ');
        Bytes content = one_in(random, 3) ? random_bytes(random, static_cast<std::size_t>(below(random, 6000)))
                                          : random_machine_code(random);
        std::string problem;
        if (add_disk_file(face, entry, content, problem)) {
            DirectoryEntry found;
            if (find_disk_file(face, entry.header, found, problem))
                added.push_back(found);
        }
    }
    return face;
}

// Breaks the table and the directory of a face in one of the ways a
// damaged disk shows.
void corrupt_face(Random& random, Bytes& face, const std::vector<DirectoryEntry>& files)
{
    const int damages = 1 + below(random, 4);
    for (int d = 0; d < damages; ++d) {
        const std::size_t entry = entries_offset + static_cast<std::size_t>(below(random, disk_entries)) * disk_entry_size;
        const std::size_t some_file_entry =
            files.empty() ? entry : entries_offset + static_cast<std::size_t>(files[static_cast<std::size_t>(below(random, static_cast<int>(files.size())))].slot) * disk_entry_size;
        const uint8_t first = face[some_file_entry + 13];
        const std::size_t first_link = table_offset + 1 + std::min<std::size_t>(first, 254);
        switch (below(random, 12)) {
        case 0:  // the chain loops on its first block
            face[first_link] = first;
            break;
        case 1:  // a block of the chain points back at the first one
            for (int b = 0; b < disk_blocks; ++b)
                if (face[table_offset + 1 + static_cast<std::size_t>(b)] >= 0xC1 &&
                    face[table_offset + 1 + static_cast<std::size_t>(b)] <= 0xC8 && one_in(random, 2))
                    face[table_offset + 1 + static_cast<std::size_t>(b)] = first;
            break;
        case 2:  // the chain leaves the face, or ends in a byte that is no end
        {
            static const uint8_t wrong[] = {0xA0, 0xB7, 0xC0, 0xC9, 0xFD, 0xFE, 0xFF, 0x00};
            face[first_link] = wrong[below(random, std::size(wrong))];
            break;
        }
        case 3:  // the first block out of range
            face[some_file_entry + 13] = static_cast<uint8_t>(160 + below(random, 96));
            break;
        case 4:  // the bytes of the last sector: none, too many, any
        {
            const uint16_t said = one_in(random, 3) ? 0 : one_in(random, 2) ? 257 : static_cast<uint16_t>(random());
            face[some_file_entry + 14] = static_cast<uint8_t>(said >> 8);
            face[some_file_entry + 15] = static_cast<uint8_t>(said);
            break;
        }
        case 5:  // every table byte $00, or $FF, or any
        {
            const int how = below(random, 3);
            for (std::size_t b = 1; b < 256; ++b)
                face[table_offset + b] = how == 0 ? 0x00 : how == 1 ? 0xFF : any_byte(random);
            break;
        }
        case 6:  // an entry full of random bytes
            for (std::size_t k = 0; k < disk_entry_size; ++k)
                face[entry + k] = any_byte(random);
            break;
        case 7:  // a whole directory sector of random bytes
        {
            const std::size_t sector = entries_offset + static_cast<std::size_t>(below(random, 14)) * 256;
            for (std::size_t k = 0; k < 256; ++k)
                face[sector + k] = any_byte(random);
            break;
        }
        case 8:  // every entry in use, with the same name
            for (int e = 0; e < disk_entries; ++e)
                std::copy_n(face.begin() + static_cast<long>(some_file_entry), disk_entry_size,
                            face.begin() + static_cast<long>(entries_offset) + e * disk_entry_size);
            break;
        case 9:  // a deleted entry whose blocks are still used
            face[some_file_entry] = 0x00;
            break;
        case 10:  // the file's first sector of random bytes
            if (first < disk_blocks) {
                const std::size_t data = static_cast<std::size_t>(sector_offset(0, block_track(first), block_first_sector(first)));
                for (std::size_t k = 0; k < 256; ++k)
                    face[data + k] = any_byte(random);
            }
            break;
        default:  // one random byte anywhere on the directory track
            face[static_cast<std::size_t>(sector_offset(0, disk_directory_track, 1)) + static_cast<std::size_t>(below(random, 4096))] =
                any_byte(random);
            break;
        }
    }
}

struct DiskCase {
    std::string kind;
    Bytes image;
    std::string name;  // to load
};

DiskCase random_disk(Random& random)
{
    DiskCase c;
    std::vector<DirectoryEntry> files;
    switch (below(random, 8)) {
    case 0:
        c.kind = "empty";
        break;
    case 1:
        c.kind = "random bytes, short";
        c.image = random_bytes(random, static_cast<std::size_t>(below(random, 90000)));
        break;
    case 2:
        c.kind = "random bytes, one face";
        c.image = random_bytes(random, face_bytes);
        break;
    case 3:
    {
        c.kind = "cut short";
        c.image = face_with_files(random, files);
        const std::size_t cuts[] = {table_offset, table_offset + 256, entries_offset + 100,
                                    static_cast<std::size_t>(sector_offset(0, 21, 1)),
                                    static_cast<std::size_t>(below(random, static_cast<int>(face_bytes)))};
        c.image.resize(cuts[below(random, std::size(cuts))]);
        break;
    }
    case 4:
    {
        c.kind = "oversized";
        c.image = face_with_files(random, files);
        const Bytes more = random_bytes(random, face_bytes + static_cast<std::size_t>(below(random, 3000)));
        c.image.insert(c.image.end(), more.begin(), more.end());
        break;
    }
    case 5:
        c.kind = "sound files of random content";
        c.image = face_with_files(random, files);
        break;
    default:
        c.kind = "damaged table and directory";
        c.image = face_with_files(random, files);
        corrupt_face(random, c.image, files);
        break;
    }
    // a name the directory holds, when one can be typed
    std::vector<std::string> names;
    for (int e = 0; e < disk_entries; ++e) {
        const std::size_t at = entries_offset + static_cast<std::size_t>(e) * disk_entry_size;
        std::string name;
        if (at + disk_entry_size <= c.image.size() && c.image[at] != 0x00 && c.image[at] != 0xFF &&
            typable_name(&c.image[at], name))
            names.push_back(name);
    }
    c.name = names.empty() || one_in(random, 8) ? "FUZZ" : names[static_cast<std::size_t>(below(random, static_cast<int>(names.size())))];
    return c;
}

// ---------------------------------------------------------------- tapes

void append_raw_block(Bytes& tape, Random& random, uint8_t type, const Bytes& payload)
{
    append_tape_block(tape, type, payload);
    if (one_in(random, 4))
        tape.back() = any_byte(random);  // a wrong checksum, now and then
}

struct TapeCase {
    std::string kind;
    Bytes image;
    std::string name;  // to load; "" takes the next file
};

TapeCase random_tape(Random& random)
{
    TapeCase c;
    auto sound_file = [&random](Bytes& tape, const std::string& name) {
        append_tape_file(tape, header_named(name), random_machine_code(random));
    };
    switch (below(random, 9)) {
    case 0:
        c.kind = "empty";
        break;
    case 1:
        c.kind = "random bytes";
        c.image = random_bytes(random, 1 + static_cast<std::size_t>(below(random, 4000)));
        break;
    case 2:
        c.kind = "files cut short";
        sound_file(c.image, random_name(random));
        sound_file(c.image, random_name(random));
        c.image.resize(static_cast<std::size_t>(below(random, static_cast<int>(c.image.size()))));
        break;
    case 3:
        c.kind = "bytes changed";
        sound_file(c.image, random_name(random));
        for (int n = 1 + below(random, 4); n > 0; --n)
            c.image[static_cast<std::size_t>(below(random, static_cast<int>(c.image.size())))] = any_byte(random);
        break;
    case 4:
    {
        c.kind = "length bytes of any value";
        sound_file(c.image, random_name(random));
        const TapeListing listing = read_tape(c.image);
        for (const TapeBlock& block : listing.blocks)
            if (one_in(random, 2))
                c.image[block.offset + 3] = one_in(random, 3) ? static_cast<uint8_t>(below(random, 2)) : any_byte(random);
        break;
    }
    case 5:
    {
        c.kind = "blocks of any kind in any order";
        const int blocks = 1 + below(random, 30);
        for (int b = 0; b < blocks; ++b) {
            static const uint8_t types[] = {tape_block_header, tape_block_data, tape_block_end, 0x02, 0xFE};
            const uint8_t type = types[below(random, std::size(types))];
            Bytes payload = random_bytes(random, static_cast<std::size_t>(below(random, 255)));
            if (type == tape_block_header && one_in(random, 2)) {
                // a header with a name that can be asked for
                payload.assign(13, ' ');
                const std::string name = random_name(random);
                std::copy(name.begin(), name.end(), payload.begin());
                payload[11] = file_type_machine_code;
                payload[12] = file_mode_binary;
            }
            append_raw_block(c.image, random, type, payload);
        }
        break;
    }
    case 6:
    {
        c.kind = "a header and data blocks without end";
        Bytes header(13, ' ');
        const std::string name = random_name(random);
        std::copy(name.begin(), name.end(), header.begin());
        header[11] = file_type_machine_code;
        header[12] = file_mode_binary;
        append_raw_block(c.image, random, tape_block_header, header);
        Bytes code = {0x00, 0x7F, 0xFF, 0x70, 0x00};  // a long segment at $7000
        const Bytes body = random_bytes(random, 250);
        code.insert(code.end(), body.begin(), body.end());
        append_raw_block(c.image, random, tape_block_data, code);
        for (int b = below(random, 40); b > 0; --b)
            append_raw_block(c.image, random, tape_block_data, random_bytes(random, 254));
        break;
    }
    case 7:
        c.kind = "sync bytes without blocks";
        for (int n = below(random, 500); n > 0; --n) {
            static const uint8_t bytes[] = {tape_sync_first, tape_sync_second, tape_leader_byte, 0x00};
            c.image.push_back(bytes[below(random, std::size(bytes))]);
        }
        break;
    default:
        c.kind = "sound files";
        for (int f = 1 + below(random, 3); f > 0; --f)
            sound_file(c.image, random_name(random));
        break;
    }
    // a name of a header on the tape, or none (the next file), or one not there
    std::vector<std::string> names;
    for (const TapeBlock& block : read_tape(c.image).blocks) {
        std::string name;
        if (block.type == tape_block_header && block.payload.size() >= 11 && typable_name(block.payload.data(), name))
            names.push_back(name);
    }
    const int pick = below(random, 4);
    c.name = pick == 0 ? "" : pick == 1 || names.empty() ? random_name(random)
                                                         : names[static_cast<std::size_t>(below(random, static_cast<int>(names.size())))];
    return c;
}

std::string described(const std::string& kind, int number, const Bytes& image, const std::string& command)
{
    std::ostringstream text;
    text << "case " << number << " (" << kind << ", " << image.size() << " bytes), command \"" << command << "\"";
    return text.str();
}

// The tape service's stop without its error box, whose opening waits
// 100 ms: the machine is reset all the same. The box is the tape tests'.
void reset_only(int message)
{
    tape_messages.push_back(message);
    machine_reset();
}

class Fuzz : public EndToEnd {
protected:
    void SetUp() override
    {
        EndToEnd::SetUp();
        tape_stop = reset_only;
        settings.frame_skip = 64;  // the screen is read from video memory: few frames need drawing
    }

    // The frames the slowest command needed, for the record.
    int slowest = 0;
    // The last command said it loaded a file.
    bool loaded_something = false;

    // Types the command and waits for the prompt; then C must clear the
    // screen and give the prompt again at once.
    bool answers(const std::string& command, int limit)
    {
        type(command + "\n", 0);
        const int frames = run_until(monitor_prompt_shown, limit);
        if (frames < 0)
            return false;
        slowest = std::max(slowest, frames);
        loaded_something = find_row(" charg\x80 en ") >= 0;
        type("C\n", 0);
        return run_until([] { return monitor_prompt_shown() && system_byte(cursor_row_address) == 0; }, 60) >= 0;
    }
};

TEST_F(Fuzz, DamagedDisksAreListedAndLoadedFromWithoutHarm)
{
    Random random(20240305);
    settings.disk_write_protect = 1;
    int loaded = 0;
    enter_monitor();
    for (int n = 0; n < disk_cases; ++n) {
        const DiskCase c = random_disk(random);
        use_disk("fuzz.fd", c.image);
        for (const std::string& command : std::vector<std::string>{"I", "L 0:" + c.name}) {
            const std::string where = described(c.kind, n, c.image, command);
            ASSERT_TRUE(answers(command, command_frames)) << where << "\n" << screen();
            ASSERT_EQ(read_file(media("fuzz.fd")), c.image) << where;
        }
        if (loaded_something)
            ++loaded;
    }
    EXPECT_TRUE(tape_messages.empty());
    // some files loaded, and some loads failed
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, disk_cases);
    RecordProperty("slowest_command_frames", slowest);
}

TEST_F(Fuzz, DamagedTapesAreLoadedFromWithoutHarm)
{
    Random random(20240306);
    settings.tape_write_protect = 1;
    int rewinds = 0;
    int loaded = 0;
    enter_monitor();
    for (int n = 0; n < tape_cases; ++n) {
        const TapeCase c = random_tape(random);
        use_tape("fuzz.k7", c.image);
        tape_messages.clear();
        const std::string command = c.name.empty() ? "L" : "L " + c.name;
        const std::string where = described(c.kind, n, c.image, command);
        type(command + "\n", 0);
        // the monitor answers, or the tape ended: the machine was reset
        const int frames = run_until([] { return monitor_prompt_shown() || start_screen_shown(); }, command_frames);
        ASSERT_GE(frames, 0) << where << "\n" << screen();
        slowest = std::max(slowest, frames);
        if (start_screen_shown()) {
            ASSERT_EQ(tape_messages, std::vector<int>{message_end_of_tape}) << where;
            EXPECT_EQ(tape_position, 0) << where;
            EXPECT_EQ(tape_block, 0) << where;
            ++rewinds;
            enter_monitor();
        } else {
            ASSERT_TRUE(tape_messages.empty()) << where;
            if (find_row(" charg\x80 en ") >= 0)
                ++loaded;
            type("C\n", 0);
            ASSERT_GE(run_until([] { return monitor_prompt_shown() && system_byte(cursor_row_address) == 0; }, 60), 0)
                << where << "\n" << screen();
        }
        ASSERT_EQ(read_file(media("fuzz.k7")), c.image) << where;
    }
    // every way out was taken: the end of the tape, a file loaded, a load refused
    EXPECT_GT(rewinds, 0);
    EXPECT_GT(loaded, 0);
    EXPECT_LT(rewinds + loaded, tape_cases);
    RecordProperty("slowest_command_frames", slowest);
}

}  // namespace
