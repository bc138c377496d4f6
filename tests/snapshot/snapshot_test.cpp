// Snapshots of the machine alone: what a snapshot brings back, the files it
// refuses (and the machine then left as it was), the media opened again by
// name, and the rewind history's differences and limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cpu6809/cpu.h"
#include "machine/io_registers.h"
#include "machine/keyboard.h"
#include "machine/machine_settings.h"
#include "machine/memory_map.h"
#include "machine/pointer.h"
#include "machine/reset.h"
#include "machine/rewind.h"
#include "machine/run_loop.h"
#include "machine/snapshot.h"
#include "machine/snapshot_format.h"
#include "machine/video.h"
#include "services/cartridge.h"
#include "services/disk.h"
#include "services/media.h"
#include "services/tape.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> numbered_bytes(std::size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Equal byte strings (or pixels); otherwise where they first differ.
template <typename T>
::testing::AssertionResult same(const std::vector<T>& a, const std::vector<T>& b)
{
    if (a == b)
        return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at " << i;
}

uint32_t le32(const std::vector<uint8_t>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void put_le32(std::vector<uint8_t>& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Where each section of a snapshot lies: its tag's offset, by tag.
struct SectionPlace {
    std::string tag;
    std::size_t at;
    std::size_t length;
};
std::vector<SectionPlace> section_places(const std::vector<uint8_t>& bytes)
{
    std::vector<SectionPlace> places;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::size_t length = le32(bytes, at + 4);
        places.push_back({std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(at + 4)),
                          at, length});
        at += 8 + length;
    }
    return places;
}

SectionPlace section(const std::vector<SectionPlace>& places, const std::string& tag)
{
    for (const SectionPlace& place : places)
        if (place.tag == tag)
            return place;
    ADD_FAILURE() << "no section " << tag;
    return {};
}

// Puts the end section's checksum right again after a change.
void seal(std::vector<uint8_t>& bytes)
{
    const SectionPlace end = section_places(bytes).back();
    ASSERT_EQ(end.tag, "END ");
    put_le32(bytes, end.at + 8, crc32(bytes.data(), end.at));
}

// The machine powered on with the open firmware, drawing into a frame buffer
// of its own, in a working folder with software/ and a tape, a disk and a
// cartridge there.
class Snapshots : public ::testing::Test {
protected:
    std::optional<ScratchDirectory> scratch;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(672 * 216);
    FrameBuffer frame{pixels.data(), 672, 216, 672 * 4};
    std::vector<uint8_t> tape_image = numbered_bytes(3000, 1);
    std::vector<uint8_t> disk_image = numbered_bytes(327680, 2);
    std::vector<uint8_t> cartridge_image = numbered_bytes(20000, 3);

    void SetUp() override
    {
        scratch.emplace("kavrel-snapshot");
        ASSERT_FALSE(scratch->path().empty());
        write_file("software/game.k7", tape_image);
        write_file("software/work.fd", disk_image);
        write_file("software/demo.rom", cartridge_image);
        settings = Settings{};
        reset_machine_host();
        power_on();
        start_picture(frame);
        rewind_clear();
    }
    void TearDown() override
    {
        open_tape("");
        open_disk("");
        cartridge_name.clear();
        rewind_clear();
        start_picture(FrameBuffer{});
        scratch.reset();
    }

    static void run_samples(uint64_t samples)
    {
        for (uint64_t s = 0; s < samples; ++s)
            audio_callback(nullptr, std::array<uint8_t, 1>{}.data(), 1);
    }
    static void run_frames(int frames)
    {
        run_samples(static_cast<uint64_t>(frames) * 441);  // one frame: 441 samples of 45 cycles and a bit
    }
};

TEST_F(Snapshots, ARestoredSnapshotSavesAsTheSameBytesAndRunsOnTheSame)
{
    open_tape("game.k7");
    open_disk("work.fd");
    run_frames(60);
    const std::vector<uint8_t> taken = save_snapshot();
    EXPECT_EQ(std::string(taken.begin(), taken.begin() + 8), "KAVRELSN");
    EXPECT_EQ(le32(taken, 8), snapshot_format_version);

    run_frames(30);
    const std::vector<uint8_t> later = save_snapshot();
    std::vector<uint32_t> later_picture = pixels;
    ASSERT_FALSE(later == taken);

    // Scribble over what the snapshot holds, then bring it back.
    ram.fill(0x55);
    io_registers.fill(0);
    cpu.PC = 0x1234;
    beam_line = 7;
    key_state[10] = key_held;
    caps_lock = 0;
    ASSERT_EQ(restore_snapshot(taken).status, SnapshotStatus::restored);
    EXPECT_TRUE(same(save_snapshot(), taken));
    EXPECT_EQ(key_state[10], key_released);
    run_frames(30);
    EXPECT_TRUE(same(save_snapshot(), later));
    EXPECT_TRUE(same(pixels, later_picture));
}

TEST_F(Snapshots, EveryModulesStateComesBack)
{
    open_tape("game.k7");
    run_frames(20);
    // Values no power-on gives, in every section.
    cpu.X = 0xBEEF;
    cpu.set_DP(0x61);
    ram[0x7FFFF] = 0xA5;
    io_registers[io_index(0xE7E6)] = 0x63;
    remap_cartridge_window();
    timer_latch = 0x1234;
    timer_count = 777;
    dac_level = 42;
    palette_bytes[31] = 0x0F;
    joystick_event(2, key_held);
    light_pen_x = 100;
    // A click on the pen button let go before the machine read it.
    mouse_button_down = 1;
    pen_button_pressed();
    mouse_button_down = 0;
    key_state[42] = key_held;
    key_event(42);
    caps_lock = 0;
    tape_position = 1100;
    tape_block = 2;
    settings.tape_write_protect = 0;
    settings.disk_write_protect = 0;
    const std::vector<uint8_t> taken = save_snapshot();

    power_on();
    open_tape("");
    ASSERT_EQ(restore_snapshot(taken).status, SnapshotStatus::restored);
    EXPECT_EQ(cpu.X, 0xBEEF);
    EXPECT_EQ(cpu.DP(), 0x61);
    EXPECT_EQ(ram[0x7FFFF], 0xA5);
    EXPECT_EQ(machine_read(0x0000), ram[3 * 0x4000 + 0x2000]);  // RAM bank 3 in the cartridge window
    EXPECT_EQ(timer_latch, 0x1234);
    EXPECT_EQ(timer_count, 777);
    EXPECT_EQ(dac_level, 42);
    EXPECT_EQ(palette_bytes[31], 0x0F);
    EXPECT_EQ(joystick_directions & 0x04, 0);
    EXPECT_EQ(light_pen_x.load(), 100);
    // The click is still seen by one read of the button.
    EXPECT_TRUE(pen_button_read());
    EXPECT_FALSE(pen_button_read());
    EXPECT_EQ(key_state[42], key_held);
    EXPECT_EQ(caps_lock, 0);
    EXPECT_EQ(tape_name, "game.k7");
    EXPECT_EQ(tape_position, 1100);
    EXPECT_EQ(tape_block.load(), 2);
    EXPECT_EQ(settings.tape_write_protect, 0);
    EXPECT_EQ(settings.disk_write_protect, 0);
    // The tape reads on from where it stood.
    tape_read_byte();
    EXPECT_EQ(cpu.A(), tape_image[1100]);
}

TEST_F(Snapshots, TheWaitingKeysAndTheRendererComeBack)
{
    run_frames(80);  // the firmware polls the keyboard
    // Keys typed faster than the firmware reads them wait behind $E7DF.
    for (int k : {42, 15, 31}) {
        key_state[k] = key_held;
        key_event(k);
        key_state[k] = key_released;
        key_event(k);
    }
    // The reset chooses the default renderer, whatever $E7DC holds.
    io_write(0xE7DC, 0x7B);
    select_renderer(0x00);
    const std::vector<uint8_t> taken = save_snapshot();
    const uint8_t first = io_registers[io_index(0xE7DF)];

    key_queue_clear();
    select_renderer(0x7B);
    ASSERT_EQ(restore_snapshot(taken).status, SnapshotStatus::restored);
    EXPECT_TRUE(same(save_snapshot(), taken));
    std::vector<uint8_t> codes = {io_read(0xE7DF)};
    codes.push_back(io_read(0xE7DF));
    codes.push_back(io_read(0xE7DF));
    EXPECT_EQ(first, 'A');
    EXPECT_EQ(codes, (std::vector<uint8_t>{'A', 'B', 'C'}));

    // A queue filled to its last place comes back whole too.
    std::vector<uint8_t> typed;
    for (int i = 0; i < 400; ++i) {
        const int k = i % 2 ? 42 : 15;  // A, B, A, ...
        key_state[k] = key_held;
        key_event(k);
        key_state[k] = key_released;
        key_event(k);
    }
    const std::vector<uint8_t> full = save_snapshot();
    std::vector<uint8_t> read_before;
    for (int i = 0; i < 300; ++i)
        read_before.push_back(io_read(0xE7DF));
    key_queue_clear();
    ASSERT_EQ(restore_snapshot(full).status, SnapshotStatus::restored);
    std::vector<uint8_t> read_after;
    for (int i = 0; i < 300; ++i)
        read_after.push_back(io_read(0xE7DF));
    EXPECT_EQ(read_after, read_before);
    // More than the queue's places waited: the last reads repeat the last code.
    EXPECT_EQ(read_after[299], read_after[298]);
}

// A medium whose file the host has made read-only since is opened again
// write-protected, whatever protection the snapshot saved; one kept loaded
// under the same name was opened writable and keeps the saved protection.
TEST_F(Snapshots, AMediumMadeReadOnlySinceComesBackWriteProtected)
{
    open_tape("game.k7");
    open_disk("work.fd");
    settings.tape_write_protect = 0;
    settings.disk_write_protect = 0;
    const std::vector<uint8_t> taken = save_snapshot();
    for (const char* file : {"software/game.k7", "software/work.fd"})
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "opened again" : "kept loaded");
        if (reopened) {
            open_tape("");
            open_disk("");
        }
        ASSERT_EQ(restore_snapshot(taken).status, SnapshotStatus::restored);
        EXPECT_EQ(tape_name, "game.k7");
        EXPECT_EQ(disk_name, "work.fd");
        EXPECT_EQ(medium_read_only(0), reopened);
        EXPECT_EQ(medium_read_only(1), reopened);
        EXPECT_EQ(settings.tape_write_protect, reopened ? 1 : 0);
        EXPECT_EQ(settings.disk_write_protect, reopened ? 1 : 0);
    }
}

// A medium that is no longer there leaves its drive empty and is named;
// one still loaded under the same name is kept as it stands.
TEST_F(Snapshots, MediaAreOpenedAgainByNameAndMissingOnesLeaveTheirDriveEmpty)
{
    open_tape("game.k7");
    open_disk("work.fd");
    load_cartridge("demo.rom");
    run_frames(5);
    const std::vector<uint8_t> taken = save_snapshot();
    const std::array<uint8_t, 65536> cartridge_then = cartridge_memory;

    // No cartridge, no tape: the snapshot's are read again.
    load_cartridge("/");
    open_tape("");
    SnapshotRestore result = restore_snapshot(taken);
    ASSERT_EQ(result.status, SnapshotStatus::restored);
    EXPECT_TRUE(result.missing_media.empty());
    EXPECT_EQ(tape_name, "game.k7");
    EXPECT_NE(tape_file, nullptr);
    EXPECT_EQ(cartridge_name, "demo.rom");
    EXPECT_EQ(cartridge_memory, cartridge_then);

    // The files are gone: the drives are left empty, the rest is restored.
    open_tape("");
    open_disk("");
    load_cartridge("/");
    fs::remove("software/game.k7");
    fs::remove("software/work.fd");
    fs::remove("software/demo.rom");
    cpu.X = 0;
    result = restore_snapshot(taken);
    ASSERT_EQ(result.status, SnapshotStatus::restored);
    EXPECT_EQ(result.missing_media, (std::vector<std::string>{"game.k7", "work.fd", "demo.rom"}));
    EXPECT_EQ(tape_name, "");
    EXPECT_EQ(tape_file, nullptr);
    EXPECT_EQ(disk_name, "");
    EXPECT_EQ(disk_file, nullptr);
    EXPECT_EQ(cartridge_name, "");
    EXPECT_TRUE(std::all_of(cartridge_memory.begin(), cartridge_memory.end(), [](uint8_t b) { return b == 0; }));
    std::vector<uint8_t> after = save_snapshot();
    // Everything but the media section is the snapshot's.
    const SectionPlace memory = section(section_places(taken), "MEM ");
    EXPECT_TRUE(std::equal(taken.begin() + static_cast<std::ptrdiff_t>(memory.at),
                           taken.begin() + static_cast<std::ptrdiff_t>(memory.at + memory.length),
                           after.begin() + static_cast<std::ptrdiff_t>(section(section_places(after), "MEM ").at)));
}

// Each refused file leaves the machine, its picture and its media exactly
// as they were.
TEST_F(Snapshots, DamagedShortForeignAndFutureFilesAreRefusedWithTheMachineUntouched)
{
    open_tape("game.k7");
    run_frames(40);
    const std::vector<uint8_t> good = save_snapshot();
    const std::vector<SectionPlace> places = section_places(good);
    const SectionPlace memory = section(places, "MEM ");
    const SectionPlace firmware = section(places, "FIRM");
    const SectionPlace beam = section(places, "BEAM");
    const SectionPlace keys = section(places, "KEYS");

    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        SnapshotStatus status;
    };
    const std::vector<Case> cases = {
        {"empty", [](auto& b) { b.clear(); }, SnapshotStatus::damaged},
        {"not a snapshot", [](auto& b) { b[0] = 'X'; }, SnapshotStatus::damaged},
        {"cut in the header", [](auto& b) { b.resize(10); }, SnapshotStatus::damaged},
        {"cut after the header", [](auto& b) { b.resize(12); }, SnapshotStatus::damaged},
        {"cut in the memory", [&](auto& b) { b.resize(memory.at + 1000); }, SnapshotStatus::damaged},
        {"cut before the checksum", [](auto& b) { b.resize(b.size() - 12); }, SnapshotStatus::damaged},
        {"one byte short", [](auto& b) { b.pop_back(); }, SnapshotStatus::damaged},
        {"one byte more", [](auto& b) { b.push_back(0); }, SnapshotStatus::damaged},
        {"a RAM byte changed", [&](auto& b) { b[memory.at + 8 + 12345] ^= 0x10; }, SnapshotStatus::damaged},
        {"a section's length changed", [&](auto& b) { put_le32(b, beam.at + 4, static_cast<uint32_t>(beam.length + 1)); },
         SnapshotStatus::damaged},
        {"version 0", [](auto& b) { put_le32(b, 8, 0); }, SnapshotStatus::damaged},
        {"a future version", [](auto& b) { put_le32(b, 8, snapshot_format_version + 1); }, SnapshotStatus::newer_version},
        {"a future version, cut short", [](auto& b) { put_le32(b, 8, 99); b.resize(100); }, SnapshotStatus::newer_version},
        {"other firmware", [&](auto& b) { b[firmware.at + 8 + 3] ^= 1; seal(b); }, SnapshotStatus::other_firmware},
        {"the maker's firmware", [&](auto& b) { b[firmware.at + 8] = 1; seal(b); }, SnapshotStatus::other_firmware},
        {"a section missing", [&](auto& b) { b[keys.at] = 'k'; seal(b); }, SnapshotStatus::damaged},
        {"a section twice", [&](auto& b) {
             std::vector<uint8_t> copy(b.begin() + static_cast<std::ptrdiff_t>(beam.at),
                                       b.begin() + static_cast<std::ptrdiff_t>(beam.at + 8 + beam.length));
             b.insert(b.begin() + static_cast<std::ptrdiff_t>(beam.at), copy.begin(), copy.end());
             seal(b);
         }, SnapshotStatus::damaged},
        // Sound checksums, but values no machine has: the sections loaded
        // before the bad one are put back.
        {"a beam line past the frame", [&](auto& b) { b[beam.at + 8 + 1] = 0xFF; b[beam.at + 8 + 2] = 0x03; seal(b); },
         SnapshotStatus::damaged},
        {"a key neither held nor released", [&](auto& b) { b[keys.at + 8 + 5] = 7; seal(b); }, SnapshotStatus::damaged},
        {"a bank past the 32", [&](auto& b) { b[memory.at + 8 + 524288 + 64 + 1] = 40; seal(b); },
         SnapshotStatus::damaged},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The machine as it is now: elsewhere than in the snapshot.
        run_frames(7);
        open_disk("work.fd");
        const std::vector<uint8_t> before = save_snapshot();
        const std::vector<uint32_t> picture = pixels;
        const FrameDrawing drawing = frame_drawing;
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        EXPECT_EQ(restore_snapshot(bytes).status, c.status);
        EXPECT_TRUE(same(save_snapshot(), before));
        EXPECT_TRUE(same(pixels, picture));
        EXPECT_EQ(frame_drawing, drawing);
        EXPECT_EQ(disk_name, "work.fd");
        EXPECT_NE(disk_file, nullptr);
        // ... and it runs on as it would have.
        std::vector<uint8_t> file = bytes;
        write_file("refused.kvs", file);
        EXPECT_EQ(restore_snapshot_file("refused.kvs").status, c.status);
        EXPECT_TRUE(same(save_snapshot(), before));
    }
    // A section of a name this version does not know is passed over.
    std::vector<uint8_t> bytes = good;
    const std::vector<uint8_t> extra = {'N', 'E', 'W', ' ', 3, 0, 0, 0, 1, 2, 3};
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(beam.at), extra.begin(), extra.end());
    seal(bytes);
    EXPECT_EQ(restore_snapshot(bytes).status, SnapshotStatus::restored);
    EXPECT_TRUE(same(save_snapshot(), good));
}

TEST_F(Snapshots, FilesAreWrittenWholeUnderTheirNameAndReadBackWithTheirMedia)
{
    open_tape("game.k7");
    load_cartridge("demo.rom");
    run_frames(3);
    ASSERT_TRUE(save_snapshot_file("one.kvs"));
    EXPECT_FALSE(fs::exists("one.kvs.part"));
    EXPECT_TRUE(same(read_file("one.kvs"), save_snapshot()));
    const SnapshotSummary summary = read_snapshot_summary("one.kvs");
    EXPECT_TRUE(summary.valid);
    EXPECT_EQ(summary.tape, "game.k7");
    EXPECT_EQ(summary.disk, "");
    EXPECT_EQ(summary.cartridge, "demo.rom");
    EXPECT_FALSE(read_snapshot_summary("nothing.kvs").valid);
    write_file("text.kvs", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'});
    EXPECT_FALSE(read_snapshot_summary("text.kvs").valid);

    // A file that cannot be written leaves the old one as it was.
    const std::vector<uint8_t> old = read_file("one.kvs");
    fs::create_directory("taken");
    EXPECT_FALSE(write_snapshot_file("taken", old));
    EXPECT_TRUE(fs::is_directory("taken"));
    EXPECT_FALSE(fs::exists("taken.part"));
    EXPECT_FALSE(save_snapshot_file("no/such/folder/two.kvs"));
    EXPECT_EQ(restore_snapshot_file("missing.kvs").status, SnapshotStatus::unreadable);
    EXPECT_EQ(restore_snapshot_file("taken").status, SnapshotStatus::unreadable);
}

TEST(SnapshotDifferences, ABytesStringIsRebuiltFromItsDifference)
{
    const std::vector<uint8_t> base = numbered_bytes(5000, 9);
    std::vector<uint8_t> few = base;
    few[0] ^= 1;
    few[17] ^= 1;
    few[18] ^= 1;
    few[4999] ^= 1;
    std::vector<uint8_t> longer = base;
    longer.insert(longer.begin() + 100, 7, 0x42);
    std::vector<uint8_t> shorter(base.begin(), base.begin() + 3000);
    struct Case {
        const char* what;
        std::vector<uint8_t> target;
        std::vector<uint8_t> base;
        std::size_t at_most;
    };
    const Case cases[] = {
        {"the same", base, base, 4},
        {"a few bytes changed", few, base, 40},
        {"other bytes altogether", numbered_bytes(5000, 10), base, 5100},
        {"bytes put in", longer, base, 5100},
        {"cut short", shorter, base, 4},
        {"longer than the base", base, shorter, 2100},
        {"from nothing", base, {}, 5100},
        {"to nothing", {}, base, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> difference = encode_difference(c.target, c.base);
        EXPECT_LE(difference.size(), c.at_most);
        EXPECT_TRUE(same(apply_difference(difference, c.base), c.target));
    }
    // A damaged difference gives nothing rather than bytes out of bounds.
    std::vector<uint8_t> bad = encode_difference(few, base);
    bad.push_back(0x7F);
    bad.push_back(0x7F);
    EXPECT_TRUE(apply_difference(bad, base).empty());
}

TEST_F(Snapshots, RewindStepsBackASecondAtATimeAndForgetsWhatCameAfter)
{
    EXPECT_FALSE(rewind_step_back());
    std::vector<std::vector<uint8_t>> seconds;
    for (int s = 0; s <= 70; ++s) {
        ASSERT_TRUE(rewind_capture_if_due());
        EXPECT_FALSE(rewind_capture_if_due());
        seconds.push_back(save_snapshot());
        run_samples(rewind_interval_samples);
    }
    EXPECT_EQ(rewind_kept(), rewind_snapshots);
    EXPECT_LT(rewind_memory(), 4u << 20);  // a second of the start screen changes little
    run_frames(10);
    // 0.2 s after the last one: the first step goes back to it.
    ASSERT_TRUE(rewind_step_back());
    EXPECT_TRUE(same(save_snapshot(), seconds[70]));
    for (int back = 1; back <= 60; ++back) {
        ASSERT_TRUE(rewind_step_back()) << back;
        EXPECT_TRUE(same(save_snapshot(), seconds[70 - back])) << back;
    }
    EXPECT_FALSE(rewind_step_back());
    EXPECT_TRUE(same(save_snapshot(), seconds[10]));

    // From there the machine runs on and the history grows again.
    run_frames(5);
    ASSERT_TRUE(rewind_capture_if_due());
    EXPECT_EQ(rewind_kept(), 1);
    const std::vector<uint8_t> again = save_snapshot();
    run_frames(3);
    ASSERT_TRUE(rewind_step_back());
    EXPECT_TRUE(same(save_snapshot(), again));
    EXPECT_FALSE(rewind_step_back());
}

// A program that rewrites the whole memory every second: every difference
// is as large as a snapshot, and the history still holds its minute within
// its bound.
TEST_F(Snapshots, RewindHistoryStaysWithinItsMemory)
{
    std::mt19937 random(5);
    std::vector<uint8_t> last;
    for (int s = 0; s < 70; ++s) {
        for (uint8_t& b : ram)
            b = static_cast<uint8_t>(random());
        run_samples(rewind_interval_samples);
        ASSERT_TRUE(rewind_capture_if_due());
        EXPECT_LE(rewind_memory(), rewind_memory_limit);
        if (s == 68)
            last = save_snapshot();
    }
    EXPECT_EQ(rewind_kept(), rewind_snapshots);
    EXPECT_GT(rewind_memory(), 60u * 500000u);  // 60 differences of nearly all the RAM
    // Taken just now: the step goes to the one before.
    ASSERT_TRUE(rewind_step_back());
    EXPECT_TRUE(same(save_snapshot(), last));
}

}  // namespace
