// The settings page, opened from the options menu and pressed button by
// button: what each line shows, what each button changes.
#include <string>
#include <vector>

#include "machine/video.h"
#include "pages_support.h"
#include "ui/settings_page.h"
#include "shell/window.h"

namespace {

// Drives the settings page by simulated clicks and compares the global settings, the drawn panel
// and the window caption with expected values. The fixture opens the page from the options menu
// before a test body runs, so tests start from the page already drawn. A typical test presses a
// button by its index in settings_hotspots, then reads the changed field and looks for the new
// text in panel_surface. Where a test writes to settings directly, a press or another open_page()
// has to follow before the panel is checked, because the checks read drawn pixels and not the
// fields.
class SettingsPage : public PagesTest {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        // A fatal assertion in the base SetUp() returns only from that function, so its failure is
        // tested here before the menu is clicked.
        ASSERT_FALSE(HasFatalFailure());
        open_page();
    }
    // Also called from test bodies to draw the page again after a direct change. A failed ASSERT
    // leaves only this function, and a calling test would go on.
    void open_page()
    {
        open_menu_row(0);
        ASSERT_EQ(ui_mode, ui_settings_page);
    }
};

// Line y of the page (32, 52, ... 152).
SDL_Rect line_at(int y)
{
    return make_rect(10, y, 194, 15);
}

// The index is not range-checked. The tests use 0 and 1 for language, 2 and 3 for zoom, 4 and 5
// for processor speed, 6 and 7 for display speed, 8 to 13 for protection and priority, and 14 for
// the defaults.
void press(int button)
{
    click_picture(settings_hotspots[button]);
}

// Copies the title into a string; a null title becomes an empty one, since a std::string must not
// be built from a null pointer.
std::string caption()
{
    char* title = nullptr;
    char* icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    return title ? title : "";
}

TEST_F(SettingsPage, OpensAtItsPlaceWithTheDefaultsInBothLanguages)
{
    struct Expected {
        int language;
        std::vector<std::string> lines;
    };
    // Accented letters are single Latin-1 bytes. A literal is split after an escape when the next
    // letter is also a hex digit: in "\xe7" "ais" the a would otherwise be read as part of the
    // escape.
    const Expected cases[] = {
        {1,
         {"Settings", "English", "Zoom 2.00", "Processor speed 100%", "Display speed 50%", "k7 read only",
          "fd read only", "Joystick emulation has priority"}},
        {0,
         {"Param\xe8tres", "Fran\xe7" "ais", "Zoom 2.00", "Vitesse processeur 100%", "Vitesse d'affichage 50%",
          "k7 en lecture seule", "fd en lecture seule", "Emulation manettes prioritaire"}},
    };
    for (const Expected& e : cases) {
        settings.language = e.language;
        open_page();
        EXPECT_EQ(panel_rect.x, 10);
        EXPECT_EQ(panel_rect.y, 30);
        EXPECT_EQ(panel_rect.w, 236);
        EXPECT_EQ(panel_rect.h, 216);
        EXPECT_TRUE(shows_text(panel_surface, make_rect(10, 5, 204, 15), e.lines[0], title_field, nullptr, true));
        // Index 0 is the title, checked above in its own field; indexes 1 to 7 fall on y = 32 to
        // 152.
        for (int i = 1; i < 8; ++i)
            EXPECT_TRUE(shows_text(panel_surface, line_at(12 + 20 * i), e.lines[i], white_field)) << e.lines[i];
        // This label is looked for in the button's own picture, so the rectangle is relative to
        // that picture and not to the panel.
        EXPECT_TRUE(shows_text(ui_images[100].normal, make_rect(2, 2, 210, 16),
                               e.language ? "Restore default values" : "R\xe9tablir les valeurs par d\xe9" "faut",
                               SDL_Color{200, 208, 212, 0}));
        for (const HotSpot& b : settings_hotspots)
            EXPECT_EQ(picture_mismatches(panel_surface, b.x, b.y, ui_images[b.image].normal), 0) << b.y;
    }
}

TEST_F(SettingsPage, SpeedStepsFollowTheirRanges)
{
    struct Step {
        int from, faster, slower;
    };
    // The step is 100 below 900, 10 from there to 1100, 100 up to 2000 and 1000 above, held within
    // 100 and 9000. A value on a boundary takes the step of the range it moves into: 1100 goes up
    // by 100 to 1200 but down by 10 to 1090. That is what lets the way down retrace the way up.
    const Step steps[] = {
        {100, 200, 100},   {800, 900, 700},    {899, 999, 799},    {900, 910, 800},   {901, 911, 891},
        {1000, 1010, 990}, {1099, 1109, 1089}, {1100, 1200, 1090}, {1101, 1201, 1001}, {1234, 1334, 1134},
        {1999, 2099, 1899}, {2000, 3000, 1900}, {2001, 3001, 1001}, {8000, 9000, 7000}, {9000, 9000, 8000},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(faster_cpu_speed(s.from), s.faster) << s.from;
        EXPECT_EQ(slower_cpu_speed(s.from), s.slower) << s.from;
    }

    // The whole way up from 100 and back down visits the same values.
    std::vector<int> expected;
    for (int v = 100; v <= 900; v += 100)
        expected.push_back(v);
    for (int v = 910; v <= 1100; v += 10)
        expected.push_back(v);
    for (int v = 1200; v <= 2000; v += 100)
        expected.push_back(v);
    for (int v = 3000; v <= 9000; v += 1000)
        expected.push_back(v);
    std::vector<int> up{100};
    // The end of the range is recognised by a step that returns its own argument; without such a
    // limit the loop would not finish.
    while (faster_cpu_speed(up.back()) != up.back())
        up.push_back(faster_cpu_speed(up.back()));
    EXPECT_EQ(up, expected);
    std::vector<int> down{9000};
    while (slower_cpu_speed(down.back()) != down.back())
        down.push_back(slower_cpu_speed(down.back()));
    EXPECT_EQ(std::vector<int>(down.rbegin(), down.rend()), expected);
}

TEST_F(SettingsPage, SpeedButtonsChangeAndShowTheSpeed)
{
    settings.language = 1;
    press(4);
    EXPECT_EQ(settings.cpu_speed, 1010);
    EXPECT_TRUE(shows_text(panel_surface, line_at(72), "Processor speed 101%", white_field));
    // Two presses from 1010 pass 1000 and reach 990. The percentage shown is the speed divided by
    // ten.
    press(5);
    press(5);
    EXPECT_EQ(settings.cpu_speed, 990);
    EXPECT_TRUE(shows_text(panel_surface, line_at(72), "Processor speed 99%", white_field));
    EXPECT_EQ(ui_mode, ui_settings_page);
    EXPECT_EQ(emulation_paused, 0);

    // The press was shown on the screen before the page was drawn again.
    const HotSpot& b = settings_hotspots[5];
    // Hotspots are relative to the panel, so the panel's position is added for the screen. The
    // screen still holds the pressed picture while the panel already has the normal one; copying
    // the panel to the screen before this check would break it.
    EXPECT_EQ(picture_mismatches(screen_surface, panel_rect.x + b.x, panel_rect.y + b.y, ui_images[b.image].pressed), 0);
    EXPECT_EQ(picture_mismatches(panel_surface, b.x, b.y, ui_images[b.image].normal), 0);
}

TEST_F(SettingsPage, DisplaySpeedHalvesAndDoublesFrameSkip)
{
    struct Case {
        int from, button, to;
        const char* shown;
    };
    // Button 6 halves with integer division and stops at 1, so 3 gives 1; button 7 doubles and
    // stops at 64. The text is 100 divided by the frame skip, rounded down: 6 shows 16%, 64 shows
    // 1%.
    const Case cases[] = {
        {2, 6, 1, "Display speed 100%"}, {1, 6, 1, "Display speed 100%"}, {3, 6, 1, "Display speed 100%"},
        {3, 7, 6, "Display speed 16%"},  {32, 7, 64, "Display speed 1%"}, {64, 7, 64, "Display speed 1%"},
        {8, 7, 16, "Display speed 6%"},
    };
    settings.language = 1;
    for (const Case& c : cases) {
        settings.frame_skip = c.from;
        press(c.button);
        EXPECT_EQ(settings.frame_skip, c.to) << c.from;
        EXPECT_TRUE(shows_text(panel_surface, line_at(92), c.shown, white_field)) << c.from;
    }
}

TEST_F(SettingsPage, ZoomSnapsToMultiplesOf336)
{
    struct Case {
        int width, height, button, new_width, new_height;
        const char* shown;
    };
    // The step is counted from the whole multiples of 336 in the width: 700 holds two, so up gives
    // 3 × 336 = 1008 and down gives 336, not 672. The height follows as the same multiple of 216,
    // which turns 450 into 648 or 216. The zoom stays between 1 and 4.
    const Case cases[] = {
        {672, 432, 2, 1008, 648, "Zoom 3.00"},  {1344, 864, 2, 1344, 864, "Zoom 4.00"},
        {336, 216, 3, 336, 216, "Zoom 1.00"},   {700, 450, 2, 1008, 648, "Zoom 3.00"},
        {700, 450, 3, 336, 216, "Zoom 1.00"},   {1008, 648, 3, 672, 432, "Zoom 2.00"},
    };
    for (const Case& c : cases) {
        ui_set_window(c.width, c.height);
        open_page();
        press(c.button);
        EXPECT_EQ(settings.window_width, c.new_width) << c.width;
        EXPECT_EQ(settings.window_height, c.new_height) << c.width;
        // Fatal on failure because the next lines dereference the surface.
        ASSERT_NE(screen_surface, nullptr);
        EXPECT_EQ(screen_surface->w, c.new_width);
        // The screen is 20 rows taller than the window height kept in the settings.
        EXPECT_EQ(screen_surface->h, c.new_height + 20);
        EXPECT_EQ(ui_mode, ui_settings_page);
        EXPECT_TRUE(shows_text(panel_surface, line_at(52), c.shown, white_field)) << c.width;
    }
    // A width off the steps shows its exact ratio.
    ui_set_window(700, 450);
    open_page();
    EXPECT_TRUE(shows_text(panel_surface, line_at(52), "Zoom 2.08", white_field));
}

TEST_F(SettingsPage, LanguageButtonsChangeTheLanguageAndTheCaption)
{
    press(0);  // already French: stays, the caption is set all the same
    EXPECT_EQ(settings.language, 0);
    EXPECT_EQ(caption(), "KAVREL - Emulateur TO9+ Thomson");
    press(1);
    EXPECT_EQ(settings.language, 1);
    EXPECT_EQ(caption(), "KAVREL - Thomson TO9+ emulator");
    EXPECT_TRUE(shows_text(panel_surface, line_at(32), "English", white_field));
    EXPECT_TRUE(shows_text(panel_surface, make_rect(10, 5, 204, 15), "Settings", title_field, nullptr, true));
    // A second press keeps English: each button sets its language and does not toggle it.
    press(1);
    EXPECT_EQ(settings.language, 1);
    press(0);
    EXPECT_EQ(settings.language, 0);
    EXPECT_EQ(caption(), "KAVREL - Emulateur TO9+ Thomson");
    EXPECT_TRUE(shows_text(panel_surface, line_at(32), "Fran\xe7" "ais", white_field));
}

TEST_F(SettingsPage, ProtectionAndPriorityButtons)
{
    struct Case {
        int button;
        // Points into the live settings, so reading it after the press gives the new value.
        int32_t* field;
        int value;
        int y;
        const char* shown;
    };
    // Each pair first moves its field away from the default, then back, so both presses have a
    // visible effect. Button 13 precedes 12 because joystick priority starts at 0; the other two
    // fields start at 1.
    const Case cases[] = {
        {8, &settings.tape_write_protect, 0, 112, "k7 read/write"},
        {9, &settings.tape_write_protect, 1, 112, "k7 read only"},
        {10, &settings.disk_write_protect, 0, 132, "fd read/write"},
        {11, &settings.disk_write_protect, 1, 132, "fd read only"},
        {13, &settings.joystick_priority, 1, 152, "Keyboard emulation has priority"},
        {12, &settings.joystick_priority, 0, 152, "Joystick emulation has priority"},
    };
    settings.language = 1;
    for (const Case& c : cases) {
        press(c.button);
        EXPECT_EQ(*c.field, c.value) << c.button;
        EXPECT_TRUE(shows_text(panel_surface, line_at(c.y), c.shown, white_field)) << c.button;
    }
    settings.language = 0;
    press(8);
    EXPECT_TRUE(shows_text(panel_surface, line_at(112), "k7 en lecture/\xe9" "criture", white_field));
    press(13);
    EXPECT_TRUE(shows_text(panel_surface, line_at(152), "Emulation clavier prioritaire", white_field));
}

TEST_F(SettingsPage, DefaultsButtonRestoresEveryValueAndTheWindow)
{
    // Pressed rather than assigned, so the caption really is English and the French caption
    // checked at the end must come from the defaults button.
    press(1);  // English, caption included
    ui_set_window(1008, 648);
    settings.cpu_speed = 3000;
    settings.frame_skip = 16;
    settings.tape_write_protect = 0;
    settings.disk_write_protect = 0;
    settings.joystick_priority = 1;
    open_page();
    press(14);
    EXPECT_EQ(settings.language, 0);
    EXPECT_EQ(settings.cpu_speed, 1000);
    EXPECT_EQ(settings.window_width, 672);
    EXPECT_EQ(settings.window_height, 432);
    EXPECT_EQ(settings.frame_skip, 2);
    EXPECT_EQ(settings.tape_write_protect, 1);
    EXPECT_EQ(settings.disk_write_protect, 1);
    EXPECT_EQ(settings.joystick_priority, 0);
    ASSERT_NE(screen_surface, nullptr);
    EXPECT_EQ(screen_surface->w, 672);
    EXPECT_EQ(screen_surface->h, 452);
    // Drawn again in French, and the caption follows the language.
    EXPECT_EQ(ui_mode, ui_settings_page);
    EXPECT_TRUE(shows_text(panel_surface, line_at(32), "Fran\xe7" "ais", white_field));
    EXPECT_TRUE(shows_text(panel_surface, line_at(72), "Vitesse processeur 100%", white_field));
    EXPECT_EQ(caption(), "KAVREL - Emulateur TO9+ Thomson");
}

TEST_F(SettingsPage, PressesAwayFromTheButtonsChangeNothing)
{
    // A copy taken before the clicks, to compare with the live settings afterwards.
    const Settings before = settings;
    // On a line's text, between an up and a down button's edge, and on
    // the first pixel column of a button (not a hit).
    const int points[][2] = {{100, 60}, {216, 40}, {208, 36}, {5, 200}};
    for (const auto& p : points) {
        click_in_box(p[0], p[1]);
        // A click that misses the buttons must also leave the page open.
        EXPECT_EQ(ui_mode, ui_settings_page);
    }
    EXPECT_EQ(settings.language, before.language);
    EXPECT_EQ(settings.cpu_speed, before.cpu_speed);
    EXPECT_EQ(settings.window_width, before.window_width);
    EXPECT_EQ(settings.frame_skip, before.frame_skip);
}

}  // namespace
