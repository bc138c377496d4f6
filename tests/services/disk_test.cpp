/*
 * Drives the disk services through trap_dispatch and checks three results: the status byte and
 * carry flag, the writes to emulated memory, and the bytes of the host image file. A test loads an
 * image, places a request in service_memory with set_disk_request, dispatches a trap and compares.
 * Image, protection setting, CPU flags and status byte are shared state that carries over between
 * calls, so tests that dispatch repeatedly put the status marker and flags back first where they
 * would hide a result.
 */
#include <algorithm>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

#include "service_fixture.h"
#include "services/disk.h"
#include "services/traps.h"
#include "machine/pointer.h"
#include "machine/run_loop.h"
#include "services/media.h"
#include "machine/machine_settings.h"

namespace {

// One face is 80 tracks of 16 sectors of 256 bytes: 80 * 16 * 256 = 327680.
constexpr long face = 327680;
// The errors tested here store 0x34, 0x46 or 0x47, so this marker cannot be mistaken for a
// reported error.
constexpr uint8_t untouched_status = 0x99;

// The layout of a freshly formatted face, written out from the table of the
// format: every byte $E5, track 20 $FF, its sector 2 the allocation table.
std::vector<uint8_t> expected_formatted_face()
{
    std::vector<uint8_t> bytes(face, 0xE5);
    // Track 20 starts at 20 * 4096 = 81920, and its sector 2 lies 256 bytes further on, at 82176.
    std::fill(bytes.begin() + 81920, bytes.begin() + 81920 + 4096, 0xFF);
    uint8_t* table = bytes.data() + 82176;
    // The assignments below cover all 256 bytes of the sector: 0 is 0x00, 1 to 160 are 0xFF apart
    // from 41 and 42, and 161 to 255 are 0xFE.
    table[0] = 0x00;
    for (int i = 1; i <= 40; ++i) table[i] = 0xFF;
    table[41] = table[42] = 0xFE;
    for (int i = 43; i <= 160; ++i) table[i] = 0xFF;
    for (int i = 161; i <= 255; ++i) table[i] = 0xFE;
    return bytes;
}

// The marker is set once per test, so a test's first dispatch can go straight to expect_no_error;
// later ones must restore it if an error has been stored since.
class DiskTest : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        service_memory[disk_status_address] = untouched_status;
    }

    // Loads an image made of `bytes` under the name "disk.fd".
    void load_image(const std::vector<uint8_t>& bytes)
    {
        // The ASSERT macros return from this helper only. A failed load is recorded, but the
        // calling test carries on.
        write_bytes(media("disk.fd"), bytes);
        open_disk("disk.fd");
        ASSERT_NE(disk_file, nullptr);
        ASSERT_EQ(disk_name, "disk.fd");
    }

    // Reads the host file afresh instead of going through disk_file, so it shows what has really
    // reached the file.
    std::vector<uint8_t> image() const { return read_bytes(media("disk.fd")); }

    // An error is reported as its number less one, with carry set: 53 is stored as 52, or 0x34.
    void expect_error(int number)
    {
        EXPECT_EQ(service_memory[disk_status_address], number - 1);
        EXPECT_TRUE(cpu.CC & CC_C);
    }

    // Success stores no status at all, so the marker must survive. The caller has to start with
    // the marker in place and carry clear, or the check says nothing about the last call.
    void expect_no_error()
    {
        EXPECT_EQ(service_memory[disk_status_address], untouched_status);
        EXPECT_FALSE(cpu.CC & CC_C);
    }
};

struct SectorCase {
    int unit, track, sector;
    long offset;
};

TEST_F(DiskTest, ReadsTheSectorAtItsOffsetForEveryUnit)
{
    // Four full faces, 1310720 bytes, so that units 0 to 3 all have sectors to read.
    const std::vector<uint8_t> bytes = pattern_bytes(4 * face, 1);
    load_image(bytes);
    // The offsets follow ((unit * 80 + track) * 16 + sector - 1) * 256, with sectors counted from
    // 1. Unit 0, track 20, sector 2 gives (320 + 1) * 256 = 82176; unit 3, track 79, sector 16
    // gives 5119 * 256 = 1310464, the last sector of the image.
    const SectorCase cases[] = {
        {0, 0, 1, 0},           {0, 0, 2, 256},          {0, 0, 16, 3840},        {0, 1, 1, 4096},
        {0, 20, 2, 82176},      {0, 79, 16, 327424},     {1, 0, 1, 327680},       {1, 79, 16, 655104},
        {2, 0, 1, 655360},      {2, 40, 9, 655360 + 40 * 4096 + 8 * 256},         {3, 0, 1, 983040},
        {3, 79, 16, 1310464},
    };
    for (const SectorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << " track " << c.track << " sector " << c.sector);
        set_disk_request(c.unit, c.track, c.sector, 0x3000);
        cpu.CC = 0;
        trap_dispatch(trap_disk_read);
        expect_no_error();
        EXPECT_TRUE(std::equal(service_memory.begin() + 0x3000, service_memory.begin() + 0x3100, bytes.begin() + c.offset));
    }
}

TEST_F(DiskTest, ReadStoresTheSectorThroughTheMemoryHookWrappingAtTheTopOfMemory)
{
    const std::vector<uint8_t> bytes = pattern_bytes(face, 2);
    load_image(bytes);
    set_disk_request(0, 3, 5, 0xFF80);
    service_writes.clear();
    trap_dispatch(trap_disk_read);
    // Sector 5 is the fifth of its track, hence the 4: (48 + 4) * 256 = 13312.
    const long offset = (3 * 16 + 4) * 256;
    ASSERT_EQ(service_writes.size(), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(service_writes[i], (MemoryWrite{static_cast<uint16_t>(0xFF80 + i), bytes[offset + i]}));
    // 0xFF80 + 128 is 0x10000, which wraps to 0x0000 in 16 bits; the second half of the sector
    // goes to the bottom of memory.
    EXPECT_EQ(service_writes[128].address, 0x0000);
}

TEST_F(DiskTest, WriteTakesTheBufferWrappingAtTheTopOfMemoryAndChangesOnlyThatSector)
{
    std::vector<uint8_t> bytes = pattern_bytes(face, 3);
    load_image(bytes);
    settings.disk_write_protect = 0;
    const std::vector<uint8_t> data = pattern_bytes(256, 4);
    for (int i = 0; i < 256; ++i)
        service_memory[static_cast<uint16_t>(0xFF80 + i)] = data[i];
    // Track 79, sector 16 is the last sector of the face, at 1279 * 256 = 327424. Comparing the
    // whole image afterwards also proves that the file has not grown.
    set_disk_request(0, 79, 16, 0xFF80);
    trap_dispatch(trap_disk_write);
    expect_no_error();
    std::copy(data.begin(), data.end(), bytes.begin() + 327424);
    // The sector is in the host file as soon as the service returns.
    EXPECT_EQ(image(), bytes);
}

TEST_F(DiskTest, SectorSeventeenAndOtherBadParametersAreRefusedWith53)
{
    // With four faces present, a bad sector number can still point inside the file: sector 17 of
    // track 79 on unit 0 would work out as 327680, the first sector of unit 1. The refusal must
    // therefore come from the range check and not from the end of the file.
    load_image(pattern_bytes(4 * face, 5));
    settings.disk_write_protect = 0;
    const std::vector<uint8_t> before = image();
    // The track takes two request bytes. A non-zero high byte is refused even when the low byte
    // alone would be a valid track.
    struct Bad {
        int unit, track_high, track, sector;
    } const cases[] = {
        {0, 0, 79, 17}, {0, 0, 0, 0}, {0, 0, 80, 1}, {0, 0, 255, 1}, {4, 0, 0, 1}, {255, 0, 0, 1},
        {0, 1, 0, 1},   {0, 255, 0, 1}, {0, 0, 0, 255},
    };
    for (int service : {trap_disk_read, trap_disk_write})
        for (const Bad& c : cases) {
            SCOPED_TRACE(testing::Message() << "service " << service << " unit " << c.unit << " $604A "
                                            << c.track_high << " track " << c.track << " sector " << c.sector);
            set_disk_request(c.unit, c.track, c.sector, 0x3000, c.track_high);
            service_memory[disk_status_address] = untouched_status;
            // Starting with another flag set shows that an error adds carry and leaves the rest of
            // CC alone.
            cpu.CC = CC_Z;
            service_writes.clear();
            trap_dispatch(service);
            expect_error(53);
            EXPECT_EQ(cpu.CC, CC_Z | CC_C);
            // The status byte is the sole write, so a refused read leaves the buffer untouched.
            EXPECT_EQ(service_writes, (std::vector<MemoryWrite>{{disk_status_address, 0x34}}));
        }
    EXPECT_EQ(image(), before);
}

TEST_F(DiskTest, ReadingPastTheEndOfTheImageFailsWith53)
{
    // A sector is readable only if all its 256 bytes exist. 1000 bytes hold three whole sectors
    // (768 bytes), and sector 4 would need bytes 768 to 1023. 768 bytes are just enough for sector
    // 3, and 767 are one too few.
    struct Case {
        long size;
        int unit, track, sector;
        bool readable;
    } const cases[] = {
        {face, 0, 79, 16, true},  {face, 1, 0, 1, false}, {1000, 0, 0, 3, true},
        {1000, 0, 0, 4, false},   {0, 0, 0, 1, false},    {768, 0, 0, 3, true},
        {767, 0, 0, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " unit " << c.unit << " sector " << c.sector);
        load_image(pattern_bytes(c.size, 6));
        set_disk_request(c.unit, c.track, c.sector, 0x3000);
        service_memory[disk_status_address] = untouched_status;
        cpu.CC = 0;
        service_writes.clear();
        trap_dispatch(trap_disk_read);
        if (c.readable) {
            expect_no_error();
            EXPECT_EQ(service_writes.size(), 256u);
        } else {
            expect_error(53);
            // The single write is the status byte; no part of an incomplete sector is delivered.
            EXPECT_EQ(service_writes.size(), 1u);
        }
        // A read past the end must not extend the file either.
        EXPECT_EQ(image().size(), static_cast<std::size_t>(c.size));
    }
}

TEST_F(DiskTest, WritingPastTheEndExtendsTheImage)
{
    const std::vector<uint8_t> bytes = pattern_bytes(face, 7);
    load_image(bytes);
    settings.disk_write_protect = 0;
    const std::vector<uint8_t> data = pattern_bytes(256, 8);
    std::copy(data.begin(), data.end(), service_memory.begin() + 0x2000);
    // Unit 1, track 0, sector 1 starts at 327680, exactly where a one-face image ends, so the
    // write appends 256 bytes and leaves no gap.
    set_disk_request(1, 0, 1, 0x2000);
    trap_dispatch(trap_disk_write);
    expect_no_error();
    std::vector<uint8_t> expected = bytes;
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(image(), expected);

    // The new sector reads back.
    set_disk_request(1, 0, 1, 0x5000);
    trap_dispatch(trap_disk_read);
    expect_no_error();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), service_memory.begin() + 0x5000));
}

TEST_F(DiskTest, NoDiskGives71ForEveryService)
{
    open_disk("");
    settings.disk_write_protect = 0;
    for (int service : {trap_disk_read, trap_disk_write, trap_disk_format}) {
        SCOPED_TRACE(service);
        // The request itself is valid, so the error can only come from the empty drive.
        set_disk_request(0, 0, 1, 0x3000);
        service_memory[disk_status_address] = untouched_status;
        cpu.CC = 0;
        trap_dispatch(service);
        expect_error(71);
        EXPECT_EQ(service_memory[disk_status_address], 0x46);
    }
}

TEST_F(DiskTest, WriteProtectionRefusesWriteAndFormatWith72ButReads)
{
    const std::vector<uint8_t> bytes = pattern_bytes(face, 9);
    load_image(bytes);
    settings.disk_write_protect = 1;
    for (int service : {trap_disk_write, trap_disk_format}) {
        SCOPED_TRACE(service);
        set_disk_request(0, 0, 1, 0x3000);
        service_memory[disk_status_address] = untouched_status;
        cpu.CC = 0;
        trap_dispatch(service);
        expect_error(72);
        EXPECT_EQ(service_memory[disk_status_address], 0x47);
    }
    // One comparison after both services is enough, since neither may have changed a byte.
    EXPECT_EQ(image(), bytes);
    set_disk_request(0, 0, 1, 0x3000);
    service_memory[disk_status_address] = untouched_status;
    cpu.CC = 0;
    trap_dispatch(trap_disk_read);
    expect_no_error();
    EXPECT_TRUE(std::equal(service_memory.begin() + 0x3000, service_memory.begin() + 0x3100, bytes.begin()));
}

TEST_F(DiskTest, FormattingAnEmptyFileWritesOneFaceByteForByte)
{
    load_image({});
    settings.disk_write_protect = 0;
    // Only the unit is set: formatting works on a whole face and takes no track or sector.
    service_memory[disk_unit_address] = 0;
    cpu.CC = 0;
    trap_dispatch(trap_disk_format);
    expect_no_error();
    EXPECT_EQ(image(), expected_formatted_face());
}

TEST_F(DiskTest, FormattingAUnitRewritesOnlyItsFace)
{
    const std::vector<uint8_t> bytes = pattern_bytes(4 * face, 10);
    settings.disk_write_protect = 0;
    const std::vector<uint8_t> formatted = expected_formatted_face();
    for (int unit = 0; unit < 4; ++unit) {
        SCOPED_TRACE(unit);
        // Loading the original bytes again undoes the previous unit's format, so the expected
        // image differs from them in one face only.
        load_image(bytes);
        service_memory[disk_unit_address] = static_cast<uint8_t>(unit);
        trap_dispatch(trap_disk_format);
        expect_no_error();
        std::vector<uint8_t> expected = bytes;
        std::copy(formatted.begin(), formatted.end(), expected.begin() + unit * face);
        EXPECT_EQ(image(), expected);
    }
}

TEST_F(DiskTest, FormattingAFaceBeyondTheEndExtendsTheImage)
{
    const std::vector<uint8_t> bytes = pattern_bytes(1000, 11);
    load_image(bytes);
    settings.disk_write_protect = 0;
    service_memory[disk_unit_address] = 2;
    trap_dispatch(trap_disk_format);
    expect_no_error();
    const std::vector<uint8_t> after = image();
    // Unit 2 covers 655360 to 983039, so the file grows from 1000 to 983040 bytes while its first
    // 1000 bytes stay as they were.
    ASSERT_EQ(after.size(), static_cast<std::size_t>(3 * face));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), after.begin()));
    const std::vector<uint8_t> formatted = expected_formatted_face();
    EXPECT_TRUE(std::equal(formatted.begin(), formatted.end(), after.begin() + 2 * face));
}

// A unit past the last is refused with 53, as reading and writing refuse it.
TEST_F(DiskTest, FormattingUnitFourOrMoreIsRefused)
{
    const std::vector<uint8_t> bytes = pattern_bytes(face, 12);
    load_image(bytes);
    settings.disk_write_protect = 0;
    // 128 and 255 would be negative in a signed byte, yet they have to be refused like 4 and 5.
    for (int unit : {4, 5, 128, 255}) {
        service_memory[disk_unit_address] = static_cast<uint8_t>(unit);
        cpu.CC = CC_N;
        service_writes.clear();
        trap_dispatch(trap_disk_format);
        EXPECT_EQ(cpu.CC, CC_N | CC_C);
        EXPECT_EQ(service_writes, (std::vector<MemoryWrite>{{disk_status_address, 53 - 1}}));
    }
    EXPECT_EQ(image(), bytes);
}

TEST_F(DiskTest, FailedHostWritesGive53)
{
    // The host refuses to let the file grow past its size.
    const std::vector<uint8_t> bytes = pattern_bytes(face, 13);
    load_image(bytes);
    settings.disk_write_protect = 0;
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the service can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limit = previous;
    // Only the soft limit is lowered; with the hard limit unchanged, the process may raise it
    // again afterwards. At exactly one face, all of unit 1 lies beyond the limit.
    limit.rlim_cur = face;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

    set_disk_request(1, 0, 1, 0x3000);
    trap_dispatch(trap_disk_write);
    expect_error(53);
    service_memory[disk_status_address] = untouched_status;
    cpu.CC = 0;
    service_memory[disk_unit_address] = 1;
    trap_dispatch(trap_disk_format);
    expect_error(53);

    // Within the file the stream still works after the failures.
    service_memory[disk_status_address] = untouched_status;
    cpu.CC = 0;
    // The fill covers the whole of service_memory, including the marker and the request bytes, so
    // both must be set after it.
    service_memory.fill(0x77);
    service_memory[disk_status_address] = untouched_status;
    set_disk_request(0, 5, 5, 0x3000);
    trap_dispatch(trap_disk_write);
    // The limit and the signal action apply to the whole process. They are restored before the
    // checks below, because a failing ASSERT would leave the test early and pass them on to later
    // tests.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, SIG_DFL);
    expect_no_error();
    const std::vector<uint8_t> after = image();
    ASSERT_EQ(after.size(), static_cast<std::size_t>(face));
    // Track 5, sector 5 is sector 84 counting from 0, so the written bytes are 21504 to 21759.
    EXPECT_TRUE(std::all_of(after.begin() + (5 * 16 + 4) * 256, after.begin() + (5 * 16 + 5) * 256,
                            [](uint8_t b) { return b == 0x77; }));
}

TEST_F(DiskTest, OpeningAnotherImageClosesThePreviousOne)
{
    write_bytes(media("a.fd"), std::vector<uint8_t>(face, 0xAA));
    write_bytes(media("b.fd"), std::vector<uint8_t>(face, 0xBB));
    open_disk("a.fd");
    open_disk("b.fd");
    EXPECT_EQ(disk_name, "b.fd");
    set_disk_request(0, 0, 1, 0x3000);
    trap_dispatch(trap_disk_read);
    EXPECT_EQ(service_memory[0x3000], 0xBB);

    open_disk("[unload]");
    EXPECT_EQ(disk_file, nullptr);
    EXPECT_EQ(disk_name, "");
    // The request from the previous read is still in memory; it succeeded with a disk and now
    // gives 71.
    trap_dispatch(trap_disk_read);
    expect_error(71);
}

TEST_F(DiskTest, ImagesThatCannotBeUsedLeaveNoDisk)
{
    std::filesystem::create_directories(directory / "software" / "a");
    write_bytes(directory / "x.fd", std::vector<uint8_t>(face, 1));
    write_bytes(media("a/b.fd"), std::vector<uint8_t>(face, 1));
    std::filesystem::create_directory(media("folder.fd"));
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open of this
    // name could hang the test instead of failing it.
    mkfifo(media("pipe.fd").c_str(), 0666);
    // A pipe nobody may write to is still no disk, and opening it does not
    // wait for a writer.
    mkfifo(media("readonly-pipe.fd").c_str(), 0444);
    write_bytes(media("good.fd"), std::vector<uint8_t>(face, 1));
    for (const char* name : {"../x.fd", "a/../x.fd", "/a/b.fd", "a//b.fd", "./a/b.fd", "a/", ".", "..", "folder.fd", "pipe.fd", "readonly-pipe.fd", "missing.fd"}) {
        SCOPED_TRACE(name);
        // Loading a usable image first shows that a refused name also closes the disk already in
        // the drive, instead of leaving it there.
        open_disk("good.fd");
        ASSERT_NE(disk_file, nullptr);
        open_disk(name);
        EXPECT_EQ(disk_file, nullptr);
        EXPECT_EQ(disk_name, "");
    }
    // A disk in a sub-folder of the media folder opens by its path there.
    open_disk("a/b.fd");
    EXPECT_NE(disk_file, nullptr);
    EXPECT_EQ(disk_name, "a/b.fd");
}

// A disk the host marks read-only loads write-protected: sectors read, the
// write and format services give error 72, the protection cannot be taken
// off while it is in the drive, and the file never changes, even with the
// setting forced off behind the service's back (error 53 then).
TEST_F(DiskTest, AReadOnlyImageLoadsWriteProtectedAndStaysUnwritten)
{
    const std::vector<uint8_t> bytes = pattern_bytes(face, 12);
    write_bytes(media("readonly.fd"), bytes);
    chmod(media("readonly.fd").c_str(), 0444);
    settings.disk_write_protect = 0;
    open_disk("readonly.fd");
    ASSERT_NE(disk_file, nullptr);
    EXPECT_EQ(disk_name, "readonly.fd");
    EXPECT_TRUE(medium_read_only(1));
    // The setting was 0 before the load, so opening the read-only file is what turned protection
    // on.
    EXPECT_EQ(settings.disk_write_protect, 1);
    EXPECT_EQ(disk_image_refusal("readonly.fd"), 0);
    set_disk_request(0, 0, 2, 0x3000);
    trap_dispatch(trap_disk_read);
    expect_no_error();
    EXPECT_TRUE(std::equal(service_memory.begin() + 0x3000, service_memory.begin() + 0x3100, bytes.begin() + 256));
    // The request to remove protection returns false and must leave the setting at 1.
    EXPECT_FALSE(set_write_protection(1, 0));
    EXPECT_EQ(settings.disk_write_protect, 1);
    // Protected: error 72; the setting forced off: the stream refuses, 53.
    for (const auto& [protect, error] : {std::pair{1, 72}, std::pair{0, 53}})
        for (int service : {trap_disk_write, trap_disk_format}) {
            SCOPED_TRACE(service);
            settings.disk_write_protect = protect;
            set_disk_request(0, 0, 1, 0x3000);
            cpu.CC = 0;
            trap_dispatch(service);
            expect_error(error);
        }
    EXPECT_EQ(read_bytes(media("readonly.fd")), bytes);
    // A writable disk in its place may be unprotected again.
    load_image(bytes);
    // The read-only state belongs to the loaded medium, so it ends when another image takes its
    // place.
    EXPECT_FALSE(medium_read_only(1));
    EXPECT_TRUE(set_write_protection(1, 0));
    EXPECT_EQ(settings.disk_write_protect, 0);
}

TEST_F(DiskTest, ABackslashInTheNameIsPartOfTheName)
{
    write_bytes(media("back\\slash.fd"), pattern_bytes(face, 6));
    open_disk("back\\slash.fd");
    EXPECT_NE(disk_file, nullptr);
    EXPECT_EQ(disk_name, "back\\slash.fd");
}

// Every sector comes from the file as it is now: written in place by
// another program, or cut short, while the image is open.
TEST_F(DiskTest, SectorsComeFromTheFileAsItIsNow)
{
    const std::vector<uint8_t> bytes = pattern_bytes(face, 7);
    load_image(bytes);
    set_disk_request(0, 0, 3, 0x3000);
    trap_dispatch(trap_disk_read);
    expect_no_error();
    EXPECT_EQ(service_memory[0x3000], bytes[512]);
    {
        // Mode "rb+" changes the existing file in place without truncating it, so the service's
        // open stream still refers to the same file.
        std::FILE* other = std::fopen(media("disk.fd").c_str(), "rb+");
        ASSERT_NE(other, nullptr);
        std::fseek(other, 512, SEEK_SET);
        // The initialiser sets two bytes and the language zeroes the other 254, which is why
        // 0x3002 is expected to hold 0x00.
        const uint8_t changed[256] = {0x42, 0x43};
        std::fwrite(changed, 1, sizeof changed, other);
        std::fclose(other);
    }
    // The request is unchanged, so this asks for the same sector twice in a row; data kept from
    // the first read would show up as bytes[512].
    trap_dispatch(trap_disk_read);
    expect_no_error();
    EXPECT_EQ(service_memory[0x3000], 0x42);
    EXPECT_EQ(service_memory[0x3001], 0x43);
    EXPECT_EQ(service_memory[0x3002], 0x00);
    // truncated to nothing: a sector past the end is error 53
    std::filesystem::resize_file(media("disk.fd"), 0);
    // Sector 3 was read while the file still had data, sectors 1 and 16 were not. All of them must
    // fail now, so neither a remembered sector nor a remembered file size may answer.
    for (int sector : {1, 3, 16}) {
        SCOPED_TRACE(sector);
        set_disk_request(0, 0, sector, 0x3000);
        service_memory[disk_status_address] = untouched_status;
        cpu.CC = 0;
        trap_dispatch(trap_disk_read);
        expect_error(53);
    }
}

}  // namespace
