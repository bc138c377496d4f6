// Tapes through the firmware as a user handles them: a program typed into
// memory, saved, the machine reset, the program loaded back and run; the
// tape counter while the firmware writes and reads; what the user sees
// when there is no tape, when it is write-protected and at its end.
#include <gtest/gtest.h>

#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_machine.h"
#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/run_loop.h"
#include "services/tape.h"
#include "shell/app.h"
#include "shell/settings.h"
#include "ui/panel.h"
#include "shell/audio.h"

namespace {

// The monitor's and the tape page's ways to save and to load.
enum class Way { monitor, page };

// One path through the test: how the program goes to tape and how it comes back. The name also
// becomes the end of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct RoundTrip {
    const char* name;
    Way save;
    Way load;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RoundTrip. Without it a failure would show the parameter as raw bytes.
void PrintTo(const RoundTrip& value, std::ostream* out) { *out << value.name; }

class TapeRoundTrip : public EndToEnd, public ::testing::WithParamInterface<RoundTrip> {};

// Each way of saving is crossed with each way of loading, so a tape written by one must be
// readable by the other.
const RoundTrip round_trips[] = {
    {"MonitorToMonitor", Way::monitor, Way::monitor},
    {"MonitorToPage", Way::monitor, Way::page},
    {"PageToMonitor", Way::page, Way::monitor},
    {"PageToPage", Way::page, Way::page},
};

INSTANTIATE_TEST_SUITE_P(Ways, TapeRoundTrip, ::testing::ValuesIn(round_trips),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST_P(TapeRoundTrip, AProgramTypedInIsSavedResetLoadedAndRun)
{
    const RoundTrip way = GetParam();
    settings.tape_write_protect = 0;
    use_tape("t.k7", {});
    enter_monitor();
    enter_bytes_by_hand(0x7000, ok_program);
    ASSERT_TRUE(system_ram_holds(0x7000, ok_program)) << screen();

    if (way.save == Way::monitor) {
        ASSERT_TRUE(monitor_command("S PROG 7000 700F\n"));
        EXPECT_GE(find_row("PROG.BIN enregistr\x80"), 0) << screen();
    } else {
        // The tape page is reached from the start screen, so the monitor is left first. No start
        // address is typed: the last line is empty, as the monitor command names only the range.
        type("Q\n", 0);
        ASSERT_GE(run_until(start_screen_shown, 100), 0) << screen();
        type("2");
        type("2");
        type("prog\n");
        type("7000\n");
        type("700F\n");
        type("\n", 0);
        ASSERT_GE(run_until(key_wait_shown, 300), 0) << screen();
        EXPECT_GE(find_row("PROG.BIN enregistr\x80"), 0) << screen();
    }
    EXPECT_TRUE(tape_messages.empty());

    // what the firmware wrote is one sound file holding the program
    const TapeListing listing = read_tape(read_file(media("t.k7")));
    EXPECT_TRUE(listing.problems.empty());
    ASSERT_EQ(listing.files.size(), 1u);
    EXPECT_EQ(file_name_text(listing.files[0].header), "PROG.BIN");
    // The file content is decoded again rather than compared as raw bytes. One segment at 0x7000
    // shows that both ends of the range 7000-700F are saved, and the start address equals the
    // first address though none was given.
    MachineCode code;
    std::string problem;
    ASSERT_TRUE(parse_machine_code(listing.files[0].content, code, problem)) << problem;
    ASSERT_EQ(code.segments.size(), 1u);
    EXPECT_EQ(code.segments[0].load_address, 0x7000);
    EXPECT_EQ(code.segments[0].bytes, ok_program);
    EXPECT_EQ(code.start_address, 0x7000);

    // Escape, the tape wound back, the program gone from memory
    reset_key();
    reopen_tape("t.k7");
    ASSERT_GE(run_until(start_screen_shown, 100), 0) << screen();
    enter_monitor();
    // The range is filled with zeros and checked to differ, so a later match can only come from
    // the tape.
    ASSERT_TRUE(monitor_command("F 7000 71FF 00\n"));
    ASSERT_FALSE(system_ram_holds(0x7000, ok_program));

    // After a monitor load the program is started with G. The tape page starts it by itself, so
    // there the test watches for the marker byte the program leaves.
    if (way.load == Way::monitor) {
        ASSERT_TRUE(monitor_command("L PROG\n"));
        EXPECT_GE(find_row("PROG.BIN charg\x80 en 7000-700F"), 0) << screen();
        EXPECT_GE(find_row("Lancement en 7000"), 0) << screen();
        ASSERT_TRUE(monitor_command("G 7000\n"));
        EXPECT_GE(find_row("OK"), 0) << screen();
        EXPECT_GE(find_row("Programme termin\x80"), 0) << screen();
    } else {
        type("Q\n", 0);
        ASSERT_GE(run_until(start_screen_shown, 100), 0) << screen();
        type("2");
        type("1");
        type("PROG\n", 0);
        // the program runs, then the start screen comes back
        EXPECT_GE(run_until([] { return system_byte(ok_program_marker) == 0xA5; }, 300, 1), 0) << screen();
        EXPECT_GE(run_until(start_screen_shown, 100), 0) << screen();
    }
    EXPECT_TRUE(system_ram_holds(0x7000, ok_program));
    EXPECT_EQ(system_byte(ok_program_marker), 0xA5);
    EXPECT_TRUE(tape_messages.empty());
}

// ---------------------------------------------------------------- the counter

class TapeCounter : public EndToEnd {
protected:
    // Types `line`, then presses ENT by hand and notes every tape_block
    // value, frame by frame, until the monitor's prompt is back.
    static std::vector<int> counter_during(const std::string& line)
    {
        // The line carries no newline, so the command does not start before ENT is pressed below
        // and the first value noted is the one before any tape movement.
        type(line, 2);
        std::vector<int> seen{static_cast<int>(tape_block.load())};
        // Runs one frame and notes the counter only if it differs from the last value noted. A
        // jump would show as a gap, such as 0, 1, 3, and a step back as a smaller number.
        auto note = [&seen] {
            run(1);
            if (tape_block != seen.back())
                seen.push_back(static_cast<int>(tape_block.load()));
        };
        {
            // The lock lives in its own block so that it is given up before note() runs the
            // machine. The release below does the same.
            EmulationLock lock;
            key_state[key_enter] = key_held;
            key_event(key_enter);
        }
        // The key stays down for two frames before it is released.
        note();
        note();
        {
            EmulationLock lock;
            key_state[key_enter] = key_released;
            key_event(key_enter);
        }
        // The limit of 1000 frames ends the wait if the prompt never returns. The values seen so
        // far are returned even then, so the caller has to check that the command finished.
        for (int frame = 0; frame < 1000 && !monitor_prompt_shown(); ++frame)
            note();
        return seen;
    }
};

TEST_F(TapeCounter, PassesEvery512ByteBoundaryWhileTheFirmwareWritesAndReads)
{
    settings.tape_write_protect = 0;
    use_tape("t.k7", {});
    EXPECT_EQ(tape_block, 0);
    EXPECT_EQ(tape_blocks, 0);
    enter_monitor();
    ASSERT_TRUE(monitor_command("F 7000 77FF 5A\n"));

    const std::vector<int> written = counter_during("S BIG 7000 77FF");
    ASSERT_TRUE(monitor_prompt_shown()) << screen();
    EXPECT_GE(find_row("BIG.BIN enregistr\x80"), 0) << screen();
    const Bytes tape = read_file(media("t.k7"));
    // header, 8 full data blocks of 253 bytes and one of 34, end block
    ASSERT_EQ(tape.size(), 34u + 8 * 274 + 55 + 21);
    // The tape holds 34 + 2192 + 55 + 21 = 2302 bytes. 2302 / 512 is 4 and a remainder, so the
    // counter passes four boundaries and stops at 4.
    EXPECT_EQ(written, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(tape_position, static_cast<long>(tape.size()));
    EXPECT_EQ(tape_blocks, 0) << "the length is the one at opening";

    reopen_tape("t.k7");
    EXPECT_EQ(tape_block, 0);
    // The length is measured again on reopening: 2302 bytes give 4 whole blocks of 512.
    EXPECT_EQ(tape_blocks, 4);
    ASSERT_TRUE(monitor_command("F 7000 77FF 00\n"));
    const std::vector<int> read = counter_during("L BIG");
    EXPECT_GE(find_row("BIG.BIN charg\x80 en 7000-77FF"), 0) << screen();
    EXPECT_EQ(read, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(system_ram_holds(0x7000, Bytes(0x800, 0x5A)));
    EXPECT_TRUE(tape_messages.empty());
}

// ---------------------------------------------------------------- what goes wrong

Bytes tape_with_prog()
{
    FileHeader header;
    std::string problem;
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(parse_file_name("PROG.BIN", header, problem)) << problem;
    MachineCode code;
    code.segments.push_back({0x7000, ok_program});
    code.start_address = 0x7000;
    Bytes tape;
    append_tape_file(tape, header, build_machine_code(code));
    return tape;
}

// With none, the test opens no tape at all. The other two open the same tape and differ only in
// the write-protect setting.
enum class Tape { none, protected_tape, writable };

struct Trouble {
    const char* name;
    Tape tape;
    std::vector<const char*> keys;  // typed from the start screen
    int message;                    // the tape service's stop, 0 for none
};

void PrintTo(const Trouble& value, std::ostream* out) { *out << value.name; }

class TapeTrouble : public EndToEnd, public ::testing::WithParamInterface<Trouble> {};

// The tape holds PROG.BIN alone, so a search for NOPE runs to its end. One of those two loads uses
// a protected tape, as protection must not change what a search reports.
const Trouble troubles[] = {
    {"NoTapeMonitorLoad", Tape::none, {"1", "L PROG\n"}, message_no_tape},
    {"NoTapeMonitorSave", Tape::none, {"1", "S PROG 7000 700F\n"}, message_no_tape},
    {"NoTapePageLoad", Tape::none, {"2", "1", "PROG\n"}, message_no_tape},
    {"NoTapePageSave", Tape::none, {"2", "2", "PROG\n", "7000\n", "700F\n", "\n"}, message_no_tape},
    {"ProtectedMonitorSave", Tape::protected_tape, {"1", "S NEW 7000 700F\n"}, message_tape_write_error},
    {"ProtectedPageSave", Tape::protected_tape, {"2", "2", "NEW\n", "7000\n", "700F\n", "\n"},
     message_tape_write_error},
    {"EndOfTapeMonitorLoad", Tape::writable, {"1", "L NOPE\n"}, message_end_of_tape},
    {"EndOfTapePageLoad", Tape::protected_tape, {"2", "1", "NOPE\n"}, message_end_of_tape},
};

INSTANTIATE_TEST_SUITE_P(Cases, TapeTrouble, ::testing::ValuesIn(troubles),
                         [](const ::testing::TestParamInfo<Trouble>& info) { return std::string(info.param.name); });

TEST_P(TapeTrouble, ResetsTheMachineAndShowsTheMessageLeavingTheTapeAsItWas)
{
    const Trouble& trouble = GetParam();
    const Bytes before = tape_with_prog();
    if (trouble.tape != Tape::none) {
        settings.tape_write_protect = trouble.tape == Tape::protected_tape ? 1 : 0;
        use_tape("t.k7", before);
    }
    for (const char* keys : trouble.keys)
        type(keys);
    run(100);
    // The whole list is compared, so a second stop or a repeated message fails as well.
    EXPECT_EQ(tape_messages, std::vector<int>{trouble.message}) << screen();
    // the error box is open over the picture
    EXPECT_EQ(ui_mode, ui_message_box);
    EXPECT_EQ(panel_rect.w, 300);
    EXPECT_EQ(panel_rect.h, 90);
    // the machine went back to its start screen
    EXPECT_GE(run_until(start_screen_shown, 100), 0) << screen();
    // The file must be byte for byte the same, also where the tape was writable and only searched.
    if (trouble.tape != Tape::none) {
        EXPECT_EQ(read_file(media("t.k7")), before);
        EXPECT_EQ(tape_name, "t.k7");
    }
    // Reaching the end winds the tape back, so position and counter are both 0 again.
    if (trouble.message == message_end_of_tape) {
        EXPECT_EQ(tape_position, 0);
        EXPECT_EQ(tape_block, 0);
    }
}

TEST_F(EndToEnd, AProtectedTapeStillLoads)
{
    settings.tape_write_protect = 1;
    use_tape("t.k7", tape_with_prog());
    enter_monitor();
    // L without a name takes the file that is on the tape, here PROG.BIN.
    ASSERT_TRUE(monitor_command("L\n"));
    EXPECT_GE(find_row("PROG.BIN charg\x80 en 7000-700F"), 0) << screen();
    EXPECT_TRUE(system_ram_holds(0x7000, ok_program));
    EXPECT_TRUE(tape_messages.empty());
}

TEST_F(EndToEnd, AfterTheEndOfTheTapeItIsReadFromItsStartAgain)
{
    use_tape("t.k7", tape_with_prog());
    enter_monitor();
    type("L NOPE\n", 0);
    ASSERT_GE(run_until(start_screen_shown, 200), 0) << screen();
    ASSERT_EQ(tape_messages, std::vector<int>{message_end_of_tape});
    ui_mode = ui_none;  // the box clicked away
    enter_monitor();
    // The tape is not reopened here. PROG.BIN lies before the end just reached, so it is found
    // only because the tape was wound back.
    ASSERT_TRUE(monitor_command("L PROG\n"));
    EXPECT_GE(find_row("PROG.BIN charg\x80 en 7000-700F"), 0) << screen();
    EXPECT_TRUE(system_ram_holds(0x7000, ok_program));
    // Still the one message from the failed search: the second load added none.
    EXPECT_EQ(tape_messages.size(), 1u);
}

}  // namespace
