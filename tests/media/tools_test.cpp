// The media tools as a user runs them: commands, outputs, exit codes, and
// that the images they write are the ones the emulator's services read.
#include <algorithm>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

#include <gtest/gtest.h>

#include "support/scratch_directory.h"
#include "cpu6809/cpu.h"
#include "services/disk.h"
#include "services/media_formats.h"
#include "services/tape.h"
#include "services/traps.h"
#include "machine/machine_settings.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status;
    std::string output;  // standard output and error together
};

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scratch.emplace("kavrel-media");
        directory = scratch->path();
        ASSERT_FALSE(directory.empty());
        fs::create_directory("software");
    }
    void TearDown() override
    {
        open_disk("");
        open_tape("");
        scratch.reset();
    }

    static ToolRun run(const std::string& tool, const std::string& arguments)
    {
        const std::string command = std::string(KAVREL_BINARY_DIR) + "/tools/" + tool + " " + arguments + " 2>&1";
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

    static Bytes file(const std::string& path)
    {
        Bytes bytes;
        std::string problem;
        read_host_file(path, bytes, problem);
        return bytes;
    }

    static void put(const std::string& path, const Bytes& bytes)
    {
        std::string problem;
        ASSERT_TRUE(write_host_file(path, bytes, problem)) << problem;
    }

    static Bytes counting(std::size_t n, uint8_t first = 0)
    {
        Bytes bytes(n);
        for (std::size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<uint8_t>(first + i * 7);
        return bytes;
    }

    fs::path directory;
    std::optional<ScratchDirectory> scratch;
};

TEST_F(ToolTest, TapeMadeFromBinariesListsItsBlocksAndSegments)
{
    put("code.bin", counting(600));
    put("data.bin", counting(10, 3));
    ToolRun r = run("kavrel-k7", "make software/game.k7 --name game.bin --start '$2010' code.bin@0x2000 data.bin@\\$3000");
    ASSERT_EQ(r.status, 0) << r.output;
    r = run("kavrel-k7", "add software/game.k7 --name notes.txt --raw data.bin --mode text");
    ASSERT_EQ(r.status, 0) << r.output;

    r = run("kavrel-k7", "list software/game.k7");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("8 blocks, 2 files"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("GAME.BIN"), std::string::npos);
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
    ASSERT_GT(tape.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), tape.begin()));

    r = run("kavrel-k7", "extract software/game.k7 notes.txt out.bin");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(file("out.bin"), counting(10, 3));
}

TEST_F(ToolTest, TheTapeServiceReadsWhatTheTapeToolWrote)
{
    put("code.bin", counting(1000));
    ASSERT_EQ(run("kavrel-k7", "make software/t.k7 --name t.bin code.bin@0x1000").status, 0);
    const Bytes tape = file("software/t.k7");
    open_tape("t.k7");
    ASSERT_NE(tape_file, nullptr);
    Bytes read;
    for (std::size_t i = 0; i < tape.size(); ++i) {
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
    tape[60] ^= 0x01;
    put("t.k7", tape);
    ToolRun r = run("kavrel-k7", "list t.k7");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("BAD"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("problem: bad checksum"), std::string::npos) << r.output;
    r = run("kavrel-k7", "extract t.k7 t.bin out.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists("out.bin"));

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

    put("software/service.fd", {});
    open_disk("service.fd");
    ASSERT_NE(disk_file, nullptr);
    settings.disk_write_protect = 0;
    std::array<uint8_t, 65536> memory{};
    static std::array<uint8_t, 65536>* flat = nullptr;
    flat = &memory;
    mem_read = [](uint16_t a) { return (*flat)[a]; };
    mem_write = [](uint16_t a, uint8_t v) { (*flat)[a] = v; };
    for (uint8_t unit = 0; unit < 4; ++unit) {
        memory[0x6049] = unit;
        trap_dispatch(trap_disk_format);
    }
    open_disk("");
    settings = Settings{};
    EXPECT_EQ(file("software/service.fd"), by_tool);

    // One face of an existing image, like the service: the others are kept.
    put("mixed.fd", counting(2 * 327680));
    ASSERT_EQ(run("kavrel-fd", "format mixed.fd --face 1").status, 0);
    const Bytes mixed = file("mixed.fd");
    ASSERT_EQ(mixed.size(), 2u * 327680u);
    EXPECT_TRUE(std::equal(mixed.begin(), mixed.begin() + 327680, counting(327680).begin()));
    EXPECT_TRUE(std::equal(mixed.begin() + 327680, mixed.end(), by_tool.begin()));
    ASSERT_EQ(run("kavrel-fd", "format new.fd --face 2").status, 0);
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
    EXPECT_NE(r.output.find("face 0: 1 files, 156 free blocks"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("PROG.BIN     type code  mode binary    3010 bytes  block   0  05-03-24  \"DEMO\""),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("segment $4000-$4BB7 (3000 bytes)"), std::string::npos) << r.output;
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
    code.start_address = 0x4000;
    content = build_machine_code(code);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), image.begin()));

    r = run("kavrel-fd", "add d.fd --name prog.bin --raw data.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("already holds"), std::string::npos) << r.output;
    EXPECT_EQ(file("d.fd"), image);

    ASSERT_EQ(run("kavrel-fd", "delete d.fd prog.bin").status, 0);
    r = run("kavrel-fd", "list d.fd --face 0");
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
}

TEST_F(ToolTest, CartridgeToolRefusesBadLayouts)
{
    put("big.bin", counting(0x3FE1));
    put("x.bin", counting(100));
    put("huge.bin", counting(70000));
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
    EXPECT_FALSE(fs::exists("c.rom"));
}

// ---- damaged images, failed writes, huge inputs

// A face whose allocation table marks the directory track free (and every
// other block reserved): adding must not put the file on the directory.
TEST_F(ToolTest, AddRefusesAFaceWhoseTableFreesTheDirectoryTrack)
{
    put("five.bin", counting(5));
    put("r3k.bin", counting(3000, 9));
    ASSERT_EQ(run("kavrel-fd", "format d.fd").status, 0);
    ASSERT_EQ(run("kavrel-fd", "add d.fd --name KEEP.BIN five.bin@0x6000").status, 0);
    Bytes image = file("d.fd");
    std::fill(image.begin() + 82177, image.begin() + 82337, 0xFE);
    image[82217] = image[82218] = 0xFF;
    put("d.fd", image);

    const ToolRun r = run("kavrel-fd", "add d.fd --name NEW.DAT --raw r3k.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("directory track"), std::string::npos) << r.output;
    EXPECT_TRUE(file("d.fd") == image) << "the image was changed";
    const ToolRun listing = run("kavrel-fd", "list d.fd");
    EXPECT_NE(listing.output.find("KEEP.BIN"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("face 0: 1 files"), std::string::npos) << listing.output;
}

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
    }
}

// Runs a tool with the size of the files it writes limited to `limit`
// bytes, as on a file system that fills up.
static ToolRun run_limited(long limit, const std::string& tool, const std::string& arguments)
{
    const std::string command = "ulimit -f " + std::to_string(limit / 512) + "; trap '' XFSZ; " +
                                std::string(KAVREL_BINARY_DIR) + "/tools/" + tool + " " + arguments + " 2>&1";
    ToolRun result{-1, ""};
    std::FILE* pipe = popen(("sh -c \"" + command + "\"").c_str(), "r");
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
    r = run_limited(300 * 1024, "kavrel-k7", "add t.k7 --name B.DAT --raw data.bin");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(file("t.k7") == tape) << "the tape was changed";
    EXPECT_EQ(run("kavrel-k7", "list t.k7").status, 0);
    // nothing is left beside the images
    int entries = 0;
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
        {"kavrel-k7", "list huge.bin", "more than the longest tape"},
        {"kavrel-rom", "info huge.bin", "more than the largest cartridge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun r = run(c.tool, c.arguments);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("3000000000 bytes"), std::string::npos) << r.output;
    }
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
    const Case cases[] = {
        {"10 PRINT \"HI\"\n20 GOTO 10\n", "10 PRINT \"HI\"\r20 GOTO 10\r"},
        {"10 CLS\r\n20 END", "10 CLS\r20 END\r"},  // CR LF, and a last line without an end
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        put("prog.txt", text_bytes(c.host));
        std::filesystem::remove("t.k7");
        ASSERT_EQ(run("kavrel-fd", "format d.fd").status, 0);
        ToolRun r = run("kavrel-k7", "make t.k7 --name demo --listing prog.txt");
        ASSERT_EQ(r.status, 0) << r.output;
        r = run("kavrel-k7", "add t.k7 --name notes.dat --text prog.txt");
        ASSERT_EQ(r.status, 0) << r.output;
        r = run("kavrel-fd", "add d.fd --name demo.bas --listing prog.txt");
        ASSERT_EQ(r.status, 0) << r.output;

        const TapeListing tape = read_tape(file("t.k7"));
        ASSERT_EQ(tape.files.size(), 2u);
        EXPECT_EQ(tape.files[0].header.file_type, file_type_basic);
        EXPECT_EQ(tape.files[0].header.mode, file_mode_text);
        EXPECT_EQ(tape.files[0].content, text_bytes(c.machine));
        EXPECT_EQ(tape.files[1].header.file_type, file_type_data);
        EXPECT_EQ(tape.files[1].header.mode, file_mode_text);
        EXPECT_EQ(tape.files[1].content, text_bytes(c.machine));

        r = run("kavrel-fd", "list d.fd");
        EXPECT_NE(r.output.find("DEMO.BAS     type basic mode text"), std::string::npos) << r.output;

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
        EXPECT_EQ(file("out3.txt"), text_bytes(c.machine));
    }
}
