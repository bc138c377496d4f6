/*
 * Checks which firmware ends up in the global arrays internal_rom and monitor_rom after
 * load_firmware_images has looked in a directory. The loading tests put files below "roms" in a
 * scratch directory, call the loader, then compare the returned FirmwareSource and the array
 * contents with what they expect. Dumps of exactly 65536 and 16384 bytes are taken and end up
 * holding the trap patches; the other combinations tried here give the open firmware. The arrays
 * outlive a test, so the fixture overwrites them before each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

#include "firmware/open_firmware.h"
#include "machine/firmware_images.h"
#include "machine/memory_map.h"
#include "machine_state.h"

namespace {

// The i >> 8 term makes the 256-byte pages differ: i * 7 alone repeats every 256 bytes, and an
// image loaded one page off would still match. With seed 2, offset 0x04C9 gives 1225 * 7 + 4 * 3 +
// 2 = 8589, whose low byte is 0x8D.
std::vector<uint8_t> patterned(std::size_t size, int seed)
{
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + (i >> 8) * 3 + static_cast<std::size_t>(seed)) & 0xFF);
    return bytes;
}

// The stream is closed on return, so the bytes are written out before the loader opens the file.
// An empty vector still creates a file of length zero, which is a different case from no file.
void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The image with the trap bytes written over it.
void apply_traps(std::vector<uint8_t>& internal, std::vector<uint8_t>& monitor)
{
    // The table names a bank and an address in the bank's window; the offset functions turn these
    // into positions in the image. A position past the end makes at() throw, which fails the test.
    for (const TrapPatch& patch : firmware_trap_patches) {
        for (int i = 0; i < patch.length; ++i) {
            if (patch.image == FirmwareImage::internal)
                internal.at(internal_rom_offset(patch.bank, patch.address) + i) = patch.bytes[i];
            else
                monitor.at(monitor_rom_offset(patch.bank, patch.address) + i) = patch.bytes[i];
        }
    }
}

template <std::size_t N>
bool holds(const std::array<uint8_t, N>& rom, const std::vector<uint8_t>& bytes)
{
    // The size comes first because std::equal reads as many bytes from the array as the vector
    // holds.
    return bytes.size() == N && std::equal(bytes.begin(), bytes.end(), rom.begin());
}

bool holds_open_firmware()
{
    // Only the part that both the open image and the array have room for is compared.
    const std::size_t internal_n = std::min(open_firmware_internal_size, internal_rom.size());
    const std::size_t monitor_n = std::min(open_firmware_monitor_size, monitor_rom.size());
    return std::equal(open_firmware_internal, open_firmware_internal + internal_n, internal_rom.begin()) &&
           std::equal(open_firmware_monitor, open_firmware_monitor + monitor_n, monitor_rom.begin());
}

class FirmwareChoice : public ::testing::Test {
protected:
    ScratchDirectory directory{"kavrel-machine-test", false};
    std::filesystem::path internal_path() const { return directory.path() / "roms" / "internal.rom"; }
    std::filesystem::path monitor_path() const { return directory.path() / "roms" / "monitor.rom"; }
    void SetUp() override
    {
        // Something that neither the dumps nor the open firmware hold.
        internal_rom.fill(0xEE);
        monitor_rom.fill(0xEE);
    }
};

TEST(FirmwareTraps, PatchPositionsAsSeenInTheirWindows)
{
    // Internal banks are 0x4000 bytes apart: 3 * 0x4000 + 0x3338 = 0xF338.
    EXPECT_EQ(internal_rom_offset(3, 0x3338), 0xF338u);
    EXPECT_EQ(internal_rom_offset(0, 0x0000), 0x0000u);
    // The monitor window starts at 0xE000 and its banks are 0x2000 bytes apart, so bank 1 at
    // 0xF193 is 0x2000 + 0x1193 = 0x3193.
    EXPECT_EQ(monitor_rom_offset(0, 0xE3A7), 0x03A7u);
    EXPECT_EQ(monitor_rom_offset(1, 0xF193), 0x3193u);
    EXPECT_EQ(monitor_rom_offset(0, 0xFFFF), 0x1FFFu);
}

TEST_F(FirmwareChoice, DumpsWithoutTrapsArePatched)
{
    std::vector<uint8_t> internal = patterned(65536, 1);
    std::vector<uint8_t> monitor = patterned(16384, 2);
    write_file(internal_path(), internal);
    write_file(monitor_path(), monitor);
    EXPECT_EQ(load_firmware_images(directory.path().string()), FirmwareSource::dumps);
    // The files were written before this, so they hold no traps; from here on the vectors are the
    // expected result.
    apply_traps(internal, monitor);
    EXPECT_TRUE(holds(internal_rom, internal));
    EXPECT_TRUE(holds(monitor_rom, monitor));
    // A few of the bytes by hand, so that the expectation does not come only from the table.
    EXPECT_EQ(monitor_rom[0x03A7], 0x14);
    EXPECT_EQ(monitor_rom[0x03A8], 0x39);
    EXPECT_EQ(monitor_rom[0x04C8], 0x18);
    // The patch at 0x04C8 is one byte long, so its neighbour must keep the pattern.
    EXPECT_EQ(monitor_rom[0x04C9], patterned(16384, 2)[0x04C9]);
    EXPECT_EQ(monitor_rom[0x1A72], 0x52);
    EXPECT_EQ(monitor_rom[0x1A73], 0x20);
    EXPECT_EQ(monitor_rom[0x1A74], 0x0E);
    EXPECT_EQ(monitor_rom[0x3193], 0x4E);
    EXPECT_EQ(internal_rom[0xF338], 0x42);
    EXPECT_EQ(internal_rom[0xF2F1], 0x45);
    EXPECT_EQ(internal_rom[0xF2F2], 0x39);
}

TEST_F(FirmwareChoice, DumpsThatHoldTheTrapsAreUnchanged)
{
    std::vector<uint8_t> internal = patterned(65536, 5);
    std::vector<uint8_t> monitor = patterned(16384, 6);
    // Patched before writing, so a second patching by the loader must change nothing.
    apply_traps(internal, monitor);
    write_file(internal_path(), internal);
    write_file(monitor_path(), monitor);
    EXPECT_EQ(load_firmware_images(directory.path().string()), FirmwareSource::dumps);
    EXPECT_TRUE(holds(internal_rom, internal));
    EXPECT_TRUE(holds(monitor_rom, monitor));
}

struct BadDumpCase {
    const char* what;
    long internal_size;  // -1: no file
    long monitor_size;
};

const BadDumpCase bad_dump_cases[] = {
    {"no files", -1, -1},
    {"no monitor", 65536, -1},
    {"no internal", -1, 16384},
    {"internal one byte short", 65535, 16384},
    {"internal one byte long", 65537, 16384},
    {"monitor one byte short", 65536, 16383},
    {"monitor twice as long", 65536, 32768},
    {"both empty", 0, 0},
    {"swapped", 16384, 65536},
};

TEST_F(FirmwareChoice, MissingOrWrongSizedDumpsFallBackToTheOpenFirmware)
{
    for (const BadDumpCase& c : bad_dump_cases) {
        // Without a new fill, the open firmware left by the previous row would satisfy the check
        // even if this load wrote nothing.
        SetUp();
        // Files of the previous row must go, since a size of -1 writes nothing over them.
        std::filesystem::remove_all(directory.path() / "roms");
        std::filesystem::create_directories(directory.path() / "roms");
        if (c.internal_size >= 0)
            write_file(internal_path(), patterned(static_cast<std::size_t>(c.internal_size), 3));
        if (c.monitor_size >= 0)
            write_file(monitor_path(), patterned(static_cast<std::size_t>(c.monitor_size), 4));
        EXPECT_EQ(load_firmware_images(directory.path().string()), FirmwareSource::open_firmware) << c.what;
        EXPECT_TRUE(holds_open_firmware()) << c.what;
    }
}

TEST_F(FirmwareChoice, DirectoriesNamedLikeTheDumpsAreNotDumps)
{
    std::filesystem::create_directories(internal_path());
    // The monitor dump is valid, so the directory in place of the internal dump is the only reason
    // to fall back.
    write_file(monitor_path(), patterned(16384, 4));
    EXPECT_EQ(load_firmware_images(directory.path().string()), FirmwareSource::open_firmware);
    EXPECT_TRUE(holds_open_firmware());
}

TEST_F(FirmwareChoice, MissingDirectoryGivesTheOpenFirmware)
{
    EXPECT_EQ(load_firmware_images((directory.path() / "nowhere").string()), FirmwareSource::open_firmware);
    EXPECT_TRUE(holds_open_firmware());
}

}  // namespace
