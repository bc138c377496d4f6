// Every control of the status bar and of every box can be reached with the
// pointer at the window sizes the settings allow, the smallest included:
// a box larger than the window is dragged by its title strip until the
// control shows, then pressed, as a user would.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "debugger/disassembly_page.h"
#include "pages_support.h"
#include "shell/window.h"
#include "ui/joystick_page.h"
#include "ui/keyboard_page.h"
#include "ui/media_list.h"
#include "ui/settings_page.h"

namespace {

struct WindowSize {
    int width, height;
};

std::ostream& operator<<(std::ostream& out, const WindowSize& s)
{
    return out << s.width << "x" << s.height;
}

// The zoom steps' sizes at both ends, the default, and the extreme shapes a
// settings file may ask for.
const WindowSize window_sizes[] = {{336, 216}, {672, 432}, {1344, 864}, {336, 864}, {1344, 216}};

std::string size_name(const ::testing::TestParamInfo<WindowSize>& info)
{
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

void tap_key(int sym, int scancode)
{
    on_key_down(sym, scancode);
    on_key_up(sym, scancode);
}

std::array<uint8_t, 256> standard_keys()
{
    const auto saved = key_map;
    reset_key_map();
    const auto standard = key_map;
    key_map = saved;
    return standard;
}

// Drags the box until the middle of a picture placed on it shows, and
// presses there.
::testing::AssertionResult press_picture(const HotSpot& spot)
{
    const SDL_Surface* picture = ui_images[spot.image].normal;
    if (!picture)
        return ::testing::AssertionFailure() << "no picture for " << spot.label;
    if (!click_box_point(spot.x + picture->w / 2, spot.y + picture->h / 2))
        return ::testing::AssertionFailure() << "the box could not be dragged to " << spot.label;
    return ::testing::AssertionSuccess();
}

// The close button in the window: the box slid sideways until it shows
// (it stands on the title strip, which is always in view), then pressed.
::testing::AssertionResult press_close_button()
{
    const int bx = panel_rect.w + close_hotspot.x + close_hotspot.w / 2;
    if (!drag_strip_point_into_view(bx))
        return ::testing::AssertionFailure() << "the close button cannot be brought into view";
    click_at(panel_rect.x + panel_rect.w + close_hotspot.x + close_hotspot.w / 2,
             title_strip_top() + close_hotspot.y + close_hotspot.h / 2);
    if (ui_mode != ui_none)
        return ::testing::AssertionFailure() << "the box is still open (ui_mode " << ui_mode << ")";
    return ::testing::AssertionSuccess();
}

// The window pixel at a point of the box shows that point of the box (the
// screen is refreshed first).
::testing::AssertionResult window_shows_box_point(int bx, int by)
{
    refresh_screen();
    const int wx = panel_rect.x + bx, wy = panel_rect.y + by;
    if (wx < 0 || wx >= screen_surface->w || wy < status_bar_height || wy >= screen_surface->h)
        return ::testing::AssertionFailure() << "box point " << bx << "," << by << " lies outside the window";
    const SDL_Color box = overlay_colour(raw_pixel(panel_surface, bx, by));
    const SDL_Color shown = pixel_colour(screen_surface, wx, wy);
    // The box is laid translucently over the picture: near its own colour.
    const int distance = std::abs(box.r - shown.r) + std::abs(box.g - shown.g) + std::abs(box.b - shown.b);
    if (distance > 3 * 40)
        return ::testing::AssertionFailure() << "the window does not show box point " << bx << "," << by;
    return ::testing::AssertionSuccess();
}

class WindowSizes : public PagesTest, public ::testing::WithParamInterface<WindowSize> {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ui_set_window(GetParam().width, GetParam().height);
    }
    void TearDown() override
    {
        ui_set_window(672, 432);
        PagesTest::TearDown();
    }
};

TEST_P(WindowSizes, EveryStatusIconTakesItsPress)
{
    make_media("one.k7");
    make_media("one.fd");
    make_media("one.rom");
    redraw_status_bar();
    const int expected[5] = {ui_tape_list, ui_disk_list, ui_cartridge_list, ui_options_menu, ui_message_box};
    for (int i = 0; i < 5; ++i) {
        ui_mode = ui_none;
        click_status_icon(i);
        EXPECT_EQ(ui_mode, expected[i]) << "icon " << i;
        // What opens lies in the window.
        EXPECT_GE(panel_rect.x, 0) << "icon " << i;
        EXPECT_LE(panel_rect.x + std::min<int>(panel_rect.w, settings.window_width), settings.window_width)
            << "icon " << i;
    }
    EXPECT_EQ(panel_rect.w, 336);  // the about box
}

TEST_P(WindowSizes, TheKeyboardPageKeysButtonsAndCloseButtonCanAllBePressed)
{
    // A settings file holding its header, open for the save button.
    load_settings();
    save_settings();
    load_settings();
    ASSERT_NE(settings_file, nullptr);
    set_window_size(GetParam().width, GetParam().height + status_bar_height);  // the file held its own size
    open_menu_row(1);
    ASSERT_EQ(ui_mode, ui_keyboard_page);
    // Far right, bottom right, the space bar along the bottom, bottom left,
    // top left.
    for (const int k : {53, 46, 54, 52, 80, 32}) {
        tap_key(SDLK_F12, 88);
        EXPECT_TRUE(press_picture(key_hotspots[static_cast<std::size_t>(k)])) << "key " << k;
        EXPECT_EQ(key_map[88], k) << "key " << k;
        EXPECT_EQ(ui_mode, ui_keyboard_page);
    }
    const auto custom = key_map;
    EXPECT_TRUE(press_picture(keyboard_layout_buttons[1]));  // save
    const std::vector<uint8_t> file = read_bytes(std::string(settings_file_name));
    ASSERT_EQ(file.size(), 320u);
    EXPECT_TRUE(std::equal(custom.begin(), custom.end(), file.begin() + 64));
    EXPECT_TRUE(press_picture(keyboard_layout_buttons[0]));  // restore
    EXPECT_EQ(key_map, standard_keys());
    // The instruction lines, and the box's bottom right corner.
    EXPECT_TRUE(drag_into_view(126 + 300, 230 + 7));
    EXPECT_TRUE(window_shows_box_point(126 + 300, 230 + 7));
    EXPECT_TRUE(drag_into_view(panel_rect.w - 3, panel_rect.h - 3, 0));
    EXPECT_TRUE(window_shows_box_point(panel_rect.w - 3, panel_rect.h - 3));
    EXPECT_EQ(ui_mode, ui_keyboard_page);
    EXPECT_TRUE(press_close_button());
}

TEST_P(WindowSizes, TheJoystickPageFunctionsAndButtonsCanAllBePressed)
{
    open_menu_row(2);
    ASSERT_EQ(ui_mode, ui_joystick_page);
    for (std::size_t j = 0; j < joystick_hotspots.size(); ++j) {
        tap_key(SDLK_F12, 88);
        EXPECT_TRUE(press_picture(joystick_hotspots[j])) << "function " << j;
        EXPECT_EQ(joystick_map[88], static_cast<int>(j)) << "function " << j;
    }
    EXPECT_TRUE(press_picture(joystick_layout_buttons[0]));  // restore
    const auto mapped = joystick_map;
    reset_joystick_map();
    EXPECT_EQ(mapped, joystick_map);
    EXPECT_TRUE(drag_into_view(panel_rect.w - 3, panel_rect.h - 3, 0));
    EXPECT_TRUE(window_shows_box_point(panel_rect.w - 3, panel_rect.h - 3));
    EXPECT_TRUE(press_close_button());
}

TEST_P(WindowSizes, EveryCornerOfEveryBoxComesIntoView)
{
    struct Opener {
        const char* name;
        void (*open)();
    };
    const Opener openers[] = {
        {"settings", [] { open_menu_row(0); }},      {"keyboard", [] { open_menu_row(1); }},
        {"joysticks", [] { open_menu_row(2); }},     {"disassembly", [] { open_menu_row(3); }},
        {"about", [] { click_status_icon(4); }},
    };
    for (const Opener& o : openers) {
        SCOPED_TRACE(o.name);
        o.open();
        ASSERT_GT(ui_mode, ui_none);
        ASSERT_LT(ui_mode, ui_media_lists);
        const int w = panel_rect.w, h = panel_rect.h;
        // Where it opens, its title strip shows from its left end.
        EXPECT_TRUE(window_shows_box_point(20, 11));
        for (const auto& [bx, by] : {std::pair{2, 2}, std::pair{w - 3, 2}, std::pair{w - 3, h - 3},
                                     std::pair{2, h - 3}, std::pair{w / 2, h / 2}, std::pair{2, 2}}) {
            EXPECT_TRUE(drag_into_view(bx, by, 0)) << bx << "," << by;
            EXPECT_TRUE(window_shows_box_point(bx, by));
        }
        EXPECT_TRUE(drag_into_view(w - 3, h - 3, 0));
        EXPECT_TRUE(press_close_button());
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowSizes, ::testing::ValuesIn(window_sizes), size_name);

// --- the settings page and the zoom

class SmallWindowSettings : public PagesTest {
protected:
    void TearDown() override
    {
        ui_set_window(672, 432);
        PagesTest::TearDown();
    }
};

TEST_F(SmallWindowSettings, ZoomOneKeepsTheWholeBoxInTheWindowAndItsDefaultsButtonWorks)
{
    open_menu_row(0);
    ASSERT_EQ(ui_mode, ui_settings_page);
    drag_into_view(-300, -160, 0);  // far down and right
    const SDL_Rect before = panel_rect;
    ASSERT_GT(before.x + before.w, 336);
    ASSERT_TRUE(press_picture(settings_hotspots[3]));  // zoom down: 336 x 216
    ASSERT_EQ(settings.window_width, 336);
    ASSERT_EQ(settings.window_height, 216);
    // The box fits the picture exactly in height: it stands wholly inside,
    // its bottom edge included.
    EXPECT_GE(panel_rect.x, 0);
    EXPECT_EQ(panel_rect.y, status_bar_height);
    EXPECT_LE(panel_rect.x + panel_rect.w, 336);
    EXPECT_EQ(panel_rect.y + panel_rect.h, status_bar_height + 216);
    EXPECT_TRUE(window_shows_box_point(panel_rect.w / 2, panel_rect.h - 1));
    EXPECT_TRUE(window_shows_box_point(panel_rect.w - 1, panel_rect.h - 1));

    settings.language = 1;
    EXPECT_TRUE(press_picture(settings_hotspots[14]));  // defaults: zoom 2, French
    EXPECT_EQ(settings.window_width, 672);
    EXPECT_EQ(settings.language, 0);
    EXPECT_EQ(ui_mode, ui_settings_page);
}

TEST_F(SmallWindowSettings, OpenedAtZoomOneTheBoxStandsWhole)
{
    ui_set_window(336, 216);
    open_menu_row(0);
    ASSERT_EQ(ui_mode, ui_settings_page);
    EXPECT_EQ(panel_rect.x, box_open_x);
    EXPECT_EQ(panel_rect.y, status_bar_height);
    EXPECT_EQ(panel_rect.y + panel_rect.h, status_bar_height + 216);
    // Its zoom up button, at the box's right.
    EXPECT_TRUE(press_picture(settings_hotspots[2]));
    EXPECT_EQ(settings.window_width, 672);
}

// --- media lists

TEST_F(SmallWindowSettings, AtZoomOneAListPageFitsTheWindowAndTurns)
{
    ui_set_window(336, 216);
    settings.language = 1;
    for (int i = 0; i < 25; ++i)
        make_media("game" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".rom");
    click_status_icon(2);
    ASSERT_EQ(ui_mode, ui_cartridge_list);
    const int page = media_list_page_size();
    EXPECT_EQ(page, 10);
    EXPECT_EQ(panel_rect.h, 16 * page + 42);
    EXPECT_LE(panel_rect.y + panel_rect.h, status_bar_height + 216);
    EXPECT_EQ(panel_rect.x + panel_rect.w, 336);  // moved left from under its icon
    EXPECT_TRUE(shows_text(panel_surface, make_rect(10, 20 + 16 * page, 188, 14), "[next...]", grey_field));
    click_in_box(100, 20 + 16 * page + 7);
    EXPECT_EQ(list_first, page);
    EXPECT_EQ(ui_mode, ui_cartridge_list);
    click_in_box(100, 20 + 16 * 3 + 7);  // the fourth name of the second page
    EXPECT_EQ(ui_mode, ui_none);
    EXPECT_EQ(cartridge_name, "game13.rom");
}

TEST_F(SmallWindowSettings, ATallWindowKeepsTwentyNamesAPage)
{
    for (const auto& [height, names] : {std::pair{216, 10}, std::pair{300, 16}, std::pair{362, 20},
                                        std::pair{432, 20}, std::pair{864, 20}}) {
        ui_set_window(336, height);
        EXPECT_EQ(media_list_page_size(), names) << height;
        EXPECT_LE(16 * names + 42, height) << height;
    }
}

}  // namespace
