// The mouse controller: status bar icons with their strict hit tests, the
// options menu and its rows, the close button, dragging against every edge,
// and the box frame that every overlay shares.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "machine/video.h"
#include "shell/app.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "services/media.h"
#include "support/sdl_events.h"
#include "support/scratch_directory.h"
#include "support/ui_fixture.h"
#include "ui/drawing.h"
#include "ui/images.h"
#include "ui/media_list.h"
#include "ui/panel.h"
#include "ui/status_bar.h"
#include "shell/window.h"

namespace {

constexpr uint32_t screen_marker_rgb = 0x3A6B12;

void paint_screen()
{
    SDL_FillRect(screen_surface, nullptr,
                 SDL_MapRGB(screen_surface->format, screen_marker_rgb >> 16, (screen_marker_rgb >> 8) & 0xFF,
                            screen_marker_rgb & 0xFF));
}

TEST_F(UiTest, TheBoxFrameIsRaised)
{
    panel_rect = make_rect(0, 0, 40, 30);
    ASSERT_TRUE(create_panel_surface());
    const int w = 40, h = 30;
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    const Probe probes[] = {
        {0, 0, colour_white},        {w - 1, 0, colour_white},      {0, h - 2, colour_white},
        {0, h - 1, colour_light_grey}, {1, h - 1, colour_light_grey}, {2, h - 1, colour_mid_grey},
        {w - 1, h - 1, colour_mid_grey}, {1, h - 2, colour_black},    {w - 3, h - 2, colour_black},
        {w - 2, h - 2, colour_black}, {w - 1, h - 2, colour_mid_grey}, {w - 2, 1, colour_black},
        {w - 2, h - 3, colour_black}, {w - 1, 1, colour_light_grey}, {w - 1, 2, colour_mid_grey},
        {1, 1, colour_light_grey},   {w / 2, h / 2, colour_light_grey}, {w - 3, h - 3, colour_light_grey},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(raw_pixel(panel_surface, p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(UiTest, ABoxThatCannotBeCreatedLeavesTheOpenOneWhereItWas)
{
    ASSERT_TRUE(open_box(260, 120));
    ui_mode = ui_message_box;
    panel_rect.x = 150;  // dragged
    panel_rect.y = 200;
    SDL_Surface* const open = panel_surface;
    EXPECT_FALSE(open_box(0, 0));  // no surface of that size
    EXPECT_EQ(panel_surface, open);
    EXPECT_EQ(ui_mode, ui_message_box);
    EXPECT_EQ(panel_rect.x, 150);
    EXPECT_EQ(panel_rect.y, 200);
    EXPECT_EQ(panel_rect.w, 260);
    EXPECT_EQ(panel_rect.h, 120);
}

TEST_F(UiTest, ABoxOpensAtItsPlaceWithTitleStripAndCloseButton)
{
    panel_rect = make_rect(200, 100, 50, 50);  // wherever the last box was dragged
    ui_mode = ui_none;
    ASSERT_TRUE(open_box(260, 120));
    EXPECT_EQ(ui_mode, ui_none);  // the caller sets it
    EXPECT_EQ(panel_rect.x, 10);
    EXPECT_EQ(panel_rect.y, 30);
    ASSERT_EQ(panel_surface->w, 260);
    ASSERT_EQ(panel_surface->h, 120);
    EXPECT_EQ(raw_pixel(panel_surface, 4, 3), colour_title_blue);
    EXPECT_EQ(raw_pixel(panel_surface, 4, 20), colour_title_blue);
    EXPECT_EQ(raw_pixel(panel_surface, 255, 20), colour_title_blue);
    EXPECT_EQ(raw_pixel(panel_surface, 3, 10), colour_light_grey);
    EXPECT_EQ(raw_pixel(panel_surface, 256, 10), colour_light_grey);
    EXPECT_EQ(raw_pixel(panel_surface, 10, 21), colour_light_grey);
    EXPECT_EQ(picture_mismatches(panel_surface, 240, 4, ui_images[close_button_image].normal), 0);

    // The next box replaces it at the same place.
    panel_rect.x = 150;
    panel_rect.y = 200;
    show_error_message(11);
    EXPECT_EQ(panel_rect.x, 10);
    EXPECT_EQ(panel_rect.y, 30);
    EXPECT_EQ(panel_surface->w, 300);
}

// Presses on the status bar and reports whether an icon took the press: a
// press away from the icons closes the open overlay.
struct BarPress {
    int x, y;
    bool hit;
};

std::vector<BarPress> edge_presses(const HotSpot& icon)
{
    const int x = status_icon_x(icon), y = status_icon_y(icon);
    const int mid_x = x + icon.w / 2, mid_y = y + icon.h / 2;
    return {
        {x, mid_y, false},     {x + 1, mid_y, true}, {x + icon.w - 1, mid_y, true}, {x + icon.w, mid_y, false},
        {mid_x, y, false},     {mid_x, y + 1, true}, {mid_x, y + icon.h - 1, true}, {mid_x, y + icon.h, false},
    };
}

class StatusPressTest : public UiTest {
protected:
    void TearDown() override
    {
        list_first = 0;
        ui_mode = ui_none;
    }
    // Which overlay the press leaves, starting from an open page.
    int press(int x, int y)
    {
        ui_mode = ui_disassembly_page;
        list_first = 40;
        paint_screen();
        click_at(x, y);
        return ui_mode;
    }
};

TEST_F(StatusPressTest, IconsTakeOnlyPressesStrictlyInsideThem)
{
    ASSERT_GT(status_hotspots[0].w, 0);
    for (int i = 0; i < 5; ++i) {
        const HotSpot& icon = status_hotspots[i];
        for (const BarPress& p : edge_presses(icon)) {
            const int mode = press(p.x, p.y);
            SCOPED_TRACE("icon " + std::to_string(i) + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
            if (!p.hit) {
                EXPECT_EQ(mode, 0);  // away from the icons: the overlay closes
                EXPECT_EQ(list_first, 40);
                continue;
            }
            // The icon shows pressed on the window until the bar is next copied.
            EXPECT_EQ(picture_mismatches(screen_surface, status_icon_x(icon), status_icon_y(icon),
                                         ui_images[icon.image].pressed),
                      0);
            if (i < 3) {
                EXPECT_EQ(list_first, 0);  // the list opens at its first page
                EXPECT_NE(mode, 0);
            } else if (i == 3) {
                EXPECT_EQ(mode, 1003);
            } else {
                EXPECT_EQ(mode, 1);
                EXPECT_EQ(panel_rect.w, 336);
            }
        }
    }
}

TEST_F(StatusPressTest, AtTheSmallestWidthEveryIconTakesItsOwnPresses)
{
    ui_set_window(336, 216);
    // "memo" at 185..228, "Options" at 267..316, "?" at 319..333.
    for (const int x : {186, 200, 228}) {
        EXPECT_EQ(press(x, 10), ui_cartridge_list) << x;  // "[unload]" alone
        EXPECT_EQ(list_first, 0) << x;
    }
    for (const int x : {268, 290, 316})
        EXPECT_EQ(press(x, 10), 1003) << x;
    EXPECT_EQ(panel_rect.x, 336 - 178);
    for (const int x : {320, 326, 332}) {
        EXPECT_EQ(press(x, 10), 1) << x;
        EXPECT_EQ(panel_rect.w, 336) << x;
    }
    // Between the icons the press lands on none of them.
    for (const int x : {264, 266, 317, 318}) {
        EXPECT_EQ(press(x, 10), 0) << x;
        EXPECT_EQ(list_first, 40) << x;
    }
}

TEST_F(StatusPressTest, BeyondTheBarsWidthTheRightIconsStillAct)
{
    ui_set_window(2200, 432);
    EXPECT_EQ(press(2131 + 25, 10), 1003);
    EXPECT_EQ(panel_rect.x, 2200 - 178);
    EXPECT_EQ(press(2183 + 7, 10), 1);
    EXPECT_EQ(panel_rect.w, 336);
}

TEST_F(StatusPressTest, APressedIconThatCannotBeShownIsReportedAndNotActedOn)
{
    SDL_Surface* pressed = ui_images[95].pressed;
    ui_images[95].pressed = nullptr;
    const int mode = press(60, 10);
    ui_images[95].pressed = pressed;
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(list_first, 40);
    EXPECT_EQ(text_mismatches(panel_surface, make_rect(10, 31, 280, 15), "16", font_sans_11, false,
                              overlay_colour(colour_light_grey)),
              0);
}

TEST_F(UiTest, ABarPressWithNothingOpenChangesNothing)
{
    const int boxes = panel_generation;
    click_at(20, 10);
    EXPECT_EQ(ui_mode, ui_none);
    EXPECT_EQ(panel_generation, boxes);
}

TEST_F(UiTest, EveryPressEndsAPause)
{
    for (const auto& [x, y] : {std::pair{400, 300}, std::pair{20, 10}, std::pair{0, 0}}) {
        emulation_paused = 1;
        click_at(x, y);
        EXPECT_EQ(emulation_paused, 0) << x << "," << y;
    }
}

// --- the options menu

std::vector<int> chosen_rows;
std::vector<int> paused_while_chosen;

template <int row>
void record_row()
{
    chosen_rows.push_back(row);
    paused_while_chosen.push_back(emulation_paused);
}

class MenuTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        saved_ = options_menu_pages;
        chosen_rows.clear();
        paused_while_chosen.clear();
    }
    void TearDown() override { options_menu_pages = saved_; }
    void open_menu() { click_at(603 + 25, 10); }
    std::array<MenuAction, options_menu_rows> saved_{};
};

TEST_F(MenuTest, TheMenuStandsUnderOptionsWithItsRows)
{
    const std::string rows[2][options_menu_rows] = {
        {"Param\xe8tres...", "Clavier...", "Manettes...", "D\xe9sassemblage...", "Sauver un instantan\xe9",
         "Restaurer un instantan\xe9...", "Coller", "Taper un fichier texte...", "Capture d'\xe9" "cran",
         "Plein \xe9" "cran"},
        {"Settings...", "Keyboard...", "Joysticks...", "Disassembly...", "Save snapshot", "Restore snapshot...",
         "Paste", "Type a text file...", "Screenshot", "Full screen"},
    };
    for (const int language : {0, 1}) {
        settings.language = language;
        open_menu();
        EXPECT_EQ(ui_mode, ui_options_menu);
        EXPECT_EQ(panel_rect.x, 672 - 178);
        EXPECT_EQ(panel_rect.y, 20);
        EXPECT_EQ(panel_rect.w, 176);
        EXPECT_EQ(panel_rect.h, 16 * options_menu_rows + 10);
        for (int k = 0; k < options_menu_rows; ++k) {
            const std::string& row = rows[language][k];
            int ink = 0;
            EXPECT_EQ(text_mismatches(panel_surface, make_rect(10, 4 + 16 * k, 161, 14), row.c_str(), font_sans_11, false,
                                      overlay_colour(colour_light_grey), &ink),
                      0)
                << row;
            EXPECT_GT(ink, 0) << row;
            // The longest row fits its field whole.
            int w = 0, h = 0;
            TTF_SizeText(font_sans_11, row.c_str(), &w, &h);
            EXPECT_LE(w, text_field_room(161)) << row;
        }
    }
}

TEST_F(MenuTest, RowsAreChosenByTheirHeightAlone)
{
    options_menu_pages = {record_row<0>, record_row<1>, record_row<2>, record_row<3>, record_row<4>,
                          record_row<5>, record_row<6>, record_row<7>, record_row<8>, record_row<9>};
    struct Case {
        int x, y, row;  // row -1: no row is chosen
        bool inside;    // outside the menu's box a press closes it
    };
    const Case cases[] = {
        {600, 21, 0, true},    {600, 39, 0, true},    {600, 40, 1, true},    {495, 55, 1, true},
        {669, 56, 2, true},    {600, 71, 2, true},    {600, 72, 3, true},    {600, 87, 3, true},
        {600, 88, 4, true},    {600, 103, 4, true},   {600, 104, 5, true},   {600, 119, 5, true},
        {600, 120, 6, true},   {600, 135, 6, true},   {600, 136, 7, true},   {600, 151, 7, true},
        {600, 152, 8, true},   {600, 167, 8, true},   {600, 168, 9, true},   {600, 183, 9, true},
        {600, 184, -1, true},  {600, 189, -1, true},  {494, 30, -1, false},  {670, 30, -1, false},
        {600, 190, -1, false},
    };
    for (const Case& c : cases) {
        open_menu();
        chosen_rows.clear();
        paused_while_chosen.clear();
        click_at(c.x, c.y);
        if (c.row < 0) {
            EXPECT_TRUE(chosen_rows.empty()) << c.x << "," << c.y;
        } else {
            EXPECT_EQ(chosen_rows, std::vector<int>{c.row}) << c.x << "," << c.y;
            EXPECT_EQ(paused_while_chosen, std::vector<int>{1});
        }
        // Inside, the menu stays (the recorders open nothing).
        EXPECT_EQ(ui_mode, c.inside ? ui_options_menu : ui_none) << c.x << "," << c.y;
    }
}

TEST_F(MenuTest, TheFirstRowOpensTheSettingsBox)
{
    open_menu();
    click_at(600, 30);
    EXPECT_EQ(panel_rect.x, 10);
    EXPECT_EQ(panel_rect.y, 30);
    EXPECT_EQ(panel_rect.w, 236);
    EXPECT_EQ(panel_rect.h, 216);
    EXPECT_EQ(raw_pixel(panel_surface, 4, 3), colour_title_blue);
}

// A press acts once, where it began: moving with the button held repeats
// nothing (it once rebuilt the menu at every step).
TEST_F(MenuTest, OptionsAgainRebuildsTheMenuAndAHeldButtonDoesNotRepeatIt)
{
    open_menu();
    const int first = panel_generation;
    open_menu();
    EXPECT_EQ(ui_mode, ui_options_menu);
    EXPECT_EQ(panel_generation, first + 1);

    move_pointer(628, 10);
    press_button();
    move_pointer(629, 10);
    move_pointer(630, 11);
    release_button();
    move_pointer(631, 11);
    EXPECT_EQ(panel_generation, first + 2);
    EXPECT_EQ(ui_mode, ui_options_menu);
}

// Pressing "Options" and moving down over the rows opens none of them: the
// press acted where it began.
TEST_F(MenuTest, MovingDownFromOptionsWithTheButtonHeldOpensNoRow)
{
    options_menu_pages = {record_row<0>, record_row<1>, record_row<2>, record_row<3>};
    move_pointer(628, 10);
    press_button();
    EXPECT_EQ(ui_mode, ui_options_menu);
    for (int y = 11; y <= 90; y += 3)
        move_pointer(600, y);
    release_button();
    EXPECT_TRUE(chosen_rows.empty());
    EXPECT_EQ(ui_mode, ui_options_menu);
    EXPECT_EQ(mouse_button_down, 0);
}

// The light pen's button is only a press over the picture with nothing
// open over it: what the interface takes never reaches it, and a press
// beside an open menu or list closes it instead of drawing.
TEST_F(MenuTest, OnlyPressesOverThePictureWithNothingOpenReachTheLightPen)
{
    struct Case {
        const char* where;
        void (*open)();
        int x, y;
        int mode_after;  // -1: what was open stays
    };
    const Case cases[] = {
        {"the status bar beside the menu", [] { click_at(628, 10); }, 300, 10, ui_none},
        {"the Options icon", [] { click_at(628, 10); }, 628, 10, ui_options_menu},
        {"the open menu", [] { click_at(628, 10); }, 600, 30, ui_options_menu},
        {"the picture beside the menu", [] { click_at(628, 10); }, 100, 300, ui_none},
        {"the picture beside a tape list", [] { open_media_list(0); }, 400, 300, ui_none},
        {"the picture beside the settings page", open_settings_page, 400, 300, -1},
        {"the picture beside a message box", [] { show_error_message(11); }, 400, 300, -1},
    };
    options_menu_pages = {record_row<0>, record_row<1>, record_row<2>, record_row<3>};
    ScratchDirectory directory("kavrel-pen");
    std::filesystem::create_directories(media_folder);
    std::FILE* tape = std::fopen((std::string(media_folder) + "/t.k7").c_str(), "wb");
    ASSERT_NE(tape, nullptr);
    std::fclose(tape);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        c.open();
        const int open = ui_mode;
        ASSERT_GT(open, ui_none);
        move_pointer(c.x, c.y);
        press_button();
        EXPECT_EQ(mouse_button_down, 0);
        EXPECT_EQ(ui_mode, c.mode_after < 0 ? open : c.mode_after);
        move_pointer(c.x + 5, c.y + 5);  // held and moved, now over the picture
        EXPECT_EQ(mouse_button_down, 0);
        release_button();
        EXPECT_EQ(mouse_button_down, 0);
    }
    // Nothing open: anywhere on the picture is the pen.
    ui_mode = ui_none;
    move_pointer(300, 200);
    press_button();
    EXPECT_EQ(mouse_button_down, 1);
    move_pointer(310, 210);
    EXPECT_EQ(mouse_button_down, 1);
    release_button();
    EXPECT_EQ(mouse_button_down, 0);
}

// --- message boxes: close button, inside and outside presses

class BoxPressTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        show_error_message(11);  // 300 x 90 at (10, 30)
    }
};

TEST_F(BoxPressTest, TheCloseButtonTakesOnlyPressesStrictlyInsideIt)
{
    // Close button: x 290..305, y 34..48 in the window.
    struct Case {
        int x, y;
        bool closes;
    };
    for (const Case c : {Case{291, 35, true}, Case{305, 48, true}, Case{298, 40, true}, Case{290, 40, false},
                         Case{306, 40, false}, Case{298, 34, false}, Case{298, 49, false}}) {
        ui_mode = ui_message_box;
        click_at(c.x, c.y);
        EXPECT_EQ(ui_mode, c.closes ? 0 : 1) << c.x << "," << c.y;
        EXPECT_EQ(panel_rect.x, 10);
        EXPECT_EQ(panel_rect.y, 30);
    }
}

TEST_F(BoxPressTest, PressesBelowTheTitleOrOutsideTheBoxChangeNothing)
{
    const int boxes = panel_generation;
    for (const auto& [x, y] : {std::pair{100, 100}, std::pair{309, 119}, std::pair{400, 300}, std::pair{10, 60},
                               std::pair{310, 60}, std::pair{100, 120}}) {
        click_at(x, y);
        EXPECT_EQ(ui_mode, ui_message_box) << x << "," << y;
        EXPECT_EQ(panel_generation, boxes);
        EXPECT_EQ(panel_rect.x, 10);
        EXPECT_EQ(panel_rect.y, 30);
    }
    click_at(20, 20);  // the picture's first row is not the status bar
    EXPECT_EQ(ui_mode, ui_message_box);
    click_at(20, 19);  // the status bar's last row, away from the icons, closes it
    EXPECT_EQ(ui_mode, ui_none);
}

TEST_F(BoxPressTest, OnlyTheTitleStripRowsDrag)
{
    // The strip's last row is 21 below the box's top (window row 51).
    for (const auto& [y, drags] : {std::pair{51, true}, std::pair{52, false}, std::pair{31, true}}) {
        panel_rect.x = 10;
        panel_rect.y = 30;
        move_pointer(100, y);
        press_button();
        move_pointer(103, y);
        release_button();
        EXPECT_EQ(panel_rect.x, drags ? 13 : 10) << y;
        EXPECT_EQ(panel_rect.y, 30) << y;
    }
}

// --- dragging

// Small motion steps, as a hand makes them: downwards at most one row a step,
// since a pointer that moves below the title strip's bottom before the box
// has followed it no longer drags.
void drag(int from_x, int from_y, int to_x, int to_y)
{
    move_pointer(from_x, from_y);
    press_button();
    int x = from_x, y = from_y;
    while (x != to_x || y != to_y) {
        x += std::clamp(to_x - x, -4, 4);
        y += std::clamp(to_y - y, -4, 1);
        move_pointer(x, y);
    }
    release_button();
}

struct DragCase {
    const char* name;
    int to_x, to_y;
    int box_x, box_y;
};

std::ostream& operator<<(std::ostream& out, const DragCase& c)
{
    return out << c.name;
}

class DragTest : public UiTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(DragTest, TheBoxFollowsTheTitleStripAndStopsAtTheEdges)
{
    const DragCase& c = GetParam();
    // 300 x 90 at (10, 30), grabbed 40 right of and 20 below its corner, on
    // the title strip below the height of the close button (which a held
    // button passing over it would press).
    show_error_message(12);
    drag(50, 50, c.to_x, c.to_y);
    EXPECT_EQ(panel_rect.x, c.box_x);
    EXPECT_EQ(panel_rect.y, c.box_y);
    EXPECT_EQ(ui_mode, ui_message_box);
}

INSTANTIATE_TEST_SUITE_P(Edges, DragTest,
                         ::testing::Values(DragCase{"free", 150, 150, 110, 130}, DragCase{"left", 0, 50, 0, 30},
                                           DragCase{"top", 50, 21, 10, 20}, DragCase{"right", 671, 50, 372, 30},
                                           DragCase{"bottom", 50, 451, 10, 362},
                                           DragCase{"bottom_right", 671, 451, 372, 362}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiTest, ABoxLargerThanTheWindowIsHeldAtTheTopLeft)
{
    ASSERT_TRUE(open_box(700, 500));
    const char* none[] = {""};
    draw_message_box("Wide", none, none);
    drag(50, 35, 54, 39);
    EXPECT_EQ(panel_rect.x, 0);
    EXPECT_EQ(panel_rect.y, 20);
}

struct PlaceCase {
    int window_w, window_h;
    int x, y, w, h;
    int placed_x, placed_y;
};

// A box that fits stays inside the picture; a larger one covers it from
// edge to edge on that axis, anywhere in between.
TEST_F(UiTest, ABoxStandsWhereEachOfItsPartsCanBeBroughtIntoView)
{
    for (const PlaceCase c : {
             PlaceCase{672, 432, 10, 30, 300, 90, 10, 30},      PlaceCase{672, 432, 500, 400, 300, 90, 372, 362},
             PlaceCase{672, 432, -5, 5, 300, 90, 0, 20},        PlaceCase{672, 432, 10, 30, 700, 500, 0, 20},
             PlaceCase{672, 432, -50, -50, 700, 500, -28, -48}, PlaceCase{672, 432, -10, 100, 700, 90, -10, 100},
             PlaceCase{672, 432, 5, -30, 300, 500, 5, -30},     PlaceCase{336, 216, 10, 30, 546, 284, 0, 20},
             PlaceCase{336, 216, -300, -100, 546, 284, -210, -48}, PlaceCase{336, 216, 10, 30, 236, 216, 10, 20},
             PlaceCase{336, 216, 10, 30, 336, 231, 0, 20},      PlaceCase{336, 216, 10, 0, 336, 231, 0, 5},
         }) {
        ui_set_window(c.window_w, c.window_h);
        const SDL_Rect place = reachable_box_place(c.x, c.y, c.w, c.h);
        EXPECT_EQ(place.x, c.placed_x) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_EQ(place.y, c.placed_y) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_EQ(place.w, c.w);
        EXPECT_EQ(place.h, c.h);
    }
    // A box opens at its usual place when the window has room there.
    ui_set_window(336, 216);
    ASSERT_TRUE(open_box(546, 284));
    EXPECT_EQ(panel_rect.x, 0);
    EXPECT_EQ(panel_rect.y, 20);
    ASSERT_TRUE(open_box(236, 216));
    EXPECT_EQ(panel_rect.x, 10);
    EXPECT_EQ(panel_rect.y, 20);
    // A window made smaller brings the open box back within reach.
    ui_set_window(672, 432);
    panel_rect.x = 400;
    panel_rect.y = 200;
    ui_set_window(336, 216);
    EXPECT_EQ(panel_rect.x, 100);
    EXPECT_EQ(panel_rect.y, 20);
}

// Whether the window shows, at (x, y), a colour near the overlay colour
// (the boxes are laid translucently over the picture).
bool window_near(int x, int y, uint32_t overlay)
{
    const SDL_Color want = overlay_colour(overlay);
    const SDL_Color shown = pixel_colour(screen_surface, x, y);
    return std::abs(want.r - shown.r) + std::abs(want.g - shown.g) + std::abs(want.b - shown.b) <= 3 * 40;
}

// Up by `rows` with the button held, from (x, y) on the title strip, one row
// a step.
void drag_up(int x, int y, int rows)
{
    move_pointer(x, y);
    press_button();
    for (int i = 1; i <= rows; ++i)
        move_pointer(x, y - i);
    release_button();
}

void drag_down(int x, int y, int rows)
{
    move_pointer(x, y);
    press_button();
    for (int i = 1; i <= rows; ++i)
        move_pointer(x, y + i);
    release_button();
}

// A box taller than the window, dragged up, keeps its title strip on the
// picture's first rows, over its own rows: it can be dragged on up until
// its bottom shows, dragged back, and closed there.
TEST_F(UiTest, ATallBoxDraggedUpKeepsItsTitleStripInView)
{
    ui_set_window(336, 216);
    ASSERT_TRUE(open_box(546, 284));
    const char* none[] = {""};
    draw_message_box("Tall", none, none);
    // Sideways: the strip spans the whole window; the box stops with its
    // right edge on the window's.
    move_pointer(300, 30);
    press_button();
    for (int x = 300; x >= 20; x -= 4)
        move_pointer(x, 30);
    release_button();
    EXPECT_EQ(panel_rect.x, -210);
    EXPECT_EQ(panel_rect.y, 20);

    // Each grab of the strip moves the box up as far as the pointer goes
    // before it leaves the strip at the picture's first row.
    for (const int y : {0, -20, -40, -48, -48}) {
        drag_up(100, 40, 20);
        EXPECT_EQ(panel_rect.y, y);
        EXPECT_EQ(title_strip_top(), 20);
        EXPECT_EQ(ui_mode, ui_message_box);
    }
    present_window_whole();
    // The strip shows on the picture's first rows, the box's bottom on the
    // last, and the status bar stays uncovered.
    EXPECT_TRUE(window_near(100, 24, colour_title_blue));
    EXPECT_TRUE(window_near(100, 40, colour_title_blue));
    EXPECT_TRUE(window_near(100, 234, colour_black));  // the frame's bottom line, box row 282
    EXPECT_EQ(panel_rect.y + 282, 234);
    EXPECT_TRUE(window_near(1, 19, colour_white));
    EXPECT_TRUE(window_near(5, 10, colour_white));

    // Back down, a grab at a time.
    for (const int y : {-28, -8, 12, 20, 20}) {
        drag_down(100, 21, 20);
        EXPECT_EQ(panel_rect.y, y);
    }
    // Up again, then closed by the button on the strip where it shows.
    drag_up(100, 40, 20);
    drag_up(100, 40, 20);
    ASSERT_LT(panel_rect.y, 0);
    click_at(336 - 12, 20 + 4 + 1);  // the close button's first row below its top
    EXPECT_EQ(ui_mode, ui_none);
}

// Pressed below the strip where it shows, a dragged-up box takes the press
// as its own, not as a grab; on the strip's rows its own rows are hidden.
TEST_F(UiTest, ADraggedUpBoxTakesPressesOnItsStripAsItsStrip)
{
    ui_set_window(336, 216);
    ASSERT_TRUE(open_box(336, 300));
    const char* none[] = {""};
    draw_message_box("Tall", none, none);
    drag_up(100, 40, 20);
    ASSERT_EQ(panel_rect.y, 0);
    // Row 41 is the strip's last: a grab. Row 42 lies below it: no grab.
    for (const auto& [y, drags] : {std::pair{41, true}, std::pair{42, false}}) {
        move_pointer(100, y);
        press_button();
        move_pointer(100, y - 1);
        release_button();
        EXPECT_EQ(panel_rect.y, drags ? -1 : 0) << y;
        panel_rect.y = 0;
    }
}

TEST_F(UiTest, APointerThatLeavesTheBoxInOneStepLeavesItBehind)
{
    show_error_message(11);
    move_pointer(50, 35);
    press_button();
    move_pointer(400, 300);
    move_pointer(404, 304);
    release_button();
    EXPECT_EQ(panel_rect.x, 10);
    EXPECT_EQ(panel_rect.y, 30);
}

// Dragged up against the status bar, the box stops there; the bar's own
// presses (which close a box) are not made by a held button.
TEST_F(UiTest, ABoxDraggedIntoTheStatusBarStaysOpen)
{
    show_error_message(11);  // at (10, 30)
    drag(50, 35, 50, 2);
    EXPECT_EQ(ui_mode, ui_message_box);
    EXPECT_EQ(panel_rect.y, 20);
    // pressing on the box's text and moving onto the title strip drags nothing
    move_pointer(100, 80);
    press_button();
    move_pointer(100, 40);
    move_pointer(110, 41);
    release_button();
    EXPECT_EQ(panel_rect.x, 10);
    EXPECT_EQ(panel_rect.y, 20);
    EXPECT_EQ(ui_mode, ui_message_box);
}

TEST_F(UiTest, ANewGrabAfterAReleaseDoesNotMoveTheBox)
{
    show_error_message(11);
    drag(50, 35, 70, 45);  // box at (30, 40)
    ASSERT_EQ(panel_rect.x, 30);
    move_pointer(200, 50);
    press_button();  // a fresh grab only records where the box was taken
    EXPECT_EQ(panel_rect.x, 30);
    EXPECT_EQ(panel_rect.y, 40);
    move_pointer(210, 52);
    release_button();
    EXPECT_EQ(panel_rect.x, 40);
    EXPECT_EQ(panel_rect.y, 42);
}

TEST_F(UiTest, TheEventLoopDragsAndItsReleaseEndsTheGrab)
{
    show_error_message(11);
    push_motion(50, 35);
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    push_motion(54, 38);
    push_motion(58, 41);
    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    push_motion(200, 200);  // no button: the box stays
    push_quit();
    run_event_loop();
    EXPECT_EQ(panel_rect.x, 18);
    EXPECT_EQ(panel_rect.y, 36);
    EXPECT_EQ(drag_dx, 0);
    EXPECT_EQ(drag_dy, 0);
    EXPECT_EQ(mouse_button_down, 0);

    // A wheel step is a press too: on the bar away from the icons it closes the box.
    push_motion(20, 10);
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELUP);
    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_WHEELUP);
    push_quit();
    run_event_loop();
    EXPECT_EQ(ui_mode, ui_none);
}

}  // namespace
