// The graphics routines of bank 2 on the whole machine, checked on the
// picture as the frame shows it and in the video memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "bank2_machine.h"
#include "machine/io_registers.h"
#include "machine/memory_map.h"
#include "shell/audio.h"

namespace {

// Calls the graphics entries one at a time and compares the picture with what geometry predicts. A
// test stores coordinates and colours with args, runs an entry with call and then reads pixels:
// shown takes them from the drawn frame, stored and count from the video memory. The arguments
// live in the machine's memory, so they must be set before the call that uses them. Counting a
// colour over all 320 x 200 = 64000 pixels also catches stray drawing, and mark_outside with
// outside_intact catches writes beyond the picture.
constexpr int white = 7, red = 1, green = 2, yellow = 3, magenta = 5, cyan = 6, orange = 15, grey = 8;

class Graphics : public Bank2Machine {
protected:
    int background = 0;
    void SetUp() override
    {
        Bank2Machine::SetUp();
        // Read after the machine has started and before anything is drawn; the tests compare with
        // it instead of a fixed colour number.
        background = stored(160, 100);
    }
};

TEST_F(Graphics, PointsLandWhereTheyAreAskedInTheirColour)
{
    struct Case { int x, y; uint8_t c; };
    // The four corners and two points inside, no two of them in the same 8-pixel segment, so no
    // colour can disturb another.
    const Case cases[] = {{0, 0, red}, {319, 0, green}, {0, 199, yellow}, {319, 199, cyan}, {123, 77, orange}, {8, 9, grey}};
    for (const Case& p : cases) {
        const Bank2Result r = pset(p.x, p.y, p.c);
        EXPECT_FALSE(r.carry);
        EXPECT_EQ(r.y, 0x1234) << "Y is kept";
    }
    // A second loop, after all the points are drawn, so that a later point that spoils an earlier
    // one is noticed.
    for (const Case& p : cases) {
        EXPECT_EQ(shown(p.x, p.y), p.c) << p.x << "," << p.y;
        EXPECT_EQ(stored(p.x, p.y), p.c);
        args(p.x, p.y);
        // The result is 16 bits wide, with A as its high byte and B as its low byte.
        EXPECT_EQ(call(d_point).d(), p.c) << "POINT";
    }
    EXPECT_EQ(count(background), 64000 - 6) << "nothing else drawn";
    EXPECT_EQ(shown(1, 0), background);
    EXPECT_EQ(shown(0, 1), background);
}

TEST_F(Graphics, PointOffThePictureIsMinusOne)
{
    // One step past each edge, then the two ends of the accepted range, -8192 and 8191. These are
    // valid coordinates that fall off the picture, so no error is expected.
    const int off[][2] = {{-1, 0}, {320, 0}, {0, -1}, {0, 200}, {-8192, 8191}};
    for (const auto& p : off) {
        args(p[0], p[1]);
        // 0xFFFF is -1 as a signed 16-bit number.
        EXPECT_EQ(call(d_point).d(), 0xFFFF) << p[0] << "," << p[1];
    }
    // and points drawn there go nowhere
    mark_outside();
    for (const auto& p : off)
        EXPECT_FALSE(pset(p[0], p[1], red).carry);
    EXPECT_EQ(count(red), 0);
    EXPECT_TRUE(outside_intact());
}

TEST_F(Graphics, TextAndBackgroundColoursStandIn)
{
    const uint8_t fg = ram[system_ram(0x6008)];
    const uint8_t bg = ram[system_ram(0x6009)];
    // With equal colours the two pixels below could not be told apart.
    ASSERT_NE(fg, bg);
    pset(10, 10, text_colour);
    pset(11, 10, back_colour);
    EXPECT_EQ(stored(10, 10), fg);
    EXPECT_EQ(stored(11, 10), bg);
}

TEST_F(Graphics, ANewColourInASegmentTakesItsForeground)
{
    // x 16..23 is one segment: red then green there leaves both green
    pset(17, 50, red);
    pset(21, 50, green);
    // A segment holds one foreground and one background colour, and a pixel only says which of the
    // two it uses. Green replaces red as the foreground of 16..23, so x = 17 changes with it.
    EXPECT_EQ(shown(17, 50), green) << "the red point follows the new foreground";
    EXPECT_EQ(shown(21, 50), green);
    EXPECT_EQ(shown(16, 50), background);
    EXPECT_EQ(shown(24, 50), background) << "the next segment is its own";
    // the background colour itself never disturbs the foreground
    pset(17, 50, static_cast<uint8_t>(background));
    // The pixel only switches to the background, so the foreground stays green for x = 21.
    EXPECT_EQ(shown(17, 50), background);
    EXPECT_EQ(shown(21, 50), green);
    // segments of other lines are their own
    pset(18, 51, magenta);
    EXPECT_EQ(shown(21, 50), green);
    EXPECT_EQ(shown(18, 51), magenta);
}

TEST_F(Graphics, LinesDrawBothEndsAndEveryStepBetween)
{
    struct Case { int x1, y1, x2, y2; };
    // Horizontal, vertical, steep, shallow and drawn right to left, and a single point.
    const Case cases[] = {{10, 10, 100, 10}, {20, 30, 20, 150}, {40, 40, 90, 140}, {300, 20, 200, 60}, {5, 190, 5, 190}};
    uint8_t c = red;
    for (const Case& l : cases) {
        args(l.x1, l.y1, l.x2, l.y2, c);
        EXPECT_FALSE(call(d_line).carry);
        EXPECT_EQ(shown(l.x1, l.y1), c);
        EXPECT_EQ(shown(l.x2, l.y2), c);
        // one pixel per step along the longer axis, each next to the ideal line
        const int dx = std::abs(l.x2 - l.x1), dy = std::abs(l.y2 - l.y1);
        const int steps = std::max(dx, dy);
        for (int i = 0; i <= steps; ++i) {
            // The single point has no steps, and the test for zero avoids dividing by it.
            const double t = steps ? double(i) / steps : 0;
            const int x = l.x1 + int(std::lround(t * (l.x2 - l.x1)));
            const int y = l.y1 + int(std::lround(t * (l.y2 - l.y1)));
            // A neighbour is accepted because the routine may round a half the other way: on the
            // line from (40,40) to (90,140), step 1 has x = 40.5.
            bool near = false;
            for (int ox = -1; ox <= 1; ++ox)
                for (int oy = -1; oy <= 1; ++oy)
                    near = near || stored(x + ox, y + oy) == c;
            EXPECT_TRUE(near) << "step " << i << " of line " << l.x1 << "," << l.y1;
        }
        // Alternating colours keep a line from being confirmed by pixels of the one before it.
        c = c == red ? green : red;
    }
    // a horizontal line of 91 pixels is exactly those
    EXPECT_EQ(shown(9, 10), background);
    EXPECT_EQ(shown(101, 10), background);
}

TEST_F(Graphics, LinesOffEachEdgeAreClipped)
{
    mark_outside();
    struct Case { int x1, y1, x2, y2; int in_x, in_y; };
    // in_x, in_y is a pixel each line must reach: for the first four the last one before the edge
    // it crosses, for the diagonal a point on the way.
    const Case cases[] = {
        {-100, 50, 50, 50, 0, 50},      // off the left
        {250, 60, 8000, 60, 319, 60},   // off the right
        {70, -300, 70, 30, 70, 0},      // off the top
        {80, 150, 80, 5000, 80, 199},   // off the bottom
        {-8192, -8192, 8191, 8191, 100, 100},
    };
    for (const Case& l : cases) {
        args(l.x1, l.y1, l.x2, l.y2, yellow);
        EXPECT_FALSE(call(d_line, 0, 0, 0, 2000).carry);
        EXPECT_EQ(shown(l.in_x, l.in_y), yellow) << l.x1 << "," << l.y1;
    }
    EXPECT_TRUE(outside_intact()) << "nothing written past the picture";
    // Pixels left inside the picture: x 0..50 is 51, x 250..319 is 70, y 0..30 is 31, y 150..199
    // is 50, and the diagonal has one for each of the 200 rows.
    EXPECT_EQ(count(yellow), 51 + 70 + 31 + 50 + 200 - 1) << "the diagonal crosses the first line at (50,50)";
}

TEST_F(Graphics, CoordinatesOutsideTheirRangeAreRefused)
{
    // Coordinates run from -8192 to 8191. Each case breaks one of the four, the first two by a
    // single step.
    const int bad[][4] = {{8192, 0, 0, 0}, {0, -8193, 0, 0}, {0, 0, 9000, 0}, {0, 0, 0, -9000}};
    for (const auto& b : bad) {
        args(b[0], b[1], b[2], b[3], red);
        const Bank2Result r = call(d_line);
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.b, e_illegal_function);
    }
    args(0, 0, 0, 0, 16);
    EXPECT_TRUE(call(d_pset).carry) << "colour 16";
    args(50, 50, 0, 0, red, -1);
    EXPECT_TRUE(call(d_circle).carry) << "negative radius";
    // A refused call must draw nothing at all, not even the part before the bad value was found.
    EXPECT_EQ(count(background), 64000);
}

TEST_F(Graphics, BoxesHaveTheirCornersAndSides)
{
    args(200, 150, 40, 30, magenta);  // corners in any order
    EXPECT_FALSE(call(d_box).carry);
    for (const auto& p : {std::pair{40, 30}, {200, 30}, {40, 150}, {200, 150}, {120, 30}, {40, 90}, {200, 90}, {120, 150}})
        EXPECT_EQ(shown(p.first, p.second), magenta) << p.first << "," << p.second;
    EXPECT_EQ(shown(120, 90), background) << "hollow";
    EXPECT_EQ(shown(39, 30), background);
    EXPECT_EQ(shown(201, 150), background);
    // Two sides of 161 pixels (x 40..200) and two of 119 (y 31..149), the corners being counted
    // with the first pair.
    EXPECT_EQ(count(magenta), 2 * 161 + 2 * 119);
}

TEST_F(Graphics, FilledBoxesCoverTheirInsideOnly)
{
    // Neither side falls on a segment boundary: 13 lies inside 8..15 and 42 inside 40..47, so both
    // ends need part of a segment.
    args(13, 20, 42, 25, green);
    EXPECT_FALSE(call(d_boxf).carry);
    EXPECT_EQ(count(green), 30 * 6);
    // The loop takes in a margin of one pixel around the box, where a fill too wide or too tall
    // would show.
    for (int y = 19; y <= 26; ++y)
        for (int x = 12; x <= 43; ++x) {
            const bool in = x >= 13 && x <= 42 && y >= 20 && y <= 25;
            EXPECT_EQ(stored(x, y) == green, in) << x << "," << y;
        }
    EXPECT_EQ(shown(13, 20), green);
    EXPECT_EQ(shown(42, 25), green);
    // off every edge at once: the whole picture
    mark_outside();
    args(-500, -500, 900, 900, cyan);
    EXPECT_FALSE(call(d_boxf, 0, 0, 0, 2000).carry);
    EXPECT_EQ(count(cyan), 64000);
    EXPECT_TRUE(outside_intact());
    // entirely off the picture: nothing
    args(330, 10, 400, 20, red);
    EXPECT_FALSE(call(d_boxf).carry);
    EXPECT_EQ(count(red), 0);
}

TEST_F(Graphics, CirclesReachTheirFourExtremePoints)
{
    args(160, 100, 0, 0, red, 50);
    EXPECT_FALSE(call(d_circle).carry);
    for (const auto& p : {std::pair{210, 100}, {110, 100}, {160, 150}, {160, 50}})
        EXPECT_EQ(shown(p.first, p.second), red) << p.first << "," << p.second;
    EXPECT_EQ(shown(211, 100), background);
    EXPECT_EQ(shown(160, 49), background);
    EXPECT_EQ(shown(160, 100), background) << "not filled";
    int drawn = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (stored(x, y) == red) {
                ++drawn;
                const double r = std::hypot(x - 160, y - 100);
                // The distance from the centre may miss the radius by rounding to whole pixels,
                // but not by a full pixel.
                EXPECT_NEAR(r, 50, 0.75) << x << "," << y;
            }
    // One pixel per step in each eighth of the circle gives about 4 x 1.414 x 50 = 283. Gaps would
    // give fewer, doubled pixels more.
    EXPECT_GT(drawn, 250);
    EXPECT_LT(drawn, 330);
}

TEST_F(Graphics, CirclesAreClippedAtTheEdges)
{
    mark_outside();
    args(5, 5, 0, 0, green, 30);
    EXPECT_FALSE(call(d_circle).carry);
    EXPECT_EQ(shown(35, 5), green);
    EXPECT_EQ(shown(5, 35), green);
    args(315, 195, 0, 0, green, 20);
    EXPECT_FALSE(call(d_circle).carry);
    EXPECT_EQ(shown(295, 195), green);
    EXPECT_EQ(shown(315, 175), green);
    EXPECT_TRUE(outside_intact());
    args(100, 100, 0, 0, yellow, 0);
    EXPECT_FALSE(call(d_circle).carry);
    EXPECT_EQ(shown(100, 100), yellow) << "radius 0 is a point";
    // wholly off the picture, on each side, and around it: nothing drawn, quickly
    const int off[][3] = {{-200, 100, 150}, {600, 100, 250}, {160, -400, 300}, {160, 500, 299}, {160, 100, 8000}};
    const int before = count(yellow) + count(green);
    for (const auto& c : off) {
        args(c[0], c[1], 0, 0, red, c[2]);
        std::vector<Edge> edges;
        long long cycles = 0;
        // call_sound is used here for its cycle count; the edges are not looked at.
        EXPECT_FALSE(call_sound(d_circle, 0, 0, 0, edges, cycles).carry);
        // A circle that lies past one edge can be dropped from its extremes alone, hence the low
        // limit. The big one overlaps the picture by its extremes, so it is allowed far more time.
        if (c[2] < 8000)
            EXPECT_LT(cycles, 2000) << c[0] << "," << c[1];
        else
            EXPECT_LT(cycles, 5000000) << "a circle around the whole picture";
    }
    EXPECT_EQ(count(red), 0);
    EXPECT_EQ(count(yellow) + count(green), before);
    EXPECT_TRUE(outside_intact());
}

TEST_F(Graphics, PaintFillsAClosedShapeAndStopsAtItsBorder)
{
    args(100, 100, 0, 0, red, 40);
    call(d_circle);
    args(100, 100, 0, 0, red, 0, text_colour);  // border: the paint colour
    EXPECT_FALSE(call(d_paint, 0, 0, 0, 3000).carry);
    int inside = 0, outside = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const double r = std::hypot(x - 100, y - 100);
            // The band from 38.5 to 41.5 is left out, because the outline of radius 40 rounds to
            // pixels on either side.
            if (r < 38.5)
                inside += stored(x, y) == red;
            if (r > 41.5)
                outside += stored(x, y) != background;
        }
    EXPECT_EQ(outside, 0) << "nothing outside the circle";
    int expected = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            expected += std::hypot(x - 100, y - 100) < 38.5;
    // expected is counted with the same condition as inside, so equal numbers mean that no pixel
    // was missed.
    EXPECT_EQ(inside, expected) << "everything inside";
    EXPECT_EQ(shown(100, 100), red);
}

// Outside a box's sides, only the pixels sharing an 8-pixel segment with
// a side may take the paint colour: a segment holds two colours, and the
// side's colour is the one kept.
int painted_outside(int left, int top, int right, int bottom, int c, int background)
{
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            if (x >= left && x <= right && y >= top && y <= bottom)
                continue;
            const int colour = Bank2Machine::stored_colour(x, y);
            // Only rows strictly between top and bottom have inside pixels to paint. With left =
            // 21 the segment is 16..23, so 16..20 may change colour there.
            const bool shares = y > top && y < bottom && (x / 8 == left / 8 || x / 8 == right / 8);
            if (colour != background && !(shares && colour == c))
                ++wrong;
        }
    return wrong;
}

TEST_F(Graphics, PaintOfAnotherColourKeepsTheBorder)
{
    // a magenta box, painted green inside: the sides stay magenta, even
    // where they share segments with the inside
    args(21, 11, 70, 40, magenta);
    call(d_box);
    args(30, 20, 0, 0, green, 0, magenta);
    EXPECT_FALSE(call(d_paint, 0, 0, 0, 3000).carry);
    // Two sides of 50 pixels (x 21..70) and two of 28 (y 12..39): the border has lost none and
    // gained none.
    EXPECT_EQ(count(magenta), 2 * 50 + 2 * 28);
    for (int y = 12; y <= 39; ++y)
        for (int x = 22; x <= 69; ++x)
            ASSERT_EQ(stored(x, y), green) << x << "," << y;
    EXPECT_EQ(painted_outside(21, 11, 70, 40, green, background), 0);
    EXPECT_EQ(shown(22, 12), green);
    EXPECT_EQ(shown(21, 12), magenta);
    EXPECT_EQ(shown(69, 39), green);
    EXPECT_EQ(shown(100, 39), background);
}

TEST_F(Graphics, PaintFindsItsWayAroundAShape)
{
    // a box with an inner wall open at its right end
    args(10, 10, 200, 150, white);
    call(d_box);
    // The wall ends at x = 150 and the right side is at 200, which leaves columns 151..199 as the
    // only way up.
    args(10, 80, 150, 80, white);
    call(d_line);
    args(20, 100, 0, 0, orange, 0, white);
    EXPECT_FALSE(call(d_paint, 0, 0, 0, 5000).carry);
    EXPECT_EQ(shown(20, 20), orange) << "reached above the inner wall around its end";
    EXPECT_EQ(shown(199, 149), orange);
    for (int y = 11; y <= 149; ++y)
        for (int x = 11; x <= 199; ++x)
            ASSERT_EQ(stored(x, y), y == 80 && x <= 150 ? white : orange) << x << "," << y;
    // The box has two sides of 191 and two of 139. The wall adds 140, not 141, since its pixel at
    // x = 10 belongs to the left side.
    EXPECT_EQ(count(white), 2 * 191 + 2 * 139 + 140);
    EXPECT_EQ(painted_outside(10, 10, 200, 150, orange, background), 0);
}

TEST_F(Graphics, PaintWithoutRoomGivesOutOfMemory)
{
    // a comb of teeth gives many runs to keep at once
    for (int x = 0; x < 320; x += 2) {
        // Teeth at the even columns leave 160 gaps one pixel wide, all joined below row 180.
        args(x, 0, x, 180, white);
        call(d_line);
    }
    {
        EmulationLock lock;
        // PAINT keeps its waiting runs in the free memory between the arrays and the stack, so
        // raising the arrays' end leaves it too little.
        set_word(0x6846, 0x9F00 - 64 - 48 - 60);  // arrays reach close to the stack
    }
    // Starts in the open band under the teeth, from where every gap is a run to come back to.
    args(1, 190, 0, 0, red, 0, white);
    const Bank2Result r = call(d_paint, 0, 0, 0, 3000);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.b, e_out_of_memory);
    // with room it works
    {
        EmulationLock lock;
        // The arrays' end goes down again, which gives the same fill enough memory.
        set_word(0x6846, 0x7000);
    }
    args(1, 190, 0, 0, green, 0, white);
    EXPECT_FALSE(call(d_paint, 0, 0, 0, 3000).carry);
    EXPECT_EQ(stored(1, 0), green);
    EXPECT_EQ(stored(319, 0), green);
    // The failed call may have left red behind. Only white is the border now, so red must not stop
    // the second fill.
    EXPECT_EQ(count(red), 0) << "the red part painted over";
}

TEST_F(Graphics, PaletteAndScreenColours)
{
    // A is the entry and X its word.
    const Bank2Result r = call(d_palette, 3, 0, 0x0A53);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(palette_bytes[6], 0x53) << "green and red";
    EXPECT_EQ(palette_bytes[7], 0x0A) << "magenta";
    EXPECT_TRUE(call(d_palette, 16, 0, 0).carry);
    EXPECT_TRUE(call(d_palette, 0, 0, 4096).carry);
    // 4096 is the first value that needs more than 12 bits; entry 0 must keep the word it had.
    EXPECT_EQ(palette_bytes[0], 0x00) << "refused words change nothing";
    // SCREEN: text colour, background, border; 255 keeps one
    args(0, 0, 0, 0, 0, 0, 5);
    EXPECT_FALSE(call(d_screen, 2, 6).carry);
    EXPECT_EQ(ram[system_ram(0x6008)], 2);
    EXPECT_EQ(ram[system_ram(0x6009)], 6);
    EXPECT_EQ(io_registers[io_index(0xE7DD)] & 0x0F, 5);
    args(0, 0, 0, 0, 0, 0, 0xFF);
    EXPECT_FALSE(call(d_screen, 0xFF, 3).carry);
    EXPECT_EQ(ram[system_ram(0x6008)], 2);
    EXPECT_EQ(ram[system_ram(0x6009)], 3);
    EXPECT_EQ(io_registers[io_index(0xE7DD)] & 0x0F, 5);
    EXPECT_TRUE(call(d_screen, 16, 0).carry);
}

// Emulated time at 1 MHz of the slowest cases: the whole picture.
TEST_F(Graphics, WholePictureTimes)
{
    std::vector<Edge> edges;
    long long cycles = 0;
    // No pixel is green yet, so the border colour is found nowhere and the fill ends only at the
    // picture's edges.
    args(5, 5, 0, 0, green, 0, text_colour);
    call_sound(d_paint, 0, 0, 0, edges, cycles);
    EXPECT_EQ(count(green), 64000);
    EXPECT_LT(cycles, 15000000) << "PAINT of the whole picture";
    args(0, 0, 319, 199, red);
    call_sound(d_boxf, 0, 0, 0, edges, cycles);
    EXPECT_EQ(count(red), 64000);
    EXPECT_LT(cycles, 2500000) << "BOXF of the whole picture";
}

}  // namespace
