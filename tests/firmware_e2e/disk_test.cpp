// Disks through the firmware as a user handles them: a face formatted,
// a program saved, listed, loaded back and run, deleted; another unit of
// the image; and write protection, which the firmware says in words while
// the image stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_machine.h"
#include "machine/memory_map.h"
#include "machine/run_loop.h"
#include "shell/settings.h"
#include "shell/audio.h"

namespace {

// Keys typed on the emulated machine drive the monitor and the disk page, and each result is
// checked on the screen and in the image file. The expected faces are built separately with the
// media library, so firmware and library must agree on the disk format. The steps within a test
// depend on one another: a program must be in memory before it is saved, and on the disk before it
// is loaded or deleted. Image offsets are counted from the start of a face, and unit n is the face
// n times `face_bytes` into the image.
constexpr std::size_t face_bytes = static_cast<std::size_t>(disk_face_size);
constexpr std::size_t directory_offset = static_cast<std::size_t>(sector_offset(0, disk_directory_track, 1));
constexpr std::size_t directory_bytes = disk_sectors_per_track * disk_sector_size;

// Gives an empty view when the image ends before the unit does: unit 1 needs two whole faces. The
// view points into `image`, which must outlive it.
ByteView face_of(const Bytes& image, int unit)
{
    if (image.size() < (static_cast<std::size_t>(unit) + 1) * face_bytes)
        return {};
    return ByteView(image).subspan(static_cast<std::size_t>(unit) * face_bytes, face_bytes);
}

// The copy owns its bytes and lets EXPECT_EQ compare contents.
Bytes bytes_of(ByteView view) { return Bytes(view.begin(), view.end()); }

FileHeader header_of(const std::string& name)
{
    FileHeader header;
    std::string problem;
    EXPECT_TRUE(parse_file_name(name, header, problem)) << problem;
    return header;
}

// One segment loaded and started at $7000, which is what the firmware must produce when it saves
// $7000 to $700F, 16 bytes with both ends included.
Bytes ok_program_file()
{
    MachineCode code;
    code.segments.push_back({0x7000, ok_program});
    code.start_address = 0x7000;
    return build_machine_code(code);
}

// The face the media library makes of a formatted face and this one file,
// as the firmware saves it on 5 March 2024.
Bytes face_with(const std::string& name, const Bytes& content)
{
    Bytes face = formatted_face();
    DirectoryEntry entry;
    entry.header = header_of(name);
    // The comment and the date are part of the directory, which is compared byte for byte, so they
    // must match what the firmware writes.
    entry.comment.fill(' ');
    entry.date = {5, 3, 24};
    std::string problem;
    EXPECT_TRUE(add_disk_file(face, entry, content, problem)) << problem;
    return face;
}

std::vector<std::string> names_on(ByteView face)
{
    std::vector<DirectoryEntry> entries;
    std::string problem;
    EXPECT_TRUE(list_directory(face, entries, problem)) << problem;
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : entries)
        names.push_back(file_name_text(entry.header));
    return names;
}

// The face holds exactly what the media library would have written for
// the file, byte for byte: the directory track, every other sector still
// as formatted, and the file's bytes, but for the unused end of its last
// sector, which the firmware leaves as its buffer held it.
void expect_face_holds_only(ByteView face, const std::string& name, const Bytes& content)
{
    // `face_of` gives an empty view for a short image, and the copies and comparisons below would
    // then run past its end.
    ASSERT_EQ(face.size(), face_bytes);
    Bytes expected = face_with(name, content);
    DirectoryEntry entry;
    std::string problem;
    // The firmware's own directory says where the file begins, which gives the sector whose end
    // needs special treatment.
    ASSERT_TRUE(find_disk_file(face, header_of(name), entry, problem)) << problem;
    const std::size_t data = static_cast<std::size_t>(
        sector_offset(0, block_track(entry.first_block), block_first_sector(entry.first_block)));
    // The copy below works within one 256-byte sector, so the content must end inside it; longer
    // content would reverse the range.
    ASSERT_LT(content.size(), static_cast<std::size_t>(disk_sector_size));
    // Takes the unused end of the sector from the real face into the expected one: with 30 bytes
    // of content, bytes 30 to 255 can no longer differ.
    std::copy(face.begin() + static_cast<long>(data + content.size()), face.begin() + static_cast<long>(data + 256),
              expected.begin() + static_cast<long>(data + content.size()));
    // The whole-face check covers this too, but a separate one tells a wrong directory from wrong
    // file data.
    EXPECT_TRUE(std::equal(face.begin() + directory_offset, face.begin() + directory_offset + directory_bytes,
                           expected.begin() + directory_offset))
        << "the directory track";
    EXPECT_TRUE(std::equal(face.begin(), face.end(), expected.begin())) << "the whole face";
    Bytes read;
    ASSERT_TRUE(read_disk_file(face, entry, read, problem)) << problem;
    EXPECT_EQ(read, content);
}

class Disk : public EndToEnd {
protected:
    void SetUp() override
    {
        EndToEnd::SetUp();
        // The protection tests set this to 1 and do not put it back, so each disk test begins by
        // clearing it.
        settings.disk_write_protect = 0;
    }
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    static void stop_to_start_screen()
    {
        press(key_stop, false);
        ASSERT_GE(run_until(start_screen_shown, 100), 0) << screen();
    }
};

TEST_F(Disk, FormatSaveListLoadRunAndDeleteThroughTheMonitor)
{
    // The image starts with no bytes, so formatting has to create the entire face.
    use_disk("d.fd", {});
    type("3");
    type("5");
    EXPECT_GE(find_row("Tout effacer sur l'unit\x80 0 (O/N) ?"), 0) << screen();
    type("O", 0);
    // `run_until` gives a negative number when the condition is not met within the limit.
    ASSERT_GE(run_until(key_wait_shown, 400), 0) << screen();
    EXPECT_GE(find_row("Disquette format\x80" "e"), 0) << screen();
    EXPECT_EQ(read_file(media("d.fd")), formatted_face());
    type(" ");
    stop_to_start_screen();

    enter_monitor();
    ASSERT_TRUE(monitor_command("M 7000 86 4F BD E8 00 86 4B BD E8 00 86 A5 B7 71 00 39\n"));
    // The name has no extension, and the firmware adds .BIN for a range of memory.
    ASSERT_TRUE(monitor_command("S 0:PROG 7000 700F\n"));
    EXPECT_GE(find_row("PROG.BIN enregistr\x80"), 0) << screen();
    expect_face_holds_only(face_of(read_file(media("d.fd")), 0), "PROG.BIN", ok_program_file());

    ASSERT_TRUE(monitor_command("C\n"));
    ASSERT_TRUE(monitor_command("I\n"));
    // After the screen is cleared the typed command takes row 0, so the listing must begin on row
    // 1 with no other file before it.
    EXPECT_EQ(find_row("PROG    .BIN  2 1 Ko"), 1) << screen();
    // An empty face has 158 free blocks; the 16-byte program takes one whole block of 2 KB.
    EXPECT_EQ(find_row("157 blocs libres (2 Ko chacun)"), 2) << screen();

    // Wipes the program, so that the bytes found after the load can only come from the disk.
    ASSERT_TRUE(monitor_command("F 7000 71FF 00\n"));
    ASSERT_TRUE(monitor_command("L 0:PROG\n"));
    EXPECT_GE(find_row("PROG.BIN charg\x80 en 7000-700F"), 0) << screen();
    EXPECT_GE(find_row("Lancement en 7000"), 0) << screen();
    EXPECT_TRUE(system_ram_holds(0x7000, ok_program));
    ASSERT_TRUE(monitor_command("G 7000\n"));
    EXPECT_GE(find_row("OK"), 0) << screen();
    EXPECT_EQ(system_byte(ok_program_marker), 0xA5);

    ASSERT_TRUE(monitor_command("X 0:PROG\n"));
    ASSERT_TRUE(monitor_command("C\n"));
    ASSERT_TRUE(monitor_command("I\n"));
    EXPECT_EQ(find_row(".BIN"), -1) << screen();
    EXPECT_EQ(find_row("158 blocs libres (2 Ko chacun)"), 1) << screen();
    const Bytes after = read_file(media("d.fd"));
    EXPECT_TRUE(names_on(face_of(after, 0)).empty());
    const Bytes formatted = formatted_face();
    // After a deletion only the allocation sector is compared with a fresh face, not the sectors
    // that held the file.
    const std::size_t table = static_cast<std::size_t>(sector_offset(0, disk_directory_track, disk_allocation_sector));
    EXPECT_TRUE(std::equal(after.begin() + table, after.begin() + table + 256, formatted.begin() + table))
        << "the blocks are free again";
    ASSERT_TRUE(monitor_command("L 0:PROG\n"));
    EXPECT_GE(find_row("Fichier introuvable"), 0) << screen();
}

TEST_F(Disk, SaveListLoadRunAndDeleteThroughTheDiskPage)
{
    use_disk("d.fd", formatted_face());
    enter_monitor();
    ASSERT_TRUE(monitor_command("M 7000 86 4F BD E8 00 86 4B BD E8 00 86 A5 B7 71 00 39\n"));
    // Leaving the monitor keeps the program in memory, ready for the page to save.
    type("Q\n", 0);
    ASSERT_GE(run_until(start_screen_shown, 100), 0) << screen();

    type("3");
    type("3");
    // Typed in lower case, the name is still stored as PROG.BIN.
    type("prog\n");
    type("7000\n");
    type("700F\n");
    // The last answer is left empty, and the saved file must still have $7000 as its start
    // address.
    type("\n", 0);
    ASSERT_GE(run_until(key_wait_shown, 300), 0) << screen();
    EXPECT_GE(find_row("PROG.BIN enregistr\x80"), 0) << screen();
    expect_face_holds_only(face_of(read_file(media("d.fd")), 0), "PROG.BIN", ok_program_file());
    // A key ends the wait and returns to the disk page, so the next choice is typed without 3
    // first.
    type(" ");

    type("1", 0);
    ASSERT_GE(run_until(key_wait_shown, 300), 0) << screen();
    EXPECT_GE(find_row("PROG    .BIN  2 1 Ko"), 0) << screen();
    EXPECT_GE(find_row("157 blocs libres (2 Ko chacun)"), 0) << screen();
    type(" ");

    {
        // the program gone from memory before it is loaded
        EmulationLock lock;
        // Writes straight into emulated memory, so the lock is held; the block ends before the
        // next keys are typed.
        for (uint16_t a = 0x7000; a < 0x7200; ++a)
            ram[system_ram(a)] = 0;
    }
    type("2");
    type("PROG\n", 0);
    // The page loads the program and starts it at once. The marker in memory stays after the
    // screen has changed, so it is the sure sign that the program ran.
    EXPECT_GE(run_until([] { return system_byte(ok_program_marker) == 0xA5; }, 300, 1), 0) << screen();
    EXPECT_TRUE(system_ram_holds(0x7000, ok_program));
    // after the program, the start screen
    ASSERT_GE(run_until(start_screen_shown, 100), 0) << screen();

    // The start screen is back after the program, so the disk page has to be chosen again.
    type("3");
    type("4");
    type("PROG\n", 0);
    ASSERT_GE(run_until(key_wait_shown, 300), 0) << screen();
    EXPECT_GE(find_row("PROG.BIN effac\x80"), 0) << screen();
    type(" ");
    type("1", 0);
    ASSERT_GE(run_until(key_wait_shown, 300), 0) << screen();
    EXPECT_EQ(find_row(".BIN"), -1) << screen();
    EXPECT_GE(find_row("158 blocs libres (2 Ko chacun)"), 0) << screen();
    EXPECT_TRUE(names_on(face_of(read_file(media("d.fd")), 0)).empty());
}

TEST_F(Disk, TheChosenUnitIsTheFaceOfTheImageThatIsFormattedListedAndWritten)
{
    Bytes image = face_with("OTHER.DAT", Bytes(3000, 0x33));
    Bytes second(face_bytes);
    // The pattern 5, 18, 31 and so on, wrapping at 256, fills the second face with data that no
    // format would write, so formatting it is visible.
    for (std::size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<uint8_t>(i * 13 + 5);
    image.insert(image.end(), second.begin(), second.end());
    use_disk("d.fd", image);

    type("3");
    type("U");
    EXPECT_GE(find_row("Unit\x80 de disquette : 1"), 0) << screen();
    type("5");
    EXPECT_GE(find_row("Tout effacer sur l'unit\x80 1 (O/N) ?"), 0) << screen();
    type("O", 0);
    ASSERT_GE(run_until(key_wait_shown, 400), 0) << screen();
    Bytes after = read_file(media("d.fd"));
    // Formatting unit 1 must neither lengthen nor shorten the image, and the face of unit 0 must
    // stay as it was.
    ASSERT_EQ(after.size(), 2 * face_bytes);
    EXPECT_EQ(bytes_of(face_of(after, 0)), bytes_of(face_of(image, 0)));
    EXPECT_EQ(bytes_of(face_of(after, 1)), formatted_face());
    type(" ");
    stop_to_start_screen();

    enter_monitor();
    ASSERT_TRUE(monitor_command("M 7000 86 4F BD E8 00 86 4B BD E8 00 86 A5 B7 71 00 39\n"));
    // The prefix names the unit, so the save goes to the second face.
    ASSERT_TRUE(monitor_command("S 1:PROG 7000 700F\n"));
    after = read_file(media("d.fd"));
    EXPECT_EQ(bytes_of(face_of(after, 0)), bytes_of(face_of(image, 0)));
    expect_face_holds_only(face_of(after, 1), "PROG.BIN", ok_program_file());

    ASSERT_TRUE(monitor_command("C\n"));
    ASSERT_TRUE(monitor_command("I 1\n"));
    EXPECT_EQ(find_row("PROG    .BIN  2 1 Ko"), 1) << screen();
    ASSERT_TRUE(monitor_command("C\n"));
    // Without a number the monitor lists unit 0, although unit 1 was chosen on the disk page
    // earlier.
    ASSERT_TRUE(monitor_command("I\n"));
    // 3000 bytes are shown as 3 KB, rounded up.
    EXPECT_EQ(find_row("OTHER   .DAT  2 3 Ko"), 1) << screen();
    EXPECT_EQ(find_row("PROG"), -1) << screen();
    // a unit past the end of the image
    ASSERT_TRUE(monitor_command("I 2\n"));
    EXPECT_GE(find_row("Erreur de disquette"), 0) << screen();
}

// ---------------------------------------------------------------- write protection

struct ProtectedWork {
    const char* name;
    std::vector<const char*> keys;  // typed from the start screen
    bool on_a_page;                 // ends with "press a key" rather than the prompt
};

// GoogleTest uses this to show the case by name in its messages.
void PrintTo(const ProtectedWork& value, std::ostream* out) { *out << value.name; }

class ProtectedDisk : public Disk, public ::testing::WithParamInterface<ProtectedWork> {};

// Saving is tried both under a new name and over the existing file. The entries that begin with 1
// go through the monitor, those with 3 through the disk page.
const ProtectedWork protected_work[] = {
    {"MonitorSave", {"1", "S 0:NEW 7000 700F\n"}, false},
    {"MonitorSaveOverAFile", {"1", "S 0:PROG 7000 700F\n"}, false},
    {"MonitorDelete", {"1", "X 0:PROG\n"}, false},
    {"PageSave", {"3", "3", "NEW\n", "7000\n", "700F\n", "\n"}, true},
    {"PageDelete", {"3", "4", "PROG\n"}, true},
    {"PageFormat", {"3", "5", "O"}, true},
};

INSTANTIATE_TEST_SUITE_P(Work, ProtectedDisk, ::testing::ValuesIn(protected_work),
                         [](const ::testing::TestParamInfo<ProtectedWork>& info) { return std::string(info.param.name); });

TEST_P(ProtectedDisk, IsRefusedInWordsAndTheImageIsUnchanged)
{
    const ProtectedWork& work = GetParam();
    // The disk already holds PROG.BIN, so the deletion and the overwriting have a real file to act
    // on.
    const Bytes before = face_with("PROG.BIN", ok_program_file());
    use_disk("d.fd", before);
    settings.disk_write_protect = 1;
    // Types all but the last entry: for the format, 3 and 5 here and then O, whose outcome is
    // awaited below.
    for (std::size_t i = 0; i + 1 < work.keys.size(); ++i)
        type(work.keys[i]);
    type(work.keys.back(), 0);
    // The page ends by waiting for a key and the monitor by its prompt, so each case waits for its
    // own ending.
    ASSERT_GE(run_until(work.on_a_page ? key_wait_shown : monitor_prompt_shown, 400), 0) << screen();
    EXPECT_GE(find_row(text_write_protected), 0) << screen();
    EXPECT_EQ(read_file(media("d.fd")), before);
}

// Protection stops writing only: the directory can be listed and the program loaded, with its
// bytes checked in memory.
TEST_F(Disk, AProtectedDiskIsStillListedAndLoaded)
{
    use_disk("d.fd", face_with("PROG.BIN", ok_program_file()));
    settings.disk_write_protect = 1;
    enter_monitor();
    ASSERT_TRUE(monitor_command("I\n"));
    EXPECT_GE(find_row("PROG    .BIN  2 1 Ko"), 0) << screen();
    ASSERT_TRUE(monitor_command("L 0:PROG\n"));
    EXPECT_GE(find_row("PROG.BIN charg\x80 en 7000-700F"), 0) << screen();
    EXPECT_TRUE(system_ram_holds(0x7000, ok_program));
}

}  // namespace
