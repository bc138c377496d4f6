// The saved keyboard and joystick layouts in the settings file.
#include <filesystem>
#include <numeric>

#include <gtest/gtest.h>

#include "scratch_directory.h"
#include "shell/host_keys.h"
#include "shell/settings.h"

namespace {

// Resets the global key_map and returns a copy, so a layout loaded earlier is gone from the map
// after this call.
std::array<uint8_t, 256> standard_key_map()
{
    reset_key_map();
    return key_map;
}

std::array<uint8_t, 256> standard_joystick_map()
{
    reset_joystick_map();
    return joystick_map;
}

// A keyboard layout that differs from the standard one: code c drives key c % 84,
// code 0 keeps the marker.
std::vector<uint8_t> custom_key_layout()
{
    // The entries stay within 0 to 83: code 84 wraps to 0, code 85 to 1 and code 255 to 3.
    std::vector<uint8_t> layout(256);
    for (int c = 0; c < 256; ++c)
        layout[c] = static_cast<uint8_t>(c % 84);
    // Entry 0 doubles as the marker by which a saved keyboard layout is recognised.
    layout[0] = 84;
    return layout;
}

std::vector<uint8_t> custom_joystick_layout()
{
    // Filling with 10 means "none" for the ordinary codes and also puts the marker of a joystick
    // layout in entry 0.
    std::vector<uint8_t> layout(256, 10);
    layout[57] = 8;  // space bar fires joystick 0
    layout[17] = 0;  // W moves joystick 0 up
    return layout;
}

std::vector<uint8_t> as_vector(const std::array<uint8_t, 256>& map) { return {map.begin(), map.end()}; }

// One damaged or shortened file: the marker and magic flags say what is left intact, the restored
// flags which layouts must then come back.
struct LayoutCase {
    const char* what;
    std::size_t size;
    bool key_marker;
    bool joystick_marker;
    bool magic;
    bool key_restored;
    bool joystick_restored;
};

// The parameterised cases run under the name Files/SavedLayouts, so they are a separate suite from
// the plain tests below that use the same name.
class SavedLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SavedLayouts, EachLayoutIsRecognisedByItsOwnMarkerAndTheFileSize)
{
    const LayoutCase c = GetParam();
    ShellScratch dir;
    // Both magics are 12 characters long, so a wrong one leaves the fields at their usual offsets.
    std::vector<uint8_t> content = settings_bytes(default_fields(), c.magic ? "kavrelini-01" : "not-kavrel!!");
    // Magic and fields take 12 + 8 * 4 = 44 bytes; padding to 64 puts the keyboard layout at 64
    // and the joystick layout at 320.
    content.resize(64, 0);
    const std::vector<uint8_t> keys = custom_key_layout();
    const std::vector<uint8_t> joysticks = custom_joystick_layout();
    content.insert(content.end(), keys.begin(), keys.end());
    content.insert(content.end(), joysticks.begin(), joysticks.end());
    // The markers are spoiled before the file is cut to size, while bytes 64 and 320 both still
    // exist.
    if (!c.key_marker)
        content[64] = 0;
    if (!c.joystick_marker)
        content[320] = 0;
    // Size 319 leaves 255 bytes of the keyboard layout, 575 leaves 255 of the joystick layout, and
    // 600 adds 24 zeros after both.
    content.resize(c.size, 0);
    write_file("kavrel.ini", content);

    load_settings();
    init_input_maps();
    EXPECT_EQ(as_vector(key_map), c.key_restored ? keys : as_vector(standard_key_map()));
    EXPECT_EQ(as_vector(joystick_map), c.joystick_restored ? joysticks : as_vector(standard_joystick_map()));
}

// The sizes sit on both sides of 320 and 576, where a layout becomes complete. A bad keyboard
// marker must not cost the joystick layout, and a bad magic costs both.
INSTANTIATE_TEST_SUITE_P(
    Files, SavedLayouts,
    ::testing::Values(LayoutCase{"settings_only", 64, true, true, true, false, false},
                      LayoutCase{"one_byte_short_of_a_keyboard_layout", 319, true, true, true, false, false},
                      LayoutCase{"keyboard_layout", 320, true, true, true, true, false},
                      LayoutCase{"one_byte_short_of_both", 575, true, true, true, true, false},
                      LayoutCase{"both_layouts", 576, true, true, true, true, true},
                      LayoutCase{"longer_file", 600, true, true, true, true, true},
                      LayoutCase{"joystick_layout_only", 576, false, true, true, false, true},
                      LayoutCase{"keyboard_marker_wrong", 320, false, true, true, false, false},
                      LayoutCase{"joystick_marker_wrong", 576, true, false, true, true, false},
                      LayoutCase{"header_damaged", 576, true, true, false, false, false}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.what); });

TEST(SavedLayouts, OutOfRangeEntriesReadAsNone)
{
    ShellScratch dir;
    std::vector<uint8_t> content = settings_bytes(default_fields());
    // 0xC8 is 200, above the highest value of either map (84 and 10). The four bytes set next are
    // the two markers and one valid entry per layout, which must survive among the bad ones.
    content.resize(576, 0xC8);
    content[64] = 84;
    content[65] = 42;
    content[320] = 10;
    content[321] = 9;
    write_file("kavrel.ini", content);
    load_settings();
    init_input_maps();
    EXPECT_EQ(key_map[1], 42);
    EXPECT_EQ(joystick_map[1], 9);
    for (int c = 2; c < 256; ++c) {
        EXPECT_EQ(key_map[c], 84) << c;
        EXPECT_EQ(joystick_map[c], 10) << c;
    }
}

TEST(SavedLayouts, JoystickSaveIntoA64ByteFileLeavesZerosBeforeIt)
{
    ShellScratch dir;
    load_settings();
    // Saving also closes the stream, so the file has to be loaded again before a layout is saved
    // into it.
    save_settings();  // a 64-byte file
    load_settings();
    init_input_maps();
    joystick_map[57] = 9;
    joystick_map[142] = 10;
    save_joystick_layout_to_file();
    EXPECT_EQ(std::filesystem::file_size("kavrel.ini"), 576u);
    const std::vector<uint8_t> bytes = read_file("kavrel.ini");
    // The gap is the whole keyboard area, 64 to 319. Its first byte is 0 and not 84, so it is not
    // taken for a layout.
    EXPECT_TRUE(std::all_of(bytes.begin() + 64, bytes.begin() + 320, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 320, bytes.end()), as_vector(joystick_map));
    // Copied now because init_input_maps fills joystick_map afresh.
    const std::vector<uint8_t> saved = as_vector(joystick_map);
    save_settings();

    // Next start: standard keyboard (its marker is 0), the saved joysticks.
    load_settings();
    init_input_maps();
    EXPECT_EQ(as_vector(key_map), as_vector(standard_key_map()));
    EXPECT_EQ(as_vector(joystick_map), saved);
    EXPECT_EQ(joystick_map[57], 9);
}

TEST(SavedLayouts, KeyboardSaveIsFlushedAtOnceAndReadAtTheNextStart)
{
    ShellScratch dir;
    load_settings();
    init_input_maps();
    key_map[88] = 20;  // F12 drives ACC
    key_map[56] = 84;
    save_key_layout_to_file();
    // Written through before the file is closed.
    const std::vector<uint8_t> bytes = read_file("kavrel.ini");
    // No file existed at the load, so the layout save had to make one: 64 bytes of header and 256
    // of layout.
    ASSERT_EQ(bytes.size(), 320u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 64, bytes.end()), as_vector(key_map));
    save_settings();
    EXPECT_EQ(std::filesystem::file_size("kavrel.ini"), 320u);

    load_settings();
    init_input_maps();
    EXPECT_EQ(key_map[88], 20);
    EXPECT_EQ(key_map[56], 84);
    // Code 16 was not touched, so it keeps its standard value through the save.
    EXPECT_EQ(key_map[16], 42);
    EXPECT_EQ(as_vector(joystick_map), as_vector(standard_joystick_map()));
}

TEST(SavedLayouts, SettingsSaveKeepsBothLayouts)
{
    ShellScratch dir;
    load_settings();
    init_input_maps();
    key_map[30] = 42;
    joystick_map[30] = 3;
    // The joystick layout goes first, so the keyboard save then has to fill the area in front of
    // it without cutting the file at 320.
    save_joystick_layout_to_file();
    save_key_layout_to_file();
    settings.language = 1;
    save_settings();
    EXPECT_EQ(std::filesystem::file_size("kavrel.ini"), 576u);

    load_settings();
    EXPECT_EQ(settings.language, 1);
    init_input_maps();
    EXPECT_EQ(key_map[30], 42);
    EXPECT_EQ(joystick_map[30], 3);
}

}  // namespace
