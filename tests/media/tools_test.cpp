// The media tools as a user runs them: commands, outputs, exit codes, and
// that the images they write are the ones the emulator's services read.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/scratch_directory.h"
#include "cpu6809/cpu.h"
#include "services/disk.h"
#include "services/formats/cartridge.h"
#include "services/formats/machine_code.h"
#include "services/formats/tape.h"
#include "tools/media/host_files.h"
#include "services/tape.h"
#include "services/traps.h"
#include "machine/machine_settings.h"

namespace {

namespace fs = std::filesystem;

// Runs the built command-line tools in subprocesses and checks exit status, printed text and the
// files they leave. A test usually puts inputs into a scratch directory, runs tools by relative
// path, then reads images back to compare with bytes built by the media library or handled by the
// tape and disk services. Later tests damage images at computed offsets, or limit file size or
// address space through the shell. Status 0 means done, 1 a refused or failed operation, 2 a wrong
// command line. The services and settings are global, so tests that use them depend on the fixture
// and on their own resets.
struct ToolRun {
    int status;
    std::string output;  // standard output and error together
};

// Each test gets its own scratch directory, so fixed names such as d.fd and t.k7 do not collide
// between tests. The helpers and tests use relative paths, so they count on that directory being
// the working directory once SetUp has run.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scratch.emplace("kavrel-media");
        directory = scratch->path();
        // A fatal failure here stops the test before it writes fixed names such as t.k7 into some
        // other directory.
        ASSERT_FALSE(directory.empty());
        // The services are given bare names such as t.k7 while the tests write the same files as
        // software/t.k7, so this directory must exist before an image meant for them is made.
        fs::create_directory("software");
    }
    void TearDown() override
    {
        // The service calls come before scratch.reset(), because the images the tests open lie in
        // the directory that scratch holds.
        open_disk("");
        open_tape("");
        scratch.reset();
    }

    // The command goes through a shell, so arguments follow shell quoting: a dollar address must
    // be written '$2010' or \$3000, or the shell would expand it. Redirecting standard error into
    // the pipe lets one string hold listings and error messages in the order they were written.
    static ToolRun run(const std::string& tool, const std::string& arguments)
    {
        const std::string command = std::string(KAVREL_BINARY_DIR) + "/tools/" + tool + " " + arguments + " 2>&1";
        // The status starts at -1, a value no exit code can have, so a pipe that cannot be opened
        // fails comparisons with 0, 1 or 2.
        ToolRun result{-1, ""};
        std::FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return result;
        char chunk[4096];
        std::size_t got;
        // The byte count from fread is passed to append, so a partial last chunk or a zero byte in
        // the output is kept exactly. The loop has to reach the end of the output before pclose,
        // or a tool with a long listing could be cut off while still writing.
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
            result.output.append(chunk, got);
        const int status = pclose(pipe);
        // pclose returns a wait status, not an exit code, and WEXITSTATUS has a meaning only after
        // WIFEXITED. A tool that is not there does not give -1: the shell itself runs and exits
        // with 127.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    static Bytes file(const std::string& path)
    {
        Bytes bytes;
        std::string problem;
        // The result and the problem text are dropped, so a failed read is not reported here. It
        // has to show in the comparison the caller makes.
        read_host_file(path, bytes, problem);
        return bytes;
    }

    static void put(const std::string& path, const Bytes& bytes)
    {
        std::string problem;
        // An ASSERT needs a function returning void, and on failure it leaves this helper only:
        // the calling test goes on, with the failure recorded.
        ASSERT_TRUE(write_host_file(path, bytes, problem)) << problem;
    }

    // Byte i is first + 7 * i modulo 256, so counting(10, 3) runs 3, 10, 17 up to 66. As 7 is odd,
    // each value occurs once in every 256 bytes, and content moved by less than 256 bytes no
    // longer matches. Content moved by a multiple of 256 does match, which matters when whole
    // sectors or faces are compared.
    static Bytes counting(std::size_t n, uint8_t first = 0)
    {
        Bytes bytes(n);
        for (std::size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<uint8_t>(first + i * 7);
        return bytes;
    }

    fs::path directory;
    // Optional so that the directory can be made in SetUp and given up in TearDown at a chosen
    // moment, after the service calls.
    std::optional<ScratchDirectory> scratch;
};

TEST_F(ToolTest, TapeMadeFromBinariesListsItsBlocksAndSegments)
{
    put("code.bin", counting(600));
    put("data.bin", counting(10, 3));
    // Addresses are given in both notations, 0x and $, and the two dollar signs are protected in
    // different ways: by single quotes, and by a backslash that C++ needs doubled.
    ToolRun r = run("kavrel-k7", "make software/game.k7 --name game.bin --start '$2010' code.bin@0x2000 data.bin@\\$3000");
    ASSERT_EQ(r.status, 0) << r.output;
    r = run("kavrel-k7", "add software/game.k7 --name notes.txt --raw data.bin --mode text");
    ASSERT_EQ(r.status, 0) << r.output;

    r = run("kavrel-k7", "list software/game.k7");
    EXPECT_EQ(r.status, 0) << r.output;
    // GAME.BIN holds 600 + 10 bytes, 5 more per segment and 5 at the end, 625 in all. At 254 bytes
    // per data block that is 254 + 254 + 117, so three data blocks, plus a header and an end
    // block. NOTES.TXT adds a header, one data block and an end block: 5 + 3 = 8.
    EXPECT_NE(r.output.find("8 blocks, 2 files"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("GAME.BIN"), std::string::npos);
    // The last address is inclusive: $2000 + 600 - 1 = $2257.
    EXPECT_NE(r.output.find("segment $2000-$2257 (600 bytes)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("segment $3000-$3009 (10 bytes)"), std::string::npos);
    EXPECT_NE(r.output.find("start $2010"), std::string::npos);
    EXPECT_NE(r.output.find("NOTES.TXT    type data, mode text, 10 bytes"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("BAD"), std::string::npos);

    // The tape is what the library builds for the same file.
    MachineCode code;
    code.segments = {{0x2000, counting(600)}, {0x3000, counting(10, 3)}};
    code.start_address = 0x2010;
    FileHeader header;
    std::string problem;
    ASSERT_TRUE(parse_file_name("GAME.BIN", header, problem));
    Bytes expected;
    append_tape_file(expected, header, build_machine_code(code));
    const Bytes tape = file("software/game.k7");
    // The tape must be longer than the expected bytes because NOTES.TXT follows GAME.BIN. This is
    // fatal on failure since the comparison below reads expected.size() bytes from the tape
    // without checking its end.
    ASSERT_GT(tape.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), tape.begin()));

    r = run("kavrel-k7", "extract software/game.k7 notes.txt out.bin");
    EXPECT_EQ(r.status, 0) << r.output;
    // Without --text the bytes come back as stored, even from a file in text mode. The name was
    // typed in lower case although the tape lists it in capitals.
    EXPECT_EQ(file("out.bin"), counting(10, 3));
}

TEST_F(ToolTest, TheTapeServiceReadsWhatTheTapeToolWrote)
{
    put("code.bin", counting(1000));
    ASSERT_EQ(run("kavrel-k7", "make software/t.k7 --name t.bin code.bin@0x1000").status, 0);
    const Bytes tape = file("software/t.k7");
    open_tape("t.k7");
    // A tape that did not open must stop the test here, or the loop would compare meaningless
    // values of A.
    ASSERT_NE(tape_file, nullptr);
    Bytes read;
    for (std::size_t i = 0; i < tape.size(); ++i) {
        // Each trap hands over one byte in register A, so it is called once per byte of the file.
        // Leaders, sync bytes and checksums come through too, which is why the result is compared
        // with the whole image and not with the payload.
        trap_dispatch(trap_tape_read);
        read.push_back(cpu.A());
    }
    EXPECT_EQ(read, tape);
}

TEST_F(ToolTest, DamagedTapesAreReportedWithAFailingStatus)
{
    put("code.bin", counting(300));
    ASSERT_EQ(run("kavrel-k7", "make t.k7 --name t.bin code.bin@0").status, 0);
    Bytes tape = file("t.k7");
    // The header block takes 34 bytes: 16 of leader, 4 of sync, type and length, 13 of payload and
    // a checksum. The first data payload therefore begins at 34 + 20 = 54, and byte 60 is inside
    // it. Flipping one bit there spoils the checksum but leaves the block structure readable.
    tape[60] ^= 0x01;
    put("t.k7", tape);
    ToolRun r = run("kavrel-k7", "list t.k7");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("BAD"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("problem: bad checksum"), std::string::npos) << r.output;
    r = run("kavrel-k7", "extract t.k7 t.bin out.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists("out.bin"));

    // An end block takes 21 bytes with its leader, so cutting 30 removes it whole and also the
    // last 9 bytes of the data block before it.
    tape.resize(tape.size() - 30);
    put("t.k7", tape);
    r = run("kavrel-k7", "list t.k7");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("no end block"), std::string::npos) << r.output;
}

TEST_F(ToolTest, FormattedImagesAreTheBytesTheFormatServiceWrites)
{
    ToolRun r = run("kavrel-fd", "format tool.fd --faces 4");
    ASSERT_EQ(r.status, 0) << r.output;
    const Bytes by_tool = file("tool.fd");
    ASSERT_EQ(by_tool.size(), 4u * 327680u);

    // The service is given an existing empty file, so all the bytes compared at the end come from
    // its format calls.
    put("software/service.fd", {});
    open_disk("service.fd");
    ASSERT_NE(disk_file, nullptr);
    // Write protection is a global setting, so it is cleared explicitly before the service is
    // asked to write.
    settings.disk_write_protect = 0;
    std::array<uint8_t, 65536> memory{};
    // The memory hooks below are lambdas without captures, so they reach the local array through
    // this static pointer. It must be set before the first trap.
    static std::array<uint8_t, 65536>* flat = nullptr;
    flat = &memory;
    mem_read = [](uint16_t a) { return (*flat)[a]; };
    mem_write = [](uint16_t a, uint8_t v) { (*flat)[a] = v; };
    for (uint8_t unit = 0; unit < 4; ++unit) {
        // One trap formats one face. The unit number is put into memory before each call, and
        // units 0 to 3 in order build up the four faces of 327680 bytes.
        memory[0x6049] = unit;
        trap_dispatch(trap_disk_format);
    }
    open_disk("");
    // Puts the global settings back to their defaults, so the change made above does not carry
    // over into later tests.
    settings = Settings{};
    EXPECT_EQ(file("software/service.fd"), by_tool);

    // One face of an existing image, like the service: the others are kept.
    put("mixed.fd", counting(2 * 327680));
    ASSERT_EQ(run("kavrel-fd", "format mixed.fd --face 1").status, 0);
    const Bytes mixed = file("mixed.fd");
    ASSERT_EQ(mixed.size(), 2u * 327680u);
    // 327680 is a multiple of 256, so both faces of mixed.fd began with the same pattern. This
    // half must still have it, while the second half must have lost it.
    EXPECT_TRUE(std::equal(mixed.begin(), mixed.begin() + 327680, counting(327680).begin()));
    // Face 1 is compared with face 0 of the tool's image: a formatted face has the same bytes
    // whatever its number.
    EXPECT_TRUE(std::equal(mixed.begin() + 327680, mixed.end(), by_tool.begin()));
    ASSERT_EQ(run("kavrel-fd", "format new.fd --face 2").status, 0);
    // Formatting face 2 of a file that does not exist makes faces 0 and 1 as well, since a face's
    // place in the file is its number times 327680.
    EXPECT_EQ(file("new.fd").size(), 3u * 327680u);
}

TEST_F(ToolTest, DiskFilesAreAddedListedExtractedAndDeleted)
{
    put("code.bin", counting(3000));
    put("data.bin", counting(5000, 1));
    ASSERT_EQ(run("kavrel-fd", "format d.fd --faces 2").status, 0);
    ToolRun r = run("kavrel-fd", "add d.fd --name prog.bin code.bin@0x4000 --comment DEMO --date 05-03-24");
    ASSERT_EQ(r.status, 0) << r.output;
    r = run("kavrel-fd", "add d.fd --face 1 --name data.dat --raw data.bin --date none");
    ASSERT_EQ(r.status, 0) << r.output;

    r = run("kavrel-fd", "list d.fd");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("2 whole faces"), std::string::npos) << r.output;
    // An empty face has 158 free blocks of 2048 bytes. PROG.BIN is 3000 bytes of code plus 10 of
    // segment and end records, 3010 in all, so it takes two blocks and leaves 156.
    EXPECT_NE(r.output.find("face 0: 1 files, 156 free blocks"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("PROG.BIN     type code  mode binary    3010 bytes  block   0  05-03-24  \"DEMO\""),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("segment $4000-$4BB7 (3000 bytes)"), std::string::npos) << r.output;
    // The option --date none is stored as a date of zeros. The block number is 0 again because
    // each face has its own allocation table.
    EXPECT_NE(r.output.find("DATA.DAT     type data  mode binary    5000 bytes  block   0  00-00-00"),
              std::string::npos)
        << r.output;

    r = run("kavrel-fd", "extract d.fd --face 1 data.dat out.bin");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(file("out.bin"), counting(5000, 1));

    // The disk service reads the file's first sector where the tool put it.
    const Bytes image = file("d.fd");
    Bytes content;
    MachineCode code;
    code.segments = {{0x4000, counting(3000)}};
    // No --start was given, so the tool takes the address of the segment as the start address.
    code.start_address = 0x4000;
    content = build_machine_code(code);
    // The file was the first on face 0, so it lies in blocks 0 and 1, from the very start of the
    // image and without a gap. That lets the whole content be compared at offset 0.
    EXPECT_TRUE(std::equal(content.begin(), content.end(), image.begin()));

    r = run("kavrel-fd", "add d.fd --name prog.bin --raw data.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("already holds"), std::string::npos) << r.output;
    // A refused add must leave each byte of the image as it was, not just the file of that name.
    EXPECT_EQ(file("d.fd"), image);

    ASSERT_EQ(run("kavrel-fd", "delete d.fd prog.bin").status, 0);
    r = run("kavrel-fd", "list d.fd --face 0");
    // Deleting gives back both blocks: 156 + 2 = 158, the count of an empty face.
    EXPECT_NE(r.output.find("face 0: 0 files, 158 free blocks"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("face 1"), std::string::npos);
    EXPECT_EQ(run("kavrel-fd", "extract d.fd prog.bin out2.bin").status, 1);
}

TEST_F(ToolTest, DiskToolRefusesWhatIsNotThere)
{
    put("short.fd", counting(1000));
    put("x.bin", counting(10));
    struct Case {
        const char* arguments;
        const char* message;
    } const cases[] = {
        {"add short.fd --name a --raw x.bin", "not all there"},
        {"add missing.fd --name a --raw x.bin", "cannot open"},
        {"list short.fd --face 2", "not all there"},
        {"format d.fd --faces 5", "above 4"},
        {"format d.fd --faces 0", "1 to 4"},
        {"format d.fd --face 4", "above 3"},
        {"add short.fd --name toolongname --raw x.bin", "1 to 8"},
        // Names BASIC cannot give: ':' ends a device, '"' the string.
        {"add short.fd --name a:b.c --raw x.bin", "a file name holds only letters, digits and ! # $"},
        {"add short.fd --name 'a\"b' --raw x.bin", "(no space, '\"', '.' or ':')"},
        {"add short.fd --name a.b: --raw x.bin", "a file extension holds only letters"},
        {"add short.fd --name a.bin", "no content"},
        {"add short.fd --name a.bin x.bin", "BINARY@ADDRESS"},
        {"add short.fd --name a.bin x.bin@0x10000", "above 65535"},
        {"add short.fd --name a.bin x.bin@0xFFFA", "past address $FFFF"},
        {"add short.fd --name a.bin x.bin@0 x.bin@5", "overlap"},
        {"add short.fd --name a.bin --date 32-01-24 --raw x.bin", "DD-MM-YY"},
        {"add short.fd --name a.bin --comment ninechars --raw x.bin", "at most 8"},
        {"add short.fd --name a.bin --bogus --raw x.bin", "unknown option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun r = run("kavrel-fd", c.arguments);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    EXPECT_FALSE(fs::exists("d.fd"));
    EXPECT_EQ(file("short.fd"), counting(1000));
    EXPECT_EQ(run("kavrel-fd", "").status, 2);
    EXPECT_EQ(run("kavrel-fd", "explode d.fd").status, 2);
    EXPECT_EQ(run("kavrel-k7", "list").status, 2);
    EXPECT_EQ(run("kavrel-rom", "").status, 2);
}

TEST_F(ToolTest, CartridgeImagesCarryTheirHeader)
{
    put("bank0.bin", counting(1000));
    put("bank2.bin", counting(100, 5));
    ToolRun r = run("kavrel-rom", "make software/game.rom --name 'MY GAME' --start 0x0010 bank0.bin bank2.bin@0x8000");
    ASSERT_EQ(r.status, 0) << r.output;
    const Bytes image = file("software/game.rom");
    ASSERT_EQ(image.size(), 3u * 16384u);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 1000, counting(1000).begin()));
    EXPECT_EQ(image[1000], 0xFF);
    EXPECT_TRUE(std::equal(image.begin() + 0x8000, image.begin() + 0x8000 + 100, counting(100, 5).begin()));
    CartridgeHeader header;
    std::string problem;
    ASSERT_TRUE(read_cartridge_header(image, header, problem));
    EXPECT_EQ(header.name, "MY GAME");
    EXPECT_TRUE(header.checksum_ok);
    EXPECT_EQ(header.start_address, 0x0010);

    r = run("kavrel-rom", "info software/game.rom");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("49152 bytes, 3 banks"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("name \"MY GAME\""), std::string::npos);
    EXPECT_NE(r.output.find("start $0010"), std::string::npos);

    Bytes damaged = image;
    damaged[0x3FE0] = 'N';
    put("bad.rom", damaged);
    r = run("kavrel-rom", "info bad.rom");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("BAD"), std::string::npos) << r.output;

    // A file longer than a cartridge is what the emulator takes from it,
    // its first 64 KB.
    Bytes longer = image;
    longer.resize(70000, 0xFF);
    put("longer.rom", longer);
    r = run("kavrel-rom", "info longer.rom");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("70000 bytes, 4 banks (bytes past 65536 are ignored)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("name \"MY GAME\""), std::string::npos);
}

TEST_F(ToolTest, CartridgeToolRefusesBadLayouts)
{
    put("big.bin", counting(0x3FE1));
    put("x.bin", counting(100));
    put("huge.bin", counting(70000));
    // Several values are just over a limit. A file of 0x3FE1 bytes covers offset 0x3FE0 with its
    // last byte, 100 bytes at 0x3FA0 would reach 0x4003, x.bin at 0 covers offsets 0 to 99 and
    // overlaps its copy at 50, and the long name has 25 characters where 24 are allowed.
    struct Case {
        const char* arguments;
        const char* message;
    } const cases[] = {
        {"make c.rom --name A --start 0 big.bin", "runs into the header"},
        {"make c.rom --name A --start 0 x.bin@0x3FA0", "runs into the header"},
        {"make c.rom --name A --start 0 huge.bin", "past the 65536 bytes"},
        {"make c.rom --name A --start 0 x.bin x.bin@50", "overlap"},
        {"make c.rom --name 1234567890123456789012345 --start 0 x.bin", "at most 24"},
        {"make c.rom --start 0 x.bin", "--name and --start"},
        {"make c.rom --name A x.bin", "--name and --start"},
        {"make c.rom --name A --start 0", "no BINARY"},
        {"make c.rom --name A --start 0 missing.bin", "cannot open"},
        {"info missing.rom", "cannot open"},
        {"info x.bin", "shorter than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun r = run("kavrel-rom", c.arguments);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    // The refused make commands all name c.rom, so one check at the end covers them.
    EXPECT_FALSE(fs::exists("c.rom"));
}

// ---- damaged images, failed writes, huge inputs

// A face whose allocation table marks the directory track free (and every
// other block reserved): adding must not put the file on the directory.
TEST_F(ToolTest, AddRefusesAFaceWhoseTableFreesTheDirectoryTrack)
{
    put("five.bin", counting(5));
    // 3000 bytes need exactly two blocks of 2048, the number the table below offers. The add is
    // thus refused because of where those blocks are, not for lack of room.
    put("r3k.bin", counting(3000, 9));
    ASSERT_EQ(run("kavrel-fd", "format d.fd").status, 0);
    ASSERT_EQ(run("kavrel-fd", "add d.fd --name KEEP.BIN five.bin@0x6000").status, 0);
    Bytes image = file("d.fd");
    // The table has one byte for each of the 160 blocks, from 82177 to 82336. 0xFE marks a block
    // reserved and 0xFF free. Blocks 40 and 41 have their bytes at 82177 + 40 = 82217 and 82218,
    // and they are the directory track: 40 * 2048 = 81920, just before the table itself.
    std::fill(image.begin() + 82177, image.begin() + 82337, 0xFE);
    image[82217] = image[82218] = 0xFF;
    put("d.fd", image);

    const ToolRun r = run("kavrel-fd", "add d.fd --name NEW.DAT --raw r3k.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("directory track"), std::string::npos) << r.output;
    EXPECT_TRUE(file("d.fd") == image) << "the image was changed";
    const ToolRun listing = run("kavrel-fd", "list d.fd");
    // The listing finds KEEP.BIN through its directory entry, although its table byte was
    // overwritten too. Had the new file been written to blocks 40 and 41, that entry would be
    // lost.
    EXPECT_NE(listing.output.find("KEEP.BIN"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("face 0: 1 files"), std::string::npos) << listing.output;
}

// add and delete refuse a damaged face unchanged; list shows it whole and
// says what is wrong after the listing, with a failing status.
TEST_F(ToolTest, DamagedFacesAreRefusedUnchangedNamingTheFault)
{
    put("a.bin", counting(3000));
    put("b.bin", counting(100));
    ASSERT_EQ(run("kavrel-fd", "format d.fd").status, 0);
    ASSERT_EQ(run("kavrel-fd", "add d.fd --name A.BIN a.bin@0x1000").status, 0);
    ASSERT_EQ(run("kavrel-fd", "add d.fd --name B.BIN b.bin@0x1000").status, 0);
    const Bytes good = file("d.fd");
    // A.BIN owns blocks 0 and 1, B.BIN block 2 (table bytes at 82177 + block)
    struct Case {
        const char* what;
        long offset;
        uint8_t value;
        const char* message;
    } const cases[] = {
        {"a chain loop", 82177 + 1, 0x00, "loops at block 0"},
        {"a chain into a free block", 82177 + 0, 0x05, "marked free"},
        {"two files share a block", 82177 + 2, 0x01, "shares block 1"},
        {"a bad table value", 82177 + 100, 0xB0, "bad value"},
        {"a chain into the directory", 82177 + 0, 40, "block 40"},
        {"an impossible byte count", 82432 + 32 + 14, 0x02, "bytes in the last sector"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = good;
        damaged[static_cast<std::size_t>(c.offset)] = c.value;
        put("d.fd", damaged);
        for (const char* command : {"add d.fd --name C.BIN b.bin@0x2000", "delete d.fd A.BIN"}) {
            SCOPED_TRACE(command);
            const ToolRun r = run("kavrel-fd", command);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.output.find("damaged image"), std::string::npos) << r.output;
            EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
            EXPECT_TRUE(file("d.fd") == damaged) << "the image was changed";
        }
        const ToolRun listing = run("kavrel-fd", "list d.fd");
        EXPECT_EQ(listing.status, 1) << listing.output;
        const std::size_t last_file = listing.output.find("B.BIN ");
        const std::size_t fault = listing.output.find("\n  problem: damaged image");
        EXPECT_NE(fault, std::string::npos) << listing.output;
        EXPECT_NE(listing.output.find(c.message, fault), std::string::npos) << listing.output;
        EXPECT_TRUE(last_file != std::string::npos && last_file < fault) << "after the listing: " << listing.output;
    }
    put("d.fd", good);
    const ToolRun sound = run("kavrel-fd", "list d.fd");
    EXPECT_EQ(sound.status, 0) << sound.output;
    EXPECT_EQ(sound.output.find("problem"), std::string::npos) << sound.output;

    // Every fault is told, not only the first: a bad table value and a
    // block shared by two files.
    Bytes twice = good;
    twice[82177 + 100] = 0xB0;
    twice[82177 + 2] = 0x01;  // B.BIN's block 2 leads into A.BIN's block 1
    put("d.fd", twice);
    const ToolRun listing = run("kavrel-fd", "list d.fd");
    EXPECT_EQ(listing.status, 1);
    EXPECT_NE(listing.output.find("  problem: damaged image: the allocation table holds the bad value 176 for block "
                                  "100\n  problem: damaged image: B.BIN shares block 1 with A.BIN\n"),
              std::string::npos)
        << listing.output;
}

// Runs a shell command, its standard output and error together.
static ToolRun run_shell(const std::string& command)
{
    // Unlike ToolTest::run this adds no redirection: the pipe carries standard output, so the
    // command passed in must contain 2>&1 itself for error messages to be captured.
    ToolRun result{-1, ""};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        result.output.append(chunk, got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Runs a tool with the size of the files it writes limited to `limit`
// bytes, as on a file system that fills up.
static ToolRun run_limited(long limit, const std::string& tool, const std::string& arguments)
{
    // sh counts ulimit -f in units of 512 bytes, so 512 KB becomes 1024. Passing the limit would
    // normally kill the process with SIGXFSZ. Ignoring that signal, which the tool inherits, makes
    // the write fail with an error that the tool has to handle.
    const std::string command = "ulimit -f " + std::to_string(limit / 512) + "; trap '' XFSZ; " +
                                std::string(KAVREL_BINARY_DIR) + "/tools/" + tool + " " + arguments + " 2>&1";
    // The command is wrapped in double quotes, so it must hold no double quotes of its own, and a
    // dollar sign would be expanded by the outer shell.
    return run_shell("sh -c \"" + command + "\"");
}

TEST_F(ToolTest, AFailedWriteLeavesTheOldImageWhole)
{
    put("data.bin", counting(200000));
    ASSERT_EQ(run("kavrel-fd", "format d.fd").status, 0);
    const Bytes disk = file("d.fd");
    // 4 faces need 1.3 MB: the write fails past 512 KB
    ToolRun r = run_limited(512 * 1024, "kavrel-fd", "format d.fd --faces 4");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(file("d.fd") == disk) << "the image was changed";

    ASSERT_EQ(run("kavrel-k7", "make t.k7 --name A.DAT --raw data.bin").status, 0);
    const Bytes tape = file("t.k7");
    // One file of 200000 bytes makes 788 data blocks and a tape of 216603 bytes, below the limit
    // of 307200. A second one would bring it to 433206, so the write fails part of the way
    // through.
    r = run_limited(300 * 1024, "kavrel-k7", "add t.k7 --name B.DAT --raw data.bin");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(file("t.k7") == tape) << "the tape was changed";
    // Run without the limit, this shows the tape can still be read and has no faults.
    EXPECT_EQ(run("kavrel-k7", "list t.k7").status, 0);
    // nothing is left beside the images
    int entries = 0;
    // A file name starting with a dot marks what an unfinished write leaves behind. The iterator
    // does not return the entries . and .., so the count can be zero.
    for (const auto& entry : fs::directory_iterator("."))
        entries += entry.path().filename().string().starts_with(".") ? 1 : 0;
    EXPECT_EQ(entries, 0);
}

TEST_F(ToolTest, ExtractRefusesToWriteOverTheImage)
{
    put("five.bin", counting(5));
    ASSERT_EQ(run("kavrel-fd", "format a1.fd").status, 0);
    ASSERT_EQ(run("kavrel-fd", "add a1.fd --name X.BIN five.bin@0x6000").status, 0);
    const Bytes disk = file("a1.fd");
    ToolRun r = run("kavrel-fd", "extract a1.fd X.BIN a1.fd");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("is the image itself"), std::string::npos) << r.output;
    EXPECT_TRUE(file("a1.fd") == disk) << "the image was changed";
    // The same file under another spelling of its path: comparing the two arguments as text would
    // not be enough.
    r = run("kavrel-fd", "extract a1.fd X.BIN ./a1.fd");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(file("a1.fd") == disk) << "the image was changed";

    ASSERT_EQ(run("kavrel-k7", "make t.k7 --name X.BIN five.bin@0x6000").status, 0);
    const Bytes tape = file("t.k7");
    r = run("kavrel-k7", "extract t.k7 X.BIN t.k7");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("is the tape itself"), std::string::npos) << r.output;
    EXPECT_EQ(file("t.k7"), tape);
}

// A 3 GB input (a sparse file) is refused with a message before it is read.
TEST_F(ToolTest, InputsLargerThanAnyImageOrPayloadAreRefused)
{
    {
        std::ofstream("huge.bin") << 'x';
    }
    std::error_code error;
    fs::resize_file("huge.bin", 3'000'000'000ULL, error);
    if (error)
        GTEST_SKIP() << "no sparse file of 3 GB here: " << error.message();
    ASSERT_EQ(run("kavrel-fd", "format d.fd").status, 0);
    struct Case {
        const char* tool;
        const char* arguments;
        const char* message;
    } const cases[] = {
        {"kavrel-fd", "list huge.bin", "more than the largest disk image"},
        {"kavrel-fd", "add d.fd --name A.DAT --raw huge.bin", "more than a disk face holds"},
        {"kavrel-fd", "add d.fd --name A.BIN huge.bin@0", "more than the 64 KB of memory"},
        {"kavrel-k7", "make t.k7 --name A.DAT --raw huge.bin", "more than the largest file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun r = run(c.tool, c.arguments);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("3000000000 bytes"), std::string::npos) << r.output;
    }
    // A cartridge is its first 64 KB, as the emulator reads it: info reads
    // no further.
    const ToolRun r = run("kavrel-rom", "info huge.bin");
    EXPECT_NE(r.output.find("3000000000 bytes, 4 banks (bytes past 65536 are ignored)"), std::string::npos) << r.output;
    fs::remove("huge.bin");
}

}  // namespace

namespace {

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

// A listing written on the host goes onto tape and disk with CR line ends,
// typed as an ASCII listing (or a data file), and comes back with LF.
TEST_F(ToolTest, HostTextFilesBecomeListingsAndDataFilesAndComeBack)
{
    struct Case {
        const char* host;      // the host file's text
        const char* machine;   // the bytes on the medium
    };
    // Three rules are covered: LF becomes CR, CR LF becomes a single CR, and a last line without
    // an end gets one. An empty file stays empty and gets no added CR.
    const Case cases[] = {
        {"10 PRINT \"HI\"\n20 GOTO 10\n", "10 PRINT \"HI\"\r20 GOTO 10\r"},
        {"10 CLS\r\n20 END", "10 CLS\r20 END\r"},  // CR LF, and a last line without an end
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        put("prog.txt", text_bytes(c.host));
        // The tape is removed and the disk formatted again for each case. The names repeat from
        // case to case, and adding a name that a face already holds is refused.
        std::filesystem::remove("t.k7");
        ASSERT_EQ(run("kavrel-fd", "format d.fd").status, 0);
        ToolRun r = run("kavrel-k7", "make t.k7 --name demo --listing prog.txt");
        ASSERT_EQ(r.status, 0) << r.output;
        r = run("kavrel-k7", "add t.k7 --name notes.dat --text prog.txt");
        ASSERT_EQ(r.status, 0) << r.output;
        r = run("kavrel-fd", "add d.fd --name demo.bas --listing prog.txt");
        ASSERT_EQ(r.status, 0) << r.output;

        const TapeListing tape = read_tape(file("t.k7"));
        // Fatal on failure, because the lines below index both files.
        ASSERT_EQ(tape.files.size(), 2u);
        // The file was made with --listing and has no extension in its name, so the type comes
        // from the option.
        EXPECT_EQ(tape.files[0].header.file_type, file_type_basic);
        EXPECT_EQ(tape.files[0].header.mode, file_mode_text);
        EXPECT_EQ(tape.files[0].content, text_bytes(c.machine));
        EXPECT_EQ(tape.files[1].header.file_type, file_type_data);
        EXPECT_EQ(tape.files[1].header.mode, file_mode_text);
        EXPECT_EQ(tape.files[1].content, text_bytes(c.machine));

        r = run("kavrel-fd", "list d.fd");
        EXPECT_NE(r.output.find("DEMO.BAS     type basic mode text"), std::string::npos) << r.output;

        // The text expected back is derived from the stored bytes, not from the host file. The
        // second case returns as "10 CLS\n20 END\n": its CR LF and its missing last line end are
        // not restored.
        std::string back(c.machine);
        std::replace(back.begin(), back.end(), '\r', '\n');
        r = run("kavrel-k7", "extract t.k7 demo out1.txt --text");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(file("out1.txt"), text_bytes(back));
        r = run("kavrel-fd", "extract d.fd --text demo.bas out2.txt");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(file("out2.txt"), text_bytes(back));
        r = run("kavrel-fd", "extract d.fd demo.bas out3.txt");
        EXPECT_EQ(r.status, 0) << r.output;
        // Without --text the stored CR line ends are kept.
        EXPECT_EQ(file("out3.txt"), text_bytes(c.machine));
    }
}

// Text written on another system keeps its CR LF on the medium (put on with
// --raw); extracted with --text, each CR LF is one LF, also when a tape
// block ends between the two.
TEST_F(ToolTest, TextWithCrLfLineEndsComesBackWithOneLfEach)
{
    const std::string first(253, 'A');  // its CR ends the tape's first block, its LF starts the second
    put("crlf.txt", text_bytes(first + "\r\nB\r\nC\nD\r"));
    const Bytes host = text_bytes(first + "\nB\nC\nD\n");
    ASSERT_EQ(run("kavrel-k7", "make t.k7 --name notes.txt --raw crlf.txt --mode text").status, 0);
    ASSERT_EQ(run("kavrel-fd", "format d.fd").status, 0);
    ASSERT_EQ(run("kavrel-fd", "add d.fd --name notes.txt --raw crlf.txt --mode text").status, 0);
    ToolRun r = run("kavrel-k7", "extract t.k7 notes.txt out1.txt --text");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(file("out1.txt"), host);
    r = run("kavrel-fd", "extract d.fd notes.txt out2.txt --text");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(file("out2.txt"), host);
}

namespace {

// ---- tapes read as a stream

// The sanitizers reserve far more address space than any limit below.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_space_limits_work = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test of __has_feature has an #if of its own, because a preprocessor without that operator
// could not parse the call even behind a defined() in the same condition.
constexpr bool address_space_limits_work = false;
#else
constexpr bool address_space_limits_work = true;
#endif
#else
// Reached by compilers that offer neither check; a sanitizer build that defines
// __SANITIZE_ADDRESS__ was caught by the first branch.
constexpr bool address_space_limits_work = true;
#endif

// Runs a tool in an address space of `limit` bytes at most (where the build
// allows such a limit), so that a tool holding a whole large tape fails.
ToolRun run_in_memory(long limit, const std::string& tool, const std::string& arguments)
{
    const std::string command = std::string(KAVREL_BINARY_DIR) + "/tools/" + tool + " " + arguments + " 2>&1";
    // Without a working limit the tool still runs and its output is still checked; only the proof
    // about memory is lost.
    if (!address_space_limits_work)
        return run_shell(command);
    // ulimit -v counts in units of 1024 bytes, so 16 MiB is passed as 16384. The limit is set
    // inside the inner shell, which leaves the test process itself unlimited.
    return run_shell("sh -c \"ulimit -v " + std::to_string(limit / 1024) + "; " + command + "\"");
}

// A file's bytes, however long.
Bytes whole_file(const std::string& path)
{
    std::error_code error;
    Bytes bytes(fs::file_size(path, error));
    std::ifstream stream(path, std::ios::binary);
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A read that falls short sets the stream's fail state, and the result is then empty, not a
    // vector with zeros in its tail that might look like file content.
    return stream ? bytes : Bytes{};
}

// Files whose name starts with a dot: what a write leaves beside its output.
int hidden_files()
{
    int entries = 0;
    for (const auto& entry : fs::directory_iterator("."))
        entries += entry.path().filename().string().starts_with(".") ? 1 : 0;
    return entries;
}

// Offsets are those of the sync bytes, after the leader. From 16, a header block takes 4 + 13 + 1
// bytes and the next leader 16, giving 50; from there 4 + 254 + 1 + 16 gives 325. The payloads 254
// + 71 make the 325 bytes of GAME.BIN: 310 of code and 15 of records.
constexpr const char* game_listing =
    "t.k7: 523 bytes, 7 blocks, 2 files\n"
    "  offset  leader  type    payload  checksum\n"
    "      16      16  header       13  $8B ok\n"
    "      50      16  data        254  $6F ok\n"
    "     325      16  data         71  $24 ok\n"
    "     417      16  end           0  $00 ok\n"
    "     438      16  header       13  $18 ok\n"
    "     472      16  data         25  $A7 ok\n"
    "     518      16  end           0  $00 ok\n"
    "file GAME.BIN     type code, mode binary, 325 bytes in 2 data blocks, checksums ok\n"
    "  segment $2000-$212B (300 bytes)\n"
    "  segment $3000-$3009 (10 bytes)\n"
    "  start $2010\n"
    "file NOTES.TXT    type basic, mode text, 25 bytes in 1 data block, checksums ok\n";

// The tape above with a flipped bit in its first data block, two stray
// bytes before it, a block of length byte 1 between the files and the last
// end block cut.
constexpr const char* damaged_listing =
    "t.k7: 526 bytes, 6 blocks, 2 files\n"
    "  offset  leader  type    payload  checksum\n"
    "      18      16  header       13  $8B ok\n"
    "      52      16  data        254  $6F BAD\n"
    "     327      16  data         71  $24 ok\n"
    "     419      16  end           0  $00 ok\n"
    "     444      16  header       13  $18 ok\n"
    "     478      16  data         25  $A7 ok\n"
    "file GAME.BIN     type code, mode binary, 325 bytes in 2 data blocks, BAD CHECKSUM\n"
    "  segment $2000-$212B (300 bytes)\n"
    "  segment $3000-$3009 (10 bytes)\n"
    "  start $2010\n"
    "file NOTES.TXT    type basic, mode text, 25 bytes in 1 data block, checksums ok, NO END BLOCK\n"
    "problem: 2 stray bytes before the block at offset 18\n"
    "problem: bad checksum in the block at offset 52\n"
    "problem: the block at offset 424 has a leader of 0 bytes (at least 16 expected)\n"
    "problem: the block at offset 424 has the impossible length byte 1\n"
    "problem: the block at offset 524 is cut short\n"
    "problem: file NOTES.TXT has no end block\n";

TEST_F(ToolTest, TapeListingsAndExtractsKeepTheirExactText)
{
    put("code.bin", counting(300));
    put("data.bin", counting(10, 3));
    put("prog.txt", text_bytes("10 PRINT \"HI\"\n20 GOTO 10\n"));
    ASSERT_EQ(run("kavrel-k7", "make t.k7 --name game.bin --start '$2010' code.bin@0x2000 data.bin@0x3000").status, 0);
    ASSERT_EQ(run("kavrel-k7", "add t.k7 --name notes.txt --listing prog.txt").status, 0);
    const Bytes sound = file("t.k7");
    Bytes damaged = sound;
    damaged[60] ^= 0x01;
    damaged.resize(damaged.size() - 3);
    damaged.insert(damaged.begin(), {0x12, 0x34});
    damaged.insert(damaged.begin() + 424, {0x3C, 0x5A, 0x01, 0x01});

    struct Case {
        const char* what;
        const Bytes& tape;
        const char* arguments;
        int status;
        const char* output;
    } const cases[] = {
        {"sound", sound, "list t.k7", 0, game_listing},
        {"sound", sound, "extract t.k7 notes.txt out.txt --text", 0, ""},
        {"sound", sound, "extract t.k7 game out.bin", 1, "kavrel-k7: no file game on t.k7\n"},
        {"damaged", damaged, "list t.k7", 1, damaged_listing},
        {"damaged", damaged, "extract t.k7 notes.txt out.txt",
         1, "kavrel-k7: the file notes.txt is damaged on the tape (see list)\n"},
        {"damaged", damaged, "extract t.k7 GAME.BIN out.bin",
         1, "kavrel-k7: the file GAME.BIN is damaged on the tape (see list)\n"},
        {"missing", sound, "list none.k7", 1, "kavrel-k7: cannot open none.k7: No such file or directory\n"},
        {"missing", sound, "extract none.k7 GAME.BIN out.bin", 1,
         "kavrel-k7: cannot open none.k7: No such file or directory\n"},
        {"a directory", sound, "list software", 1, "kavrel-k7: software is a directory, not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.arguments);
        put("t.k7", c.tape);
        fs::remove("out.txt");
        fs::remove("out.bin");
        const ToolRun r = run("kavrel-k7", c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.output, c.output);
        const bool written = std::string(c.arguments).starts_with("extract") && c.status == 0;
        EXPECT_EQ(fs::exists("out.txt"), written);
        if (written) {
            EXPECT_EQ(file("out.txt"), text_bytes("10 PRINT \"HI\"\n20 GOTO 10\n"));
        }
        EXPECT_FALSE(fs::exists("out.bin"));
    }
    EXPECT_EQ(hidden_files(), 0);
}

// A tape that add grew past 16 MiB (the most any tool reads whole) is listed
// and its files extracted, even one larger than that, by a tool that has
// less memory than the tape's size. The large file is machine code of 321
// segments, described as the tape is read.
TEST_F(ToolTest, ATapeLongerThan16MiBIsListedAndExtractedFromInBoundedMemory)
{
    constexpr std::size_t big_code_size = (20u << 20) + 1000;
    constexpr std::size_t segment_max = 65535;
    constexpr long memory = 16l << 20;
    // One segment longer than the 16-bit length a record can hold, so the library has to split it:
    // 20972520 bytes give 320 segments of 65535 and one of 1320.
    MachineCode big_code;
    big_code.segments = {{0x0000, counting(big_code_size, 5)}};
    big_code.start_address = 0x1234;
    const Bytes big = build_machine_code(big_code);
    // Large buffers are released as soon as they have served; only the built file is kept, for
    // comparing with the extracted one.
    big_code = MachineCode{};
    const std::size_t big_size = big.size();
    const std::size_t big_segments = (big_code_size + segment_max - 1) / segment_max;
    // Five bytes stand before each segment and five at the end: 20972520 + 5 * 321 + 5 = 20974130.
    // The offsets computed below depend on this size.
    ASSERT_EQ(big_size, big_code_size + 5 * big_segments + 5);
    FileHeader header;
    std::string problem;
    ASSERT_TRUE(parse_file_name("BIG.BIN", header, problem));
    Bytes tape;
    append_tape_file(tape, header, big);
    put("t.k7", tape);
    tape = Bytes{};
    put("code.bin", counting(600));
    put("prog.txt", text_bytes("10 CLS\n20 END\n"));
    // The two small files are added by the tool itself, which must be able to append to a tape
    // already past 16 MiB.
    ASSERT_EQ(run("kavrel-k7", "add t.k7 --name game.bin code.bin@0x2000").status, 0);
    ASSERT_EQ(run("kavrel-k7", "add t.k7 --name notes.txt --text prog.txt").status, 0);

    // 16 bytes of leader, 4 of sync, type and length, and a checksum per block
    constexpr std::size_t block_extra = 21;
    constexpr std::size_t header_block = block_extra + 13;
    constexpr std::size_t data_block = block_extra + 254;
    const std::size_t big_blocks = (big_size + 253) / 254;
    const std::size_t tape_size = fs::file_size("t.k7");
    // The two extra blocks are BIG.BIN's header and end. Its 20974130 bytes fill 82576 data
    // blocks, the last with 80 bytes, and the whole tape comes to 22709099 bytes.
    const std::size_t expected_size = (big_blocks + 2) * block_extra + 13 + big_size +  // BIG.BIN
                                      5 * block_extra + 13 + 610 +                       // GAME.BIN
                                      3 * block_extra + 13 + 14;                         // NOTES.TXT
    // where the sync of BIG.BIN's data block k is
    auto data_sync = [&](std::size_t k) { return header_block + k * data_block + 16; };
    ASSERT_EQ(tape_size, expected_size);
    ASSERT_GT(tape_size, 16u << 20);

    ToolRun r = run_in_memory(memory, "kavrel-k7", "list t.k7");
    EXPECT_EQ(r.status, 0) << r.output.substr(0, 2000);
    // The ten further blocks are the header and end of BIG.BIN, five of GAME.BIN and three of
    // NOTES.TXT.
    const std::string head = "t.k7: " + std::to_string(tape_size) + " bytes, " + std::to_string(big_blocks + 10) +
                             " blocks, 3 files\n  offset  leader  type    payload  checksum\n"
                             "      16      16  header       13  $B3 ok\n";
    EXPECT_EQ(r.output.substr(0, head.size()), head);
    std::string big_description;
    for (std::size_t k = 0; k < big_segments; ++k) {
        // Addresses wrap at 64 KB. Segment 1 starts at $FFFF and, with 65535 bytes, ends at $FFFD,
        // which is below its start.
        const std::size_t address = k * segment_max & 0xFFFF;
        const std::size_t length = std::min(segment_max, big_code_size - k * segment_max);
        char line[64];
        std::snprintf(line, sizeof line, "  segment $%04zX-$%04zX (%zu bytes)\n", address,
                      (address + length - 1) & 0xFFFF, length);
        big_description += line;
    }
    big_description += "  start $1234\n";
    EXPECT_TRUE(big_description.starts_with("  segment $0000-$FFFE (65535 bytes)\n  segment $FFFF-$FFFD (65535 bytes)\n"));
    // An end block without its leader is 5 bytes long, so the last sync is at tape_size - 5.
    // Offsets of eight digits are wider than their column and simply push the rest of the line to
    // the right.
    const std::string tail = "  " + std::to_string(tape_size - 5) + "      16  end           0  $00 ok\n" +
                             "file BIG.BIN      type code, mode binary, " + std::to_string(big_size) + " bytes in " +
                             std::to_string(big_blocks) + " data blocks, checksums ok\n" + big_description +
                             "file GAME.BIN     type code, mode binary, 610 bytes in 3 data blocks, checksums ok\n"
                             "  segment $2000-$2257 (600 bytes)\n"
                             "  start $2000\n"
                             "file NOTES.TXT    type data, mode text, 14 bytes in 1 data block, checksums ok\n";
    ASSERT_GE(r.output.size(), tail.size());
    EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail);
    // every block has its line, in order
    EXPECT_EQ(static_cast<std::size_t>(std::count(r.output.begin(), r.output.end(), '\n')), 2 + big_blocks + 10 + 3 + big_segments + 1 + 2);
    // A block in the middle is checked by its exact offset: data block 41288 has its sync at 34 +
    // 41288 * 275 + 16 = 11354250.
    const std::string middle = "\n  " + std::to_string(data_sync(big_blocks / 2)) + "      16  data        254  $";
    EXPECT_NE(r.output.find(middle), std::string::npos) << middle;

    r = run_in_memory(memory, "kavrel-k7", "extract t.k7 notes.txt notes.txt --text");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(file("notes.txt"), text_bytes("10 CLS\n20 END\n"));
    r = run_in_memory(memory, "kavrel-k7", "extract t.k7 BIG.BIN big.bin");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(fs::file_size("big.bin"), big_size);
    EXPECT_TRUE(whole_file("big.bin") == big) << "the extracted file differs";
    fs::remove("big.bin");
    // A disk that fills up while the file is written leaves the old output.
    put("big.bin", text_bytes("old"));
    r = run_limited(300 * 1024, "kavrel-k7", "extract t.k7 BIG.BIN big.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "kavrel-k7: cannot write big.bin\n");
    // The old content must survive although the write failed after 300 KB of a file of some 20 MB.
    EXPECT_EQ(file("big.bin"), text_bytes("old"));
    EXPECT_EQ(hidden_files(), 0);
    fs::remove("big.bin");

    // Cut in the last end block: the same messages as any cut tape.
    fs::resize_file("t.k7", tape_size - 3);
    r = run_in_memory(memory, "kavrel-k7", "list t.k7");
    EXPECT_EQ(r.status, 1);
    const std::string cut = "file NOTES.TXT    type data, mode text, 14 bytes in 1 data block, checksums ok, NO END BLOCK\n"
                            "problem: the block at offset " + std::to_string(tape_size - 5) + " is cut short\n"
                            "problem: file NOTES.TXT has no end block\n";
    ASSERT_GE(r.output.size(), cut.size());
    EXPECT_EQ(r.output.substr(r.output.size() - cut.size()), cut);
    // Six is the length of "t.k7: "; the size printed must be the one after the cut.
    EXPECT_EQ(r.output.substr(0, 6 + std::to_string(tape_size - 3).size()), "t.k7: " + std::to_string(tape_size - 3));
    put("notes.txt", text_bytes("old"));
    r = run_in_memory(memory, "kavrel-k7", "extract t.k7 NOTES.TXT notes.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "kavrel-k7: the file NOTES.TXT is damaged on the tape (see list)\n");
    EXPECT_EQ(file("notes.txt"), text_bytes("old"));

    // A bad checksum in the middle of the large file.
    const std::size_t bad_block = data_sync(big_blocks / 2);
    // The four bytes skipped are sync, type and length. The byte chosen is 10487252 bytes into the
    // file, 852 into its 161st record of 65540 bytes. It is therefore code and not a segment's
    // address or length, so the segment list expected below stays the same.
    const std::size_t flipped = bad_block + 4 + 100;  // in its payload
    {
        std::fstream stream("t.k7", std::ios::in | std::ios::out | std::ios::binary);
        stream.seekg(static_cast<std::streamoff>(flipped));
        const char byte = static_cast<char>(stream.get() ^ 0x10);
        // The position has moved past the byte by reading it, and a file stream needs a seek
        // between a read and a write.
        stream.seekp(static_cast<std::streamoff>(flipped));
        stream.put(byte);
    }
    r = run_in_memory(memory, "kavrel-k7", "list t.k7");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("\nproblem: bad checksum in the block at offset " + std::to_string(bad_block) + "\n"),
              std::string::npos)
        << "block at " << bad_block;
    // The segments are still described for a file with a bad checksum, and the next file follows
    // directly.
    EXPECT_NE(r.output.find(" data blocks, BAD CHECKSUM\n" + big_description + "file GAME.BIN"), std::string::npos);
    r = run_in_memory(memory, "kavrel-k7", "extract t.k7 BIG.BIN big.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "kavrel-k7: the file BIG.BIN is damaged on the tape (see list)\n");
    EXPECT_FALSE(fs::exists("big.bin"));
    // the files after the damaged one are whole
    r = run_in_memory(memory, "kavrel-k7", "extract t.k7 GAME.BIN game.bin");
    // The tape still has a bad block and a cut end, but extraction depends only on the blocks of
    // the file asked for.
    EXPECT_EQ(r.status, 0) << r.output;
    MachineCode code;
    code.segments = {{0x2000, counting(600)}};
    code.start_address = 0x2000;
    EXPECT_EQ(file("game.bin"), build_machine_code(code));
    EXPECT_EQ(hidden_files(), 0);
}

// ---- files a tool must neither read as an image nor write over

bool running_as_root() { return geteuid() == 0; }

std::string tool_path(const std::string& tool) { return std::string(KAVREL_BINARY_DIR) + "/tools/" + tool; }

// A tool that would wait for ever is stopped after 10 s (status 124), and
// one that would fill the disk from an endless input after 64 MB.
ToolRun run_bounded(const std::string& tool, const std::string& arguments)
{
    return run_shell("ulimit -f 131072; timeout 10 " + tool_path(tool) + " " + arguments + " 2>&1");
}

// The same tool run as the user "nobody", who owns nothing here (root can
// make it so); false when that cannot be done.
bool can_run_as_nobody()
{
    return running_as_root() && run_shell("setpriv --reuid=nobody --regid=nogroup --clear-groups true").status == 0;
}

ToolRun run_as_nobody(const std::string& tool, const std::string& arguments)
{
    return run_shell("timeout 20 setpriv --reuid=nobody --regid=nogroup --clear-groups " + tool_path(tool) + " " +
                     arguments + " 2>&1");
}

mode_t mode_of(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

// Names in `folder` that start with `prefix`.
std::vector<std::string> names_starting(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().starts_with(prefix))
            names.push_back(entry.path().filename().string());
    return names;
}

struct RefusedCase {
    const char* tool;
    const char* arguments;
};

// A FIFO with an endless writer, a link to an endless device (/dev/zero)
// and a directory are refused as images at once, naming what they are;
// nothing is written.
TEST_F(ToolTest, StreamsDevicesAndDirectoriesAreRefusedAsImages)
{
    put("five.bin", counting(5));
    ASSERT_EQ(mkfifo("stream.img", 0644), 0);
    // An endless writer, as `yes > stream.img` from a shell: it waits for a
    // reader, which no tool may become.
    // (Its output is not this test's pipe while it waits.)
    ASSERT_EQ(run_shell("(timeout 30 sh -c 'exec yes > stream.img' </dev/null >/dev/null 2>&1 &)").status, 0);
    // As root, the node of /dev/zero is made here, so that a tool that
    // writes beside it writes here, not in /dev; a user without rights
    // cannot write in /dev.
    const bool own_node = running_as_root() && mknod("zero", S_IFCHR | 0666, makedev(1, 5)) == 0;
    std::error_code error;
    fs::create_symlink(own_node ? "../zero" : "/dev/zero", "software/zero.img", error);
    ASSERT_FALSE(error) << error.message();
    fs::create_directory("folder.img");

    const RefusedCase commands[] = {
        {"kavrel-k7", "add IMG --name X.DAT --raw five.bin"},
        {"kavrel-k7", "list IMG"},
        {"kavrel-k7", "extract IMG X.DAT out.bin"},
        {"kavrel-fd", "list IMG"},
        {"kavrel-fd", "add IMG --name X.DAT --raw five.bin"},
        {"kavrel-fd", "extract IMG X.DAT out.bin"},
        {"kavrel-fd", "delete IMG X.DAT"},
        {"kavrel-fd", "format IMG --face 1"},
        {"kavrel-rom", "info IMG"},
    };
    const struct {
        const char* path;
        const char* kind;
    } images[] = {
        {"stream.img", "a FIFO"},
        {"software/zero.img", "a character device"},
        {"folder.img", "a directory"},
    };
    for (const auto& image : images) {
        for (const RefusedCase& c : commands) {
            std::string arguments = c.arguments;
            arguments.replace(arguments.find("IMG"), 3, image.path);
            SCOPED_TRACE(std::string(c.tool) + " " + arguments);
            const ToolRun r = run_bounded(c.tool, arguments);
            EXPECT_EQ(r.status, 1) << "124 means it waited for ever";
            EXPECT_EQ(r.output, std::string(c.tool) + ": " + image.path + " is " + image.kind + ", not a regular file\n");
            EXPECT_FALSE(fs::exists("out.bin"));
            EXPECT_EQ(hidden_files(), 0);
            EXPECT_TRUE(names_starting("software", ".").empty());
        }
    }
    EXPECT_TRUE(S_ISFIFO(mode_of("stream.img")));
    EXPECT_TRUE(fs::is_symlink("software/zero.img"));
    EXPECT_TRUE(fs::is_directory("folder.img"));
    // The writer gets its reader, which leaves at once: it ends.
    const int reader = open("stream.img", O_RDONLY | O_NONBLOCK);
    if (reader >= 0)
        close(reader);
}

// What a tool reads of an image is what it held when the tool opened it,
// whatever is added to it meanwhile.
TEST_F(ToolTest, AnImageIsReadAsLongAsItWasWhenOpened)
{
    put("grows.k7", counting(1000));
    HostImage image;
    std::string problem;
    ASSERT_TRUE(image.open("grows.k7", problem)) << problem;
    {
        std::ofstream more("grows.k7", std::ios::binary | std::ios::app);
        more << std::string(5000, 'x');
    }
    Bytes read(8000);
    std::size_t total = 0;
    while (const std::size_t got = image.read(std::span<uint8_t>(read).subspan(total)))
        total += got;
    EXPECT_EQ(image.size(), 1000u);
    EXPECT_EQ(total, 1000u);
    EXPECT_FALSE(image.failed());
    read.resize(total);
    EXPECT_EQ(read, counting(1000));
}

// An output that is there and is not a regular file (a FIFO, a device
// node, a directory, or a link to one) is refused and left as it is; a
// regular file reached through a link is replaced, the link kept.
TEST_F(ToolTest, OutputsThatAreNotRegularFilesAreLeftAlone)
{
    put("five.bin", counting(5));
    ASSERT_EQ(run("kavrel-fd", "format d.fd").status, 0);
    ASSERT_EQ(run("kavrel-fd", "add d.fd --name PROG.BAS --raw five.bin").status, 0);
    ASSERT_EQ(run("kavrel-k7", "make t.k7 --name PROG.BAS --raw five.bin").status, 0);
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    fs::create_directory("folder");
    fs::create_symlink("fifo", "to-fifo");
    std::vector<std::pair<std::string, std::string>> outputs = {
        {"fifo", "a FIFO"}, {"to-fifo", "a FIFO"}, {"folder", "a directory"}};
    // The node of /dev/null, made here: a failing tool replaces this one.
    const bool nodes = running_as_root() && mknod("null", S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (nodes) {
        fs::create_symlink("null", "to-null");
        outputs.insert(outputs.end(), {{"null", "a character device"}, {"to-null", "a character device"}});
    }
    for (const auto& [out, kind] : outputs) {
        const mode_t before = mode_of(out);
        for (const RefusedCase& c : {RefusedCase{"kavrel-fd", "extract d.fd PROG.BAS OUT"},
                                     RefusedCase{"kavrel-k7", "extract t.k7 PROG.BAS OUT"},
                                     RefusedCase{"kavrel-k7", "make OUT --name A.DAT --raw five.bin"},
                                     RefusedCase{"kavrel-fd", "format OUT"},
                                     RefusedCase{"kavrel-rom", "make OUT --name DEMO --start 0 five.bin@0"}}) {
            std::string arguments = c.arguments;
            arguments.replace(arguments.find("OUT"), 3, out);
            SCOPED_TRACE(std::string(c.tool) + " " + arguments);
            const ToolRun r = run_bounded(c.tool, arguments);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.output, std::string(c.tool) + ": cannot write " + out + ": it is " + kind + ", not a regular file\n");
            EXPECT_EQ(mode_of(out), before) << "the output was replaced";
            EXPECT_EQ(hidden_files(), 0);
        }
    }
    if (nodes) {
        // A device given as the tape to add to is refused as an image.
        const ToolRun r = run_bounded("kavrel-k7", "add null --name B.DAT --raw five.bin");
        EXPECT_EQ(r.output, "kavrel-k7: null is a character device, not a regular file\n");
        EXPECT_TRUE(S_ISCHR(mode_of("null")));
    } else {
        std::printf("device nodes not checked: they need root and a file system that takes them\n");
    }

    put("real.bin", text_bytes("old"));
    fs::create_symlink("real.bin", "to-real");
    ToolRun r = run("kavrel-fd", "extract d.fd PROG.BAS to-real");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::is_symlink("to-real"));
    EXPECT_EQ(file("real.bin"), counting(5));
}

// A file without write permission is not replaced, even where the folder
// would let it be, and the tool says how to make it writable: for the
// user running the tool (root too) and for another user.
TEST_F(ToolTest, ReadOnlyImagesAreRefusedWithHowToMakeThemWritable)
{
    put("five.bin", counting(5));
    ASSERT_EQ(run("kavrel-fd", "format d.fd").status, 0);
    ASSERT_EQ(run("kavrel-fd", "add d.fd --name A.BIN five.bin@0x6000").status, 0);
    ASSERT_EQ(run("kavrel-k7", "make t.k7 --name A.BIN five.bin@0x6000").status, 0);
    put("out.bin", text_bytes("old"));
    const Bytes disk = file("d.fd");
    const Bytes tape = file("t.k7");
    const struct {
        const char* tool;
        const char* arguments;
        const char* path;
    } cases[] = {
        {"kavrel-fd", "add d.fd --name B.BIN five.bin@0x6000", "d.fd"},
        {"kavrel-fd", "delete d.fd A.BIN", "d.fd"},
        {"kavrel-fd", "format d.fd --face 0", "d.fd"},
        {"kavrel-fd", "format d.fd", "d.fd"},
        {"kavrel-k7", "add t.k7 --name B.BIN five.bin@0x6000", "t.k7"},
        {"kavrel-k7", "make t.k7 --name B.BIN five.bin@0x6000", "t.k7"},
        {"kavrel-fd", "extract d.fd A.BIN out.bin", "out.bin"},
        {"kavrel-k7", "extract t.k7 A.BIN out.bin", "out.bin"},
    };
    const bool nobody = can_run_as_nobody();
    if (nobody)
        fs::permissions(directory, fs::perms::all);  // any user may make and rename files here
    else
        std::printf("not run as another user: that needs root and setpriv\n");
    for (const char* path : {"d.fd", "t.k7", "out.bin"})
        fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const auto& c : cases) {
        for (const bool as_nobody : {false, true}) {
            if (as_nobody && !nobody)
                continue;
            SCOPED_TRACE(std::string(as_nobody ? "nobody: " : "") + c.tool + " " + c.arguments);
            const ToolRun r = as_nobody ? run_as_nobody(c.tool, c.arguments) : run(c.tool, c.arguments);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.output, std::string(c.tool) + ": " + c.path + " is read-only: make it writable first (chmod u+w " +
                                    c.path + ")\n");
            EXPECT_TRUE(file("d.fd") == disk) << "the image was changed";
            EXPECT_EQ(file("t.k7"), tape);
            EXPECT_EQ(file("out.bin"), text_bytes("old"));
            EXPECT_EQ(mode_of("d.fd") & 07777, 0444u);
            EXPECT_EQ(hidden_files(), 0);
        }
    }
    // Made writable, as the message says, the same command works.
    fs::permissions("d.fd", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(run("kavrel-fd", "add d.fd --name B.BIN five.bin@0x6000").status, 0);
    if (nobody) {
        // Another user's file that is writable to its owner only is
        // read-only to nobody; his own is not.
        ToolRun r = run_as_nobody("kavrel-fd", "delete d.fd B.BIN");
        EXPECT_EQ(r.output, "kavrel-fd: d.fd is read-only: make it writable first (chmod u+w d.fd)\n");
        ASSERT_EQ(chown("d.fd", 65534, 65534), 0);
        r = run_as_nobody("kavrel-fd", "delete d.fd B.BIN");
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

// Runs a tool in the background with the default signal actions; its
// output goes nowhere.
pid_t start_tool(const std::string& tool, const std::vector<std::string>& arguments)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        signal(signal_number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    const std::string path = tool_path(tool);
    std::vector<char*> argv = {const_cast<char*>(path.c_str())};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
}

// The tool's wait status, or -1 when it did not end within 20 s (it is
// then killed).
int wait_bounded(pid_t pid)
{
    for (int i = 0; i < 2000; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// Starts `kavrel-k7 add` on a long tape and sends `signal_number` as soon
// as its new file is there; the tool's wait status (-1 when its new file
// never showed).
int add_stopped_by(int signal_number)
{
    const pid_t pid = start_tool("kavrel-k7", {"add", "t.k7", "--name", "B.DAT", "--raw", "five.bin"});
    bool seen = false;
    for (int i = 0; i < 20000 && !seen; ++i) {
        seen = !names_starting(".", ".t.k7.kavrel-").empty();
        if (!seen)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (seen)
        kill(pid, signal_number);
    const int status = wait_bounded(pid);
    return seen ? status : -1;
}

// SIGINT, SIGTERM and SIGHUP end a tool with its new file removed; a
// killed run leaves it, under a name that the next run recognises.
TEST_F(ToolTest, StoppedToolsLeaveNothingAndKilledOnesAreTold)
{
    put("five.bin", counting(5));
    ASSERT_EQ(run("kavrel-k7", "make t.k7 --name A.DAT --raw five.bin").status, 0);
    const Bytes head = file("t.k7");
    // Long enough (sparse) that a copy takes a while.
    constexpr std::uintmax_t long_tape = 1u << 30;
    std::error_code error;
    fs::resize_file("t.k7", long_tape, error);
    if (error)
        GTEST_SKIP() << "no sparse file of 1 GB here: " << error.message();
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        const int status = add_stopped_by(signal_number);
        ASSERT_NE(status, -1) << "the tool never made its new file, or did not end";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
        EXPECT_EQ(hidden_files(), 0) << "the new file is left";
        EXPECT_EQ(fs::file_size("t.k7"), long_tape);
    }

    const int status = add_stopped_by(SIGKILL);
    ASSERT_NE(status, -1);
    const std::vector<std::string> left = names_starting(".", ".t.k7.kavrel-");
    ASSERT_EQ(left.size(), 1u);
    fs::resize_file("t.k7", head.size());
    const ToolRun r = run("kavrel-k7", "add t.k7 --name B.DAT --raw five.bin");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "kavrel-k7: note: " + left[0] +
                            " was left by an earlier run that was stopped while writing t.k7; remove it\n");
    EXPECT_EQ(read_tape(file("t.k7")).files.size(), 2u);
    fs::remove(left[0]);
    EXPECT_EQ(run("kavrel-k7", "add t.k7 --name C.DAT --raw five.bin").output, "");
}

}  // namespace
