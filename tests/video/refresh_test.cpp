// Presenting the window: the overlay box and the status bar.
#include <cstdint>
#include <utility>

#include <gtest/gtest.h>

#include "machine/run_loop.h"
#include "machine/video.h"
#include "ui/panel.h"
#include "ui/status_bar.h"
#include "video_fixture.h"
#include "shell/window.h"

namespace {

// Overlay format: 32 bits with alpha, red in the low byte.
SDL_Surface* opaque_overlay(int width, int height, uint8_t red, uint8_t green, uint8_t blue)
{
    // The caller owns the result and has to free it. It is null when SDL cannot create the
    // surface, which is why SetUp checks both of its overlays.
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0x000000FF,
                                                0x0000FF00, 0x00FF0000, 0xFF000000);
    if (surface)
        SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, red, green, blue, 255));
    return surface;
}

// Gives each test a 50 by 40 box in panel_surface and a bar of 2048 by 20, in flat colours that
// are easy to recognise in the window. The bar stays in the fixture's own status_bar member: a
// test that wants it shown must assign it to status_bar_surface itself.
class RefreshTest : public VideoTest {
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        // Colour 0 is made black so that the picture reads as 0 in the window and cannot be
        // mistaken for the box or the bar.
        set_palette_colour(0, 0, 0, 0);
        panel_surface = opaque_overlay(50, 40, 10, 200, 30);
        status_bar = opaque_overlay(2048, 20, 200, 100, 0);
        ASSERT_NE(panel_surface, nullptr);
        ASSERT_NE(status_bar, nullptr);
    }
    void TearDown() override
    {
        SDL_FreeSurface(panel_surface);
        panel_surface = nullptr;
        SDL_FreeSurface(status_bar);
        VideoTest::TearDown();
    }
    uint32_t window_pixel(int x, int y) { return surface_pixel(screen_surface, x, y); }
    uint32_t window_colour(uint8_t red, uint8_t green, uint8_t blue)
    {
        return SDL_MapRGB(screen_surface->format, red, green, blue);
    }
    SDL_Surface* status_bar = nullptr;
};

TEST_F(RefreshTest, OpenOverlayIsCopiedOnEveryFrame)
{
    ui_mode = ui_message_box;
    // The box covers columns 10 to 59 and rows 30 to 69, so 59,69 is its last pixel and 60,70 lies
    // just outside.
    panel_rect = SDL_Rect{10, 30, 50, 40};
    const uint32_t panel = window_colour(10, 200, 30);
    for (int frame = 0; frame < 3; ++frame) {
        run_frame();  // the picture covers the box's place again
        // The mask drops the top byte, so that only the three colour channels are compared.
        ASSERT_EQ(window_pixel(10, 30) & 0x00FFFFFF, 0u);
        refresh_screen();
        EXPECT_EQ(window_pixel(10, 30) & 0x00FFFFFF, panel & 0x00FFFFFF) << "frame " << frame;
        EXPECT_EQ(window_pixel(59, 69) & 0x00FFFFFF, panel & 0x00FFFFFF) << "frame " << frame;
        EXPECT_EQ(window_pixel(60, 70) & 0x00FFFFFF, 0u) << "outside the box";
    }
    ui_mode = ui_none;
    run_frame();
    refresh_screen();
    EXPECT_EQ(window_pixel(10, 30) & 0x00FFFFFF, 0u) << "closed box is not copied";
}

TEST_F(RefreshTest, OverlayPlaceIsNotChangedByClipping)
{
    ui_mode = ui_options_menu;
    // Twenty columns hang over the left edge, which leaves columns 0 to 29 in view; the last row
    // is 25 + 40 - 1 = 64. An SDL blit writes the clipped rectangle back into the destination it
    // is given, so panel_rect must come through with its negative x and full width, or the box
    // would lose its place.
    panel_rect = SDL_Rect{-20, 25, 50, 40};
    refresh_screen();
    EXPECT_EQ(panel_rect.x, -20);
    EXPECT_EQ(panel_rect.y, 25);
    EXPECT_EQ(panel_rect.w, 50);
    EXPECT_EQ(panel_rect.h, 40);
    EXPECT_EQ(window_pixel(29, 64) & 0x00FFFFFF, window_colour(10, 200, 30) & 0x00FFFFFF);
    EXPECT_EQ(window_pixel(30, 64) & 0x00FFFFFF, 0u);
}

TEST_F(RefreshTest, StatusBarIsCopiedOnEveryTenthPresent)
{
    status_bar_surface = status_bar;
    status_refresh_countdown = 0;
    const uint32_t bar = window_colour(200, 100, 0) & 0x00FFFFFF;
    for (int present = 0; present < 25; ++present) {
        // The rows are blackened before each present, so that a bar left by an earlier copy is not
        // counted. With the countdown starting at 0, presents 0, 10 and 20 copy it.
        SDL_Rect strip{0, 0, static_cast<Uint16>(screen_surface->w), 20};
        SDL_FillRect(screen_surface, &strip, 0);
        refresh_screen();
        const bool copied = (window_pixel(0, 0) & 0x00FFFFFF) == bar &&
                            (window_pixel(screen_surface->w - 1, 19) & 0x00FFFFFF) == bar;
        EXPECT_EQ(copied, present % 10 == 0) << "present " << present;
        EXPECT_EQ(window_pixel(0, 20) & 0x00FFFFFF, 0u) << "the bar covers rows 0..19 only";
    }
}

TEST_F(RefreshTest, WindowSetUpShowsTheStatusBarAtOnce)
{
    // set_window_size redraws the bar before it copies it; a bar without an
    // alpha channel is copied as it stands, whatever the window held before.
    SDL_Surface* solid_bar = SDL_CreateRGBSurface(SDL_SWSURFACE, 2048, 20, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0);
    ASSERT_NE(solid_bar, nullptr);
    status_bar_surface = solid_bar;
    // A countdown of 4 means the bar is not due yet, so seeing it in the window shows that the
    // set-up did not wait for its turn.
    status_refresh_countdown = 4;
    set_window_size(700, 344);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{699, 19}}) {
        Uint8 r, g, b;
        // The expected colour is read from the bar after the call, because set_window_size has
        // redrawn it. The points are the first and last pixels of the bar in a window 700 wide.
        SDL_GetRGB(surface_pixel(solid_bar, x, y), solid_bar->format, &r, &g, &b);
        EXPECT_EQ(window_pixel(x, y) & 0x00FFFFFF, window_colour(r, g, b) & 0x00FFFFFF) << x << "," << y;
    }
    EXPECT_EQ(status_refresh_countdown, 9);
    // The global is cleared before the surface is freed, so that it does not point to freed memory
    // during the tear-down.
    status_bar_surface = nullptr;
    SDL_FreeSurface(solid_bar);
}

TEST_F(RefreshTest, NoStatusBarStillCountsPresents)
{
    // The countdown wraps from 0 to 9 and then goes on to 8, just as it does with a bar to copy.
    status_refresh_countdown = 0;
    refresh_screen();
    EXPECT_EQ(status_refresh_countdown, 9);
    refresh_screen();
    EXPECT_EQ(status_refresh_countdown, 8);
}

}  // namespace

namespace {

// The presents the machine's frame ends ask for: only when the picture, the
// status bar or the box changed.
class PresentFrameTest : public RefreshTest {
protected:
    // Brings the window to rest, so that a later present can only come from what the test itself
    // changes. The order matters: the first refresh shows the present state, settle uses up the
    // bar's waiting time, and the last step begins a frame drawn whole.
    void SetUp() override
    {
        RefreshTest::SetUp();
        status_bar_surface = status_bar;
        ui_mode = ui_none;
        refresh_screen();  // presented as it stands
        status_bar_changed = false;
        settle();
        next_frame(true);  // the changes of the set-up are drawn
    }
    // Frame ends that change nothing, until the status bar's turn is past.
    void settle()
    {
        // The bound is inclusive because a change waits out the whole countdown and goes out on
        // the frame after it: a countdown of 3 needs four frames.
        for (int i = 0; i <= status_hold_presents; ++i)
            present_frame(false);
    }
    // The next frame: drawn whole (after invalidate_picture) or not.
    static void next_frame(bool whole)
    {
        // The picture has to be invalidated before begin_frame for the frame to be drawn whole
        // from its start.
        if (whole)
            invalidate_picture();
        begin_frame(true);
    }
};

TEST_F(PresentFrameTest, AnUnchangedFrameIsNotPresentedAndAChangedOneIs)
{
    // window_presents is a running total, so the tests compare it with its value at the start and
    // not with fixed numbers.
    const long long before = window_presents;
    for (int i = 0; i < 30; ++i)
        present_frame(false);
    EXPECT_EQ(window_presents, before) << "nothing changed";
    present_frame(true);
    EXPECT_EQ(window_presents, before + 1);
    present_frame(false);
    EXPECT_EQ(window_presents, before + 1);
}

TEST_F(PresentFrameTest, AStatusBarChangeIsPresentedAtItsTurn)
{
    const long long before = window_presents;
    // Three frame ends bring the countdown from 3 to 0 without a present, and the fourth presents
    // the bar. That present also clears status_bar_changed, so the settle at the end adds no
    // second one.
    status_refresh_countdown = 3;
    status_bar_changed = true;
    present_frame(false);
    present_frame(false);
    present_frame(false);
    EXPECT_EQ(window_presents, before) << "a pressed icon still shows";
    present_frame(false);
    EXPECT_EQ(window_presents, before + 1);
    EXPECT_FALSE(status_bar_changed);
    settle();
    EXPECT_EQ(window_presents, before + 1);
}

TEST_F(PresentFrameTest, ABoxGoesOntoAFrameDrawnWholeOnly)
{
    panel_rect = SDL_Rect{10, 30, 50, 40};
    const long long before = window_presents;
    next_frame(false);
    ui_mode = ui_message_box;  // a box opens
    present_frame(false);
    EXPECT_EQ(window_presents, before) << "the frame buffer holds the last present's box";
    // The box is held back, not dropped: the refused present marks the picture as changed, which
    // makes the following frame a whole one that can carry it.
    EXPECT_TRUE(picture_changed) << "the next frame is drawn whole";
    next_frame(true);
    present_frame(true);
    EXPECT_EQ(window_presents, before + 1);
    present_frame(false);
    EXPECT_EQ(window_presents, before + 1) << "the open box changed nothing since";

    // It moves during a frame not drawn whole: the present waits for the
    // next frame, drawn whole.
    next_frame(false);
    // The old place is copied before panel_rect moves from x 10 to 40, because the event is noted
    // with the rectangle as it was before the change.
    const SDL_Rect was = panel_rect;
    panel_rect.x = 40;
    note_interface_event(1, was);
    present_frame(false);
    EXPECT_EQ(window_presents, before + 1);
    next_frame(true);
    present_frame(true);
    EXPECT_EQ(window_presents, before + 2);

    // It closes: likewise, then nothing more.
    next_frame(false);
    // The rectangle stays the same this time and only the mode changes. Closing still needs a
    // whole frame, as the picture has to be drawn again where the box stood.
    ui_mode = ui_none;
    note_interface_event(1, panel_rect);
    present_frame(false);
    EXPECT_EQ(window_presents, before + 2);
    next_frame(true);
    present_frame(true);
    EXPECT_EQ(window_presents, before + 3);
    next_frame(false);
    present_frame(false);
    EXPECT_EQ(window_presents, before + 3);
}

TEST_F(PresentFrameTest, EventsWithoutABoxAskForNoPresent)
{
    const long long before = window_presents;
    const SDL_Rect none{0, 0, 0, 0};
    for (int i = 0; i < 5; ++i) {
        // No box before the event and none after it, so five events in a row leave the count of
        // presents where it was.
        note_interface_event(0, none);
        present_frame(false);
    }
    EXPECT_EQ(window_presents, before);
}

}  // namespace
