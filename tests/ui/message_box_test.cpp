// The message table and the three message boxes, in both languages: the
// texts are checked in the pixels of the fields where the boxes draw them.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "kavrel_version.h"
#include "shell/app.h"
#include "shell/common/key_layout.h"
#include "shell/host_shortcuts.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "support/scratch_directory.h"
#include "support/settings_cases.h"
#include "support/ui_fixture.h"
#include "ui/drawing.h"
#include "ui/images.h"
#include "ui/panel.h"

namespace {

const SDL_Color grey = overlay_colour(colour_light_grey);
const SDL_Color white = overlay_colour(colour_white);
const SDL_Color blue = overlay_colour(colour_title_blue);

// The text in the title strip of the open box.
int title_mismatches(const char* text)
{
    return text_mismatches(panel_surface, make_rect(10, 5, panel_rect.w - 32, 15), text, font_sans_11, true, blue);
}

// The text of the message box row at y, on its field colour.
int row_mismatches(int y, const char* text, SDL_Color background)
{
    return text_mismatches(panel_surface, make_rect(10, y, panel_rect.w - 20, 15), text, font_sans_11, false, background);
}

bool is_utf8_pair(unsigned char a, unsigned char b)
{
    return a >= 0xC2 && a <= 0xC3 && b >= 0x80 && b <= 0xBF;
}

TEST_F(UiTest, EveryMessageIsASingleByteLatinOneText)
{
    int accented = 0;
    for (const char* text : MessageTable) {
        ASSERT_NE(text, nullptr);
        for (std::size_t i = 0; text[i] != '\0'; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            EXPECT_FALSE(is_utf8_pair(c, static_cast<unsigned char>(text[i + 1]))) << text;
            accented += c >= 0x80;
        }
    }
    EXPECT_GT(accented, 0);  // the French texts do carry their accents
}

TEST_F(UiTest, MessagesFollowTheLanguage)
{
    settings.language = 0;
    EXPECT_STREQ(message(1), "A propos de KAVREL");
    EXPECT_STREQ(message(27), "Fran\xe7" "ais");
    settings.language = 1;
    EXPECT_STREQ(message(1), "About KAVREL");
    EXPECT_STREQ(message(27), "English");
    EXPECT_STREQ(message(5), " ");
    EXPECT_STREQ(message(23), " ");
    EXPECT_STREQ(message(25), "");
    EXPECT_STREQ(message(-1), "");
    EXPECT_STREQ(message(50), "SDL error");
    EXPECT_STREQ(message(63), "");
    EXPECT_STREQ(message(64), "Save snapshot");
    EXPECT_STREQ(message(76), "Paste");
    EXPECT_STREQ(message(messages_per_language - 1), "");
    EXPECT_STREQ(message(messages_per_language), "");
    // A damaged language value reads the French table instead of running off it.
    settings.language = 7;
    EXPECT_STREQ(message(1), "A propos de KAVREL");
}

TEST_F(UiTest, CreditAndDocumentationLinesNameTheProject)
{
    const char* const credits[] = {"Auteurs : les d\xe9veloppeurs de KAVREL", "Authors: KAVREL developers"};
    for (const int language : {0, 1}) {
        settings.language = language;
        EXPECT_STREQ(message(3), credits[language]);
        EXPECT_NE(std::strstr(message(4), "README.md"), nullptr);
    }
}

// Each language's typography: English puts no space before ':' ';' '!' '?',
// French always one; in the interface's messages and the web page's.
TEST_F(UiTest, EachLanguagePutsItsOwnSpaceBeforeTheDoublePunctuation)
{
    const auto check = [](const char* text, int language, const char* table, int n) {
        const std::string_view t(text);
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (std::string_view(":;!?").find(t[i]) == std::string_view::npos)
                continue;
            const bool spaced = i > 0 && t[i - 1] == ' ';
            if (language == 1) {
                EXPECT_FALSE(spaced) << table << " " << n << ": \"" << t << "\"";
            } else if (i > 0) {
                EXPECT_TRUE(spaced) << table << " " << n << ": \"" << t << "\"";
            }
        }
    };
    for (const int language : {0, 1}) {
        for (int n = 0; n < messages_per_language; ++n)
            check(MessageTable[static_cast<std::size_t>(language * messages_per_language + n)], language, "message", n);
        for (int n = 0; n < page_message_count; ++n)
            check(page_message_table[static_cast<std::size_t>(language * page_message_count + n)], language, "page",
                  n);
    }
    // A label and its value on a page: the separator follows the language.
    EXPECT_STREQ(MessageTable[msg_label_separator], " : ");
    EXPECT_STREQ(MessageTable[messages_per_language + msg_label_separator], ": ");
}

// The About box's first line: this build's version and day, in the language.
TEST_F(UiTest, TheVersionLineShowsTheProjectsVersionAndBuildDay)
{
    ASSERT_EQ(std::strlen(kavrel_build_date), 10u);
    EXPECT_EQ(kavrel_build_date[4], '-');
    EXPECT_EQ(kavrel_build_date[7], '-');
    const std::string version(kavrel_version);
    EXPECT_NE(version.find('.'), std::string::npos);
    settings.language = 0;
    EXPECT_EQ(about_version_line(), "Version " + version + ", compil\xe9" "e le " + kavrel_build_date);
    settings.language = 1;
    EXPECT_EQ(about_version_line(), "Version " + version + ", built on " + kavrel_build_date);
}

class AboutBoxTest : public UiTest, public ::testing::WithParamInterface<int> {};

// The notes of the About box as drawn from y: each on white, 13 apart.
void expect_notes(int& y, const std::vector<std::string>& notes)
{
    for (const std::string& note : notes) {
        EXPECT_EQ(row_mismatches(y, note.c_str(), white), 0) << note;
        y += 13;
    }
}

// The program's own host keys, in each language.
const std::vector<std::string> shortcut_notes[2] = {
    {"- F6= sauvegarde d'un instantan\xe9", "- F7= restauration du dernier instantan\xe9",
     "- F8= retour en arri\xe8re (touche maintenue)", "- F9= collage du presse-papiers",
     "- F10= avance rapide (touche maintenue)", "- F11= plein \xe9" "cran ou fen\xeatre",
     "- F12= capture d'\xe9" "cran (PNG)"},
    {"- F6= save a snapshot", "- F7= restore the newest snapshot", "- F8= rewind (while held)",
     "- F9= paste the clipboard", "- F10= fast forward (while held)", "- F11= full screen or window",
     "- F12= screenshot (PNG)"},
};

TEST_P(AboutBoxTest, ShowsTitleLinesAndNotesInTheLanguage)
{
    settings.language = GetParam();
    reset_key_map();
    reset_joystick_map();
    show_about_box();
    EXPECT_EQ(ui_mode, ui_message_box);
    ASSERT_NE(panel_surface, nullptr);
    EXPECT_EQ(panel_rect.x, 10);
    EXPECT_EQ(panel_rect.y, 30);
    EXPECT_EQ(panel_rect.w, 336);

    int ink = 0;
    EXPECT_EQ(text_mismatches(panel_surface, make_rect(10, 5, 336 - 32, 15), message(1), font_sans_11, true, blue, &ink), 0);
    EXPECT_GT(ink, 20);
    // Lines on light grey from y 31, 13 apart; message 6 is empty and ends them.
    int y = 31;
    EXPECT_EQ(row_mismatches(y, about_version_line().c_str(), grey), 0);
    y += 13;
    for (const int n : {3, 4, 5}) {
        EXPECT_EQ(row_mismatches(y, message(n), grey), 0) << "message " << n;
        y += 13;
    }
    // One empty row, then the notes on white: Escape, Pause, the program's
    // keys, and the pointer to the documentation.
    y += 13;
    expect_notes(y, {message(20), message(21), message(22)});
    expect_notes(y, shortcut_notes[GetParam()]);
    expect_notes(y, {message(23), message(24)});
    // Below the last note the box is bare background, inside the box.
    EXPECT_EQ(row_mismatches(y + 2, "", grey), 0);
    EXPECT_GE(panel_rect.h, y + 15);

    // The other language's title is not what is drawn.
    settings.language = 1 - GetParam();
    EXPECT_GT(title_mismatches(message(1)), 0);
}

// A key that a layout gives to a TO9+ key is no longer the program's: the
// box leaves it out.
TEST_P(AboutBoxTest, LeavesOutTheKeysALayoutTookOver)
{
    settings.language = GetParam();
    reset_key_map();
    reset_joystick_map();
    key_map[host_key_save_snapshot] = key_map[30];  // F6 types what the A key types
    show_about_box();
    int y = 31 + 5 * 13;
    expect_notes(y, {message(20), message(21), message(22)});
    std::vector<std::string> left = shortcut_notes[GetParam()];
    left.erase(left.begin());
    expect_notes(y, left);
    expect_notes(y, {message(23), message(24)});
    reset_key_map();
    reset_joystick_map();
}

INSTANTIATE_TEST_SUITE_P(Languages, AboutBoxTest, ::testing::Values(0, 1));

class ErrorBoxTest : public UiTest, public ::testing::WithParamInterface<int> {};

TEST_P(ErrorBoxTest, ShowsTheNumberAndTheMessage)
{
    settings.language = GetParam();
    for (const int n : {11, 12, 13, 19}) {
        show_error_message(n);
        EXPECT_EQ(ui_mode, ui_message_box);
        EXPECT_EQ(panel_rect.w, 300);
        EXPECT_EQ(panel_rect.h, 90);
        EXPECT_EQ(title_mismatches(message(10)), 0) << n;
        EXPECT_EQ(row_mismatches(31, std::to_string(n).c_str(), grey), 0) << n;
        EXPECT_EQ(row_mismatches(44, message(n), grey), 0) << n;
        EXPECT_EQ(row_mismatches(57, "", grey), 0) << n;
    }
    EXPECT_STREQ(message(10), GetParam() == 0 ? "Erreur" : "Error");
    EXPECT_STREQ(message(11), GetParam() == 0 ? "Pas de cassette dans le lecteur" : "No tape currently loaded");
}

INSTANTIATE_TEST_SUITE_P(Languages, ErrorBoxTest, ::testing::Values(0, 1));

// A kavrel.ini that is not a settings file is told at start-up, in the
// error box (the defaults are in use: French); any other raises no box.
TEST_F(UiTest, AKavrelIniThatIsNotASettingsFileIsToldInABox)
{
    for (const SettingsFileCase& c : settings_file_cases()) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir("kavrel-ui");
        make_settings_case(c, dir.path());
        ui_mode = ui_none;
        load_settings();
        tell_when_settings_are_not_saved();
        if (c.foreign) {
            EXPECT_EQ(ui_mode, ui_message_box);
            EXPECT_EQ(title_mismatches("Erreur"), 0);
            EXPECT_EQ(row_mismatches(31, "19", grey), 0);
            EXPECT_EQ(row_mismatches(44, "kavrel.ini n'est pas \xe0 KAVREL : non sauv\xe9", grey), 0);
        } else {
            EXPECT_EQ(ui_mode, ui_none);
        }
        save_settings();
    }
    settings.language = 1;
    EXPECT_STREQ(message(msg_settings_not_saved), "kavrel.ini is not KAVREL's: settings not saved");
}

TEST_F(UiTest, SdlErrorBoxShowsCodeAndSdlTextThenWaitsOneSecond)
{
    for (const int language : {0, 1}) {
        settings.language = language;
        SDL_SetError("video mode not available");
        const Uint32 start = SDL_GetTicks();
        show_sdl_error(37);
        EXPECT_GE(SDL_GetTicks() - start, 1000u);
        EXPECT_EQ(ui_mode, ui_message_box);
        EXPECT_EQ(panel_rect.w, 300);
        EXPECT_EQ(panel_rect.h, 90);
        EXPECT_EQ(title_mismatches(language == 0 ? "Erreur SDL" : "SDL error"), 0);
        EXPECT_EQ(row_mismatches(31, "37", grey), 0);
        EXPECT_EQ(row_mismatches(44, "video mode not available", grey), 0);
        EXPECT_EQ(row_mismatches(57, "", grey), 0);
    }
}

// A text too long for one line wraps inside the box, which grows for it.
TEST_F(UiTest, TheSdlErrorBoxWrapsALongText)
{
    SDL_SetError("ALSA: Couldn't open audio device: No such file or directory; and a second sentence "
                 "to need a third line, with a word-too-long-for-any-line-of-the-box-at-all-anywhere");
    const std::string reason = SDL_GetError();
    show_sdl_error(4);
    const std::vector<std::string> lines = wrap_text(reason, font_sans_11, text_field_visible(280));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(panel_rect.w, 300);
    EXPECT_EQ(panel_rect.h, 31 + 13 * static_cast<int>(lines.size() + 1) + 20);
    EXPECT_EQ(row_mismatches(31, "4", grey), 0);
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        int w = 0, h = 0;
        ASSERT_EQ(TTF_SizeText(font_sans_11, lines[i].c_str(), &w, &h), 0);
        EXPECT_LE(w, text_field_visible(280)) << "cut at the box's edge";
        EXPECT_EQ(row_mismatches(44 + 13 * static_cast<int>(i), lines[i].c_str(), grey), 0);
        joined += lines[i];
    }
    // nothing of the text is lost: the lines hold it all but the spaces at the breaks
    std::string letters = reason;
    std::erase(letters, ' ');
    std::erase(joined, ' ');
    EXPECT_EQ(joined, letters);
}

TEST_F(UiTest, AMessageBoxWithoutLinesDrawsItsFirstNoteAtY44)
{
    ASSERT_TRUE(open_box(200, 80));
    const char* lines[] = {""};
    const char* notes[] = {"first note", "second", ""};
    draw_message_box("Title", lines, notes);
    EXPECT_EQ(ui_mode, ui_message_box);
    EXPECT_EQ(text_mismatches(panel_surface, make_rect(10, 31, 180, 13), "", font_sans_11, false, grey), 0);
    EXPECT_EQ(row_mismatches(44, "first note", white), 0);
    EXPECT_EQ(row_mismatches(57, "second", white), 0);
}

TEST_F(UiTest, AFailureInsideTheSdlErrorBoxIsNotReportedAgain)
{
    // Without a font every text of the box fails, and so would the box that
    // reported it: the report must end.
    TTF_Font* font = font_sans_11;
    font_sans_11 = nullptr;
    SDL_SetError("first failure");
    const int before = panel_generation;
    show_sdl_error(34);
    font_sans_11 = font;
    EXPECT_EQ(panel_generation, before + 1);  // exactly one box
    EXPECT_EQ(ui_mode, ui_message_box);
    EXPECT_EQ(panel_rect.w, 300);
    EXPECT_EQ(panel_rect.h, 90);
    EXPECT_EQ(title_mismatches(""), 0);  // the strip is there, without text

    // Same with the close button picture missing: the box still shows its text.
    ImagePair close = ui_images[close_button_image];
    ui_images[close_button_image] = ImagePair{};
    SDL_SetError("second failure");
    show_sdl_error(33);
    ui_images[close_button_image] = close;
    EXPECT_EQ(panel_generation, before + 2);
    EXPECT_EQ(title_mismatches("Erreur SDL"), 0);
    EXPECT_EQ(row_mismatches(31, "33", grey), 0);
    EXPECT_EQ(row_mismatches(44, "second failure", grey), 0);
}

TEST_F(UiTest, AFailureWhileDrawingABoxIsReportedInPlaceOfIt)
{
    settings.language = 1;
    ImagePair close = ui_images[close_button_image];
    ui_images[close_button_image] = ImagePair{};
    show_error_message(12);
    ui_images[close_button_image] = close;
    // The error box was abandoned; the SDL error box for code 15 replaced it.
    EXPECT_EQ(ui_mode, ui_message_box);
    EXPECT_EQ(title_mismatches("SDL error"), 0);
    EXPECT_EQ(row_mismatches(31, "15", grey), 0);
    EXPECT_GT(row_mismatches(44, message(12), grey), 0);
}

TEST_F(UiTest, ABoxThatCannotBeCreatedLeavesTheOpenOneAndTheMode)
{
    show_error_message(11);
    SDL_Surface* shown = panel_surface;
    ui_mode = ui_options_menu;
    EXPECT_FALSE(open_box(0, 50));
    EXPECT_EQ(panel_surface, shown);
    EXPECT_EQ(panel_rect.w, 300);
    EXPECT_EQ(panel_rect.h, 90);
    EXPECT_EQ(ui_mode, ui_options_menu);
}

std::atomic<bool> reporter_done{false};

int report_from_other_thread(void*)
{
    SDL_SetError("from the other thread");  // SDL keeps its error text per thread
    show_sdl_error(31);
    reporter_done = true;
    return 0;
}

TEST_F(UiTest, TheSdlErrorWaitDoesNotHoldThePanel)
{
    // A box drawn from another thread (as the audio thread does) keeps the
    // panel only while it draws, not during its one-second wait.
    reporter_done = false;
    SDL_Thread* reporter = SDL_CreateThread(report_from_other_thread, nullptr);
    ASSERT_NE(reporter, nullptr);
    while (ui_mode != ui_message_box)
        SDL_Delay(1);
    {
        PanelLock lock;  // granted once the box is drawn
        EXPECT_FALSE(reporter_done);
        EXPECT_EQ(row_mismatches(44, "from the other thread", grey), 0);
    }
    SDL_WaitThread(reporter, nullptr);
    EXPECT_TRUE(reporter_done);
}

}  // namespace
