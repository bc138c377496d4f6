// The window surface: creation and resizing, row scaling, other surface
// layouts, the fallback mode.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "shell/messages.h"
#include "machine/memory_map.h"
#include "machine/run_loop.h"
#include "machine/video.h"
#include "shell/app.h"
#include "shell/settings.h"
#include "ui/panel.h"
#include "video_fixture.h"
#include "shell/window.h"

namespace {

struct ResizeCase {
    int width, height;                 // asked for, status bar included
    int window_width, window_height;   // resulting picture size
};

TEST_F(VideoTest, ResizeClampsToTheSmallestPictureOnly)
{
    // The height asked for includes 20 rows of status bar. 337 x 237 therefore leaves a picture of
    // 337 x 217, one pixel above the minimum each way, and 1500 x 1000 leaves 980 rows. 200 x 100
    // is too small both ways and is raised to 336 x 216.
    const std::array<ResizeCase, 3> cases = {{
        {200, 100, 336, 216},
        {337, 237, 337, 217},
        {1500, 1000, 1500, 980},
    }};
    for (const auto& c : cases) {
        set_window_size(c.width, c.height);
        EXPECT_EQ(settings.window_width, c.window_width);
        EXPECT_EQ(settings.window_height, c.window_height);
        ASSERT_NE(screen_surface, nullptr);
        EXPECT_EQ(screen_surface->w, c.window_width);
        EXPECT_EQ(screen_surface->h, c.window_height + 20);
        EXPECT_EQ(screen_surface->format->BitsPerPixel, 32);
        // The table spreads 672 columns over the window width, and entry 672 is the end of the
        // last one. For a width of 337, entry 336 is 168, as the division rounds down.
        EXPECT_EQ(column_table[0], 0);
        EXPECT_EQ(column_table[336], c.window_width / 2);
        EXPECT_EQ(column_table[672], c.window_width);
    }
}

TEST_F(VideoTest, ResizeShowsTheCurrentMemoryAtOnceAndRestartsTheBeam)
{
    use_distinct_palette();
    fill_page(2, 4242);
    display_page = 2;
    border_colour = 6;
    select_renderer(0x7B);
    // The beam is left in the middle of a visible line, so the zeros expected below can only come
    // from the resize.
    beam_line = 150;
    beam_cycle = 33;
    line_visible = 1;
    set_window_size(700, 344);
    EXPECT_EQ(beam_line, 0);
    EXPECT_EQ(beam_cycle, 0);
    EXPECT_EQ(line_visible, 0);
    // No line has been run since the resize, so this picture must have been drawn by
    // set_window_size itself, from page 2 as it stands in memory.
    EXPECT_EQ(check_picture(0x7B), "");
    // The run loop then draws the next frame from the top.
    fill_page(2, 4343);
    run_lines(0, 263);
    EXPECT_EQ(check_picture(0x7B), "");
}

// Both values are tried, since a resize that simply cleared or set the flag would pass with one of
// them.
TEST_F(VideoTest, ResizeRestoresThePauseFlag)
{
    for (int paused : {0, 1}) {
        emulation_paused = paused;
        set_window_size(672, 452);
        EXPECT_EQ(emulation_paused, paused);
    }
    // The loop ends with the machine paused, which must not carry over to later tests.
    emulation_paused = 0;
}

// Frame line L covers picture rows (L - 48) h / 216 .. (L - 47) h / 216 - 1.
struct RowCase {
    int height;
    std::vector<int> first_rows_per_line;  // rows of lines 48, 49, ...
};

TEST_F(VideoTest, LinesGetTheirShareOfTheWindowHeight)
{
    const std::array<RowCase, 4> cases = {{
        {324, {1, 2, 1, 2, 1, 2, 1, 2}},
        {216, {1, 1, 1, 1, 1, 1, 1, 1}},
        {432, {2, 2, 2, 2, 2, 2, 2, 2}},
        {864, {4, 4, 4, 4, 4, 4, 4, 4}},
    }};
    for (int n = 0; n < 16; ++n)
        set_palette_colour(n, n, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "height " << c.height);
        open_window(700, c.height);
        // A border colour per line, so that x 0 tells the line of every row.
        beam_cycle = 0;
        for (int line = 48; line <= 263; ++line) {
            // Neighbouring lines always differ in colour, so each change of colour down the window
            // marks a new line. Colours come back after 16 lines, which does no harm because only
            // adjacent rows are compared.
            border_colour = line & 15;
            run_lines(line, line);
        }
        std::vector<int> rows_per_line;
        uint32_t previous = picture_pixel(0, 0);
        int run = 0;
        for (int row = 0; row < c.height; ++row) {
            const uint32_t pixel = picture_pixel(0, row);
            if (pixel != previous) {
                rows_per_line.push_back(run);
                run = 0;
                previous = pixel;
            }
            ++run;
        }
        rows_per_line.push_back(run);
        ASSERT_EQ(rows_per_line.size(), 216u);
        for (std::size_t i = 0; i < c.first_rows_per_line.size(); ++i)
            EXPECT_EQ(rows_per_line[i], c.first_rows_per_line[i]) << "line " << 48 + i;
        // At this height the alternation is checked to the bottom: 108 lines of one row and 108 of
        // two make 324.
        if (c.height == 324) {
            for (std::size_t i = 0; i < rows_per_line.size(); ++i)
                ASSERT_EQ(rows_per_line[i], i % 2 ? 2 : 1) << "line " << 48 + i;
        }
    }
}

// Drawing into a surface other than the window as SDL opened it, through
// start_window_picture: rows farther apart than the picture is wide, another
// channel order, a surface that needs locking.
class OtherSurface : public VideoTest {
protected:
    // Puts the real window back before the base class cleans up, and start_window_picture makes
    // the drawing code leave the surface just freed. A pixel buffer owned by the test body is
    // already gone by now, but SDL_FreeSurface does not touch pixels supplied by the caller.
    void TearDown() override
    {
        if (screen_surface != window) {
            SDL_FreeSurface(screen_surface);
            screen_surface = window;
            start_window_picture();
        }
        VideoTest::TearDown();
    }
    // This initializer runs when the fixture is constructed, before SetUp, so each test stores the
    // window again before it replaces screen_surface.
    SDL_Surface* window = screen_surface;
};

TEST_F(OtherSurface, RowsAreAddressedByThePitch)
{
    window = screen_surface;
    // Each row is 9 pixels longer in memory than the picture is wide. Code that took the rows as
    // contiguous would drift by 9 pixels per row.
    const int width = 672, height = 432 + 20, pitch_pixels = 672 + 9;
    // The fill value marks untouched pixels, so a write outside the picture can be found
    // afterwards.
    std::vector<uint32_t> buffer(static_cast<std::size_t>(pitch_pixels) * height, 0xDEADBEEF);
    screen_surface = SDL_CreateRGBSurfaceFrom(buffer.data(), width, height, 32, pitch_pixels * 4,
                                              0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    ASSERT_NE(screen_surface, nullptr);
    use_distinct_palette();
    fill_page(0, 99);
    border_colour = 3;
    start_window_picture();
    ASSERT_TRUE(picture_drawable());
    EXPECT_EQ(check_picture(0x00), "");
    select_renderer(0x2A);
    run_frame();
    EXPECT_EQ(check_picture(0x2A), "");
    for (int row = 0; row < height; ++row)
        for (int x = width; x < pitch_pixels; ++x)
            ASSERT_EQ(buffer[row * pitch_pixels + x], 0xDEADBEEFu) << "padding of row " << row;
    // Row 19 is the last of the 20 status rows, just above the picture, where drawing that began
    // one row too high would show.
    for (int x = 0; x < width; ++x)
        ASSERT_EQ(buffer[19 * pitch_pixels + x], 0xDEADBEEFu) << "status row 19";
}

TEST_F(OtherSurface, ColoursFollowTheSurfaceChannelOrder)
{
    window = screen_surface;
    set_palette_colour(4, 15, 8, 1);  // 255, 193, 60
    EXPECT_EQ(palette_pixels[4], 0xFFFFC13Cu);
    screen_surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 672, 452, 32, 0x000000FF, 0x0000FF00,
                                          0x00FF0000, 0);
    ASSERT_NE(screen_surface, nullptr);
    ram[0] = 0xE4;  // default mode, background colour 4
    start_window_picture();
    // start_window_picture converts colours that were set earlier. With red in the low byte and
    // blue in the third, 255, 193, 60 becomes 3C C1 FF.
    EXPECT_EQ(palette_pixels[4], 0x003CC1FFu);
    Uint8 red, green, blue;
    SDL_GetRGB(picture_pixel(20, 16), screen_surface->format, &red, &green, &blue);
    EXPECT_EQ(red, 255);
    EXPECT_EQ(green, 193);
    EXPECT_EQ(blue, 60);
    set_palette_colour(4, 0, 15, 2);
    EXPECT_EQ(palette_pixels[4], 0x005AFF00u) << "later colours are mapped too";
}


// Takes the place of SDL_SetVideoMode through open_video_mode. Only 32-bit requests fail, with an
// SDL error set as for a real refusal, so the 8-bit fallback still gets a surface from SDL.
SDL_Surface* refuse_32_bits(int width, int height, int bits_per_pixel, Uint32 flags)
{
    if (bits_per_pixel == 32) {
        SDL_SetError("mode refused for the test");
        return nullptr;
    }
    return SDL_SetVideoMode(width, height, bits_per_pixel, flags);
}

TEST_F(VideoTest, RefusedModeFallsBackAndDrawsNothing)
{
    open_video_mode = refuse_32_bits;
    set_window_size(672, 452);
    // The real function comes back at once, so that the resize at the end of the test can succeed.
    open_video_mode = SDL_SetVideoMode;

    ASSERT_NE(screen_surface, nullptr);
    EXPECT_EQ(screen_surface->w, 336);
    EXPECT_EQ(screen_surface->h, 216);
    EXPECT_EQ(screen_surface->format->BitsPerPixel, 8);
    EXPECT_FALSE(picture_drawable());
    char* caption = nullptr;
    SDL_WM_GetCaption(&caption, nullptr);
    ASSERT_NE(caption, nullptr);
    EXPECT_STREQ(caption, "Erreur fatale : mode vid\xe9o non compatible");  // French, the default language

    // The run loop goes on drawing and presenting: nothing is written
    // (once the error box that reported the failure is closed).
    ui_mode = ui_none;
    // Fills the surface with a known byte. Any other value found after a frame and a refresh is a
    // write that should not have happened.
    SDL_FillRect(screen_surface, nullptr, 0x5A);
    fill_page(0, 1);
    border_colour = 7;
    run_frame();
    refresh_screen();
    if (SDL_MUSTLOCK(screen_surface))
        SDL_LockSurface(screen_surface);
    const auto* bytes = static_cast<const uint8_t*>(screen_surface->pixels);
    int changed = 0;
    for (int row = 0; row < 216; ++row)
        for (int x = 0; x < 336; ++x)
            changed += bytes[row * screen_surface->pitch + x] != 0x5A;
    if (SDL_MUSTLOCK(screen_surface))
        SDL_UnlockSurface(screen_surface);
    EXPECT_EQ(changed, 0);

    // Asking for the same size again must recover from the fallback: the picture can be drawn and
    // the caption is no longer the error text.
    set_window_size(672, 452);
    EXPECT_TRUE(picture_drawable());
    SDL_WM_GetCaption(&caption, nullptr);
    ASSERT_NE(caption, nullptr);
    EXPECT_STREQ(caption, message(0)) << "a window that works again has its own caption back";
}

// SDL 1.2 keeps the pitch in 16 bits: a window 16384 or more pixels wide
// would wrap it (and crash the drawing). Such a size is refused as a failed
// mode is, and the window there is kept.
TEST_F(VideoTest, ASizeSdlCannotDrawIsRefusedAndTheWindowKept)
{
    set_window_size(1000, 600);
    ASSERT_NE(screen_surface, nullptr);
    SDL_Surface* const window = screen_surface;
    // 16384 pixels of 4 bytes make a pitch of 65536, the first that 16 bits cannot hold. 70000 is
    // tried both as a width and as a height.
    for (const auto& size : {std::array<int, 2>{16384, 600}, std::array<int, 2>{70000, 600},
                             std::array<int, 2>{1000, 70000}}) {
        SCOPED_TRACE(size[0]);
        // Closed before each size, so that the box found below was opened by this refusal and not
        // by the one before.
        ui_mode = ui_none;
        set_window_size(size[0], size[1]);
        EXPECT_EQ(screen_surface, window);
        EXPECT_EQ(settings.window_width, 1000);
        EXPECT_EQ(settings.window_height, 580);
        EXPECT_EQ(ui_mode, ui_message_box) << "reported in the SDL error box";
        EXPECT_TRUE(picture_drawable());
    }
    ui_mode = ui_none;
    set_window_size(widest_window, 600);  // the widest that SDL can draw
    ASSERT_NE(screen_surface, nullptr);
    EXPECT_EQ(screen_surface->w, widest_window);
    // A pitch that had wrapped would be smaller than the row it describes. The frame drawn next
    // uses the full width.
    EXPECT_GE(screen_surface->pitch, widest_window * 4);
    run_frame();
    refresh_screen();
    set_window_size(672, 452);
}

// The first fallback surface is dirtied and the second must come up clear, which shows that old
// pixels do not survive into a new fallback.
TEST_F(VideoTest, ASecondFallbackStartsFromAClearSurface)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        open_video_mode = refuse_32_bits;
        set_window_size(672, 452);
        open_video_mode = SDL_SetVideoMode;
        ui_mode = ui_none;
        ASSERT_NE(screen_surface, nullptr);
        if (SDL_MUSTLOCK(screen_surface))
            SDL_LockSurface(screen_surface);
        const auto* bytes = static_cast<const uint8_t*>(screen_surface->pixels);
        int set = 0;
        // Below the error box, which the failure report drew.
        for (int row = 130; row < 216; ++row)
            for (int x = 0; x < 336; ++x)
                set += bytes[row * screen_surface->pitch + x] != 0;
        if (SDL_MUSTLOCK(screen_surface))
            SDL_UnlockSurface(screen_surface);
        EXPECT_EQ(set, 0) << "attempt " << attempt;
        SDL_FillRect(screen_surface, nullptr, 0x77);  // what a later use may leave
        // Returns to a working 32-bit window, so the next attempt goes through the whole change to
        // the fallback again.
        set_window_size(672, 452);
    }
}

}  // namespace
