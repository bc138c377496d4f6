// BASIC's file channels in internal bank 2, called on the whole machine by
// a small driver assembled into RAM: data files written and read back on
// disk and tape, the images checked with the media library, and the
// errors each device failure gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpu6809/cpu.h"
#include "firmware/firmware_machine.h"
#include "machine/memory_map.h"
#include "services/disk.h"
#include "services/formats/disk.h"
#include "services/formats/machine_code.h"
#include "services/formats/tape.h"
#include "services/tape.h"
#include "shell/audio.h"
#include "shell/settings.h"
#include "tools/asm/assembler.h"

namespace {

// BASIC's error numbers the channels give.
constexpr int e_out_of_memory = 7, e_bad_file_number = 52, e_file_not_found = 53, e_bad_file_mode = 54,
              e_file_already_open = 55, e_device_io = 57, e_disk_full = 61, e_input_past_end = 62,
              e_bad_file_name = 64, e_write_protected = 70, e_disk_not_ready = 71;

// Firmware and BASIC addresses the driver and the checks use.
constexpr uint16_t file_type_at = 0x607C, file_mode_at = 0x607D, file_start_at = 0x607E, file_end_at = 0x6080,
                   file_exec_at = 0x6082, device_def_at = 0x687F, txttab_at = 0x6840, vartab_at = 0x6842,
                   channel_blocks = 0x68E0, program_start = 0x7000;
// The file name's text starts right where the driver's 0x300 bytes end. The data buffer lies well
// above both, so a transfer of several thousand bytes does not reach the driver.
constexpr uint16_t name_text = 0x9300, data_area = 0xA000;

// The driver takes its arguments from fixed cells and leaves its results in others. Each routine
// first sets the direct page and the bank through start2, which keeps its own return address in U,
// then ends at finish. There CC is pushed before the stores, since they change some flags, and
// DONE is set last, once the results are complete. The endless loop at halt holds the processor
// until the test sets PC again. RES_N is the count left for put_many but the count read for
// get_many.
const char* const driver_source = R"(
        INCLUDE "include/kavrel.inc"
        INCLUDE "basic/basic.inc"
        INCLUDE "basic/files_entries.inc"
        ORG $9000
ENTRY   RMB 2
ARG_D   RMB 2
ARG_X   RMB 2
ARG_N   RMB 2
RES_D   RMB 2
RES_X   RMB 2
RES_N   RMB 2
RES_CC  RMB 1
DONE    RMB 1
start   LDA #BASIC_DP
        TFR A,DP
        LDD #$0201
        JSR K_SETBANK
        RTS
* calls [ENTRY] with D and X
call_entry
        BSR start2
        LDD ARG_D
        LDX ARG_X
        JSR [ENTRY]
        BRA finish
start2  PULS U
        JSR start
        JMP ,U
* puts ARG_N bytes from ARG_X to channel ARG_D (high byte)
put_many
        BSR start2
        LDX ARG_X
        LDY ARG_N
        BEQ .done
.loop   LDB ,X+
        LDA ARG_D
        JSR B2F_PUT
        BCS .done
        LEAY -1,Y
        BNE .loop
        CLRB
.done   STY RES_N
        BRA finish
* reads channel ARG_D (high byte) into ARG_X until a failure or ARG_N bytes
get_many
        BSR start2
        LDX ARG_X
        LDY #0
.loop   CMPY ARG_N
        BEQ .done
        LDA ARG_D
        JSR B2F_GET
        BCS .done
        STB ,X+
        LEAY 1,Y
        BRA .loop
.done   STY RES_N
finish  PSHS CC
        STD RES_D
        STX RES_X
        PULS A
        STA RES_CC
        LDA #1
        STA DONE
halt    BRA halt
)";

struct Result {
    bool carry = false;
    uint8_t a = 0, b = 0;
    uint16_t x = 0, n = 0;
    // B is an error number only when carry is set; otherwise it is an ordinary result, such as the
    // 0xFF that the EOF entry gives at the end of a file.
    int error() const { return carry ? b : 0; }
};

// A file that cannot be opened gives an empty string of bytes, not a failure here; the checks made
// on the content show it.
Bytes read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Any earlier file of that name is emptied first, and the stream is closed on return, so the image
// is complete before a caller opens it as a disk or tape.
void write_file(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes counting(std::size_t n, unsigned seed = 3)
{
    Bytes b(n);
    // i * 7 alone would repeat every 256 bytes; i / 251 shifts the pattern so that a block stored
    // twice or in the wrong place is noticed. With seed 3, byte 0 is 3 and byte 256 is 4.
    for (std::size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 7 + seed + i / 251);
    return b;
}

// Equal byte strings; on a difference, says their sizes and where they part.
::testing::AssertionResult same_bytes(const Bytes& got, const Bytes& expected)
{
    if (got == expected)
        return ::testing::AssertionSuccess();
    // When one string is the beginning of the other, the loop stops at the shorter one's size:
    // 4096 good bytes out of 5000 are reported as differing at 4096.
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure() << got.size() << " bytes where " << expected.size()
                                         << " were expected, first difference at " << at;
}

// Fixture that calls the bank 2 entries through the RAM driver. The helpers build on each other:
// name, open, close and eof go through call, which like put and get goes through run_driver.
// Images are host files, written by use_disk and use_tape before they are opened and read back
// from the host for the checks, so a test compares what BASIC sees with what really reached the
// medium.
class Channels : public FirmwareMachine {
protected:
    // Assembled again for each test. Its symbols give the driver's cells and routines as well as
    // the B2F_ entries, which come from the included firmware source.
    AsmResult driver;

    void SetUp() override
    {
        FirmwareMachine::SetUp();
        // The tests write to their media, so both protections start off; the one test that turns
        // protection on relies on TearDown's fresh Settings if it stops early.
        settings.tape_write_protect = 0;
        settings.disk_write_protect = 0;
        assemble_text(driver, driver_source, "driver.asm", {std::string(KAVREL_SOURCE_DIR) + "/firmware"});
        ASSERT_TRUE(driver.ok()) << driver.errors.front();
        EmulationLock lock;
        // Copies just the bytes the assembly wrote, and none from 0x9300 on: a driver that grew
        // past that address would be cut off without a message and would meet the file name's
        // text.
        for (uint32_t a = 0x9000; a < 0x9300; ++a)
            if (driver.written[a])
                mem_write(uint16_t(a), driver.memory[a]);
        // Zeroes the 32 bytes from 0x68E0 to 0x68FF, so that no channel counts as open when a test
        // starts.
        for (uint16_t a = channel_blocks; a < 0x6900; ++a)
            mem_write(a, 0);
        // Device 0 becomes the default, so a name without a prefix, such as "LOG", goes to the
        // first disk drive.
        mem_write(device_def_at, 0);
        // The program check compares links with real addresses, so the start of the program has to
        // be the 0x7000 used in the test images.
        poke_word(txttab_at, program_start);
    }
    void TearDown() override
    {
        {
            // The inner block ends the lock before the base class takes the machine down.
            EmulationLock lock;
            open_tape("none");
            open_disk("none");
        }
        settings = Settings{};
        FirmwareMachine::TearDown();
    }

    uint16_t symbol(const std::string& name) { return uint16_t(driver.symbols.at(name)); }
    // Words are stored high byte first, as the 6809 reads them: 0x8010 becomes 0x80 and then 0x10.
    static void poke_word(uint16_t a, uint16_t v)
    {
        mem_write(a, uint8_t(v >> 8));
        mem_write(uint16_t(a + 1), uint8_t(v));
    }
    static uint16_t peek_word(uint16_t a) { return uint16_t(mem_read(a) << 8 | mem_read(uint16_t(a + 1))); }

    // Runs the driver routine `at` until it is done.
    Result run_driver(const std::string& at, uint16_t d, uint16_t x, uint16_t n = 0, uint16_t entry = 0)
    {
        {
            EmulationLock lock;
            poke_word(symbol("ENTRY"), entry);
            poke_word(symbol("ARG_D"), d);
            poke_word(symbol("ARG_X"), x);
            poke_word(symbol("ARG_N"), n);
            // DONE still holds 1 from the previous routine; without this the wait below would end
            // at once and return old results.
            mem_write(symbol("DONE"), 0);
            // The routine is entered by setting PC, with no return address on the stack, which is
            // why it must end in a loop and not in RTS. The stack grows down from 0x8F00, away
            // from the driver at 0x9000, and CC at 0 leaves the interrupts unmasked.
            cpu.PC = symbol(at);
            cpu.S = 0x8F00;
            cpu.CC = 0;
        }
        // The wait is limited to 3000 frames so that a routine that hangs fails its test instead
        // of blocking the run. The lock is taken anew after each frame and is not held while run
        // works.
        for (int frames = 0; frames < 3000; ++frames) {
            run(1);
            EmulationLock lock;
            if (mem_read(symbol("DONE")) == 1) {
                Result r;
                // Carry is bit 0 of the saved CC. RES_D was stored from D, so its first byte is A
                // and its second is B.
                r.carry = mem_read(symbol("RES_CC")) & 1;
                r.a = mem_read(symbol("RES_D"));
                r.b = mem_read(uint16_t(symbol("RES_D") + 1));
                r.x = peek_word(symbol("RES_X"));
                r.n = peek_word(symbol("RES_N"));
                return r;
            }
        }
        // The zero Result returned after this has error() 0 and would look like success to the
        // caller, so the failure has to be recorded here.
        ADD_FAILURE() << at << " did not come back";
        return {};
    }
    Result call(uint16_t entry, uint8_t a, uint8_t b, uint16_t x = 0)
    {
        // A and B travel as one word: 0x20 and 0x00 reach the entry as D = 0x2000.
        return run_driver("call_entry", uint16_t(a << 8 | b), x, 0, entry);
    }

    // The file name entry, with the text put in RAM first.
    Result name(const std::string& text, int extension)
    {
        {
            EmulationLock lock;
            for (std::size_t i = 0; i < text.size(); ++i)
                mem_write(uint16_t(name_text + i), uint8_t(text[i]));
        }
        // The text has no end mark, so its length goes in B. A chooses the extension given to a
        // name that has none: 0 for BAS, 1 for DAT, 2 for BIN.
        return call(b2f("NAME"), uint8_t(extension), uint8_t(text.size()), name_text);
    }
    static std::string file_name()
    {
        EmulationLock lock;
        std::string s;
        // Eleven bytes follow the device number at 0x6070: eight of name and three of extension,
        // filled up with blanks and without a dot.
        for (uint16_t a = 0x6071; a < 0x607C; ++a)
            s += char(mem_read(a));
        return s;
    }
    // The device the last name chose: the drive number for a disk, 0xFF for CASS: and 0xFE for
    // LPRT:.
    static int file_dev()
    {
        EmulationLock lock;
        return mem_read(0x6070);
    }

    uint16_t b2f(const std::string& name) { return symbol("B2F_" + name); }

    int open(int channel, char mode, const std::string& file, uint8_t type = file_type_data,
             uint8_t file_mode = file_mode_text)
    {
        // Extension 1 makes DAT the default, which is why the tests open "LOG" and then look for
        // LOG.DAT in the image. If the name is refused, OPEN is not called and the name's own
        // error is returned.
        const Result n = name(file, 1);
        if (n.carry)
            return n.b;
        {
            EmulationLock lock;
            // OPEN gets the type and the mode from these work area bytes, while the channel and
            // the letter I, O or A go in registers.
            mem_write(file_type_at, type);
            mem_write(file_mode_at, file_mode);
        }
        return call(b2f("OPEN"), uint8_t(channel), uint8_t(mode)).error();
    }
    int close(int channel) { return call(b2f("CLOSE"), uint8_t(channel), 0).error(); }
    int put(int channel, const Bytes& bytes)
    {
        {
            EmulationLock lock;
            for (std::size_t i = 0; i < bytes.size(); ++i)
                mem_write(uint16_t(data_area + i), bytes[i]);
        }
        // put_many reads the channel from the high byte of ARG_D, hence the shift. It stops at the
        // first byte refused, so the error returned is the one that ended the transfer.
        return run_driver("put_many", uint16_t(channel << 8), data_area, uint16_t(bytes.size())).error();
    }
    // Reads up to `most` bytes: the bytes, and the error that stopped it.
    Bytes get(int channel, std::size_t most, int& error)
    {
        // Reading stops without an error once `most` bytes have come. A test that wants to meet
        // the end of the file therefore asks for more than it holds.
        const Result r = run_driver("get_many", uint16_t(channel << 8), data_area, uint16_t(most));
        error = r.error();
        // Sized by the count really read, so bytes that came before a failure are returned
        // together with its error.
        Bytes out(r.n);
        EmulationLock lock;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = mem_read(uint16_t(data_area + i));
        return out;
    }
    int eof(int channel, bool& at_end)
    {
        const Result r = call(b2f("EOF"), uint8_t(channel), 0);
        // B says whether the end is reached only if the call succeeded; after a failure it is the
        // error number, so the returned error has to be looked at as well.
        at_end = r.b == 0xFF;
        return r.error();
    }

    void use_disk(const Bytes& image)
    {
        write_file(media("d.fd"), image);
        EmulationLock lock;
        open_disk("d.fd");
    }
    void use_tape(const Bytes& image)
    {
        write_file(media("t.k7"), image);
        EmulationLock lock;
        open_tape("t.k7");
    }
    // Opening the same image again puts the tape back at its start while keeping what was recorded
    // on it.
    void rewind_tape()
    {
        EmulationLock lock;
        open_tape("t.k7");
    }
    // Reads the host's file and not the machine's memory, so data still held in a channel's buffer
    // does not show up here.
    Bytes disk() const { return read_file(media("d.fd")); }

    // The content of a file of the disk image, by the media library.
    static bool disk_file(const Bytes& image, const std::string& name, Bytes& content, DirectoryEntry& entry,
                          std::string& problem)
    {
        FileHeader header;
        // The steps depend on each other: the name gives the header to look for, and the entry
        // found gives the blocks to read. The first one that fails ends the chain and leaves its
        // reason in `problem`.
        return parse_file_name(name, header, problem) && find_disk_file(image, header, entry, problem) &&
               read_disk_file(image, entry, content, problem);
    }
};

// ---------------------------------------------------------------- names

TEST_F(Channels, NamesTakeADeviceAndADefaultExtension)
{
    struct Case {
        const char* text;
        int extension;
        int device;
        const char* name11;
    };
    // A drive number is taken off the name: "3:Game.b" is device 3 with GAME and B, each padded
    // with blanks. A dot with nothing after it counts as an extension, so "NAME." gets three
    // blanks and not BAS. A device alone leaves the name blank, with no default extension.
    const Case cases[] = {
        {"demo", 0, 0, "DEMO    BAS"},
        {"0:demo", 1, 0, "DEMO    DAT"},
        {"3:Game.b", 0, 3, "GAME    B  "},
        {"CASS:intro", 2, 0xFF, "INTRO   BIN"},
        {"cass:", 0, 0xFF, "           "},
        {"LPRT:", 0, 0xFE, "           "},
        {"12345678.ABC", 0, 0, "12345678ABC"},
        {"NAME.", 0, 0, "NAME       "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Result r = name(c.text, c.extension);
        ASSERT_FALSE(r.carry) << int(r.b);
        EXPECT_EQ(file_dev(), c.device);
        EXPECT_EQ(file_name(), c.name11);
    }
    // In order: a name of nine letters, an extension of four, a space inside, a drive past 3, an
    // unknown device, a quote and a second dot.
    for (const char* bad : {"123456789", "A.BCDE", "A B", "4:X", "A:B", "\"X", "X.Y.Z"}) {
        SCOPED_TRACE(bad);
        const Result r = name(bad, 0);
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.b, e_bad_file_name);
    }
    // The media tools give a new file only a name BASIC can give: each
    // character, in a name and in an extension, is taken by both or by
    // neither, and made the same.
    for (int c = 1; c < 256; ++c) {
        for (const std::string& text : {"A" + std::string(1, char(c)) + "B.E", "A.E" + std::string(1, char(c))}) {
            SCOPED_TRACE(testing::Message() << "character " << c << " in " << (text[1] == '.' ? "an extension" : "a name"));
            FileHeader header;
            std::string problem;
            const bool tools_take = parse_file_name(text, header, problem);
            const Result r = name(text, 0);
            EXPECT_EQ(!r.carry, tools_take) << problem;
            if (tools_take && !r.carry) {
                EXPECT_EQ(file_name(), std::string(header.name.begin(), header.name.end()) +
                                           std::string(header.extension.begin(), header.extension.end()));
            }
        }
    }
}

// ---------------------------------------------------------------- disk

TEST_F(Channels, DiskDataFilesOfEverySizeReadBackAndMatchTheMediaLibrary)
{
    use_disk(formatted_face());
    // The sizes lie on both sides of 256 and of the 2048 bytes of a block, where a buffer or a
    // block is just full, with an empty file and one of several blocks at the ends.
    for (std::size_t size : {0u, 1u, 255u, 256u, 257u, 2047u, 2048u, 2049u, 5000u}) {
        SCOPED_TRACE(size);
        const Bytes content = counting(size, unsigned(size));
        const std::string file = "0:F" + std::to_string(size) + ".DAT";
        ASSERT_EQ(open(1, 'O', file), 0);
        ASSERT_EQ(put(1, content), 0);
        ASSERT_EQ(close(1), 0);

        // The media library reads the file before BASIC does, so a mistake made the same way in
        // BASIC's writing and reading cannot hide itself.
        Bytes on_disk;
        DirectoryEntry entry;
        std::string problem;
        ASSERT_TRUE(disk_file(disk(), "F" + std::to_string(size) + ".DAT", on_disk, entry, problem)) << problem;
        EXPECT_TRUE(same_bytes(on_disk, content));
        EXPECT_EQ(entry.header.file_type, file_type_data);
        EXPECT_EQ(entry.header.mode, file_mode_text);
        EXPECT_EQ(entry.date[0], 5);
        EXPECT_EQ(entry.date[1], 3);

        ASSERT_EQ(open(2, 'I', file), 0);
        bool at_end = false;
        EXPECT_EQ(eof(2, at_end), 0);
        // The end must be known before any byte is read, so an empty file reports it right after
        // OPEN.
        EXPECT_EQ(at_end, size == 0);
        int error = 0;
        // 6000 is more than the largest file, so each read runs into the end: the whole content
        // must come first, and then the error.
        EXPECT_TRUE(same_bytes(get(2, 6000, error), content));
        EXPECT_EQ(error, e_input_past_end);
        EXPECT_EQ(eof(2, at_end), 0);
        EXPECT_TRUE(at_end);
        EXPECT_EQ(close(2), 0);
    }
    std::vector<DirectoryEntry> entries;
    std::string problem;
    ASSERT_TRUE(list_directory(disk(), entries, problem)) << problem;
    EXPECT_EQ(entries.size(), 9u);
}

TEST_F(Channels, AppendingGoesOnAfterTheLastByteAndReplacingFreesTheOldBlocks)
{
    use_disk(formatted_face());
    const int free_at_start = free_blocks(formatted_face());
    // The first part leaves the file empty, inside its first 256 bytes, exactly at 256, or with a
    // full block, where appending has to take a new one.
    for (std::size_t first : {0u, 100u, 256u, 2048u}) {
        SCOPED_TRACE(first);
        const Bytes a = counting(first, 1), b = counting(300, 9);
        // From the second round on, LOG already exists, so this open replaces the file of the
        // round before; its blocks must come back for the count below to hold.
        ASSERT_EQ(open(1, 'O', "LOG"), 0);
        ASSERT_EQ(put(1, a), 0);
        ASSERT_EQ(close(1), 0);
        ASSERT_EQ(open(1, 'A', "LOG"), 0);
        ASSERT_EQ(put(1, b), 0);
        ASSERT_EQ(close(1), 0);
        Bytes expected = a;
        expected.insert(expected.end(), b.begin(), b.end());
        Bytes content;
        DirectoryEntry entry;
        std::string problem;
        ASSERT_TRUE(disk_file(disk(), "LOG.DAT", content, entry, problem)) << problem;
        EXPECT_TRUE(same_bytes(content, expected));
        // One file of first + 300 bytes: the rest of the face is free again.
        const int blocks = int((expected.size() + 2047) / 2048);
        // Rounded up to whole blocks: 2048 + 300 = 2348 bytes take 2 blocks, and 300 bytes take 1.
        EXPECT_EQ(free_blocks(disk()), free_at_start - blocks);
    }
}

TEST_F(Channels, FourFilesAtOnceOnOneDisk)
{
    use_disk(formatted_face());
    for (int ch = 1; ch <= 4; ++ch)
        ASSERT_EQ(open(ch, 'O', "F" + std::to_string(ch)), 0);
    // Each file gets 900 bytes in turn, three times. Its 2700 bytes need a second block, taken
    // while the other files are growing too, so mixed buffers or chains would show in the content.
    for (int round = 0; round < 3; ++round)
        for (int ch = 1; ch <= 4; ++ch)
            ASSERT_EQ(put(ch, counting(900, unsigned(ch * 10 + round))), 0);
    for (int ch = 1; ch <= 4; ++ch)
        ASSERT_EQ(close(ch), 0);
    for (int ch = 1; ch <= 4; ++ch) {
        Bytes expected;
        for (int round = 0; round < 3; ++round) {
            // The seed is ch * 10 + round, from 10 to 42 with no value used twice, so a part found
            // in the wrong file or round does not match.
            const Bytes part = counting(900, unsigned(ch * 10 + round));
            expected.insert(expected.end(), part.begin(), part.end());
        }
        Bytes content;
        DirectoryEntry entry;
        std::string problem;
        ASSERT_TRUE(disk_file(disk(), "F" + std::to_string(ch) + ".DAT", content, entry, problem)) << problem;
        EXPECT_TRUE(same_bytes(content, expected));
    }
}

TEST_F(Channels, AFlushMakesFilesAppendedToReadableAndLeavesNewOnesUnnamedUntilClosed)
{
    use_disk(formatted_face());
    for (std::size_t first : {0u, 100u, 256u, 3000u}) {
        SCOPED_TRACE(first);
        const std::string name = "H" + std::to_string(first);
        const Bytes start = counting(300, 5), part = counting(first), more = counting(700, 1);
        // A file appended to: a program stopped leaves it readable as it
        // stands while it stays open.
        ASSERT_EQ(open(3, 'O', name), 0);
        ASSERT_EQ(put(3, start), 0);
        ASSERT_EQ(close(3), 0);
        ASSERT_EQ(open(3, 'A', name), 0);
        ASSERT_EQ(put(3, part), 0);
        // The ALL entry with A = 1 writes out what the channels hold but leaves disk files open;
        // with A = 0, as further down, it closes them. The image is read between the two, while
        // channel 3 is still open.
        ASSERT_EQ(call(b2f("ALL"), 1, 0).error(), 0);
        Bytes expected = start;
        expected.insert(expected.end(), part.begin(), part.end());
        Bytes content;
        DirectoryEntry entry;
        std::string problem;
        ASSERT_TRUE(disk_file(disk(), name + ".DAT", content, entry, problem)) << problem;
        EXPECT_TRUE(same_bytes(content, expected));
        // Going on, then every file closed (as NEW or END do).
        ASSERT_EQ(put(3, more), 0);
        ASSERT_EQ(call(b2f("ALL"), 0, 0).error(), 0);
        expected.insert(expected.end(), more.begin(), more.end());
        ASSERT_TRUE(disk_file(disk(), name + ".DAT", content, entry, problem)) << problem;
        EXPECT_TRUE(same_bytes(content, expected));
        // STATE gives 0 for a channel with no file, which shows that ALL closed channel 3 and did
        // not just flush it.
        EXPECT_EQ(call(b2f("STATE"), 3, 0).b, 0);
        // A new file: the directory names it only once it is whole, at its
        // CLOSE, whatever stops the program before.
        const std::string fresh = "N" + std::to_string(first);
        ASSERT_EQ(open(2, 'O', fresh), 0);
        ASSERT_EQ(put(2, part), 0);
        ASSERT_EQ(call(b2f("ALL"), 1, 0).error(), 0);
        // The same flush that updated the appended file must not put a new one in the directory,
        // so looking it up has to fail here.
        EXPECT_FALSE(disk_file(disk(), fresh + ".DAT", content, entry, problem));
        ASSERT_EQ(put(2, more), 0);
        ASSERT_EQ(call(b2f("ALL"), 0, 0).error(), 0);
        expected = part;
        expected.insert(expected.end(), more.begin(), more.end());
        ASSERT_TRUE(disk_file(disk(), fresh + ".DAT", content, entry, problem)) << problem;
        EXPECT_TRUE(same_bytes(content, expected));
    }
    // On tape the file is ended there: the tape holds it whole.
    use_tape({});
    ASSERT_EQ(open(1, 'O', "CASS:T"), 0);
    ASSERT_EQ(put(1, counting(600)), 0);
    ASSERT_EQ(call(b2f("ALL"), 1, 0).error(), 0);
    // On tape the flush ends the recording, so the channel is already closed, unlike a disk
    // channel after the same call.
    EXPECT_EQ(call(b2f("STATE"), 1, 0).b, 0);
    const TapeListing listing = read_tape(read_file(media("t.k7")));
    ASSERT_EQ(listing.files.size(), 1u);
    EXPECT_TRUE(listing.files[0].complete);
    EXPECT_TRUE(same_bytes(listing.files[0].content, counting(600)));
}

TEST_F(Channels, DiskFailuresGiveTheirErrors)
{
    use_disk(formatted_face());
    EXPECT_EQ(open(1, 'I', "NONE"), e_file_not_found);
    // Data files use channels 1 to 4; 5 is outside the range for OPEN, just as 9 is for CLOSE.
    EXPECT_EQ(open(5, 'O', "X"), e_bad_file_number);
    EXPECT_EQ(open(1, 'O', "0:"), e_bad_file_name);
    EXPECT_EQ(close(9), e_bad_file_number);
    ASSERT_EQ(open(1, 'O', "A"), 0);
    EXPECT_EQ(open(1, 'O', "B"), e_file_already_open);
    int error = 0;
    get(1, 1, error);
    // Channel 1 is open, but for output, so reading is a matter of mode; once it is closed, the
    // same call finds no file and gives the bad number error.
    EXPECT_EQ(error, e_bad_file_mode);
    bool at_end = false;
    EXPECT_EQ(eof(1, at_end), e_bad_file_mode);
    ASSERT_EQ(close(1), 0);
    get(1, 1, error);
    EXPECT_EQ(error, e_bad_file_number);
    EXPECT_EQ(put(2, {1}), e_bad_file_number);
    // A machine-code file is not a data file.
    EXPECT_EQ(open(1, 'I', "A", file_type_machine_code, file_mode_binary), e_bad_file_mode);

    settings.disk_write_protect = 1;
    EXPECT_EQ(open(1, 'O', "B"), e_write_protected);
    // Protection stops writing alone: a file on the protected disk still opens for input.
    EXPECT_EQ(open(1, 'I', "A"), 0);
    EXPECT_EQ(close(1), 0);
    settings.disk_write_protect = 0;

    {
        EmulationLock lock;
        open_disk("none");
    }
    EXPECT_EQ(open(1, 'I', "A"), e_disk_not_ready);
    EXPECT_EQ(open(1, 'O', "A"), e_disk_not_ready);
    // A face cut short: the directory cannot be read.
    Bytes cut = formatted_face();
    // The image ends where the block table's sector, track 20 sector 2, would begin, so the disk
    // is present but what OPEN needs from it is not.
    cut.resize(sector_offset(0, 20, 2));
    use_disk(cut);
    EXPECT_EQ(open(1, 'I', "A"), e_device_io);
}

TEST_F(Channels, AFullDiskGivesDiskFullAndKeepsWhatWasWritten)
{
    Bytes face = formatted_face();
    // The block table's sector. The entry for block b is at fat + 1 + b, since the first byte
    // belongs to no block.
    const std::size_t fat = std::size_t(sector_offset(0, 20, 2));
    // Marks blocks as taken with 0xFE, skipping 7 and 8, which stay free, and 40 and 41, which
    // belong to the directory track. The file can then grow to 2 * 2048 = 4096 bytes.
    for (int b = 0; b < 160; ++b)
        if (b != 40 && b != 41 && b != 7 && b != 8)
            face[fat + 1 + std::size_t(b)] = 0xFE;  // two blocks left
    use_disk(face);
    ASSERT_EQ(open(1, 'O', "BIG"), 0);
    // The error comes in the middle of the 5000 bytes. The channel stays usable enough to be
    // closed, and the file then holds exactly the first 4096 bytes.
    EXPECT_EQ(put(1, counting(5000)), e_disk_full);
    EXPECT_EQ(close(1), 0);
    Bytes content;
    DirectoryEntry entry;
    std::string problem;
    ASSERT_TRUE(disk_file(disk(), "BIG.DAT", content, entry, problem)) << problem;
    const Bytes all = counting(5000);
    EXPECT_TRUE(same_bytes(content, Bytes(all.begin(), all.begin() + 4096)));
    // The directory track is never given out, even when the table says free.
    face = formatted_face();
    // The reverse of the table above: just the directory's blocks 40 and 41 are marked free
    // (0xFF). OPEN itself must report the full disk, before any byte is put.
    for (int b = 0; b < 160; ++b)
        face[fat + 1 + std::size_t(b)] = (b == 40 || b == 41) ? 0xFF : 0xFE;
    use_disk(face);
    EXPECT_EQ(open(1, 'O', "NONE"), e_disk_full);
}

TEST_F(Channels, DamagedChainsAreRefusedWhenTheFileIsOpened)
{
    const std::size_t fat = std::size_t(sector_offset(0, 20, 2));
    struct Case {
        const char* what;
        std::vector<std::pair<int, uint8_t>> table;  // block, table byte
    };
    // A table byte below 160 names the next block of the chain. The loop goes from 0 to 1 and back
    // to 0, and 0xA5 is 165, past the last block, 159.
    const Case cases[] = {
        {"a loop", {{0, 1}, {1, 0}}},
        {"a free block in the chain", {{0, 1}, {1, 0xFF}}},
        {"a bad last count", {{0, 0xC9}}},
        {"into the directory track", {{0, 40}}},
        {"out of the face", {{0, 0xA5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes face = formatted_face();
        DirectoryEntry entry;
        std::string problem;
        parse_file_name("BAD.DAT", entry.header, problem);
        entry.header.file_type = file_type_data;
        entry.header.mode = file_mode_text;
        // The file is first stored properly, with 5000 bytes over three blocks, and then table
        // bytes are overwritten, so the directory entry is good and only the chain is wrong.
        ASSERT_TRUE(add_disk_file(face, entry, counting(5000), problem)) << problem;
        for (auto [block, value] : c.table)
            face[fat + 1 + std::size_t(block)] = value;
        use_disk(face);
        // The chain is checked by OPEN, not when the bad block is reached, and for appending too,
        // where following it could write over other data.
        EXPECT_EQ(open(1, 'I', "BAD"), e_device_io);
        EXPECT_EQ(open(1, 'A', "BAD"), e_device_io);
        // The failed opens left nothing on the channel, and closing a channel without a file is
        // not an error.
        EXPECT_EQ(close(1), 0);
    }
}

// ---------------------------------------------------------------- tape

TEST_F(Channels, TapeDataFilesReadBackAndMatchTheMediaLibrary)
{
    // A tape data block holds up to 254 bytes, so 253, 254 and 255 are one short of a block, a
    // full one, and one byte into a second.
    for (std::size_t size : {0u, 1u, 253u, 254u, 255u, 1000u}) {
        SCOPED_TRACE(size);
        use_tape({});
        const Bytes content = counting(size, unsigned(size));
        ASSERT_EQ(open(1, 'O', "CASS:NOTES"), 0);
        // The tape serves one file at a time: a second open is refused even though channel 2 is
        // free, and the file on channel 1 goes on unharmed.
        EXPECT_EQ(open(2, 'O', "CASS:OTHER"), e_file_already_open);
        ASSERT_EQ(put(1, content), 0);
        ASSERT_EQ(close(1), 0);
        const TapeListing listing = read_tape(read_file(media("t.k7")));
        EXPECT_TRUE(listing.problems.empty());
        ASSERT_EQ(listing.files.size(), 1u);
        EXPECT_EQ(file_name_text(listing.files[0].header), "NOTES.DAT");
        EXPECT_EQ(listing.files[0].header.file_type, file_type_data);
        EXPECT_EQ(listing.files[0].header.mode, file_mode_text);
        EXPECT_TRUE(same_bytes(listing.files[0].content, content));

        // Writing left the tape after the file, so it has to go back to the start before OPEN can
        // find the header.
        rewind_tape();
        ASSERT_EQ(open(4, 'I', "CASS:NOTES"), 0);
        int error = 0;
        EXPECT_TRUE(same_bytes(get(4, 6000, error), content));
        EXPECT_EQ(error, e_input_past_end);
        bool at_end = false;
        EXPECT_EQ(eof(4, at_end), 0);
        EXPECT_TRUE(at_end);
        EXPECT_EQ(close(4), 0);
    }
}

TEST_F(Channels, TapeFindsItsFileAmongOthersAndRefusesWhatItCannotDo)
{
    Bytes tape;
    FileHeader code, notes;
    std::string problem;
    parse_file_name("PROG.BIN", code, problem);
    parse_file_name("NOTES.DAT", notes, problem);
    notes.file_type = file_type_data;
    notes.mode = file_mode_text;
    // The machine-code file is recorded first, so OPEN has to pass over its blocks to reach NOTES.
    append_tape_file(tape, code, counting(600));
    append_tape_file(tape, notes, counting(40, 5));
    use_tape(tape);
    ASSERT_EQ(open(1, 'I', "CASS:NOTES"), 0);
    int error = 0;
    EXPECT_TRUE(same_bytes(get(1, 100, error), counting(40, 5)));
    EXPECT_EQ(close(1), 0);
    // A blank name takes the next file of the kind asked for.
    rewind_tape();
    // PROG.BIN comes first on the tape but is of another type, so the blank name passes it by and
    // takes NOTES, whose name then replaces the blank one.
    ASSERT_EQ(open(1, 'I', "CASS:"), 0);
    EXPECT_EQ(file_name(), "NOTES   DAT");
    EXPECT_EQ(close(1), 0);
    // The machine-code file by name is no data file.
    rewind_tape();
    EXPECT_EQ(open(1, 'I', "CASS:PROG.BIN"), e_bad_file_mode);
    // A tape file cannot be appended to, so the mode itself is refused.
    EXPECT_EQ(open(1, 'A', "CASS:NOTES"), e_bad_file_mode);
}

TEST_F(Channels, DamagedTapeBlocksGiveDeviceErrors)
{
    FileHeader notes;
    std::string problem;
    parse_file_name("NOTES.DAT", notes, problem);
    notes.file_type = file_type_data;
    notes.mode = file_mode_text;
    Bytes good;
    append_tape_file(good, notes, counting(600));
    const std::vector<TapeBlock> blocks = read_tape(good).blocks;
    // 600 bytes make a header, data blocks of 254, 254 and 92 bytes, and an end block. The cases
    // below damage blocks 2 and 3, the second and third data blocks.
    ASSERT_EQ(blocks.size(), 5u);
    struct Case {
        const char* what;
        std::size_t at;
        uint8_t value;
    };
    const Case cases[] = {
        {"a data byte", blocks[2].offset + 10, 0},
        {"a block type", blocks[2].offset + 2, 0x07},
        {"a header in the data", blocks[3].offset + 2, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes tape = good;
        // XOR with a value other than 0 is sure to change the byte, whatever it was; a 0 in the
        // table uses 0x55 instead.
        tape[c.at] = uint8_t(tape[c.at] ^ (c.value ? c.value : 0x55));
        use_tape(tape);
        // The header is intact, so OPEN succeeds and the damage has to be reported when the data
        // is read.
        ASSERT_EQ(open(1, 'I', "CASS:NOTES"), 0);
        int error = 0;
        get(1, 6000, error);
        EXPECT_EQ(error, e_device_io);
        EXPECT_EQ(close(1), 0);
    }
}

// ---------------------------------------------------------------- whole files

TEST_F(Channels, ProgramsAreCheckedBeforeTheyReplaceTheOneInMemory)
{
    // Two lines: 10 and 20, each "A", then the end.
    const Bytes sound = {0x70, 0x06, 0x00, 0x0A, 'A', 0x00, 0x70, 0x0C, 0x00, 0x14, 'B', 0x00, 0x00, 0x00};
    struct Case {
        const char* what;
        Bytes image;
        bool good;
    };
    // In the stored form a line is a link to the next line, its number, its text and a 0. This
    // changes the second number from 20 to 5, below the 10 before it.
    Bytes descending = sound;
    descending[9] = 0x05;
    Bytes unended = sound;
    unended[5] = 'X';
    // The first link becomes 0x7F06, far beyond the 14 bytes of the image.
    Bytes outside = sound;
    outside[0] = 0x7F;
    Bytes trailing = sound;
    trailing.push_back(0);
    // The second link becomes 0x7002, inside the first line; following it would never reach the
    // end.
    Bytes backward = sound;
    backward[6] = 0x70;
    backward[7] = 0x02;
    const Case cases[] = {
        {"sound", sound, true},         {"numbers not rising", descending, false},
        {"a line without its 0", unended, false}, {"a link outside", outside, false},
        {"bytes after the end", trailing, false}, {"a link backward", backward, false},
        {"too short", {0x00}, false},
    };
    // One empty line numbered 1: five bytes, so its link is 0x7005, and then the two zeros that
    // end the program.
    const Bytes old_program = {0x70, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            EmulationLock lock;
            for (std::size_t i = 0; i < old_program.size(); ++i)
                mem_write(uint16_t(program_start + i), old_program[i]);
            poke_word(vartab_at, uint16_t(program_start + old_program.size()));
            for (std::size_t i = 0; i < c.image.size(); ++i)
                mem_write(uint16_t(0x8000 + i), c.image[i]);
        }
        // The candidate waits at 0x8000, apart from the program at 0x7000, with its size in D and
        // its address in X. Its links are already those it will have at 0x7000.
        const Result r = call(b2f("PROGRAM"), uint8_t(c.image.size() >> 8), uint8_t(c.image.size()), 0x8000);
        EmulationLock lock;
        // A refused image must leave the old program and VARTAB untouched; a sound one is copied
        // down, with VARTAB just after its 14 bytes, at 0x700E.
        const Bytes& expected = c.good ? c.image : old_program;
        EXPECT_EQ(r.carry, !c.good);
        if (!c.good) {
            EXPECT_EQ(r.b, e_device_io);
        }
        EXPECT_EQ(peek_word(vartab_at), program_start + expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(mem_read(uint16_t(program_start + i)), expected[i]) << i;
    }
}

TEST_F(Channels, WholeFilesAreWrittenFromAndReadIntoMemoryWithinALimit)
{
    for (bool tape : {false, true}) {
        SCOPED_TRACE(tape ? "tape" : "disk");
        if (tape)
            use_tape({});
        else
            use_disk(formatted_face());
        const std::string file = tape ? "CASS:WHOLE" : "0:WHOLE";
        const Bytes content = counting(5000, 11);
        {
            EmulationLock lock;
            for (std::size_t i = 0; i < content.size(); ++i)
                mem_write(uint16_t(data_area + i), content[i]);
        }
        ASSERT_EQ(open(0, 'O', file, file_type_basic, file_mode_binary), 0);
        // The end given to WRITE_RANGE is the address after the last byte: 0xA000 + 5000 = 0xB388.
        // That is below 0xB800, so reading back does not overwrite the source.
        const uint16_t end = uint16_t(data_area + content.size());
        ASSERT_EQ(call(b2f("WRITE_RANGE"), uint8_t(end >> 8), uint8_t(end), data_area).error(), 0);
        ASSERT_EQ(close(0), 0);
        struct Case {
            uint16_t limit;
            int error;
        };
        // The limit is the first address that may not be filled. 5000 bytes from 0xB800 end just
        // before 0xCB88, so that limit is enough and 0xCB87 is one byte too low.
        for (const Case c : {Case{0xD000, 0}, Case{uint16_t(0xB800 + 5000), 0}, Case{uint16_t(0xB800 + 4999), e_out_of_memory}}) {
            SCOPED_TRACE(c.limit);
            if (tape)
                rewind_tape();
            {
                EmulationLock lock;
                // Clears the destination, since the bytes left by the previous case would make a
                // read that stored nothing look right.
                for (uint16_t a = 0xB800; a < 0xB800 + 5000; ++a)
                    mem_write(a, 0);
            }
            ASSERT_EQ(open(0, 'I', file, file_type_basic, 0x01), 0);
            const Result r = call(b2f("READ_ALL"), uint8_t(c.limit >> 8), uint8_t(c.limit), 0xB800);
            EXPECT_EQ(r.error(), c.error);
            // The channel is still open after a read that ran out of memory and must close
            // normally, or the next case could not open it.
            EXPECT_EQ(close(0), 0);
            if (c.error)
                continue;
            EXPECT_EQ(r.a << 8 | r.b, 5000);
            EmulationLock lock;
            Bytes back(5000);
            for (uint16_t i = 0; i < 5000; ++i)
                back[i] = mem_read(uint16_t(0xB800 + i));
            EXPECT_TRUE(same_bytes(back, content));
        }
    }
}

TEST_F(Channels, MachineCodeGoesBothWaysWithTheMonitorsFormat)
{
    use_disk(formatted_face());
    {
        EmulationLock lock;
        for (uint16_t i = 0; i < 600; ++i)
            mem_write(uint16_t(0x8000 + i), uint8_t(i * 3));
        poke_word(file_start_at, 0x8000);
        // Here the end is the last byte itself, 0x8257, and not the address after it as for
        // WRITE_RANGE.
        poke_word(file_end_at, 0x8000 + 599);
        poke_word(file_exec_at, 0x8010);
    }
    // SAVEM opens and closes the file on its own, so the name, type and mode are set here directly
    // and the `open` helper is not used.
    ASSERT_EQ(name("0:CODE.BIN", 2).error(), 0);
    {
        EmulationLock lock;
        mem_write(file_type_at, file_type_machine_code);
        mem_write(file_mode_at, file_mode_binary);
    }
    ASSERT_EQ(call(b2f("SAVEM"), 0, 0).error(), 0);
    // A range machine code may not come from is refused before anything is written.
    ASSERT_EQ(name("0:BAD.BIN", 2).error(), 0);
    {
        EmulationLock lock;
        poke_word(file_start_at, 0x6000);
        poke_word(file_end_at, 0x6100);
    }
    EXPECT_EQ(call(b2f("SAVEM"), 0, 0).error(), 5);
    {
        std::vector<DirectoryEntry> entries;
        std::string problem;
        ASSERT_TRUE(list_directory(disk(), entries, problem)) << problem;
        // CODE.BIN alone is in the directory: the refused save did not leave an empty or partial
        // BAD.BIN behind.
        EXPECT_EQ(entries.size(), 1u);
    }
    Bytes content;
    DirectoryEntry entry;
    std::string problem;
    ASSERT_TRUE(disk_file(disk(), "CODE.BIN", content, entry, problem)) << problem;
    MachineCode code;
    ASSERT_TRUE(parse_machine_code(content, code, problem)) << problem;
    ASSERT_EQ(code.segments.size(), 1u);
    EXPECT_EQ(code.segments[0].load_address, 0x8000);
    EXPECT_EQ(code.segments[0].bytes.size(), 600u);
    EXPECT_EQ(code.start_address, 0x8010);
    EXPECT_EQ(entry.header.file_type, file_type_machine_code);

    // Loaded back 8 KB higher.
    ASSERT_EQ(open(0, 'I', "0:CODE.BIN", file_type_machine_code, 0x01), 0);
    // D is an offset added to the addresses in the file. With 0x2000, the bytes saved from 0x8000
    // go to 0xA000, and the start address moves from 0x8010 to 0xA010.
    ASSERT_EQ(call(b2f("LOADM"), 0x20, 0x00).error(), 0);
    ASSERT_EQ(close(0), 0);
    {
        EmulationLock lock;
        for (uint16_t i = 0; i < 600; ++i)
            ASSERT_EQ(mem_read(uint16_t(0xA000 + i)), uint8_t(i * 3)) << i;
        EXPECT_EQ(peek_word(file_start_at), 0xA000);
        EXPECT_EQ(peek_word(file_end_at), 0xA000 + 599);
        EXPECT_EQ(peek_word(file_exec_at), 0xA010);
    }
}

TEST_F(Channels, MachineCodeThatIsDamagedOrAimsAtTheSystemIsRefused)
{
    struct Case {
        const char* what;
        Bytes content;
        int error;
    };
    MachineCode good;
    good.segments = {{0x4000, counting(100)}, {0x8000, counting(50)}};
    good.start_address = 0x8000;
    const Bytes whole = build_machine_code(good);
    MachineCode system;
    system.segments = {{0x6100, counting(10)}};
    // The segment starts in RAM but its 32 bytes run from 0xDFF0 to 0xE00F, so a check of the load
    // address alone would let it through.
    MachineCode rom;
    rom.segments = {{0xDFF0, counting(32)}};
    Bytes bad_record = whole;
    bad_record[0] = 0x42;
    const Case cases[] = {
        {"sound", whole, 0},
        {"cut short", Bytes(whole.begin(), whole.end() - 3), e_device_io},
        {"a bad record", bad_record, e_device_io},
        {"the firmware's work area", build_machine_code(system), 5},
        {"past the end of RAM", build_machine_code(rom), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes face = formatted_face();
        DirectoryEntry entry;
        std::string problem;
        parse_file_name("CODE.BIN", entry.header, problem);
        ASSERT_TRUE(add_disk_file(face, entry, c.content, problem)) << problem;
        use_disk(face);
        // OPEN looks at the directory entry and the chain, not at the records, so it succeeds for
        // the bad contents too and LOADM has to refuse them.
        ASSERT_EQ(open(0, 'I', "CODE.BIN", file_type_machine_code, 0x01), 0);
        EXPECT_EQ(call(b2f("LOADM"), 0, 0).error(), c.error);
        EXPECT_EQ(close(0), 0);
        if (c.error == 0) {
            EmulationLock lock;
            // With two segments, the start recorded is the first one's load address, and the
            // execution address comes from the file.
            EXPECT_EQ(peek_word(file_start_at), 0x4000);
            EXPECT_EQ(peek_word(file_exec_at), 0x8000);
            // The last byte of the second segment shows that loading went on past the first: 49 *
            // 7 + 3 = 346, which is 90 in a byte.
            EXPECT_EQ(mem_read(0x8000 + 49), counting(50)[49]);
        }
    }
}

}  // namespace
