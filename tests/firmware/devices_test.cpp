// The firmware's device work on the whole machine: tape and disk files in
// the documented formats, the boot sector, the memo cartridge, and the
// start screen's printer, light pen, joystick, music and display pages.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "firmware_machine.h"
#include "machine/io_registers.h"
#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/run_loop.h"
#include "services/media.h"
#include "shell/app.h"
#include "shell/game_controllers.h"
#include "shell/settings.h"
#include "shell/audio.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads in binary mode, so CR LF pairs in the printer's output reach the comparison untouched. A
// file that can't be opened gives an empty vector rather than an error, which is why tests first
// assert the firmware's success message.
Bytes read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole file. The stream closes on return, so the bytes are on the host's disk before
// the caller opens the image as a medium.
void write_file(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ---------------------------------------------------------------- formats, built here

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Takes the characters as they are, without padding: callers supply file names already spread over
// the 11 columns, as in "HELLO   BIN".
Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A machine-code file: one segment, then the start address.
Bytes machine_code(uint16_t load, const Bytes& code, uint16_t start)
{
    // The segment opens with 0x00, the length and the load address, high bytes first; 0xFF, two
    // zero bytes and the start address close the file. That adds ten bytes to the code: the six
    // bytes of `program` at 0x7000 with start 0x7002 become 00 00 06 70 00, the code, then FF 00
    // 00 70 02, 16 bytes in all. The length field has 16 bits.
    Bytes out = {0x00, uint8_t(code.size() >> 8), uint8_t(code.size()), uint8_t(load >> 8), uint8_t(load)};
    append(out, code);
    append(out, {0xFF, 0x00, 0x00, uint8_t(start >> 8), uint8_t(start)});
    return out;
}

// The payload must not exceed 254 bytes, because the length byte holds its size plus 2. At 254
// that byte wraps to 0x00, which the reader below undoes by subtracting 2 modulo 256; at 255 it
// would read back as a different length.
Bytes tape_block(uint8_t type, const Bytes& payload, int leader = 16)
{
    Bytes out(static_cast<std::size_t>(leader), 0x01);
    append(out, {0x3C, 0x5A, type, uint8_t(payload.size() + 2)});
    append(out, payload);
    uint8_t sum = 0;
    for (uint8_t b : payload)
        sum = uint8_t(sum + b);
    // The negated sum makes payload and checksum add up to 0 modulo 256. Type and length are not
    // covered, so an empty payload has the checksum 0x00.
    out.push_back(uint8_t(-sum));
    return out;
}

// A whole tape file: header, data blocks of at most `chunk` bytes, end.
Bytes tape_file(const std::string& name11, const Bytes& content, std::size_t chunk = 254)
{
    // The header payload is 13 bytes: the 11 characters of the name, then 0x02 and 0x00, the same
    // pair that the save test expects from the firmware.
    Bytes header = text_bytes(name11);
    append(header, {0x02, 0x00});
    Bytes out = tape_block(0x00, header);
    // The content is cut by size alone, so a segment header or the start address can straddle two
    // blocks. Machine code of 300 bytes makes 310 bytes of content, sent as blocks of 254 and 56.
    // Empty content gives a header followed directly by the end block.
    for (std::size_t at = 0; at < content.size(); at += chunk)
        append(out, tape_block(0x01, Bytes(content.begin() + static_cast<std::ptrdiff_t>(at),
                                           content.begin() + static_cast<std::ptrdiff_t>(std::min(content.size(), at + chunk)))));
    append(out, tape_block(0xFF, {}));
    return out;
}

// A block as found on the tape. A wrong checksum is recorded, not rejected, so that a test can
// assert on it; the same goes for the leader length.
struct TapeBlock {
    uint8_t type = 0;
    Bytes payload;
    bool checksum_ok = false;
    int leader = 0;
};

// Reads the blocks of a tape image by the format.
std::vector<TapeBlock> tape_blocks(const Bytes& tape)
{
    // Parsing stops at the first place that isn't a complete block and returns what came before
    // it. Tests therefore check the number of blocks or the type of the last one, since a
    // truncated tape shows up as a shorter list.
    std::vector<TapeBlock> blocks;
    std::size_t i = 0;
    while (i < tape.size()) {
        TapeBlock block;
        while (i < tape.size() && tape[i] == 0x01) {
            ++block.leader;
            ++i;
        }
        // Four bytes are needed here: the two marks, the type and the length. A leader at the very
        // end of the tape stops here too and adds no block.
        if (i + 4 > tape.size() || tape[i] != 0x3C || tape[i + 1] != 0x5A)
            break;
        block.type = tape[i + 2];
        // The cast keeps the subtraction modulo 256: a length byte of 0x00 means 254 payload
        // bytes, and 0x02 means none.
        const std::size_t length = uint8_t(tape[i + 3] - 2);
        i += 4;
        // The extra byte is the checksum, which follows the payload and isn't counted in its
        // length.
        if (i + length + 1 > tape.size())
            break;
        block.payload.assign(tape.begin() + static_cast<std::ptrdiff_t>(i), tape.begin() + static_cast<std::ptrdiff_t>(i + length));
        uint8_t sum = 0;
        for (uint8_t b : block.payload)
            sum = uint8_t(sum + b);
        block.checksum_ok = uint8_t(sum + tape[i + length]) == 0;
        i += length + 1;
        blocks.push_back(block);
    }
    return blocks;
}

// 80 tracks of 16 sectors of 256 bytes.
constexpr std::size_t face_size = 327680;
constexpr std::size_t track20 = 20 * 16 * 256;

// Tracks count from 0 but sectors from 1, hence the subtraction: track 20, sector 1 is at 81920,
// which is `track20`, and the table in sector 2 is at 82176.
std::size_t sector_offset(int track, int sector) { return static_cast<std::size_t>((track * 16 + sector - 1) * 256); }

// A face as the format service leaves it.
Bytes formatted_face()
{
    Bytes face(face_size, 0xE5);
    // Track 20 holds the block table and the directory. 0xFF marks a free block in the table, the
    // value that deleting a file puts back, so this fill frees every block before the reserved
    // ones are set below.
    std::fill_n(face.begin() + track20, 16 * 256, 0xFF);
    const std::size_t fat = sector_offset(20, 2);
    face[fat] = 0x00;
    // Table byte 1 + b describes block b, and a track holds two blocks. Bytes 41 and 42 are thus
    // blocks 40 and 41, track 20 itself, kept from being given to files.
    face[fat + 41] = 0xFE;
    face[fat + 42] = 0xFE;
    // The face has 160 blocks, described by bytes 1 to 160; the rest of the sector stands for no
    // block and is filled with the reserved mark.
    std::fill(face.begin() + static_cast<std::ptrdiff_t>(fat + 161), face.begin() + static_cast<std::ptrdiff_t>(fat + 256), 0xFE);
    return face;
}

// Puts `content` on the face as file name11 in the given blocks (8 sectors
// each) and makes its directory entry the first one.
void put_disk_file(Bytes& face, const std::string& name11, const Bytes& content, const std::vector<int>& blocks)
{
    // `blocks` must not be empty, must leave out 40 and 41, and must have room for the content:
    // bytes beyond the last block would be dropped silently. As the directory entry is always the
    // first, a second file on the same face would replace the first one's entry.
    const std::size_t fat = sector_offset(20, 2);
    std::size_t at = 0;
    int sectors_in_last = 0;
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        const int b = blocks[n];
        int used = 0;
        for (int s = 0; s < 8 && at < content.size(); ++s, ++used) {
            // An even block is sectors 1 to 8 of track b / 2, an odd one sectors 9 to 16. Block 7
            // starts at track 3, sector 9.
            const std::size_t o = sector_offset(b / 2, (b % 2) * 8 + s + 1);
            for (std::size_t k = 0; k < 256 && at < content.size(); ++k)
                face[o + k] = content[at++];
        }
        sectors_in_last = used;
        // A table byte links to the next block or, for the last one, holds 0xC0 plus the sectors
        // used in it. With 2,510 bytes in blocks 7 and 50, ten sectors are needed: byte 8 gets 50
        // and byte 51 gets 0xC2.
        face[fat + 1 + static_cast<std::size_t>(b)] = n + 1 < blocks.size() ? uint8_t(blocks[n + 1]) : uint8_t(0xC0 + used);
    }
    (void)sectors_in_last;
    // A last sector that is exactly full counts as 256 bytes, not 0, which is why the entry has a
    // two-byte field for it. For 2,510 bytes the value is 206.
    const std::size_t last_bytes = content.size() % 256 == 0 ? 256 : content.size() % 256;
    const std::size_t e = sector_offset(20, 3);
    for (std::size_t k = 0; k < 11; ++k)
        face[e + k] = uint8_t(name11[k]);
    face[e + 11] = 2;
    face[e + 12] = 0;
    face[e + 13] = uint8_t(blocks[0]);
    face[e + 14] = uint8_t(last_bytes >> 8);
    face[e + 15] = uint8_t(last_bytes);
    for (std::size_t k = 16; k < 24; ++k)
        face[e + k] = ' ';
    for (std::size_t k = 24; k < 32; ++k)
        face[e + k] = 0;
}

Bytes counting_bytes(std::size_t n)
{
    // Multiplying by 7 runs through all 256 byte values before repeating (3, 10, 17, ...), so a
    // load that is shifted by a few bytes doesn't compare equal.
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 7 + 3);
    return b;
}

bool ram_holds(uint16_t address, const Bytes& bytes)
{
    // Addresses are the processor's and go through system_ram one byte at a time, since `ram` is
    // indexed by its own offsets. An empty vector counts as held.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (ram[system_ram(static_cast<uint16_t>(address + i))] != bytes[i])
            return false;
    return true;
}

// A whole machine per test, with tape and disk images written to the media folder and opened by
// name. The tests work the firmware by typed keys, then read the screen, the memory or the image
// file.
class Devices : public FirmwareMachine {
protected:
    void SetUp() override
    {
        FirmwareMachine::SetUp();
        // Writing is allowed by default, so the save and format tests reach the medium; the error
        // test turns the disk's protection on itself.
        settings.tape_write_protect = 0;
        settings.disk_write_protect = 0;
    }
    void TearDown() override
    {
        {
            // The media are let go while the emulation is held. The inner scope ends the lock
            // before the base class's tear-down runs.
            EmulationLock lock;
            open_tape("");
            open_disk("none");
            open_tape("none");
        }
        // `settings` is global: without this reset a language or a write protection set by one
        // test would carry over into the next.
        settings = Settings{};
        FirmwareMachine::TearDown();
    }
    void use_tape(const Bytes& bytes)
    {
        // The image is complete before it is opened, and the lock covers only the opening, not the
        // host file work.
        write_file(media("t.k7"), bytes);
        EmulationLock lock;
        open_tape("t.k7");
    }
    void use_disk(const Bytes& bytes)
    {
        write_file(media("d.fd"), bytes);
        EmulationLock lock;
        open_disk("d.fd");
    }
    // 7000: LDA #'A', JSR putc, RTS
    void enter_program()
    {
        type("1");
        type("M 7000 86 41 BD E8 00 39\n");
    }
};

// The same six bytes that enter_program types in, for comparing with what was saved or loaded.
const Bytes program = {0x86, 0x41, 0xBD, 0xE8, 0x00, 0x39};

// ---------------------------------------------------------------- tape

TEST_F(Devices, TapeSaveWritesTheDocumentedBlocks)
{
    use_tape({});
    enter_program();
    // The end address is included, so 7000 to 7005 is six bytes. The start address 7002 differs
    // from the load address, so the two can't be swapped unnoticed in the saved file.
    type("S HELLO 7000 7005 7002\n", 100);
    ASSERT_GE(find_row("HELLO.BIN enregistr\x80"), 0) << screen();
    const std::vector<TapeBlock> blocks = tape_blocks(read_file(media("t.k7")));
    ASSERT_EQ(blocks.size(), 3u);
    for (const TapeBlock& b : blocks) {
        EXPECT_GE(b.leader, 16);
        EXPECT_TRUE(b.checksum_ok);
    }
    Bytes header = text_bytes("HELLO   BIN");
    append(header, {0x02, 0x00});
    EXPECT_EQ(blocks[0].type, 0x00);
    EXPECT_EQ(blocks[0].payload, header);
    EXPECT_EQ(blocks[1].type, 0x01);
    EXPECT_EQ(blocks[1].payload, machine_code(0x7000, program, 0x7002));
    EXPECT_EQ(blocks[2].type, 0xFF);
    EXPECT_TRUE(blocks[2].payload.empty());
}

TEST_F(Devices, TapeSaveSplitsLongFilesIntoDataBlocks)
{
    use_tape({});
    type("1");
    type("F 7000 72FF 5A\n");
    type("S LONG.DAT 7000 72FF\n", 400);
    ASSERT_GE(find_row("LONG.DAT enregistr\x80"), 0) << screen();
    const std::vector<TapeBlock> blocks = tape_blocks(read_file(media("t.k7")));
    ASSERT_GE(blocks.size(), 4u);
    Bytes content;
    // Skips the header and the end block. The 768 bytes plus ten of format make 778, more than
    // three full blocks, so the content has to be joined again before it is compared.
    for (std::size_t i = 1; i + 1 < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].type, 0x01);
        EXPECT_LE(blocks[i].payload.size(), 254u);
        EXPECT_TRUE(blocks[i].checksum_ok);
        append(content, blocks[i].payload);
    }
    EXPECT_EQ(blocks.back().type, 0xFF);
    // The command gave no start address; the saved one is then the first address of the range.
    EXPECT_EQ(content, machine_code(0x7000, Bytes(0x300, 0x5A), 0x7000));
}

TEST_F(Devices, TapeLoadFindsTheNamedFileAndSkipsTheOthers)
{
    const Bytes first = counting_bytes(40);
    const Bytes second = counting_bytes(300);
    Bytes tape = tape_file("FIRST   BIN", machine_code(0x8000, first, 0x8000));
    append(tape, tape_file("SECOND  BIN", machine_code(0x8100, second, 0x8110)));  // a full 254-byte block
    use_tape(tape);
    type("1");
    type("L SECOND\n", 150);
    ASSERT_GE(find_row("SECOND.BIN charg\x80 en 8100-822B"), 0) << screen();
    EXPECT_GE(find_row("Lancement en 8110"), 0) << screen();
    // 300 bytes from 0x8100 end at 0x822B, as in the message. The check at 0x8000 proves that the
    // file passed over on the way wasn't stored.
    EXPECT_TRUE(ram_holds(0x8100, second));
    EXPECT_FALSE(ram_holds(0x8000, first));
}

TEST_F(Devices, TapeLoadWithoutANameTakesTheNextFile)
{
    Bytes tape = tape_file("FIRST   BIN", machine_code(0x8000, program, 0x8000), 100);
    append(tape, tape_file("SECOND  BIN", machine_code(0x8100, program, 0x8100)));
    use_tape(tape);
    type("1");
    type("L\n", 100);
    EXPECT_GE(find_row("FIRST.BIN charg\x80 en 8000-8005"), 0) << screen();
    EXPECT_TRUE(ram_holds(0x8000, program));
}

TEST_F(Devices, TapeBlockWithAWrongChecksumIsReported)
{
    Bytes tape = tape_file("BAD     BIN", machine_code(0x8000, program, 0x8000));
    // The end block takes 21 bytes: 16 of leader, four of header and its checksum. Before it come
    // the data block's checksum and the two bytes of the start address, so this changes the
    // address's high byte from 0x80 to 0xC0 and leaves the checksum as it was.
    tape[tape.size() - 24] ^= 0x40;  // a byte of the data block
    use_tape(tape);
    type("1");
    type("L BAD\n", 100);
    EXPECT_GE(find_row("Fichier endommag\x80"), 0) << screen();
}

TEST_F(Devices, TapePageLoadsAndStartsAProgram)
{
    use_tape(tape_file("HELLO   BIN", machine_code(0x7000, program, 0x7000)));
    type("2");
    type("1");
    type("HELLO\n", 150);
    // the program printed its A, then the start screen came back
    EXPECT_TRUE(ram_holds(0x7000, program));
    EXPECT_EQ(trimmed_row(7), "Nous sommes le mardi 5 mars 2024") << screen();
}

// ---------------------------------------------------------------- disk

TEST_F(Devices, DiskPageFormatsTheFace)
{
    // A face of only 100 bytes, all zero: formatting has to bring the image to its full 327,680
    // bytes, which the comparison of the whole file checks.
    use_disk(Bytes(100, 0x00));
    type("3");
    type("5");
    type("O", 200);
    // The literal is split because a hexadecimal escape takes in all the hex digits that follow:
    // joined, the e would become part of the character code.
    EXPECT_GE(find_row("Disquette format\x80" "e"), 0) << screen();
    EXPECT_EQ(read_file(media("d.fd")), formatted_face());
}

TEST_F(Devices, DiskSaveWritesTheDirectoryAndTheTable)
{
    use_disk(formatted_face());
    enter_program();
    type("S 0:HELLO 7000 7005\n", 100);
    ASSERT_GE(find_row("HELLO.BIN enregistr\x80"), 0) << screen();
    const Bytes face = read_file(media("d.fd"));
    const std::size_t entry = sector_offset(20, 3);
    EXPECT_EQ(Bytes(face.begin() + static_cast<std::ptrdiff_t>(entry), face.begin() + static_cast<std::ptrdiff_t>(entry + 11)),
              text_bytes("HELLO   BIN"));
    EXPECT_EQ(face[entry + 11], 2);     // machine code
    EXPECT_EQ(face[entry + 12], 0x00);  // binary
    const int block = face[entry + 13];
    // Stops the test before the block number is used as an index: a value such as 0xFF would point
    // past the end of the face.
    ASSERT_LT(block, 160);
    const Bytes content = machine_code(0x7000, program, 0x7000);
    EXPECT_EQ(face[entry + 14], 0);
    EXPECT_EQ(face[entry + 15], content.size());
    EXPECT_EQ(Bytes(face.begin() + static_cast<std::ptrdiff_t>(entry + 16), face.begin() + static_cast<std::ptrdiff_t>(entry + 24)),
              text_bytes("        "));
    // Day, month and year of the saving, the year without its century: the date that the start
    // screen shows, 5 March 2024.
    EXPECT_EQ(face[entry + 24], 5);
    EXPECT_EQ(face[entry + 25], 3);
    EXPECT_EQ(face[entry + 26], 24);
    for (std::size_t k = 27; k < 32; ++k)
        EXPECT_EQ(face[entry + k], 0);
    // The last block of its chain, with one sector used: 16 bytes fit in a single sector.
    EXPECT_EQ(face[sector_offset(20, 2) + 1 + static_cast<std::size_t>(block)], 0xC1);
    const std::size_t data = sector_offset(block / 2, (block % 2) * 8 + 1);
    EXPECT_EQ(Bytes(face.begin() + static_cast<std::ptrdiff_t>(data), face.begin() + static_cast<std::ptrdiff_t>(data + content.size())), content);
    // the directory says so too
    type("I\n", 60);
    EXPECT_GE(find_row("HELLO   .BIN  2 1 Ko"), 0) << screen();
    // 160 blocks, less the two of track 20 and the one just taken.
    EXPECT_GE(find_row("157 blocs libres"), 0) << screen();
}

// The directory in English: sizes in KB.
TEST_F(Devices, DiskDirectoryInEnglishGivesSizesInKilobytes)
{
    settings.language = language_english;
    {
        EmulationLock lock;
        // The machine is started again after the language is set and before the disk goes in, so
        // that the firmware comes up in English.
        power_on();
    }
    run(50);
    use_disk(formatted_face());
    enter_program();
    type("S 0:HELLO 7000 7005\n", 100);
    type("I\n", 60);
    EXPECT_GE(find_row("HELLO   .BIN  2 1 KB"), 0) << screen();
    EXPECT_GE(find_row("157 free blocks (2 KB each)"), 0) << screen();
    EXPECT_LT(find_row("Ko"), 0) << screen();
}

TEST_F(Devices, DiskLoadFollowsTheChainOfBlocks)
{
    Bytes face = formatted_face();
    const Bytes code = counting_bytes(2500);  // 2505 bytes: 10 sectors, two blocks
    // The two blocks are far apart, so a loader that simply read on from block 7 would bring in
    // filler bytes after the eighth sector.
    put_disk_file(face, "BIG     BIN", machine_code(0x8000, code, 0x8123), {7, 50});
    use_disk(face);
    type("1");
    type("L 0:BIG\n", 100);
    ASSERT_GE(find_row("BIG.BIN charg\x80 en 8000-89C3"), 0) << screen();
    EXPECT_GE(find_row("Lancement en 8123"), 0) << screen();
    EXPECT_TRUE(ram_holds(0x8000, code));
}

TEST_F(Devices, DiskDeleteFreesTheEntryAndTheBlocks)
{
    Bytes face = formatted_face();
    put_disk_file(face, "OLD     BIN", machine_code(0x8000, counting_bytes(2500), 0x8000), {7, 50});
    use_disk(face);
    type("1");
    type("X 0:OLD\n", 100);
    const Bytes after = read_file(media("d.fd"));
    EXPECT_EQ(after[sector_offset(20, 3)], 0x00);
    // Bytes 8 and 51 are those of blocks 7 and 50: the whole chain has to be freed, not just its
    // first block. The entry itself is released by a 0x00 in the first byte of its name.
    EXPECT_EQ(after[sector_offset(20, 2) + 8], 0xFF);
    EXPECT_EQ(after[sector_offset(20, 2) + 51], 0xFF);
    type("L 0:OLD\n", 60);
    EXPECT_GE(find_row("Fichier introuvable"), 0) << screen();
}

TEST_F(Devices, DiskErrorsAreSaid)
{
    type("1");
    type("I\n", 60);
    EXPECT_GE(find_row("Pas de disquette"), 0) << screen();
    use_disk(formatted_face());
    // The protection stays on for the rest of this test. Loading still gets as far as searching
    // the directory, and the bad addresses and the bad name are reported in place of the
    // protection.
    settings.disk_write_protect = 1;
    type("S 0:X 7000 7001\n", 60);
    EXPECT_GE(find_row("Disquette prot\x80g\x80" "e en \x80" "criture"), 0) << screen();
    type("L 0:NOPE\n", 60);
    EXPECT_GE(find_row("Fichier introuvable"), 0) << screen();
    type("S 0:X 1000 1001\n", 60);
    EXPECT_GE(find_row("Adresses interdites"), 0) << screen();
    type("S 0:TOOLONGNAME 7000 7001\n", 60);
    EXPECT_GE(find_row("Nom de fichier incorrect"), 0) << screen();
}

TEST_F(Devices, BootSectorRunsFromTheDiskPage)
{
    Bytes face = formatted_face();
    // "BOOT", then LDA #$42, STA $7000, BRA *, and a byte that makes the sum 0
    Bytes boot = text_bytes("BOOT");
    append(boot, {0x86, 0x42, 0xB7, 0x70, 0x00, 0x20, 0xFE});
    boot.resize(256, 0);
    uint8_t sum = 0;
    for (std::size_t i = 0; i < 255; ++i)
        sum = uint8_t(sum + boot[i]);
    // The loop adds up the first 255 bytes, here 0x41 modulo 256, so the last byte becomes 0xBF.
    // The sector is then copied to the beginning of the face, track 0, sector 1.
    boot[255] = uint8_t(-sum);
    std::copy(boot.begin(), boot.end(), face.begin());
    use_disk(face);
    type("3");
    type("6", 30);
    EXPECT_EQ(ram[system_ram(0x7000)], 0x42);
}

TEST_F(Devices, ASectorThatIsNoBootSectorIsRefused)
{
    // A freshly formatted first sector is 256 times 0xE5, whose sum is already 0 modulo 256. Its
    // refusal therefore rests on the absent "BOOT" mark, not on the checksum.
    use_disk(formatted_face());
    type("3");
    type("6", 30);
    EXPECT_GE(find_row("Pas de secteur de d\x80marrage"), 0) << screen();
}

// ---------------------------------------------------------------- memo cartridge

Bytes cartridge(const std::string& name, bool right_sum)
{
    Bytes image(16384, 0x00);
    // LDA #$5A, STA $7000, BRA *
    const Bytes code = {0x86, 0x5A, 0xB7, 0x70, 0x00, 0x20, 0xFE};
    std::copy(code.begin(), code.end(), image.begin() + 0x100);
    // The name and its end mark 0x04 must stay below 0x3FFC, where the sum is stored, which leaves
    // room for 27 characters at most.
    std::copy(name.begin(), name.end(), image.begin() + 0x3FE0);
    image[0x3FE0 + name.size()] = 0x04;
    unsigned sum = 0;
    // Covers the 28 bytes from the name up to the sum, not the code. For "SUPER JEU" with its end
    // mark the total is 0x0297, stored high byte first; the wrong variant stores 0x0298.
    for (std::size_t i = 0x3FE0; i < 0x3FFC; ++i)
        sum += image[i];
    if (!right_sum)
        ++sum;
    image[0x3FFC] = uint8_t(sum >> 8);
    image[0x3FFD] = uint8_t(sum);
    // The last word is 0x0100, the offset at which the code was placed above.
    image[0x3FFE] = 0x01;
    image[0x3FFF] = 0x00;
    return image;
}

TEST_F(Devices, StartScreenOffersAValidCartridgeByItsName)
{
    write_file(media("c.rom"), cartridge("SUPER JEU", true));
    {
        EmulationLock lock;
        load_cartridge("c.rom");
    }
    run(50);
    EXPECT_EQ(row_text(19).find("9  SUPER JEU"), 2u) << screen();
    type("9", 10);
    EXPECT_EQ(ram[system_ram(0x7000)], 0x5A);
}

TEST_F(Devices, CartridgeWithAWrongSumIsNotOffered)
{
    write_file(media("c.rom"), cartridge("SUPER JEU", false));
    {
        EmulationLock lock;
        load_cartridge("c.rom");
    }
    run(50);
    EXPECT_EQ(find_row("SUPER JEU"), -1) << screen();
    type("9", 10);
    // The code would have stored 0x5A, so this shows that key 9 doesn't start the cartridge
    // either, beyond its name not being listed.
    EXPECT_NE(ram[system_ram(0x7000)], 0x5A);
}

// ---------------------------------------------------------------- other pages

TEST_F(Devices, PrinterPagePrintsATestPageAndTypedLines)
{
    type("4", 100);
    type("Bonjour\n", 30);
    const Bytes printed = read_file(folder / "kavrel-printer.txt");
    Bytes expected = text_bytes("KAVREL\r\nNous sommes le mardi 5 mars 2024\r\n");
    // The test page prints the 95 characters from space to tilde. The line typed afterwards is
    // expected in capitals, and since the whole file is compared, a stray byte anywhere fails the
    // test.
    for (int c = 0x20; c < 0x7F; ++c)
        expected.push_back(uint8_t(c));
    append(expected, text_bytes("\r\nBONJOUR\r\n"));
    EXPECT_EQ(printed, expected);
}

TEST_F(Devices, LightPenDrawsWhereTheButtonIsHeld)
{
    type("5", 20);
    light_pen_x = 201;  // column 100 of 320
    light_pen_y = 100;
    mouse_button_down = 1;
    run(10);
    mouse_button_down = 0;
    // line 100, byte 12 of the line, bit 3
    EXPECT_NE(ram[0x2000 + 100 * 40 + 12] & 0x08, 0);
    // The line just below stays blank: a pen held still leaves a dot, not a blot.
    EXPECT_EQ(ram[0x2000 + 101 * 40 + 12], 0x00);
    light_pen_x = 0;
    light_pen_y = 0;
}

// A fast stroke: the pen jumps between two reads, and the page joins the
// positions of one stroke with a line; a new stroke is not joined to the
// last one.
TEST_F(Devices, LightPenJoinsTheSuccessivePositionsOfAStroke)
{
    // A line takes 40 bytes, with its leftmost pixel in the top bit of the first one.
    auto pixel = [](int x, int y) { return (ram[static_cast<std::size_t>(0x2000 + y * 40 + x / 8)] & (0x80 >> (x % 8))) != 0; };
    auto pen_at = [](int x, int y) {
        light_pen_x = 2 * x + 1;  // the page's columns are 320 across
        light_pen_y = y;
    };
    type("5", 20);
    pen_at(20, 50);
    mouse_button_down = 1;
    run(3);
    pen_at(120, 90);
    run(3);
    pen_at(120, 30);
    run(3);
    mouse_button_down = 0;
    run(3);
    for (int x = 20; x <= 120; ++x) {
        // At x = 70 this gives 50 + 2050 / 100 = 70. One row either way is accepted, so the
        // firmware may round its line differently.
        const int y = 50 + ((x - 20) * 40 + 50) / 100;  // the ideal line, rounded
        EXPECT_TRUE(pixel(x, y) || pixel(x, y - 1) || pixel(x, y + 1)) << x << "," << y;
    }
    for (int y = 30; y <= 90; ++y)
        EXPECT_TRUE(pixel(120, y)) << "the vertical line at " << y;
    // This is the midpoint between the first position and the third, so it would be lit if those
    // two were joined directly.
    EXPECT_FALSE(pixel(70, 40)) << "only the lines were drawn";

    // Released, then pressed elsewhere: a new stroke, not joined.
    pen_at(200, 150);
    mouse_button_down = 1;
    run(3);
    mouse_button_down = 0;
    run(3);
    EXPECT_TRUE(pixel(200, 150));
    // Midway between (120, 30), where the last stroke ended, and (200, 150). The point checked
    // next is midway between (120, 90) and the new stroke, for a join to the earlier corner.
    EXPECT_FALSE(pixel(160, 90)) << "joined across a release";
    EXPECT_FALSE(pixel(160, 120));
    light_pen_x = 0;
    light_pen_y = 0;
}

TEST_F(Devices, JoystickPageLightsWhatIsActive)
{
    type("6", 20);
    // row 7 holds "haut bas gauche droite ACTION" for joystick 0, from column 4
    auto colour_at = [](int row, int col) { return (ram[static_cast<std::size_t>(row * 320 + col)] >> 3) & 7; };
    EXPECT_EQ(colour_at(7, 4), 0) << "grey: bit 6 clear, colour 8";
    {
        EmulationLock lock;
        joystick_event(0, key_held);  // joystick 0 up
    }
    run(10);
    EXPECT_EQ(row_text(7).find("haut"), 4u) << screen();
    EXPECT_EQ(colour_at(7, 4), 3) << "yellow";
    EXPECT_EQ(colour_at(7, 9), 0) << "down is not active";
    {
        EmulationLock lock;
        joystick_event(0, key_released);
    }
}

// A host game controller drives the same lines: its stick lights the
// firmware's joystick page as the keypad does.
TEST_F(Devices, JoystickPageFollowsAGameController)
{
    type("6", 20);
    auto colour_at = [](int row, int col) { return (ram[static_cast<std::size_t>(row * 320 + col)] >> 3) & 7; };
    bind_game_controller(0, 0);
    // Builds the SDL event by hand and gives it straight to the handler, so no real controller or
    // event queue is needed. On axis 1 positive values point down, and 0 is the stick at rest.
    auto axis = [](int number, int value) {
        SDL_Event e{};
        e.type = SDL_JOYAXISMOTION;
        e.jaxis.which = 0;
        e.jaxis.axis = static_cast<Uint8>(number);
        e.jaxis.value = static_cast<Sint16>(value);
        EmulationLock lock;
        on_game_controller_event(e);
    };
    axis(1, 32767);  // down
    run(10);
    EXPECT_EQ(colour_at(7, 9), 3) << "down lit in yellow\n" << screen();
    EXPECT_EQ(colour_at(7, 4), 0) << "up is not active";
    axis(1, 0);
    run(10);
    EXPECT_EQ(colour_at(7, 9), 0) << "down let go";
    close_game_controllers();
}

TEST_F(Devices, MusicPagePlaysThroughTheSoundConverter)
{
    type("7", 0);
    int changes = 0;
    int last = dac_level;
    for (int i = 0; i < 400; ++i) {
        // The level is sampled once a frame, far more slowly than the sound moves, so the count is
        // only a lower bound: enough to tell playing from silence.
        run(1);
        if (dac_level != last)
            ++changes;
        last = dac_level;
    }
    EXPECT_GT(changes, 20);
    EXPECT_GE(find_row("Au clair de la lune"), 0) << screen();
}

// The notes are named as they play: solfege in French, letters in English.
TEST_F(Devices, MusicPageNamesTheNotesInTheLanguage)
{
    const std::pair<int, const char*> names[] = {{language_french, "do do do r\x80 mi r\x80 do mi r\x80"},
                                                 {language_english, "C C C D E D C E D"}};
    for (const auto& [language, notes] : names) {
        settings.language = language;
        {
            EmulationLock lock;
            power_on();
        }
        run(50);
        type("7", 400);
        // rfind from position 0 tests that the row begins with the notes, whatever follows them.
        // They stand two rows below the title; if the title isn't found, row 1 is read instead and
        // the comparison fails.
        EXPECT_EQ(row_text(find_row("Au clair de la lune") + 2).rfind(notes, 0), 0u) << screen();
        type(" ", 10);
    }
}

TEST_F(Devices, DisplayModesPageShowsEachMode)
{
    type("8");
    const uint8_t modes[] = {0x00, 0x7B, 0x21, 0x41, 0x2A};
    for (uint8_t mode : modes) {
        // The first space shows a mode's picture and the second returns to the plain display, with
        // the register back at 0x00. After the fifth pair the start screen has to be there again.
        type(" ", 40);
        EXPECT_EQ(io_registers[io_index(0xE7DC)], mode);
        type(" ", 10);
        EXPECT_EQ(io_registers[io_index(0xE7DC)], 0x00);
    }
    EXPECT_EQ(trimmed_row(7), "Nous sommes le mardi 5 mars 2024") << screen();
}

// While a mode's picture is shown no text cursor blinks into it: the video
// memory stays as the picture left it, over several blink periods.
TEST_F(Devices, NoCursorBlinksOverTheDisplayModesPictures)
{
    type("8");
    for (int picture = 0; picture < 5; ++picture) {
        SCOPED_TRACE(picture);
        type(" ", 40);
        // The first 0x4000 bytes hold both planes of the page, colours and forms, so a cursor
        // drawn in either one is caught.
        const std::vector<uint8_t> drawn(ram.begin(), ram.begin() + 0x4000);
        // Eight steps of 13 frames span 104 frames, about four blink periods. A step is shorter
        // than a period, so a cursor that appeared in one and vanished in the next would still be
        // sampled.
        for (int step = 0; step < 8; ++step) {  // a blink every 25 frames
            run(13);
            EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), ram.begin())) << "the picture changed at step " << step;
        }
        type(" ", 10);
    }
}

}  // namespace
