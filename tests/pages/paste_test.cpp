// Pasting a BASIC listing, as the program does it: the text typed on the
// emulated keyboard while the machine runs buffer by buffer (the program's
// audio callback), at the slowest, the nominal and the fastest processor
// speed; the program stored is checked through LLIST on the printer, and a
// program that reads the keys itself gets each once. And the box that names
// the characters the keyboard cannot type.
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "firmware/trap_points.h"
#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/reset.h"
#include "machine/run_loop.h"
#include "pages_support.h"
#include "services/printer.h"
#include "shell/audio.h"
#include "shell/common/text_typing.h"
#include "shell/paste.h"
#include "ui/media_list.h"

namespace {

const std::vector<MessageBoxText>& boxes = ShownMessages::boxes;

bool firmware_waits_for_key()
{
    // The open firmware's flag, in system RAM ($6000-$9FFF is ram bank 1).
    return ram[0x4000 + (firmware_points::key_wait - 0x6000)] != 0;
}

// The most keys seen waiting in the keyboard between two buffers.
int most_keys_waiting = 0;

// Runs the machine a buffer at a time, as the sound device does, until the
// typing is done and the firmware waits for a key, at most `limit` buffers.
bool run_until_typed(int limit)
{
    std::array<uint8_t, audio_buffer_samples> buffer{};
    for (int i = 0; i < limit; ++i) {
        program_audio_callback(nullptr, buffer.data(), static_cast<int>(buffer.size()));
        most_keys_waiting = std::max(most_keys_waiting, key_codes_waiting());
        if (!text_typing_active() && firmware_waits_for_key())
            return true;
    }
    return false;
}

std::string printed()
{
    close_printer_file();
    std::ifstream in(printer_file_name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Paste : public PagesTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        power_on();
        text_typing_clear();
        shown_.emplace();
        settings.cpu_speed = GetParam();
        // Buffers for `frames` frames at this speed.
        buffers_per_frame_ = std::max(1, 1000 * 20 / settings.cpu_speed / 46 + 1);
    }
    void TearDown() override
    {
        shown_.reset();
        text_typing_clear();
        close_printer_file();
        PagesTest::TearDown();
    }
    int buffers_for(int frames) const { return frames * buffers_per_frame_ + 50; }
    int buffers_per_frame_ = 1;
    std::optional<ShownMessages> shown_;
};

// Every character BASIC's programs use, lines ended by CR LF, LF and CR,
// then two hundred lines in both letter cases, some longer than a row of
// the screen; three characters the keyboard has no key for are left out of
// what is stored. The typing leaves room in the keyboard for the user's
// own keys all along.
TEST_P(Paste, AListingIsStoredAsTypedAndTheUntypableCharactersAreNamed)
{
    ASSERT_TRUE(run_until_typed(buffers_for(200)));  // the start screen
    type_host_text("0", msg_paste);                  // BASIC
    ASSERT_TRUE(run_until_typed(buffers_for(300)));
    const std::vector<std::string> every_character = {
        "1 REM !#$%&'()*+,-./0123456789:;<=>?@",
        "2 PRINT \"ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_\"",
        "3 PRINT \"abcdefghijklmnopqrstuvwxyz{}\"",
        "4 A=1:B=A*2+3/4-5^2:IF A<>B THEN PRINT A;B",
    };
    std::string pasted;
    std::string expected;
    const char* const line_ends[] = {"\r\n", "\n", "\r"};
    for (std::size_t i = 0; i < every_character.size(); ++i) {
        pasted += every_character[i] + line_ends[i % 3];
        expected += every_character[i] + "\r\n";
    }
    pasted += "5 PRINT \"x|y~z`w\"\r\n";
    expected += "5 PRINT \"xyzw\"\r\n";
    const char* const bodies[] = {"PRINT ", "IF A$<>\"yes\" THEN GOSUB ", "REM a remark & signs %#@! ",
                                  "X=SIN(Y)^2+COS(Y)^2:B$=LEFT$(C$,3)+\"ab\":Z="};
    for (int n = 10; n < 10 + 200 - 5; ++n) {
        const std::string line = std::to_string(n) + " " + bodies[n % 4] + std::to_string(n * 7);
        pasted += line + line_ends[n % 3];
        expected += line + "\r\n";
    }
    pasted += "LLIST\r\n";
    type_host_text(pasted, msg_paste);

    // One box, naming what was skipped.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(ui_mode, ui_message_box);
    EXPECT_EQ(boxes[0].title, message(msg_paste));
    ASSERT_EQ(boxes[0].lines.size(), 2u);
    char count[160];
    std::snprintf(count, sizeof count, message(msg_characters_skipped), 3);
    EXPECT_EQ(boxes[0].lines[0], count);
    EXPECT_EQ(boxes[0].lines[1], "| ~ `");

    ui_mode = ui_none;  // the machine runs on under the box anyway
    most_keys_waiting = 0;
    ASSERT_TRUE(run_until_typed(buffers_for(20000)));
    EXPECT_EQ(printed(), expected);
    EXPECT_GT(most_keys_waiting, 0);
    EXPECT_LE(most_keys_waiting, 192);
}

// A program that reads the keys itself, pasted with its RUN and the keys it
// reads typed ahead of it: INKEY$ gets each key once, in order, and INPUT
// the line after.
TEST_P(Paste, AProgramReadingTheKeysGetsEachOnce)
{
    ASSERT_TRUE(run_until_typed(buffers_for(200)));
    type_host_text("0", msg_paste);
    ASSERT_TRUE(run_until_typed(buffers_for(300)));
    const std::string keys = "Hello, World! (Mixed case) 12+3=15 & \"quotes\"";
    type_host_text("10 A$=INKEY$:IF A$=\"\" THEN 10\n"
                   "20 IF A$=\".\" THEN 40\n"
                   "30 LPRINT A$;:GOTO 10\n"
                   "40 INPUT B$:LPRINT \"/\";B$\n"
                   "RUN\n" +
                       keys + ".An answer typed\n",
                   msg_paste);
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(run_until_typed(buffers_for(3000)));
    EXPECT_EQ(printed(), keys + "/An answer typed\r\n");
    // Caps lock is on again, as it was before the text (which ends in
    // small letters).
    EXPECT_EQ(caps_lock, 1);
}

INSTANTIATE_TEST_SUITE_P(Speeds, Paste, ::testing::Values(100, 1000, 9000),
                         [](const auto& info) { return std::to_string(info.param / 10) + "percent"; });

class TypedText : public PagesTest {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        text_typing_clear();
        shown_.emplace();
    }
    void TearDown() override
    {
        shown_.reset();
        text_typing_clear();
        PagesTest::TearDown();
    }
    std::optional<ShownMessages> shown_;
};

// Control characters and those beyond Latin-1 are named by their codes;
// a text too long to type is refused whole; a text without untypable
// characters opens no box.
TEST_F(TypedText, TheBoxNamesEveryCharacterAndATooLongTextIsRefused)
{
    settings.language = 1;
    type_host_text("A\tB\xe2\x82\xac" "C\xc3\xa9", msg_paste);  // tab, the euro sign; é is typed
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].lines[0], "2 character(s) skipped, which the TO9+ keyboard cannot type:");
    EXPECT_EQ(boxes[0].lines[1], "U+0009 U+20AC");
    EXPECT_TRUE(text_typing_active());
    text_typing_clear();

    type_host_text(std::string(most_typed_bytes + 1, 'A'), msg_paste);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].lines, std::vector<std::string>{message(msg_text_too_long)});
    EXPECT_FALSE(text_typing_active());

    type_host_text("PRINT 1\n", msg_paste);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(text_typing_active());
}

// With firmware that gives no sign of taking keys ahead (the maker's, from
// dumps), the keys keep a pace that a key poll once a frame follows: each
// held two frames, two frames before the next, caps lock first for a
// lower-case letter (it is on after power-on).
TEST_F(TypedText, WithOtherFirmwareTheKeysKeepAPaceOfFrames)
{
    power_on();
    loaded_firmware = FirmwareSource::dumps;
    text_typing_queue("aB");
    struct Change {
        uint32_t frame;
        int key;
        int state;
    };
    std::vector<Change> changes;
    std::array<int32_t, emulated_key_count> before = key_state;
    const uint32_t start = frames_run;
    std::array<uint8_t, 64> samples{};
    for (int n = 0; n < 400 && text_typing_active(); ++n) {
        text_typing_step();
        for (int k = 0; k < emulated_key_count; ++k)
            if (key_state[static_cast<std::size_t>(k)] != before[static_cast<std::size_t>(k)])
                changes.push_back({frames_run - start, k, key_state[static_cast<std::size_t>(k)]});
        before = key_state;
        audio_callback(nullptr, samples.data(), static_cast<int>(samples.size()));
    }
    loaded_firmware = FirmwareSource::open_firmware;
    constexpr int caps_lock = 80, a = 42, b = 15;
    const std::vector<std::array<int, 3>> expected = {{0, caps_lock, key_held}, {2, caps_lock, key_released},
                                                      {4, a, key_held},         {6, a, key_released},
                                                      {8, caps_lock, key_held}, {10, caps_lock, key_released},
                                                      {12, b, key_held},        {14, b, key_released}};
    std::vector<std::array<int, 3>> seen;
    for (const Change& c : changes)
        seen.push_back({static_cast<int>(c.frame), c.key, c.state});
    EXPECT_EQ(seen, expected);
}

// "Type a text file" lists the .bas and .txt files (any letter case), and a
// press on one types it; a name that is no file says so.
TEST_F(TypedText, TheTextFileListTypesTheChosenFile)
{
    for (const int language : {0, 1}) {
        settings.language = language;
        text_typing_clear();
        ShownMessages::boxes.clear();
        make_media("game.k7");
        click_status_icon(3);
        click_at(panel_rect.x + 50, 24 + 16 * 7 + 7);  // "Type a text file..."
        ASSERT_EQ(ui_mode, ui_message_box);             // none yet
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].lines, std::vector<std::string>{message(msg_no_text_file)});

        write_bytes(std::string(media_folder) + "/b.BAS", {'1', '0', ' ', 'E', 'N', 'D', '\r', '\n'});
        write_bytes(std::string(media_folder) + "/a.txt", {'R', 'U', 'N', '\n'});
        click_status_icon(3);
        click_at(panel_rect.x + 50, 24 + 16 * 7 + 7);
        ASSERT_EQ(ui_mode, ui_text_list);
        EXPECT_EQ(panel_rect.x + panel_rect.w, 672 - 2);  // under "Options"
        EXPECT_TRUE(shows_text(panel_surface, make_rect(10, 4, panel_rect.w - 12, 14), message(msg_type_text_file),
                               grey_field));
        EXPECT_TRUE(shows_text(panel_surface, make_rect(10, 20, panel_rect.w - 12, 14), "a.txt", grey_field));
        EXPECT_TRUE(shows_text(panel_surface, make_rect(10, 36, panel_rect.w - 12, 14), "b.BAS", grey_field));
        click_at(panel_rect.x + 50, 20 + 4 + 7);  // the title row does nothing
        EXPECT_EQ(ui_mode, ui_text_list);
        EXPECT_FALSE(text_typing_active());
        click_at(panel_rect.x + 50, 20 + 36 + 7);
        EXPECT_EQ(ui_mode, ui_none);
        EXPECT_TRUE(text_typing_active());
        text_typing_clear();
        EXPECT_EQ(boxes.size(), 1u);

        type_text_file("missing.bas");
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].lines[0], message(msg_text_file_unreadable));
        std::filesystem::remove(std::string(media_folder) + "/a.txt");
        std::filesystem::remove(std::string(media_folder) + "/b.BAS");
    }
}

}  // namespace
