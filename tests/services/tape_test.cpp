/*
 * Runs the tape service through its read and write traps and checks what each call leaves in
 * register A, the log of memory writes, the block counter, the stop messages and the host file.
 * Reads and writes share one position, which goes back to 0 on opening an image or on a read past
 * its end. A refused call adds a number to tape_messages: 11 with no tape, 12 at the end, 13 when
 * a write is barred or fails. The messages pile up, so a test that checks a second stop clears the
 * list first.
 */
#include <algorithm>
#include <csignal>
#include <utility>

#include <sys/resource.h>

#include "service_fixture.h"
#include "services/tape.h"
#include "services/traps.h"
#include "machine/pointer.h"
#include "machine/run_loop.h"
#include "services/media.h"
#include "machine/machine_settings.h"

namespace {

using Counter = std::pair<int64_t, int64_t>;

// Current block first, then the total. Both count whole 512-byte blocks and drop the remainder:
// 1500 bytes into a 5000-byte image gives {2, 9}.
Counter counter() { return {tape_block.load(), tape_blocks.load()}; }

class TapeTest : public ServiceTest {
protected:
    // Puts the bytes in the media folder and opens them under the same name. A failed ASSERT here
    // returns from this helper only, so the calling test still runs on.
    void load_image(const std::vector<uint8_t>& bytes, const char* name = "tape.k7")
    {
        write_bytes(media(name), bytes);
        open_tape(name);
        ASSERT_NE(tape_file, nullptr);
        ASSERT_EQ(tape_name, name);
    }

    // Reads the host file afresh under the default name, so it suits only tests that loaded their
    // image without giving another name.
    std::vector<uint8_t> image() const { return read_bytes(media("tape.k7")); }

    // A stopped read leaves A as it was, so the result is then a stale value. Tests that expect a
    // stop look at tape_messages instead.
    uint8_t read_one()
    {
        trap_dispatch(trap_tape_read);
        return cpu.A();
    }

    void write_one(uint8_t byte)
    {
        cpu.set_A(byte);
        trap_dispatch(trap_tape_write);
    }
};

TEST_F(TapeTest, CounterOfA1024ByteImageThroughItsBlocksAndTheRewind)
{
    const std::vector<uint8_t> bytes = pattern_bytes(1024, 20);
    load_image(bytes);
    EXPECT_EQ(counter(), Counter(0, 2));
    for (int i = 0; i < 1024; ++i) {
        // An arbitrary flag pattern, set before each read to show that the service leaves the
        // condition codes alone.
        cpu.CC = 0xAA;
        service_writes.clear();
        ASSERT_EQ(read_one(), bytes[i]) << i;
        EXPECT_EQ(cpu.CC, 0xAA);
        EXPECT_EQ(service_writes, (std::vector<MemoryWrite>{{tape_byte_address, bytes[i]}}));
        // After i = 510, 511 bytes have passed and the block is still 0; the 512th byte makes it
        // 1.
        if (i == 510) {
            EXPECT_EQ(counter(), Counter(0, 2));
        }
        if (i == 511) {
            EXPECT_EQ(counter(), Counter(1, 2));
        }
        if (i == 1022) {
            EXPECT_EQ(counter(), Counter(1, 2));
        }
    }
    EXPECT_EQ(counter(), Counter(2, 2));
    EXPECT_TRUE(tape_messages.empty());

    // The last byte has been read but the tape has not rewound yet. It takes one more read to stop
    // with 12, leave the marker in A and set the block back to 0.
    cpu.set_A(0x5C);
    trap_dispatch(trap_tape_read);
    EXPECT_EQ(tape_messages, std::vector<int>{12});
    EXPECT_EQ(cpu.A(), 0x5C);
    EXPECT_EQ(counter(), Counter(0, 2));
    // Rewound: the next read gives the first byte again.
    EXPECT_EQ(read_one(), bytes[0]);
    EXPECT_EQ(tape_messages.size(), 1u);
}

TEST_F(TapeTest, WritingPastTheEndCountsOnButKeepsTheLengthFromTheOpening)
{
    const std::vector<uint8_t> bytes = pattern_bytes(1000, 21);
    load_image(bytes);
    settings.tape_write_protect = 0;
    EXPECT_EQ(counter(), Counter(0, 1));
    // Reading exactly to the end leaves the position at 1000, so the writes below append instead
    // of overwriting the start.
    for (int i = 0; i < 1000; ++i)
        read_one();
    EXPECT_EQ(counter(), Counter(1, 1));
    const std::vector<uint8_t> more = pattern_bytes(100, 22);
    for (int i = 0; i < 100; ++i) {
        service_writes.clear();
        write_one(more[i]);
        // A successful write stores 0 at the tape byte's address, where a read stores the byte it
        // fetched.
        EXPECT_EQ(service_writes, (std::vector<MemoryWrite>{{tape_byte_address, 0}}));
        // 1000 + 23 bytes is 1023, still block 1; the 24th write reaches 1024 and block 2, past
        // the total of 1 fixed at the opening.
        if (i == 22) {
            EXPECT_EQ(counter(), Counter(1, 1));
        }
        if (i == 23) {
            EXPECT_EQ(counter(), Counter(2, 1));
        }
    }
    EXPECT_EQ(counter(), Counter(2, 1));
    EXPECT_TRUE(tape_messages.empty());
    std::vector<uint8_t> expected = bytes;
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(image(), expected);
}

TEST_F(TapeTest, ReadsAndWritesFollowEachOtherAtTheCurrentPosition)
{
    load_image({'A', 'B', 'C', 'D', 'E', 'F'});
    settings.tape_write_protect = 0;
    EXPECT_EQ(read_one(), 'A');
    EXPECT_EQ(read_one(), 'B');
    write_one('x');
    // The written byte is in the host file before the next read.
    EXPECT_EQ(image(), (std::vector<uint8_t>{'A', 'B', 'x', 'D', 'E', 'F'}));
    EXPECT_EQ(read_one(), 'D');
    write_one('y');
    write_one('z');
    EXPECT_EQ(image(), (std::vector<uint8_t>{'A', 'B', 'x', 'D', 'y', 'z'}));
    // The position is 6, the end of the image, so this write lengthens the file by one byte.
    write_one('!');
    EXPECT_EQ(image(), (std::vector<uint8_t>{'A', 'B', 'x', 'D', 'y', 'z', '!'}));
    trap_dispatch(trap_tape_read);
    EXPECT_EQ(tape_messages, std::vector<int>{12});
    EXPECT_EQ(read_one(), 'A');
}

TEST_F(TapeTest, WriteProtectionStopsWithMessage13AndLeavesTheImage)
{
    const std::vector<uint8_t> bytes = pattern_bytes(700, 23);
    load_image(bytes);
    settings.tape_write_protect = 1;
    read_one();
    service_writes.clear();
    write_one(0x42);
    EXPECT_EQ(tape_messages, std::vector<int>{13});
    EXPECT_TRUE(service_writes.empty());
    EXPECT_EQ(image(), bytes);
}

TEST_F(TapeTest, NoTapeStopsWithMessage11AndLeavesA)
{
    open_tape("");
    settings.tape_write_protect = 0;
    // Both services must stop before they touch A or memory.
    for (int service : {trap_tape_read, trap_tape_write}) {
        tape_messages.clear();
        cpu.set_A(0x77);
        service_writes.clear();
        trap_dispatch(service);
        EXPECT_EQ(tape_messages, std::vector<int>{11});
        EXPECT_EQ(cpu.A(), 0x77);
        EXPECT_TRUE(service_writes.empty());
    }
}

TEST_F(TapeTest, AnEmptyImageIsAtItsEndAtOnce)
{
    load_image({});
    EXPECT_EQ(counter(), Counter(0, 0));
    trap_dispatch(trap_tape_read);
    EXPECT_EQ(tape_messages, std::vector<int>{12});
    EXPECT_EQ(counter(), Counter(0, 0));
}

TEST_F(TapeTest, AFailedHostWriteStopsWithMessage13)
{
    const std::vector<uint8_t> bytes = pattern_bytes(10, 24);
    load_image(bytes);
    settings.tape_write_protect = 0;
    for (int i = 0; i < 10; ++i)
        read_one();
    // Going over the file size limit raises SIGXFSZ, which by default ends the process. Ignored,
    // it lets the write fail with an error that the service can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limit = previous;
    // Only the soft limit drops, so it can be raised again without privileges. The image is
    // already 10 bytes long, so one more byte is refused.
    limit.rlim_cur = 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    write_one(0x11);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(tape_messages, std::vector<int>{13});
    EXPECT_EQ(image(), bytes);
    // The position did not move: the next write lands at the end.
    write_one(0x22);
    std::vector<uint8_t> expected = bytes;
    expected.push_back(0x22);
    EXPECT_EQ(image(), expected);
}

TEST_F(TapeTest, OpeningRestartsAtTheBeginningWithANewCounter)
{
    // A different name keeps the long image apart from the second one, which is opened while the
    // first is still loaded and partly read.
    load_image(pattern_bytes(5000, 25), "long.k7");
    for (int i = 0; i < 1500; ++i)
        read_one();
    EXPECT_EQ(counter(), Counter(2, 9));
    const std::vector<uint8_t> bytes = pattern_bytes(2048, 26);
    load_image(bytes);
    EXPECT_EQ(counter(), Counter(0, 4));
    EXPECT_EQ(read_one(), bytes[0]);
}

TEST_F(TapeTest, ImagesThatCannotBeUsedLeaveNoTape)
{
    std::filesystem::create_directories(directory / "software" / "a");
    write_bytes(directory / "x.k7", {1, 2, 3});
    write_bytes(media("a/b.k7"), {1, 2, 3});
    std::filesystem::create_directory(media("folder.k7"));
    write_bytes(media("good.k7"), {1, 2, 3});
    // Some of these, such as ../x.k7, a//b.k7 and ./a/b.k7, lead to files that exist, so they must
    // be refused for the form of the name.
    for (const char* name : {"../x.k7", "a/../x.k7", "/a/b.k7", "a//b.k7", "./a/b.k7", "a/", ".", "..", "folder.k7", "missing.k7", ""}) {
        SCOPED_TRACE(name);
        // With a good tape loaded first, a refused name must also take out the tape that was
        // there.
        open_tape("good.k7");
        ASSERT_NE(tape_file, nullptr);
        open_tape(name);
        EXPECT_EQ(tape_file, nullptr);
        EXPECT_EQ(tape_name, "");
        tape_messages.clear();
        trap_dispatch(trap_tape_read);
        EXPECT_EQ(tape_messages, std::vector<int>{11});
    }
    // A tape in a sub-folder of the media folder opens by its path there.
    open_tape("a/b.k7");
    EXPECT_NE(tape_file, nullptr);
    EXPECT_EQ(tape_name, "a/b.k7");
}

// A tape the host marks read-only (mode 0444, or one it will not open for
// writing) loads write-protected: it reads, every write stops with the
// write error, the protection cannot be taken off while it is in the drive,
// and the file never changes, even with the setting forced off behind the
// service's back.
TEST_F(TapeTest, AReadOnlyImageLoadsWriteProtectedAndStaysUnwritten)
{
    const std::vector<uint8_t> bytes = pattern_bytes(600, 27);
    write_bytes(media("readonly.k7"), bytes);
    std::filesystem::permissions(media("readonly.k7"), std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::group_read |
                                                           std::filesystem::perms::others_read);
    // Off before the opening, so the 1 found afterwards can only come from loading the read-only
    // tape.
    settings.tape_write_protect = 0;
    open_tape("readonly.k7");
    ASSERT_NE(tape_file, nullptr);
    EXPECT_EQ(tape_name, "readonly.k7");
    EXPECT_TRUE(medium_read_only(0));
    EXPECT_EQ(settings.tape_write_protect, 1);
    EXPECT_EQ(counter(), Counter(0, 1));
    EXPECT_EQ(read_one(), bytes[0]);
    EXPECT_EQ(read_one(), bytes[1]);
    // Taking the protection off is refused with false and changes nothing, while asking for it to
    // be on succeeds.
    EXPECT_FALSE(set_write_protection(0, 0));
    EXPECT_EQ(settings.tape_write_protect, 1);
    EXPECT_TRUE(set_write_protection(0, 1));
    write_one(0x42);
    EXPECT_EQ(tape_messages, std::vector<int>{13});
    settings.tape_write_protect = 0;
    tape_messages.clear();
    write_one(0x43);
    EXPECT_EQ(tape_messages, std::vector<int>{13});
    EXPECT_EQ(read_bytes(media("readonly.k7")), bytes);
    // A writable tape in its place can be written again.
    write_bytes(media("tape.k7"), bytes);
    open_tape("tape.k7");
    EXPECT_FALSE(medium_read_only(0));
    EXPECT_TRUE(set_write_protection(0, 0));
    EXPECT_EQ(settings.tape_write_protect, 0);
    tape_messages.clear();
    write_one(0x44);
    EXPECT_TRUE(tape_messages.empty());
    EXPECT_EQ(image()[0], 0x44);
    // An empty drive holds nothing read-only.
    open_tape("readonly.k7");
    open_tape("");
    EXPECT_FALSE(medium_read_only(0));
    EXPECT_TRUE(set_write_protection(0, 0));
}

// A backslash is an ordinary character of a file name here.
TEST_F(TapeTest, ABackslashInTheNameIsPartOfTheName)
{
    load_image({7, 8, 9}, "back\\slash.k7");
    EXPECT_EQ(read_one(), 7);
}

// Every byte comes from the file as it is now: another program may change
// or cut the image while it is open.
TEST_F(TapeTest, BytesComeFromTheFileAsItIsNow)
{
    const std::vector<uint8_t> bytes = pattern_bytes(2048, 21);
    load_image(bytes);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(read_one(), bytes[i]);
    // changed in place ahead of the read position
    {
        // A second handle changes the byte at offset 10, the next to be read. Closing it flushes
        // the change to the file; a read-ahead buffer in the service would still give the old
        // byte.
        std::FILE* other = std::fopen(media("tape.k7").c_str(), "rb+");
        ASSERT_NE(other, nullptr);
        std::fseek(other, 10, SEEK_SET);
        std::fputc(0xA5, other);
        std::fclose(other);
    }
    EXPECT_EQ(read_one(), 0xA5);
    // cut behind the read position: the tape ends there
    std::filesystem::resize_file(media("tape.k7"), 5);
    // The position is 11 and the file now has 5 bytes, so the next read counts as the end of the
    // tape and rewinds.
    tape_messages.clear();
    trap_dispatch(trap_tape_read);
    EXPECT_EQ(tape_messages, std::vector<int>{message_end_of_tape});
    EXPECT_EQ(tape_position, 0);
}

// The counter holds any size the file system allows (a sparse image of
// 1.2 TB is 2,343,750,000 blocks, more than a 32-bit int).
TEST_F(TapeTest, BlockCountOfAHugeSparseImage)
{
    // One real byte creates the file; resizing then extends it with a hole that needs hardly any
    // disk space.
    write_bytes(media("huge.k7"), {1});
    const long long size = 1'200'000'000'000LL;
    std::error_code error;
    std::filesystem::resize_file(media("huge.k7"), static_cast<std::uintmax_t>(size), error);
    if (error)
        GTEST_SKIP() << "the file system refuses a sparse file of 1.2 TB: " << error.message();
    open_tape("huge.k7");
    ASSERT_NE(tape_file, nullptr);
    EXPECT_EQ(tape_blocks.load(), size / tape_block_size);
    // Takes the tape out before its file is deleted.
    open_tape("");
    std::filesystem::remove(media("huge.k7"));
}

}  // namespace
