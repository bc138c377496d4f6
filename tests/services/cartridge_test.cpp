/*
 * Runs load_cartridge on images of many sizes and on names it must refuse, then checks the globals
 * it changes: cartridge_memory, ram, rom_bank and cartridge_name. A test gives those globals
 * recognisable values, puts an image under media() if it needs one, makes the call and compares
 * both what changed and what had to stay. Because the globals outlive a single test, the fixture
 * sets them before it and clears the cartridge state after it.
 */
#include <algorithm>

#include "machine/memory_map.h"
#include "service_fixture.h"
#include "services/cartridge.h"
#include "machine/pointer.h"
#include "machine/run_loop.h"
#include "services/media.h"

namespace {

// The fillers differ from what a load or an unload leaves behind, so a byte still holding 0xC3 or
// 0x5A was not written. Bank 3 likewise makes a switch to bank 0 visible.
class CartridgeTest : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        // What the memories held before the load.
        std::fill(cartridge_memory.begin(), cartridge_memory.end(), 0xC3);
        std::fill(ram.begin(), ram.end(), 0x5A);
        rom_bank = 3;
        cartridge_name.clear();
    }
    void TearDown() override
    {
        std::fill(cartridge_memory.begin(), cartridge_memory.end(), 0);
        cartridge_name.clear();
        rom_bank = 0;
        ServiceTest::TearDown();
    }

    static bool power_on_pattern_in_low_banks()
    {
        // Bit 7 of the address picks the value: 0x0000 to 0x007F hold 0x00, 0x0080 to 0x00FF hold
        // 0xFF, and so on up to 0xBFFF.
        for (std::size_t i = 0; i < 0xC000; ++i)
            if (ram[i] != ((i & 0x80) ? 0xFF : 0x00))
                return false;
        return true;
    }
    static bool rest_of_ram_kept()
    {
        return std::all_of(ram.begin() + 0xC000, ram.end(), [](uint8_t b) { return b == 0x5A; });
    }
};

TEST_F(CartridgeTest, ImagesOfEverySizeFillTheStartOfTheCartridgeMemory)
{
    // The sizes cover both sides of the 65536-byte limit. An image of 0 bytes still counts as a
    // load: the name is set and ram gets its pattern, though no cartridge byte changes.
    for (std::size_t size : {std::size_t{16384}, std::size_t{40000}, std::size_t{70000}, std::size_t{0},
                             std::size_t{1}, std::size_t{65536}}) {
        SCOPED_TRACE(size);
        // SetUp runs once per test, not once per size, so the fillers are renewed here; otherwise
        // bytes of the previous, larger image would pass for written ones.
        std::fill(cartridge_memory.begin(), cartridge_memory.end(), 0xC3);
        std::fill(ram.begin(), ram.end(), 0x5A);
        rom_bank = 3;
        const std::vector<uint8_t> bytes = pattern_bytes(size, static_cast<uint32_t>(size));
        write_bytes(media("game.rom"), bytes);
        load_cartridge("game.rom");
        EXPECT_EQ(cartridge_name, "game.rom");
        // An image of 70000 bytes is cut at 65536, so its last 4464 bytes are dropped.
        const std::size_t copied = std::min<std::size_t>(size, 65536);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<long>(copied), cartridge_memory.begin()));
        EXPECT_TRUE(std::all_of(cartridge_memory.begin() + static_cast<long>(copied), cartridge_memory.end(),
                                [](uint8_t b) { return b == 0xC3; }));
        EXPECT_EQ(rom_bank, 0);
        EXPECT_TRUE(power_on_pattern_in_low_banks());
        EXPECT_TRUE(rest_of_ram_kept());
    }
}

TEST_F(CartridgeTest, A40000ByteImageEndsInsideBankTwo)
{
    const std::vector<uint8_t> bytes = pattern_bytes(40000, 30);
    write_bytes(media("big.rom"), bytes);
    load_cartridge("big.rom");
    // 40000 is 2 * 16384 + 7232, so the last image byte lands at offset 7231 of bank 2 and offset
    // 7232 keeps the filler.
    EXPECT_EQ(cartridge_memory[2 * 16384 + 7231], bytes[39999]);
    EXPECT_EQ(cartridge_memory[2 * 16384 + 7232], 0xC3);
}

TEST_F(CartridgeTest, TheImageFileIsNotKeptOpen)
{
    write_bytes(media("game.rom"), pattern_bytes(100, 31));
    load_cartridge("game.rom");
    // Replacing the file afterwards changes nothing that was loaded.
    std::filesystem::remove(media("game.rom"));
    write_bytes(media("game.rom"), std::vector<uint8_t>(100, 0));
    EXPECT_EQ(cartridge_memory[0], pattern_bytes(100, 31)[0]);
}

TEST_F(CartridgeTest, UnloadingEmptiesThePortAndSelectsBankZero)
{
    write_bytes(media("game.rom"), pattern_bytes(16384, 32));
    load_cartridge("game.rom");
    // The load has just written its pattern to ram. Filling it again lets the last check show that
    // unloading does not write it a second time.
    std::fill(ram.begin(), ram.end(), 0x5A);
    rom_bank = 2;
    load_cartridge("[unload]");
    EXPECT_EQ(cartridge_name, "");
    EXPECT_EQ(rom_bank, 0);
    EXPECT_TRUE(std::all_of(cartridge_memory.begin(), cartridge_memory.end(), [](uint8_t b) { return b == 0; }));
    // No load took place: ram is left as it was.
    EXPECT_TRUE(std::all_of(ram.begin(), ram.end(), [](uint8_t b) { return b == 0x5A; }));
}

TEST_F(CartridgeTest, AnEmptyNameOnlySelectsBankZero)
{
    write_bytes(media("game.rom"), pattern_bytes(16384, 33));
    load_cartridge("game.rom");
    std::fill(ram.begin(), ram.end(), 0x5A);
    rom_bank = 2;
    load_cartridge("");
    // Unlike "[unload]", an empty name leaves the cartridge and its name in place.
    EXPECT_EQ(cartridge_name, "game.rom");
    EXPECT_EQ(rom_bank, 0);
    EXPECT_EQ(cartridge_memory[0], pattern_bytes(16384, 33)[0]);
    EXPECT_TRUE(std::all_of(ram.begin(), ram.end(), [](uint8_t b) { return b == 0x5A; }));
}

TEST_F(CartridgeTest, RefusedNamesAndUnusableFilesLoadNothing)
{
    std::filesystem::create_directories(directory / "software" / "a");
    // This file lies just above the media folder, so "../x.rom" leads to a real file and must be
    // refused for its name, not because nothing is there.
    write_bytes(directory / "x.rom", pattern_bytes(100, 34));
    write_bytes(media("a/b.rom"), pattern_bytes(100, 34));
    std::filesystem::create_directory(media("folder.rom"));
    for (const char* name :
         {"../x.rom", "a/../x.rom", "/a/b.rom", "a//b.rom", "./a/b.rom", "a/", ".", "..", "folder.rom", "missing.rom"}) {
        SCOPED_TRACE(name);
        // A leftover name and a non-zero bank show that a refused load also drops the previous
        // state. On the first pass cartridge_memory still holds 0xC3 from SetUp, so its clearing
        // is seen too.
        cartridge_name = "old.rom";
        std::fill(ram.begin(), ram.end(), 0x5A);
        rom_bank = 1;
        load_cartridge(name);
        EXPECT_EQ(cartridge_name, "");
        EXPECT_EQ(rom_bank, 0);
        EXPECT_TRUE(std::all_of(cartridge_memory.begin(), cartridge_memory.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(ram.begin(), ram.end(), [](uint8_t b) { return b == 0x5A; }));
    }
}

// A cartridge is only ever read: a file the host marks read-only loads.
TEST_F(CartridgeTest, AReadOnlyImageLoads)
{
    const std::vector<uint8_t> bytes = pattern_bytes(100, 36);
    write_bytes(media("readonly.rom"), bytes);
    // This replaces the whole mode, leaving read permission for the owner alone.
    std::filesystem::permissions(media("readonly.rom"), std::filesystem::perms::owner_read);
    load_cartridge("readonly.rom");
    EXPECT_EQ(cartridge_name, "readonly.rom");
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), cartridge_memory.begin()));
}

TEST_F(CartridgeTest, ABackslashInTheNameIsPartOfTheName)
{
    // The C++ literal holds a single backslash, which is an ordinary character in a POSIX file
    // name.
    write_bytes(media("back\\slash.rom"), pattern_bytes(100, 35));
    load_cartridge("back\\slash.rom");
    EXPECT_EQ(cartridge_name, "back\\slash.rom");
}

}  // namespace
