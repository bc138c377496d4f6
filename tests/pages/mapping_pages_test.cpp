// The keyboard and joystick mapping pages: what they show for the last host
// key, assignment by clicking the picture, and the layouts restored to the
// standard and saved into kavrel.ini.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "pages_support.h"
#include "ui/joystick_page.h"
#include "ui/keyboard_page.h"
#include "ui/mapping_page.h"

namespace {

std::array<uint8_t, 256> standard_keys()
{
    const auto saved = key_map;
    reset_key_map();
    const auto standard = key_map;
    key_map = saved;
    return standard;
}

std::array<uint8_t, 256> standard_joysticks()
{
    const auto saved = joystick_map;
    reset_joystick_map();
    const auto standard = joystick_map;
    joystick_map = saved;
    return standard;
}

int codes_mapped_to(const std::array<uint8_t, 256>& map, int target)
{
    int n = 0;
    for (uint8_t t : map)
        n += t == target;
    return n;
}

// Host key pressed and released, as the event loop passes them on.
void tap_key(int sym, int scancode)
{
    on_key_down(sym, scancode);
    on_key_up(sym, scancode);
}

std::string key_name(int sym)
{
    return SDL_GetKeyName(static_cast<SDLKey>(sym));
}

// Whether a key cap carries `label` as build_key_images draws it (9-point
// sans at (3, 2)): dark where the label's ink is solid, the cap's face
// where the label has none.
::testing::AssertionResult cap_shows(SDL_Surface* cap, const char* label)
{
    SDL_Surface* text = TTF_RenderText_Blended(font_sans_9, label, SDL_Color{0, 0, 0, 0});
    if (!cap || !text)
        return ::testing::AssertionFailure() << "no picture";
    const SDL_Color face{200, 208, 212, 0};
    int wrong = 0, ink = 0;
    SDL_LockSurface(text);
    for (int y = 0; y < text->h && 2 + y < cap->h - 6; ++y) {
        for (int x = 0; x < text->w + 8 && 3 + x < cap->w - 3; ++x) {
            Uint8 r, g, b, a = 0;
            if (x < text->w) {
                const Uint32 pixel = static_cast<const Uint32*>(text->pixels)[y * text->pitch / 4 + x];
                SDL_GetRGBA(pixel, text->format, &r, &g, &b, &a);
            }
            const SDL_Color shown = pixel_colour(cap, 3 + x, 2 + y);
            if (a > 200) {
                ++ink;
                wrong += shown.r > 100;
            } else if (a == 0) {
                wrong += !same_colour(shown, face);
            }
        }
    }
    SDL_UnlockSurface(text);
    SDL_FreeSurface(text);
    if (wrong == 0 && ink > 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels disagree with \"" << label << "\" (" << ink << " ink)";
}

// A settings file holding only its 64-byte header, opened as at start-up.
void start_with_header_only()
{
    load_settings();
    save_settings();
    ASSERT_EQ(read_bytes(std::string(settings_file_name)).size(), 64u);
    load_settings();
    ASSERT_NE(settings_file, nullptr);
}

// Next start-up: the file is closed as at shutdown, then read again.
void restart()
{
    save_settings();
    reset_key_map();
    reset_joystick_map();
    load_settings();
    init_input_maps();
}

class KeyboardPage : public PagesTest {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        open_menu_row(1);
        ASSERT_EQ(ui_mode, ui_keyboard_page);
    }
    void click_key(int k) { click_picture(key_hotspots[k]); }
};

SDL_Rect key_info_code() { return make_rect(56, 194, 140, 15); }
SDL_Rect key_info_target() { return make_rect(321, 194, 205, 15); }

TEST_F(KeyboardPage, OpensWithThePictureAndNoKeyInBothLanguages)
{
    struct Expected {
        int language;
        const char* title;
        const char* first;
        const char* second;
        const char* no_key;
        const char* none;
        const char* restore;
        const char* save;
        const char* space_bar;
    };
    const Expected cases[] = {
        {1, "Keyboard layout", "Press a key to show the emulated TO9+ key.",
         "Click a button in the picture to make a change.", "0x00 = unknown key", "emulated TO9+ key: none",
         "Restore standard layout", "Save customized layout", "SPACE"},
        {0, "Disposition du clavier", "Appuyez sur une touche pour voir la touche TO9+ \xe9mul\xe9" "e.",
         "Cliquez sur l'image pour changer la correspondance.", "0x00 = touche inconnue",
         "touche TO9+ \xe9mul\xe9" "e : aucune", "R\xe9tablir la disposition standard",
         "Sauver la disposition personnalis\xe9" "e", "ESPACE"},
        {1, "Keyboard layout", "Press a key to show the emulated TO9+ key.",
         "Click a button in the picture to make a change.", "0x00 = unknown key", "emulated TO9+ key: none",
         "Restore standard layout", "Save customized layout", "SPACE"},
    };
    for (const Expected& e : cases) {
        settings.language = e.language;
        on_key_down(SDLK_y, 21);  // forgotten when the page opens
        open_menu_row(1);
        ASSERT_EQ(ui_mode, ui_keyboard_page);
        EXPECT_EQ(panel_rect.x, 10);
        EXPECT_EQ(panel_rect.y, 30);
        EXPECT_EQ(panel_rect.w, 546);
        EXPECT_EQ(panel_rect.h, 284);
        EXPECT_EQ(last_key_code, 0);
        EXPECT_TRUE(shows_text(panel_surface, make_rect(10, 5, 514, 15), e.title, title_field, nullptr, true));
        EXPECT_TRUE(shows_text(panel_surface, make_rect(126, 215, 370, 15), e.first, grey_field));
        EXPECT_TRUE(shows_text(panel_surface, make_rect(126, 230, 370, 15), e.second, grey_field));
        EXPECT_TRUE(shows_text(panel_surface, key_info_code(), e.no_key, grey_field));
        EXPECT_TRUE(shows_text(panel_surface, key_info_target(), e.none, grey_field));
        EXPECT_TRUE(cap_shows(ui_images[52].normal, e.space_bar));
        EXPECT_TRUE(cap_shows(ui_images[52].pressed, e.space_bar));
        const SDL_Color face{200, 208, 212, 0};
        EXPECT_TRUE(shows_text(ui_images[100].normal, make_rect(2, 2, 210, 16), e.restore, face));
        EXPECT_TRUE(shows_text(ui_images[101].pressed, make_rect(2, 2, 210, 16), e.save, face));
        for (int k = 0; k < 84; ++k) {
            if (k == 56 || k == 64 || k == 72)
                continue;  // not on the keyboard
            const HotSpot& key = key_hotspots[k];
            EXPECT_EQ(picture_mismatches(panel_surface, key.x, key.y, ui_images[k].normal), 0) << k;
        }
        for (const HotSpot& b : keyboard_layout_buttons)
            EXPECT_EQ(picture_mismatches(panel_surface, b.x, b.y, ui_images[b.image].normal), 0) << b.label;
    }
}

// The space bar's word and the keypad's mark follow the language; the
// other legends are the TO9+ keys' own.
TEST_F(KeyboardPage, TheSpaceBarAndTheKeypadAreNamedInTheLanguage)
{
    struct Case {
        int language;
        const char* space;
        const char* keypad_one;
    };
    // The whole line shows, up to the last letter of the longest legend.
    for (const Case& c : {Case{1, "emulated TO9+ key: SPACE", "emulated TO9+ key:   1   pad"},
                          Case{0, "touche TO9+ \xe9mul\xe9" "e : ESPACE", "touche TO9+ \xe9mul\xe9" "e :   1   pav\xe9"}}) {
        settings.language = c.language;
        open_menu_row(1);
        on_key_down(SDLK_SPACE, 57);
        EXPECT_TRUE(shows_text(panel_surface, key_info_target(), c.space, grey_field));
        on_key_up(SDLK_SPACE, 57);
        on_key_down(SDLK_KP1, 79);
        EXPECT_TRUE(shows_text(panel_surface, key_info_target(), c.keypad_one, grey_field));
        on_key_up(SDLK_KP1, 79);
        EXPECT_EQ(key_shown_label(21), c.language ? "  1   pad" : "  1   pav\xe9");
        EXPECT_EQ(key_shown_label(2), "  Y");
        for (int k = 0; k < 84; ++k) {
            const std::string line = std::string(message(msg_emulated_key)) + " : " + key_shown_label(k);
            int w = 0, h = 0;
            ASSERT_EQ(TTF_SizeText(font_sans_11, line.c_str(), &w, &h), 0);
            EXPECT_LE(w, text_field_visible(key_info_target().w)) << line;
        }
    }
}

TEST_F(KeyboardPage, AHostKeyShowsItsCodeNameAndEmulatedKey)
{
    settings.language = 1;
    open_menu_row(1);
    on_key_down(SDLK_a, 30);  // the key in the place of A on a US keyboard
    EXPECT_TRUE(shows_text(panel_surface, key_info_code(), "0x1e = " + key_name(SDLK_a), grey_field));
    EXPECT_TRUE(shows_text(panel_surface, key_info_target(), "emulated TO9+ key:   Q", grey_field));
    // The key lights up while it is held.
    EXPECT_EQ(picture_mismatches(panel_surface, key_hotspots[43].x, key_hotspots[43].y, ui_images[43].pressed), 0);
    on_key_up(SDLK_a, 30);
    EXPECT_EQ(picture_mismatches(panel_surface, key_hotspots[43].x, key_hotspots[43].y, ui_images[43].normal), 0);

    tap_key(SDLK_F12, 88);  // no emulated key
    EXPECT_TRUE(shows_text(panel_surface, key_info_code(), "0x58 = " + key_name(SDLK_F12), grey_field));
    EXPECT_TRUE(shows_text(panel_surface, key_info_target(), "emulated TO9+ key: none", grey_field));
}

TEST_F(KeyboardPage, ClickingAKeyGivesItTheLastHostKey)
{
    settings.language = 1;
    // F12 on ACC: Alt no longer drives it.
    tap_key(SDLK_F12, 88);
    click_key(20);
    EXPECT_EQ(key_map[88], 20);
    EXPECT_EQ(key_map[56], 84);
    EXPECT_EQ(codes_mapped_to(key_map, 20), 1);
    EXPECT_EQ(ui_mode, ui_keyboard_page);
    EXPECT_TRUE(shows_text(panel_surface, key_info_target(), "emulated TO9+ key: ACC", grey_field));
    EXPECT_EQ(picture_mismatches(panel_surface, key_hotspots[20].x, key_hotspots[20].y, ui_images[20].normal), 0);

    // Y (key 2) on "  N" (key 7): key 2 and host key N are left without.
    tap_key(SDLK_y, 21);
    click_key(7);
    EXPECT_EQ(key_map[21], 7);
    EXPECT_EQ(key_map[49], 84);
    EXPECT_EQ(codes_mapped_to(key_map, 7), 1);
    EXPECT_EQ(codes_mapped_to(key_map, 2), 0);
    EXPECT_TRUE(shows_text(panel_surface, key_info_target(), "emulated TO9+ key:   N", grey_field));
}

// A press on key A, moved over Z E R T Y U I before the release, assigns
// the host key to A alone: the keys passed over are not pressed.
TEST_F(KeyboardPage, MovingOverKeysWithTheButtonHeldAssignsOnlyTheFirst)
{
    tap_key(SDLK_F12, 88);
    const std::array<int, 8> row = {42, 34, 26, 18, 10, 2, 50, 58};  // A Z E R T Y U I
    const HotSpot& first = key_hotspots[static_cast<std::size_t>(row[0])];
    move_pointer(panel_rect.x + first.x + 5, panel_rect.y + first.y + 5);
    press_button();
    for (int k : row) {
        const HotSpot& key = key_hotspots[static_cast<std::size_t>(k)];
        move_pointer(panel_rect.x + key.x + 5, panel_rect.y + key.y + 5);
    }
    release_button();
    EXPECT_EQ(key_map[88], 42);
    auto expected = standard_keys();
    expected[88] = 42;
    for (int code = 0; code < 256; ++code)
        if (code != 88 && expected[static_cast<std::size_t>(code)] == 42)
            expected[static_cast<std::size_t>(code)] = 84;  // A's old host key is left without
    EXPECT_EQ(key_map, expected);
}

// Escape (reset) and Pause keep their roles: pressed on a mapping page
// they are not remembered as the key to assign, and the information line
// goes on showing what a click will assign.
TEST_F(KeyboardPage, EscapeAndPauseAreNeverAssigned)
{
    settings.language = 1;
    tap_key(SDLK_F12, 88);
    tap_key(SDLK_ESCAPE, 1);
    tap_key(SDLK_PAUSE, 0);
    EXPECT_TRUE(shows_text(panel_surface, key_info_target(), "emulated TO9+ key: none", grey_field));
    click_key(20);
    EXPECT_EQ(key_map[88], 20) << "F12 is the key assigned";
    EXPECT_EQ(key_map[1], standard_keys()[1]) << "Escape's code is left alone";
    EXPECT_EQ(codes_mapped_to(key_map, 20), 1);
}

TEST_F(KeyboardPage, ClickingBeforeAnyHostKeyRemovesTheKeysHostKeys)
{
    ASSERT_EQ(key_map[57], 52);
    click_key(52);  // ESPACE
    EXPECT_EQ(codes_mapped_to(key_map, 52), 0);
    EXPECT_EQ(key_map[0], 84);
    // Every other key keeps its host key.
    auto expected = standard_keys();
    expected[57] = 84;
    EXPECT_EQ(key_map, expected);
}

TEST_F(KeyboardPage, PressesOffTheKeysChangeNothing)
{
    tap_key(SDLK_F12, 88);
    // Between keys "F7  F2" (48..83) and "F8  F3" (86..121), on a key's
    // first pixel column, and on the instruction lines.
    const int points[][2] = {{85, 40}, {48, 40}, {200, 220}};
    for (const auto& p : points)
        click_in_box(p[0], p[1]);
    EXPECT_EQ(key_map, standard_keys());
    EXPECT_EQ(ui_mode, ui_keyboard_page);
}

TEST_F(KeyboardPage, RestoreBringsBackTheStandardKeysOnly)
{
    tap_key(SDLK_F12, 88);
    click_key(20);
    joystick_map[57] = 9;
    const auto joysticks = joystick_map;
    click_picture(keyboard_layout_buttons[0]);
    EXPECT_EQ(key_map, standard_keys());
    EXPECT_EQ(joystick_map, joysticks);
    EXPECT_EQ(ui_mode, ui_keyboard_page);
    EXPECT_EQ(picture_mismatches(panel_surface, keyboard_layout_buttons[0].x, keyboard_layout_buttons[0].y,
                                 ui_images[100].normal),
              0);
}

TEST_F(KeyboardPage, SavedLayoutIsWrittenAtOffset64AndRestoredAtTheNextStart)
{
    start_with_header_only();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<uint8_t> header = read_bytes(std::string(settings_file_name));
    tap_key(SDLK_F12, 88);
    click_key(20);
    const auto custom = key_map;
    click_picture(keyboard_layout_buttons[1]);

    const std::vector<uint8_t> file = read_bytes(std::string(settings_file_name));
    ASSERT_EQ(file.size(), 320u);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin()));
    EXPECT_EQ(file[64], 84);  // the marker: host code 0 drives no key
    EXPECT_EQ(file[64 + 88], 20);
    EXPECT_EQ(file[64 + 56], 84);
    EXPECT_TRUE(std::equal(custom.begin(), custom.end(), file.begin() + 64));

    restart();
    EXPECT_EQ(key_map, custom);
    EXPECT_EQ(joystick_map, standard_joysticks());
}

// A saved layout read from a damaged file may hold bytes that are neither a
// key nor "none": the pages show such a host key as driving nothing.
TEST_F(KeyboardPage, ADamagedSavedLayoutShowsNoKey)
{
    // A settings file of the default settings with both layouts.
    std::vector<uint8_t> file(576, 0);
    const std::string_view magic = settings_magic;
    std::copy(magic.begin(), magic.end(), file.begin());
    const Settings defaults;
    const int32_t fields[] = {defaults.language,           defaults.cpu_speed,         defaults.window_width,
                              defaults.window_height,      defaults.frame_skip,        defaults.tape_write_protect,
                              defaults.disk_write_protect, defaults.joystick_priority};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        for (std::size_t b = 0; b < 4; ++b)
            file[magic.size() + 4 * i + b] = static_cast<uint8_t>(static_cast<uint32_t>(fields[i]) >> (8 * b));
    file[64] = 84;
    file[64 + 30] = 200;
    file[320] = 10;
    file[320 + 30] = 77;
    write_bytes(std::string(settings_file_name), file);
    load_settings();
    init_input_maps();
    settings.language = 1;
    open_menu_row(1);
    tap_key(SDLK_a, 30);
    EXPECT_TRUE(shows_text(panel_surface, key_info_target(), "emulated TO9+ key: none", grey_field));
    open_menu_row(2);
    ASSERT_EQ(ui_mode, ui_joystick_page);
    tap_key(SDLK_a, 30);
    EXPECT_TRUE(shows_text(panel_surface, make_rect(230, 154, 180, 15), "emulated function: none", grey_field));
}

class JoystickPage : public PagesTest {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        open_menu_row(2);
        ASSERT_EQ(ui_mode, ui_joystick_page);
    }
    void click_function(int j) { click_picture(joystick_hotspots[j]); }
};

SDL_Rect joystick_info_code() { return make_rect(80, 154, 140, 15); }
SDL_Rect joystick_info_target() { return make_rect(230, 154, 180, 15); }

TEST_F(JoystickPage, OpensWithTheTwoJoysticksInBothLanguages)
{
    struct Expected {
        int language;
        const char* title;
        const char* first;
        const char* second;
        const char* none;
        const char* no_key;
    };
    const Expected cases[] = {
        {1, "Joystick emulation", "Press a key to show the emulated function.",
         "Click a button in the picture to make a change.", "emulated function: none", "0x00 = unknown key"},
        {0, "Emulation des manettes", "Appuyez sur une touche pour voir la fonction \xe9mul\xe9" "e.",
         "Cliquez sur l'image pour changer la correspondance.", "fonction \xe9mul\xe9" "e : aucune",
         "0x00 = touche inconnue"},
    };
    for (const Expected& e : cases) {
        settings.language = e.language;
        open_menu_row(2);
        ASSERT_EQ(ui_mode, ui_joystick_page);
        EXPECT_EQ(panel_rect.x, 10);
        EXPECT_EQ(panel_rect.y, 30);
        EXPECT_EQ(panel_rect.w, 454);
        EXPECT_EQ(panel_rect.h, 244);
        EXPECT_TRUE(shows_text(panel_surface, make_rect(10, 5, 422, 15), e.title, title_field, nullptr, true));
        EXPECT_TRUE(shows_text(panel_surface, make_rect(80, 175, 370, 15), e.first, grey_field));
        EXPECT_TRUE(shows_text(panel_surface, make_rect(80, 190, 370, 15), e.second, grey_field));
        EXPECT_TRUE(shows_text(panel_surface, make_rect(136, 132, 20, 15), "[0]", grey_field));
        EXPECT_TRUE(shows_text(panel_surface, make_rect(294, 132, 20, 15), "[1]", grey_field));
        EXPECT_TRUE(shows_text(panel_surface, joystick_info_code(), e.no_key, grey_field));
        EXPECT_TRUE(shows_text(panel_surface, joystick_info_target(), e.none, grey_field));
        for (const HotSpot& f : joystick_hotspots)
            EXPECT_EQ(picture_mismatches(panel_surface, f.x, f.y, ui_images[f.image].normal), 0) << f.label;
        for (const HotSpot& b : joystick_layout_buttons)
            EXPECT_EQ(picture_mismatches(panel_surface, b.x, b.y, ui_images[b.image].normal), 0) << b.label;
    }
}

TEST_F(JoystickPage, KeypadFiveIsJoystickZeroUp)
{
    settings.language = 1;
    open_menu_row(2);
    on_key_down(SDLK_KP5, 76);
    EXPECT_TRUE(shows_text(panel_surface, joystick_info_code(), "0x8c = " + key_name(SDLK_KP5), grey_field));
    EXPECT_TRUE(shows_text(panel_surface, joystick_info_target(), "emulated function: [0] up", grey_field));
    on_key_up(SDLK_KP5, 76);
}

// Every function's name and the host keys' names in both languages.
TEST_F(JoystickPage, FunctionAndHostKeyNamesFollowTheLanguage)
{
    const char* const english[] = {"[0] up", "[0] down", "[0] left", "[0] right", "[1] up",
                                   "[1] down", "[1] left", "[1] right", "[0] action", "[1] action"};
    const char* const french[] = {"[0] haut", "[0] bas", "[0] gauche", "[0] droite", "[1] haut",
                                  "[1] bas", "[1] gauche", "[1] droite", "[0] action", "[1] action"};
    for (int j = 0; j < 10; ++j) {
        settings.language = 1;
        EXPECT_EQ(joystick_shown_label(j), english[j]);
        settings.language = 0;
        EXPECT_EQ(joystick_shown_label(j), french[j]);
    }
    struct Case {
        int sym;
        const char* english;
        const char* french;
    };
    for (const Case& c : {Case{SDLK_LSHIFT, "left shift", "maj gauche"}, Case{SDLK_SPACE, "space", "espace"},
                          Case{SDLK_RETURN, "return", "entr\xe9" "e"}, Case{SDLK_a, "a", "a"},
                          Case{SDLK_KP5, "[5]", "[5]"}}) {
        settings.language = 1;
        EXPECT_STREQ(host_key_name(c.sym), c.english);
        settings.language = 0;
        EXPECT_STREQ(host_key_name(c.sym), c.french);
    }
    // On the page, in French: keypad 2 drives joystick 0 down.
    open_menu_row(2);
    on_key_down(SDLK_KP2, 80);
    EXPECT_TRUE(shows_text(panel_surface, joystick_info_target(), "fonction \xe9mul\xe9" "e : [0] bas", grey_field));
    on_key_up(SDLK_KP2, 80);
}

TEST_F(JoystickPage, ClickingAFunctionGivesItTheLastHostKey)
{
    settings.language = 1;
    tap_key(SDLK_SPACE, 57);
    click_function(9);  // "[1] action"
    EXPECT_EQ(joystick_map[57], 9);
    EXPECT_EQ(joystick_map[142], 10);  // keypad plus no longer fires
    EXPECT_EQ(codes_mapped_to(joystick_map, 9), 1);
    EXPECT_EQ(key_map[57], 52);  // still the TO9+ space bar as well
    EXPECT_TRUE(shows_text(panel_surface, joystick_info_target(), "emulated function: [1] action", grey_field));
    EXPECT_EQ(ui_mode, ui_joystick_page);

    // A press on no function changes nothing.
    const auto before = joystick_map;
    click_in_box(60, 60);
    click_in_box(135, 30);  // first pixel of "[0] haut"
    EXPECT_EQ(joystick_map, before);
}

TEST_F(JoystickPage, RestoreBringsBackTheStandardFunctionsOnly)
{
    tap_key(SDLK_SPACE, 57);
    click_function(0);
    key_map[88] = 20;
    const auto keys = key_map;
    click_picture(joystick_layout_buttons[0]);
    EXPECT_EQ(joystick_map, standard_joysticks());
    EXPECT_EQ(key_map, keys);
}

TEST_F(JoystickPage, SavedAloneItMakesA576ByteFileAndOnlyItIsRestored)
{
    start_with_header_only();
    ASSERT_FALSE(HasFatalFailure());
    tap_key(SDLK_SPACE, 57);
    click_function(9);
    const auto custom = joystick_map;
    // A keyboard change that is not saved.
    key_map[88] = 20;
    click_picture(joystick_layout_buttons[1]);

    const std::vector<uint8_t> file = read_bytes(std::string(settings_file_name));
    ASSERT_EQ(file.size(), 576u);
    EXPECT_EQ(std::count(file.begin() + 64, file.begin() + 320, 0), 256);
    EXPECT_EQ(file[320], 10);  // the marker: host code 0 drives no function
    EXPECT_EQ(file[320 + 57], 9);
    EXPECT_TRUE(std::equal(custom.begin(), custom.end(), file.begin() + 320));

    restart();
    EXPECT_EQ(joystick_map, custom);
    EXPECT_EQ(key_map, standard_keys());
}

TEST_F(JoystickPage, BothLayoutsSavedAreBothRestored)
{
    start_with_header_only();
    ASSERT_FALSE(HasFatalFailure());
    tap_key(SDLK_SPACE, 57);
    click_function(8);
    click_picture(joystick_layout_buttons[1]);
    const auto joysticks = joystick_map;

    open_menu_row(1);
    ASSERT_EQ(ui_mode, ui_keyboard_page);
    tap_key(SDLK_F12, 88);
    click_picture(key_hotspots[83]);
    click_picture(keyboard_layout_buttons[1]);
    const auto keys = key_map;

    const std::vector<uint8_t> file = read_bytes(std::string(settings_file_name));
    ASSERT_EQ(file.size(), 576u);
    EXPECT_EQ(file[64], 84);
    EXPECT_EQ(file[64 + 88], 83);
    EXPECT_EQ(file[320], 10);
    EXPECT_EQ(file[320 + 57], 8);

    restart();
    EXPECT_EQ(key_map, keys);
    EXPECT_EQ(joystick_map, joysticks);
}

}  // namespace
