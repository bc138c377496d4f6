// Column renderers: palette, the five display modes, mid-line changes.
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "machine/memory_map.h"
#include "machine/run_loop.h"
#include "machine/video.h"
#include "shell/settings.h"
#include "video_fixture.h"
#include "shell/window.h"

namespace {

// The components are levels 0 to 15. The expected pixel holds an FF byte, then red, green and
// blue.
struct PaletteCase {
    int red, green, blue;
    uint32_t pixel;
};

TEST_F(VideoTest, PaletteColourGoesThroughTheIntensityTable)
{
    // These rows use levels 0 to 10, 12, 14 and 15; the colour set after the loop adds 11 and 13,
    // so all sixteen table entries are checked. The table is not linear: level 1 already gives 3C
    // (60 of 255), while level 14 gives F0.
    const std::array<PaletteCase, 6> cases = {{
        {0, 0, 0, 0xFF000000},
        {15, 15, 15, 0xFFFFFFFF},
        {1, 2, 3, 0xFF3C5A6E},
        {4, 5, 6, 0xFF8294A5},
        {7, 8, 9, 0xFFB4C1CD},
        {10, 12, 14, 0xFFD7E6F0},
    }};
    for (const auto& c : cases) {
        set_palette_colour(9, c.red, c.green, c.blue);
        EXPECT_EQ(palette_pixels[9], c.pixel) << c.red << "," << c.green << "," << c.blue;
    }
    // A second entry is set so that the last check can show entry 9 still holding the final row of
    // the loop.
    set_palette_colour(3, 11, 13, 0);
    EXPECT_EQ(palette_pixels[3], 0xFFE1EB00u);
    EXPECT_EQ(palette_pixels[9], 0xFFD7E6F0u) << "other colours stay";
}

// One picture column at 672 x 432: every half-pixel is one host pixel wide
// and every line two rows high.
struct ColumnCase {
    const char* name;
    uint8_t mode;
    // low is stored at $0000 and high at $2000; the case names call them L and H.
    uint8_t low, high;
    std::array<int, 16> colours;  // palette index of host x 16..31
};

TEST_F(VideoTest, EachModeDrawsItsColumnAtNativeSize)
{
    // In the default mode L holds the colours and H the pattern. L = $62 is 01 100 010: fore 4,
    // back 2, and the clear bit 7 adds 8 to the back, giving 10, while the set bit 6 leaves the
    // fore at 4. H = $5A is 01011010, and each of its bits picks fore (1) or back (0) for two host
    // pixels. In mode $21 a pixel is 2 * (bit of H) + (bit of L).
    const std::vector<ColumnCase> cases = {
        {"default, both colours with bits 6-7 set", 0x00, 0xC7, 0xF0,
         {0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 7, 7, 7, 7}},
        {"default, bits 6-7 clear add 8", 0x00, 0x07, 0xF0,
         {8, 8, 8, 8, 8, 8, 8, 8, 15, 15, 15, 15, 15, 15, 15, 15}},
        {"default, mixed", 0x00, 0x62, 0x5A,  // fore 4, back 2 + 8
         {10, 10, 4, 4, 10, 10, 4, 4, 4, 4, 10, 10, 4, 4, 10, 10}},
        {"any other value is the default mode", 0x7A, 0xC7, 0xF0,
         {0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 7, 7, 7, 7}},
        {"$21 one bit from each byte", 0x21, 0xCC, 0xF0,
         {3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0}},
        {"$41 bit pairs, H then L", 0x41, 0xE4, 0x1B,
         {0, 0, 1, 1, 2, 2, 3, 3, 3, 3, 2, 2, 1, 1, 0, 0}},
        {"$7B nibbles, double width", 0x7B, 0x34, 0x12,
         {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}},
        {"$2A one bit per half-pixel", 0x2A, 0x0F, 0xAA,
         {1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1}},
    };
    use_distinct_palette();
    // Colour 5 appears in none of the expected rows, so a border pixel cannot be mistaken for a
    // picture pixel.
    border_colour = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ram.fill(0);
        ram[0x0000] = c.low;   // picture line 0, column 1
        ram[0x2000] = c.high;
        select_renderer(c.mode);
        run_frame();
        for (int row = 16; row < 18; ++row) {  // line 56 covers picture rows 16 and 17
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(picture_pixel(16 + i, row), palette_pixels[c.colours[i]])
                    << "row " << row << " x " << 16 + i;
            EXPECT_EQ(picture_pixel(15, row), palette_pixels[5]) << "left border";
        }
    }
}

// At 336 pixels two half-pixels share one host pixel, and the left border is 8 pixels wide.
TEST_F(VideoTest, HighResolutionAtHalfWidthShowsTheSecondPixelOfEachPair)
{
    open_window(336, 216);
    use_distinct_palette();
    ram[0x0000] = 0x0F;
    ram[0x2000] = 0xAA;  // the first pixel of every pair of H is set
    select_renderer(0x2A);
    run_frame();
    // H = $AA is 10 10 10 10, whose second bits are all 0. L = $0F is 00 00 11 11, whose second
    // bits are 0, 0, 1, 1.
    const std::array<int, 8> expected = {0, 0, 0, 0, 0, 0, 1, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(picture_pixel(8 + i, 8), palette_pixels[expected[i]]) << "x " << 8 + i;
}

// The whole picture against the model, for every mode, at the native size
// and at sizes that do not divide evenly.
struct WindowSize {
    int width, height;
};

class PictureAtSize : public VideoTest, public ::testing::WithParamInterface<WindowSize> {};

// Page 1 is displayed instead of the page 0 chosen by SetUp, so a renderer that ignored
// display_page would fail the comparison.
TEST_P(PictureAtSize, EveryModeMatchesTheScalingRules)
{
    open_window(GetParam().width, GetParam().height);
    use_distinct_palette();
    fill_page(1, 0x5EED);
    display_page = 1;
    border_colour = 11;
    for (const uint8_t mode : {0x00, 0x21, 0x41, 0x7B, 0x2A}) {
        SCOPED_TRACE(::testing::Message() << "mode $" << std::hex << int(mode));
        select_renderer(mode);
        // The fill is repeated for each mode, so pixels left by the previous mode cannot make a
        // picture pass. It also marks the status rows, of which row 19 is the last before the
        // picture.
        SDL_FillRect(screen_surface, nullptr, 0x12345678);
        run_frame();
        EXPECT_EQ(check_picture(mode), "");
        for (int x = 0; x < settings.window_width; x += 7)
            ASSERT_EQ(surface_pixel(screen_surface, x, 19), 0x12345678u)
                << "drawing reached the status rows at x " << x;
    }
}

// 324 rows for 216 lines is one and a half rows per line, and 700 pixels do not divide evenly
// among 672 half-pixels. 1344 x 864 doubles the native size in both directions.
INSTANTIATE_TEST_SUITE_P(Sizes, PictureAtSize,
                         ::testing::Values(WindowSize{672, 432}, WindowSize{700, 324},
                                           WindowSize{336, 216}, WindowSize{1344, 864}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, hence the
                             // plain x between the sizes.
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

TEST_F(VideoTest, NextFrameStartsAtTheTopWithTheNewMemory)
{
    use_distinct_palette();
    fill_page(0, 77);
    select_renderer(0x41);
    run_frame();
    ASSERT_EQ(check_picture(0x41), "");
    fill_page(0, 78);
    run_lines(264, 311);  // the undrawn rest of the frame
    run_lines(0, 263);
    EXPECT_EQ(check_picture(0x41), "");
}

TEST_F(VideoTest, PaletteChangeInMidLineShowsFromTheNextColumn)
{
    // Every picture pixel is colour 5 (fore = back = 5), the border colour 0.
    for (int i = 0; i < 8000; ++i)
        ram[i] = 0xED;
    set_palette_colour(0, 0, 0, 0);
    set_palette_colour(5, 15, 0, 0);
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF, black = 0xFF000000;

    beam_cycle = 0;
    run_lines(48, 99);
    ASSERT_EQ(beam_line, 100);
    // Single cycles stop the beam at exactly 30; the longer instructions of run_lines could step
    // over it. From cycle 11 on, one more column is drawn per cycle, so 30 - 10 = 20 columns are
    // done.
    while (beam_cycle < 30)  // columns 0..19 are drawn at cycle 30
        step_beam(1);
    ASSERT_EQ(beam_cycle, 30);
    set_palette_colour(5, 0, 0, 15);
    run_lines(100, 263);

    // Line L covers picture rows 2(L-48) and 2(L-48)+1.
    for (int row : {104, 105}) {
        for (int x = 0; x < 672; ++x) {
            // 16 * 20 = 320 is the left edge of column 20, the first one drawn after the change.
            // Columns 0 and 41 are border.
            const uint32_t expected = x < 16 || x >= 656 ? black : x < 16 * 20 ? red : blue;
            ASSERT_EQ(picture_pixel(x, row), expected) << "line 100, row " << row << " x " << x;
        }
    }
    for (int x = 16; x < 656; ++x) {
        ASSERT_EQ(picture_pixel(x, 103), red) << "line 99 x " << x;
        ASSERT_EQ(picture_pixel(x, 106), blue) << "line 101 x " << x;
    }
}

TEST_F(VideoTest, ModeChangeInMidLineShowsFromTheNextColumn)
{
    for (int i = 0; i < 8000; ++i) {
        ram[i] = 0x00;
        ram[0x2000 + i] = 0xFF;  // default mode: fore 8; mode $7B: colour 15
    }
    use_distinct_palette();
    beam_cycle = 0;
    run_lines(48, 59);
    // At cycle 20 the ten columns 0 to 9 are drawn, so column 10 is the first in the new mode.
    while (beam_cycle < 20)  // columns 0..9
        step_beam(1);
    select_renderer(0x7B);
    run_lines(60, 263);
    // $7B shows the nibbles of H (15) in the column's left half, of L (0) in its right half.
    const int row = 2 * (60 - 48);
    for (int x = 16 * 9; x < 16 * 10; ++x)
        ASSERT_EQ(picture_pixel(x, row), palette_pixels[8]) << "x " << x;
    // Offsets 2 and 10 lie in the left and right halves of the 16-pixel column, so one reads H and
    // the other L.
    EXPECT_EQ(picture_pixel(16 * 10 + 2, row), palette_pixels[15]);
    EXPECT_EQ(picture_pixel(16 * 10 + 10, row), palette_pixels[0]);
    EXPECT_EQ(picture_pixel(16 * 10 + 10, row - 1), palette_pixels[8]) << "line 59";
    EXPECT_EQ(picture_pixel(16 * 10 + 10, row + 2), palette_pixels[0]) << "line 61";
}

TEST_F(VideoTest, ColumnsAreDrawnAsTheBeamPassesThem)
{
    set_palette_colour(1, 15, 15, 15);
    set_palette_colour(0, 0, 0, 0);
    SDL_FillRect(screen_surface, nullptr, 0x00ABCDEF);
    border_colour = 1;
    beam_line = 48;  // border line: all 42 columns are border
    struct Step {
        int cycle;
        int drawn_columns;
    };
    // The number of finished columns is the cycle less 10, held between 0 and 42: cycle 12 gives
    // 2, cycle 52 gives 42, and cycle 64 adds nothing.
    const std::array<Step, 6> steps = {{{5, 0}, {11, 1}, {12, 2}, {30, 20}, {52, 42}, {64, 42}}};
    for (const auto& s : steps) {
        beam_cycle = s.cycle;
        render_to_beam();
        for (int c = 0; c < 42; ++c) {
            const uint32_t expected = c < s.drawn_columns ? 0xFFFFFFFFu : 0x00ABCDEFu;
            // The last pixel of the column is read, since it shows that the column was drawn over
            // its full width.
            ASSERT_EQ(picture_pixel(16 * c + 15, 0), expected)
                << "cycle " << s.cycle << " column " << c;
        }
    }
    // The cycle is wrapped before end_of_line is called, the same order as in step_beam.
    beam_cycle = 0;
    end_of_line();
    EXPECT_EQ(picture_pixel(0, 1), 0xFFFFFFFFu) << "row copied to the line's second row";
    EXPECT_EQ(picture_pixel(0, 2), 0x00ABCDEFu);
}

}  // namespace
