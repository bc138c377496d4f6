// What the firmware's file code takes from a medium and what it refuses:
// no file may meet the I/O page, names from a medium are shown without
// their control codes, and G alone starts what L has just loaded.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e_machine.h"
#include "machine/io_registers.h"
#include "machine/memory_map.h"
#include "shell/settings.h"

namespace {

Bytes code_file(uint16_t load, const Bytes& bytes, uint16_t start)
{
    MachineCode code;
    code.segments.push_back({load, bytes});
    code.start_address = start;
    return build_machine_code(code);
}

// A name that does not parse fails the test but still returns the header, so the caller carries
// on.
FileHeader header_of(const std::string& name)
{
    FileHeader header;
    std::string problem;
    EXPECT_TRUE(parse_file_name(name, header, problem)) << problem;
    return header;
}

// Starts from a blank formatted face and adds one file, so that file is the only one a directory
// listing can show.
Bytes face_holding(const std::string& name, const Bytes& content)
{
    Bytes face = formatted_face();
    DirectoryEntry entry;
    entry.header = header_of(name);
    entry.comment.fill(' ');
    std::string problem;
    EXPECT_TRUE(add_disk_file(face, entry, content, problem)) << problem;
    return face;
}

// ---------------------------------------------------------------- the I/O page

struct Segment {
    // Also becomes the end of the test's name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    uint16_t load;
    std::size_t length;
    // Whether L must accept the file; the test expects exactly one of the two messages from it.
    bool allowed;
};

// GoogleTest finds this overload by the argument's type and prints the name instead of the raw
// bytes of the struct.
void PrintTo(const Segment& value, std::ostream* out) { *out << value.name; }

class IoPage : public EndToEnd, public ::testing::WithParamInterface<Segment> {};

// The page is $E7C0-$E7FF and the cases sit on its edges. Three bytes from $E7BE end at $E7C0, one
// byte inside, while 32 bytes from $E7A0 end at $E7BF, just outside. The segment from $7000 starts
// in permitted RAM and runs through $E7FF, so checking the load address alone would not catch it.
const Segment segments[] = {
    {"TheWholePage", 0xE7C0, 64, false},
    {"EndingOnItsFirstByte", 0xE7BE, 3, false},
    {"StartingOnItsLastByte", 0xE7FF, 1, false},
    {"FromSystemRamAcrossIt", 0x7000, 0xE800 - 0x7000, false},
    {"JustBelowIt", 0xE7A0, 32, true},
    {"JustAboveIt", 0xE800, 16, true},
};

INSTANTIATE_TEST_SUITE_P(Segments, IoPage, ::testing::ValuesIn(segments),
                         [](const ::testing::TestParamInfo<Segment>& info) { return std::string(info.param.name); });

// Puts the same content on a disk and a tape, loads it from each, and checks both the message and
// that the registers kept their values.
TEST_P(IoPage, IsNoPlaceToLoadAFileFromDiskOrTape)
{
    const Segment& segment = GetParam();
    const Bytes content = code_file(segment.load, Bytes(segment.length, 0xFF), 0x7000);
    Bytes tape;
    append_tape_file(tape, header_of("IO.BIN"), content);
    use_tape("t.k7", tape);
    use_disk("d.fd", face_holding("IO.BIN", content));
    enter_monitor();
    // Zeroes go in first because the file is all $FF: a refused segment from $7000 that was partly
    // copied would show at its first byte.
    ASSERT_TRUE(monitor_command("F 7000 7FFF 00\n"));
    // Sampled once the monitor is up and before any load, as the values both loads are compared
    // with.
    const uint8_t system = io_registers[io_index(0xE7C3)];
    const uint8_t cartridge = io_registers[io_index(0xE7E6)];
    // The first command reads the disk, the second the tape; neither gives the extension, yet both
    // must find IO.BIN.
    for (const char* command : {"L 0:IO\n", "L IO\n"}) {
        // Clears the screen, since find_row would otherwise match the message of the previous
        // load.
        ASSERT_TRUE(monitor_command("C\n"));
        ASSERT_TRUE(monitor_command(command)) << command << "\n" << screen();
        EXPECT_EQ(find_row("IO.BIN charg\x80 en ") >= 0, segment.allowed) << command << "\n" << screen();
        EXPECT_EQ(find_row("Adresses interdites") >= 0, !segment.allowed) << command << "\n" << screen();
        EXPECT_EQ(io_registers[io_index(0xE7C3)], system) << command;
        EXPECT_EQ(io_registers[io_index(0xE7E6)], cartridge) << command;
        EXPECT_EQ(system_byte(0x7000), 0x00) << command << ": nothing of a refused file is loaded";
    }
    // The tape load has to finish or be refused in the monitor, without the tape service stopping
    // the machine.
    EXPECT_TRUE(tape_messages.empty());
}

TEST_F(EndToEnd, AFileCannotBeSavedFromTheIoPage)
{
    // Saving needs a writable disk; the fixture's tear-down restores the default.
    settings.disk_write_protect = 0;
    use_disk("d.fd", formatted_face());
    enter_monitor();
    struct Save {
        const char* command;
        bool saved;
    };
    // Both addresses of a range are included, so "E7C0 E7C0" is a single byte of the page and
    // "E000 E7BF" stops just short of it. Each case saves under its own name and so never meets a
    // file left by an earlier one.
    const Save saves[] = {
        {"S 0:A E000 FFFF\n", false},
        {"S 0:B E7C0 E7C0\n", false},
        {"S 0:C E000 E7BF\n", true},
        {"S 0:D E800 FFFF\n", true},
    };
    for (const Save& save : saves) {
        ASSERT_TRUE(monitor_command("C\n"));
        ASSERT_TRUE(monitor_command(save.command)) << save.command << screen();
        EXPECT_EQ(find_row(" enregistr\x80") >= 0, save.saved) << save.command << screen();
        EXPECT_EQ(find_row("Adresses interdites") >= 0, !save.saved) << save.command << screen();
    }
}

// ---------------------------------------------------------------- names

// Name bytes with control codes ($1B $40 black text, $0C clear screen, $1F
// cursor placing), a byte the font lacks and an accented letter it has.
const Bytes damaged_name = {'A', 'B', 0x1B, 0x40, 0x0C, 'C', 0x80, 0x1F, 0x7F, 'X', 0xC0};
// Eleven bytes become twelve characters, with a dot between the eighth and the ninth. $1B, $0C,
// $1F, $7F and $C0 each turn into "?", while $40 stays "@" and $80 is kept as the accented letter.
const char* const name_as_shown = "AB?@?C\x80?.?X?";

TEST_F(EndToEnd, ADirectoryIsListedWithoutTheControlCodesOfItsNames)
{
    // The file is added under a valid name, and only then are the 11 name bytes of the first
    // directory entry overwritten in the image.
    Bytes face = face_holding("PLACE.BIN", code_file(0x7000, ok_program, 0x7000));
    const std::size_t entry = static_cast<std::size_t>(sector_offset(0, disk_directory_track, disk_first_entry_sector));
    std::copy(damaged_name.begin(), damaged_name.end(), face.begin() + static_cast<long>(entry));
    face[entry + 11] = 0xDB;  // a file type that would print as cursor up
    use_disk("d.fd", face);
    enter_monitor();
    ASSERT_TRUE(monitor_command("C\n"));
    ASSERT_TRUE(monitor_command("I\n")) << screen();
    EXPECT_EQ(row_text(1), std::string(name_as_shown) + "  ? 1 Ko") << screen();
    // Of 160 blocks, the 4096-byte directory track takes two and the file one, which leaves 157.
    EXPECT_EQ(row_text(2), "157 blocs libres (2 Ko chacun)") << screen();
    // Had the $1B $40 pair reached the screen as a control code, the text colour would no longer
    // be 7.
    EXPECT_EQ(system_byte(0x6008), 7) << "white text";
    EXPECT_EQ(system_byte(0x6009), 4) << "on blue";
    // Command, entry and summary fill rows 0 to 2, so the prompt belongs on row 3; a type byte
    // acting as cursor up would shift it.
    EXPECT_EQ(system_byte(cursor_row_address), 3);
}

TEST_F(EndToEnd, ATapeFileIsNamedWithoutTheControlCodesOfItsHeader)
{
    Bytes tape;
    // The header payload is 13 bytes: the 11 of the name, then the type and the mode.
    Bytes header = damaged_name;
    header.push_back(file_type_machine_code);
    header.push_back(file_mode_binary);
    append_tape_block(tape, tape_block_header, header);
    const Bytes content = code_file(0x7000, ok_program, 0x7000);
    append_tape_block(tape, tape_block_data, content);
    append_tape_block(tape, tape_block_end, {});
    use_tape("t.k7", tape);
    enter_monitor();
    ASSERT_TRUE(monitor_command("C\n"));
    // L without a name takes the next file, which is needed here as the damaged name cannot be
    // typed.
    ASSERT_TRUE(monitor_command("L\n")) << screen();
    EXPECT_EQ(row_text(1), std::string(name_as_shown) + " charg\x80 en 7000-700F") << screen();
    EXPECT_EQ(system_byte(0x6008), 7) << "white text";
    EXPECT_TRUE(system_ram_holds(0x7000, ok_program));
}

// ---------------------------------------------------------------- G after L

TEST_F(EndToEnd, GAloneStartsTheProgramThatLHasJustLoaded)
{
    use_disk("d.fd", face_holding("PROG.BIN", code_file(0x7000, ok_program, 0x7000)));
    enter_monitor();
    // With nothing loaded yet, G must ask for an address; this shows that the later start comes
    // from L.
    ASSERT_TRUE(monitor_command("G\n"));
    EXPECT_GE(find_row("Adresse de d\x80part manquante"), 0) << screen();
    ASSERT_TRUE(monitor_command("L 0:PROG\n"));
    // Clearing the screen between L and G must not lose the start address, and it puts the
    // program's output on row 1.
    ASSERT_TRUE(monitor_command("C\n"));
    ASSERT_TRUE(monitor_command("G\n"));
    EXPECT_EQ(row_text(1), "OK") << screen();
    EXPECT_EQ(row_text(2), "Programme termin\x80") << screen();
    EXPECT_EQ(row_text(3).substr(0, 7), "PC=7000") << screen();
    // The program stores this byte just before it returns, so it ran to its end.
    EXPECT_EQ(system_byte(ok_program_marker), 0xA5);
    // once it has ended, G alone has nothing to start again
    ASSERT_TRUE(monitor_command("C\n"));
    ASSERT_TRUE(monitor_command("G\n"));
    EXPECT_EQ(row_text(1), "Adresse de d\x80part manquante") << screen();
}

}  // namespace
