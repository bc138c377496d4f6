// Pasting a BASIC listing, as the program does it: the text typed on the
// emulated keyboard while the machine runs buffer by buffer (the program's
// audio callback), at the slowest, the nominal and the fastest processor
// speed; the program stored is checked through LLIST on the printer. And
// the box that names the characters the keyboard cannot type.
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "firmware/trap_points.h"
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

// Runs the machine a buffer at a time, as the sound device does, until the
// typing is done and the firmware waits for a key, at most `limit` buffers.
bool run_until_typed(int limit)
{
    std::array<uint8_t, audio_buffer_samples> buffer{};
    for (int i = 0; i < limit; ++i) {
        program_audio_callback(nullptr, buffer.data(), static_cast<int>(buffer.size()));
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
// then up to two hundred lines (fewer at the slowest speed, where the
// machine runs the same frames in ten times as many buffers); three
// characters the keyboard has no key for are left out of what is stored.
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
    const int lines = GetParam() < 1000 ? 40 : 200;
    for (int n = 10; n < 10 + lines - 5; ++n) {
        const std::string line = std::to_string(n) + " PRINT " + std::to_string(n * 7);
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
    ASSERT_TRUE(run_until_typed(buffers_for(20000)));
    EXPECT_EQ(printed(), expected);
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
