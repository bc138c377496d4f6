/*
 * Checks what loading and saving do to kavrel.ini, for files that are missing, short, out of
 * range, foreign, read-only or reached through a link. A typical test works in a scratch folder,
 * writes exact bytes, calls load_settings, changes the global settings or maps, saves, and
 * compares the bytes on disk. The load comes before init_input_maps, which fills the maps from a
 * saved layout or with the standard values. save_settings ends a run and leaves no stream open, so
 * a test loads again to see what the next run would read.
 */
#include <algorithm>
#include <climits>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "scratch_directory.h"
#include "shell/host_keys.h"
#include "shell/settings.h"
#include "support/settings_cases.h"

namespace {

// Extends the 44 bytes of magic and fields to a whole file; with size 64 and the default fill, the
// 20 reserved bytes are zero.
std::vector<uint8_t> padded(std::vector<uint8_t> bytes, std::size_t size, uint8_t fill = 0)
{
    bytes.resize(size, fill);
    return bytes;
}

// Checks the global settings after a load, whatever the file held. The window limits are half and
// twice the default size: 336 and 1344 around 672, 216 and 864 around 432.
void expect_fields_in_range()
{
    EXPECT_GE(settings.language, 0);
    EXPECT_LE(settings.language, 1);
    EXPECT_GE(settings.cpu_speed, 100);
    EXPECT_LE(settings.cpu_speed, 9000);
    EXPECT_GE(settings.window_width, 336);
    EXPECT_LE(settings.window_width, 1344);
    EXPECT_GE(settings.window_height, 216);
    EXPECT_LE(settings.window_height, 864);
    EXPECT_GE(settings.frame_skip, 1);
    EXPECT_LE(settings.frame_skip, 64);
    for (int32_t flag : {settings.tape_write_protect, settings.disk_write_protect, settings.joystick_priority})
        EXPECT_TRUE(flag == 0 || flag == 1) << flag;
}

TEST(SettingsFile, MissingFileIsMadeAtShutdown)
{
    ShellScratch dir;
    // A leftover value from an earlier run: the load must go back to the defaults even when there
    // is no file to read.
    settings.cpu_speed = 4321;  // reset by the load
    load_settings();
    EXPECT_EQ(settings_file, nullptr);
    EXPECT_FALSE(settings_file_foreign);
    EXPECT_EQ(current_fields(), default_fields());
    EXPECT_FALSE(std::filesystem::exists("kavrel.ini")) << "nothing is written before it must be";

    save_settings();
    EXPECT_EQ(settings_file, nullptr);
    EXPECT_EQ(read_file("kavrel.ini"), padded(settings_bytes(default_fields()), 64));
}

// The field is an index into the list built by default_fields. Language is held to its range, so
// -3 loads as 0, but in the two write-protect fields and joystick_priority a negative value loads
// as 1.
struct ClampCase {
    int field;
    int32_t stored;
    int32_t loaded;
};

class SettingsClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(SettingsClamp, OutOfRangeValuesAreClampedNotRejected)
{
    const ClampCase c = GetParam();
    ShellScratch dir;
    std::vector<int32_t> fields = default_fields();
    fields[c.field] = c.stored;
    write_file("kavrel.ini", padded(settings_bytes(fields), 64));
    load_settings();
    // Only the field under test may differ from the defaults, so one bad value must not make the
    // load drop or shift the others.
    std::vector<int32_t> expected = default_fields();
    expected[c.field] = c.loaded;
    EXPECT_EQ(current_fields(), expected);
}

// Fields: 0 language, 1 cpu_speed, 2 window_width, 3 window_height,
// 4 frame_skip, 5 tape_write_protect, 6 disk_write_protect, 7 joystick_priority.
INSTANTIATE_TEST_SUITE_P(Table, SettingsClamp,
                         ::testing::Values(ClampCase{2, 2000, 1344}, ClampCase{1, 50, 100}, ClampCase{4, 0, 1},
                                           ClampCase{7, 7, 1}, ClampCase{0, -3, 0}, ClampCase{0, 2, 1},
                                           ClampCase{0, 1, 1}, ClampCase{1, 9001, 9000}, ClampCase{1, 2500, 2500},
                                           ClampCase{1, INT32_MIN, 100}, ClampCase{2, 335, 336},
                                           ClampCase{2, INT32_MAX, 1344}, ClampCase{2, 1000, 1000},
                                           ClampCase{3, 100, 216}, ClampCase{3, 865, 864}, ClampCase{3, 500, 500},
                                           ClampCase{4, 65, 64}, ClampCase{4, -1, 1}, ClampCase{4, 17, 17},
                                           ClampCase{5, -1, 1}, ClampCase{5, 0, 0}, ClampCase{6, 0, 0},
                                           ClampCase{6, 123456, 1}, ClampCase{7, INT32_MIN, 1}));

TEST(SettingsFile, SavedSettingsReadBack)
{
    ShellScratch dir;
    load_settings();
    // Each value is within range and differs from its default, so a field that was not saved would
    // come back as the default and show up.
    settings = Settings{1, 3500, 1000, 700, 5, 0, 0, 1};
    const std::vector<int32_t> saved = current_fields();
    save_settings();
    EXPECT_EQ(std::filesystem::file_size("kavrel.ini"), 64u);

    load_settings();
    EXPECT_EQ(current_fields(), saved);
}

TEST(SettingsFile, ShortFileKeepsDefaultsForMissingFields)
{
    ShellScratch dir;
    // Three whole fields and half of the fourth.
    std::vector<uint8_t> bytes = settings_bytes({1, 3000, 800});
    // The two bytes would read as 0x0110, or 272, a height within the limits. Clamping would not
    // hide a half-read field, so the expected 432 shows that it was ignored.
    bytes.push_back(0x10);
    bytes.push_back(0x01);
    write_file("kavrel.ini", bytes);
    load_settings();
    std::vector<int32_t> expected = default_fields();
    expected[0] = 1;
    expected[1] = 3000;
    expected[2] = 800;
    EXPECT_EQ(current_fields(), expected);
}

TEST(SettingsFile, ShortFieldIsClampedToo)
{
    ShellScratch dir;
    // The file ends after 16 bytes, with one field in it; 5 must still come down to 1 although the
    // remaining fields are missing.
    write_file("kavrel.ini", settings_bytes({5}));
    load_settings();
    EXPECT_EQ(settings.language, 1);
}

// File content that must be refused as a settings file, with a label that becomes the test's name.
struct DamagedCase {
    const char* what;
    std::vector<uint8_t> content;
};

class SettingsDamaged : public ::testing::TestWithParam<DamagedCase> {};

// A file that is not a settings file is someone else's: the defaults are
// used and the file is left as it was, its saved layouts included.
TEST_P(SettingsDamaged, DefaultsAreUsedAndTheFileIsNeverWritten)
{
    ShellScratch dir;
    const std::vector<uint8_t> content = GetParam().content;
    write_file("kavrel.ini", content);
    load_settings();
    EXPECT_EQ(current_fields(), default_fields());
    EXPECT_TRUE(settings_file_foreign);
    init_input_maps();
    // 42 is the standard entry for code 16. In the case with layouts that byte is 0x5A, out of
    // range, so reading the layout would have given 84.
    EXPECT_EQ(key_map[16], 42) << "no layout is read from it";
    // Each of the three ways of writing is tried, and cpu_speed is changed first so that a
    // settings save would alter the bytes.
    save_key_layout_to_file();
    save_joystick_layout_to_file();
    settings.cpu_speed = 2000;
    save_settings();
    EXPECT_EQ(read_file("kavrel.ini"), content);
}

// An empty file (a run that ended before it saved) holds nothing to lose.
TEST(SettingsFile, EmptyFileIsASettingsFileWithNothingInIt)
{
    ShellScratch dir;
    // Zero bytes, unlike a magic cut short, do not make the file foreign: the save below fills it
    // with a complete header.
    write_file("kavrel.ini", {});
    load_settings();
    EXPECT_FALSE(settings_file_foreign);
    settings.cpu_speed = 2000;
    save_settings();
    std::vector<int32_t> fields = default_fields();
    fields[1] = 2000;
    EXPECT_EQ(read_file("kavrel.ini"), padded(settings_bytes(fields), 64));
}

std::vector<uint8_t> layout_file_with_wrong_magic()
{
    // Only the last character of the magic is wrong. The fields are in range and both markers are
    // set below, so nothing but the magic can get this file refused.
    std::vector<uint8_t> bytes = padded(settings_bytes({1, 3000, 800, 600, 3, 0, 0, 1}, "kavrelini-02"), 576, 0x5A);
    bytes[64] = 84;
    bytes[320] = 10;
    return bytes;
}

// The "[settings]" line with its line end is 12 bytes, as long as the real magic, so the fields
// after it sit at the usual offsets and the text alone decides.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsDamaged,
    ::testing::Values(DamagedCase{"magic cut short", {'k', 'a', 'v', 'r', 'e', 'l'}},
                      DamagedCase{"other format", padded(settings_bytes({1, 3000}, "[settings]\r\n"), 64)},
                      DamagedCase{"wrong magic with layouts", layout_file_with_wrong_magic()},
                      DamagedCase{"magic in capitals", padded({'K', 'A', 'V', 'R', 'E', 'L'}, 100, 7)}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) {
        std::string name = info.param.what;
        // GoogleTest accepts only letters, digits and underscores in a parameterised test's name,
        // so the spaces must go.
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(SettingsFile, SaveDoesNotTruncateLongerFiles)
{
    ShellScratch dir;
    // The filler starts at byte 44, so it also covers the reserved words; only the bytes from 64
    // on are compared after the save.
    std::vector<uint8_t> content = padded(settings_bytes(default_fields()), 700, 0x33);
    write_file("kavrel.ini", content);
    load_settings();
    settings.language = 1;
    save_settings();
    const std::vector<uint8_t> after = read_file("kavrel.ini");
    ASSERT_EQ(after.size(), 700u);
    // Byte 12 is the first after the magic, the low byte of the language field.
    EXPECT_EQ(after[12], 1);
    EXPECT_TRUE(std::equal(content.begin() + 64, content.end(), after.begin() + 64));
}

TEST(SettingsFile, RandomContentLoadsWithinRangeAndSurvivesASave)
{
    // A fixed seed repeats the same files on each run, so the round number in a failure message is
    // enough to find the case again.
    std::mt19937 random(20240611);
    for (int round = 0; round < 60; ++round) {
        // A new folder for each round; its destructor closes a stream left open before the next
        // round starts.
        ShellScratch dir;
        // Up to 700 bytes covers empty files, cut magics and fields, and files that reach past
        // both layouts at 576.
        std::uniform_int_distribution<int> length(0, 700);
        std::uniform_int_distribution<int> byte(0, 255);
        std::vector<uint8_t> content(static_cast<std::size_t>(length(random)));
        for (uint8_t& b : content)
            b = static_cast<uint8_t>(byte(random));
        // Half of the files get the magic, so that random values are read.
        if (round % 2 == 0 && content.size() >= 12)
            std::copy(settings_magic.begin(), settings_magic.end(), content.begin());
        write_file("kavrel.ini", content);

        load_settings();
        // The stream is open even for a file without the magic, so an open stream does not by
        // itself mean that the file may be written.
        ASSERT_NE(settings_file, nullptr);
        expect_fields_in_range();
        init_input_maps();
        for (int c = 0; c < 256; ++c) {
            // The bounds hold for both sources of a map: the standard one, and a saved layout
            // whose bad entries were turned into 84 or 10.
            ASSERT_LE(key_map[c], 84) << "round " << round << " code " << c;
            ASSERT_LE(joystick_map[c], 10) << "round " << round << " code " << c;
        }
        save_settings();
        const std::vector<uint8_t> after = read_file("kavrel.ini");
        // A file without the magic is not a settings file: never written.
        const bool ours = content.empty() || (content.size() >= 12 && round % 2 == 0);
        if (!ours) {
            EXPECT_EQ(after, content) << "round " << round;
            continue;
        }
        // A save completes the header but never shortens the file: 30 bytes become 64, and 500
        // stay 500.
        ASSERT_EQ(after.size(), std::max<std::size_t>(content.size(), 64)) << "round " << round;
        EXPECT_TRUE(std::equal(settings_magic.begin(), settings_magic.end(), after.begin()));
        // Bytes 12 to 63 are left out of the comparison because the save rewrites the fields with
        // their clamped values.
        if (content.size() > 64) {
            EXPECT_TRUE(std::equal(content.begin() + 64, content.end(), after.begin() + 64)) << "round " << round;
        }
    }
}

TEST(SettingsFile, UncreatableFileLeavesDefaultsAndNoStream)
{
    ShellScratch dir;
    // A directory in the way: it can be neither opened as a file nor created.
    std::filesystem::create_directory("kavrel.ini");
    settings.frame_skip = 9;
    load_settings();
    EXPECT_EQ(settings_file, nullptr);
    EXPECT_EQ(current_fields(), default_fields());

    init_input_maps();
    EXPECT_EQ(key_map[16], 42);
    // With no stream open, both layout saves and the settings save must return without harm and
    // leave the directory in place.
    save_key_layout_to_file();
    save_joystick_layout_to_file();
    settings.language = 1;
    save_settings();
    EXPECT_EQ(settings_file, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory("kavrel.ini"));
}

TEST(SettingsFile, LoadingTwiceReopensTheFile)
{
    ShellScratch dir;
    write_file("kavrel.ini", padded(settings_bytes({1, 2000, 672, 432, 2, 1, 1, 0}), 64));
    load_settings();
    // The first load's stream is still open here; the second load must again end with a usable
    // stream and the file's values.
    load_settings();
    ASSERT_NE(settings_file, nullptr);
    EXPECT_EQ(settings.cpu_speed, 2000);
    save_settings();
    EXPECT_EQ(std::filesystem::file_size("kavrel.ini"), 64u);
}

// A settings file the user made read-only is read and used, and nothing
// is written to it: not the settings at shutdown, not a saved layout.
TEST(SettingsFile, ReadOnlyFileIsReadAndNeverWritten)
{
    ShellScratch dir;
    std::vector<uint8_t> bytes = padded(settings_bytes({1, 2500, 1000, 600, 3, 0, 0, 1}), 64);
    // 7 is a valid entry, and the file becomes 64 + 256 = 320 bytes long, which is enough for a
    // keyboard layout.
    std::vector<uint8_t> layout(256, 7);
    layout[0] = 84;  // a saved keyboard layout
    bytes.insert(bytes.end(), layout.begin(), layout.end());
    write_file("kavrel.ini", bytes);
    std::filesystem::permissions("kavrel.ini", std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
    load_settings();
    // Read-only is not the same as uncreatable: the stream is open for reading, and the flag is
    // what marks the file as one not to write.
    ASSERT_NE(settings_file, nullptr);
    EXPECT_TRUE(settings_read_only);
    EXPECT_EQ(current_fields(), (std::vector<int32_t>{1, 2500, 1000, 600, 3, 0, 0, 1}));
    init_input_maps();
    EXPECT_EQ(key_map[1], 7) << "the saved layout is read";

    // The map and cpu_speed now differ from the file, and a joystick save would lengthen it to 576
    // bytes, so any of the three writes would break the comparison below.
    key_map[1] = 9;
    save_key_layout_to_file();
    save_joystick_layout_to_file();
    settings.cpu_speed = 100;
    save_settings();
    EXPECT_EQ(settings_file, nullptr);
    EXPECT_EQ(read_file("kavrel.ini"), bytes);

    // made writable again, the next run writes it as usual
    std::filesystem::permissions("kavrel.ini", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    // The load works out the flag afresh, so a read-only run does not stop later ones from
    // writing.
    load_settings();
    EXPECT_FALSE(settings_read_only);
    settings.cpu_speed = 3000;
    save_settings();
    load_settings();
    EXPECT_EQ(settings.cpu_speed, 3000);
    // Ends the run, so that no stream is open when the folder is removed.
    save_settings();
}

// The files a user may have as kavrel.ini, each checked to the byte after a
// run: settings read, layouts read, layouts saved (for a file that is not
// a settings file) and settings saved.
class SettingsFileTable : public ::testing::TestWithParam<SettingsFileCase> {};

TEST_P(SettingsFileTable, ARunLeavesEachAsItMust)
{
    const SettingsFileCase& c = GetParam();
    ShellScratch dir;
    make_settings_case(c, std::filesystem::current_path());
    load_settings();
    // Checked before the maps are read, since it decides which expectations apply. A dangling link
    // that is not foreign gets no check of loaded values, only the check of the files at the end.
    EXPECT_EQ(settings_file_foreign, c.foreign);
    init_input_maps();
    if (c.foreign) {
        EXPECT_EQ(current_fields(), default_fields());
        EXPECT_EQ(key_map[16], 42) << "a layout was read from a file that is not a settings file";
        save_key_layout_to_file();
        save_joystick_layout_to_file();
    } else if (c.kind != SettingsFileKind::dangling_link) {
        EXPECT_EQ(settings.cpu_speed, 100);
        // The saved layout has 16 at code 16 where the standard one has 42, so this cannot pass by
        // falling back to the standard map.
        EXPECT_EQ(key_map[16], 16) << "the saved layout is read";
    }
    save_settings();
    EXPECT_EQ(settings_case_faults(c, std::filesystem::current_path(), true), "");
}

// Each case's name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, SettingsFileTable, ::testing::ValuesIn(settings_file_cases()),
                         [](const ::testing::TestParamInfo<SettingsFileCase>& info) { return info.param.name; });

// A layout saved from the mapping page replaces a kavrel.ini link too,
// leaving its target as it was.
TEST(SettingsFile, ALayoutSaveReplacesALinkNotItsTarget)
{
    ShellScratch dir;
    // Picks the case by its position in the table; the check of its kind stops the test if the
    // table's order changes.
    const SettingsFileCase c = settings_file_cases()[3];
    ASSERT_EQ(c.kind, SettingsFileKind::link);
    make_settings_case(c, std::filesystem::current_path());
    load_settings();
    init_input_maps();
    key_map[88] = 20;
    save_key_layout_to_file();
    EXPECT_FALSE(std::filesystem::is_symlink("kavrel.ini"));
    // The link pointed at shared.ini, which must keep its bytes while kavrel.ini becomes a file of
    // its own.
    EXPECT_EQ(read_file("shared.ini"), c.content);
    std::vector<uint8_t> expected = c.content;
    // The keyboard layout starts at byte 64, so the entry for code 88 is byte 152.
    expected[64 + 88] = 20;
    EXPECT_EQ(read_file("kavrel.ini"), expected) << "the header as it was read, the new layout";
    save_settings();
    // The layout save kept the header as it was read; only the settings save brings it to the form
    // in c.saved, and the changed key must survive that.
    expected = c.saved;
    expected[64 + 88] = 20;
    EXPECT_EQ(read_file("kavrel.ini"), expected);
}

}  // namespace
