// Text fields: the five styles and their bold forms, empty texts, styles
// that draw nothing, and the cut at the field's edges.
#include <string>

#include "shell/app.h"
#include "ui/drawing.h"
#include "support/ui_fixture.h"

namespace {

// The pixel counts below take a pixel equal to this value as untouched, so it has to differ from
// each fill and text colour in use.
constexpr uint32_t marker = 0xFF3A6B12;  // not one of the interface colours

// A small drawing surface filled with the marker, so that any drawing on it can be found by
// comparing pixels. The Canvas owns its surface and frees it at the end of the scope; use it in
// place, since a copy would free the same surface again.
struct Canvas {
    SDL_Surface* surface;
    Canvas() : surface(create_overlay_surface(120, 40)) { SDL_FillRect(surface, nullptr, marker); }
    ~Canvas() { SDL_FreeSurface(surface); }
    // Pixels outside the rectangle that lost the marker colour.
    int touched_outside(SDL_Rect r) const
    {
        int n = 0;
        for (int y = 0; y < surface->h; ++y)
            for (int x = 0; x < surface->w; ++x) {
                // The right and bottom edges are exclusive: a field at 5,4 of 80 by 15 holds
                // columns 5 to 84 and rows 4 to 18.
                const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                if (!inside && raw_pixel(surface, x, y) != marker)
                    ++n;
            }
        return n;
    }
    int unchanged_inside(SDL_Rect r) const
    {
        // The rectangle is not clipped here, so it must lie within the surface. For the whole
        // canvas a result of 120 * 40 = 4800 means that no pixel changed.
        int n = 0;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                if (raw_pixel(surface, x, y) == marker)
                    ++n;
        return n;
    }
};

// One row of the style table as the test expects it. A fill of 0 also tells the test to expect the
// marker behind the text and to leave out the check of the fill colour.
struct StyleCase {
    int style;
    uint32_t fill;  // 0: no fill
    SDL_Color text;
    bool bold;
};

class TextFieldTest : public UiTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(TextFieldTest, FillsTheFieldAndWritesTheTextInItsColour)
{
    const StyleCase& c = GetParam();
    Canvas canvas;
    const SDL_Rect field = make_rect(5, 4, 80, 15);
    EXPECT_TRUE(draw_text_field(canvas.surface, "Kavrel", field, c.style));

    EXPECT_EQ(canvas.touched_outside(field), 0);
    // Without a fill the text is blended onto what the canvas already held, so the expected
    // rendering has to be made over the marker colour.
    const SDL_Color background = c.fill ? overlay_colour(c.fill) : overlay_colour(marker);
    int ink = 0;
    EXPECT_EQ(text_mismatches(canvas.surface, field, "Kavrel", font_sans_11, c.bold, background, &ink), 0);
    // A match alone could come from two blank fields; the ink count shows that letters were really
    // drawn.
    EXPECT_GT(ink, 10);
    // The same field never matches the other weight of the font.
    EXPECT_GT(text_mismatches(canvas.surface, field, "Kavrel", font_sans_11, !c.bold, background), 0);
    if (c.fill) {
        EXPECT_EQ(raw_pixel(canvas.surface, field.x, field.y), c.fill);  // left of the text: only the fill
    }

    // Somewhere the text is drawn at full strength, in exactly its colour.
    bool found = false;
    // Pixels at the edge of a letter can be mixtures of text and background, so a single pixel of
    // the pure text colour is enough. Both loops stop once it is found.
    for (int y = field.y; y < field.y + field.h && !found; ++y)
        for (int x = field.x; x < field.x + field.w && !found; ++x)
            found = same_colour(pixel_colour(canvas.surface, x, y), c.text);
    EXPECT_TRUE(found);
}

// Each bold style is its plain style plus 10, with the same fill and text colour: 3 and 13 are
// both white on title blue. Styles 4 and 14 have no fill.
INSTANTIATE_TEST_SUITE_P(
    Styles, TextFieldTest,
    ::testing::Values(StyleCase{0, colour_light_grey, text_black, false}, StyleCase{1, colour_white, text_black, false},
                      StyleCase{2, colour_black, text_white, false}, StyleCase{3, colour_title_blue, text_white, false},
                      StyleCase{4, 0, text_black, false}, StyleCase{10, colour_light_grey, text_black, true},
                      StyleCase{11, colour_white, text_black, true}, StyleCase{12, colour_black, text_white, true},
                      StyleCase{13, colour_title_blue, text_white, true}, StyleCase{14, 0, text_black, true}));

TEST_F(UiTest, AnEmptyTextIsJustTheFill)
{
    const SDL_Rect field = make_rect(3, 3, 50, 15);
    for (const uint32_t fill : {colour_light_grey, colour_white, colour_black, colour_title_blue}) {
        // Turns the fill back into its style number, in the order of the table above: light grey
        // 0, white 1, black 2, title blue 3.
        const int style = fill == colour_light_grey ? 0 : fill == colour_white ? 1 : fill == colour_black ? 2 : 3;
        Canvas canvas;
        draw_text_field(canvas.surface, "", field, style);
        EXPECT_EQ(canvas.touched_outside(field), 0) << style;
        for (int y = field.y; y < field.y + field.h; ++y)
            for (int x = field.x; x < field.x + field.w; ++x)
                ASSERT_EQ(raw_pixel(canvas.surface, x, y), fill) << "style " << style << " at " << x << "," << y;
    }
    // Style 4 has no fill, so with an empty text there is nothing to draw and all 4800 pixels keep
    // the marker.
    Canvas plain;
    draw_text_field(plain.surface, "", field, 4);
    EXPECT_EQ(plain.unchanged_inside(make_rect(0, 0, 120, 40)), 120 * 40);
}

TEST_F(UiTest, StylesOutsideTheTableDrawNothingButSetTheFontWeight)
{
    struct Case {
        int style;
        int font_style;
    };
    // The weight follows the number even where no style exists: -1, 5 and 9 leave the font normal,
    // while 15, 19 and 99 leave it bold. It is a setting of the shared font, so it outlasts the
    // call and can be read back afterwards.
    for (const Case c : {Case{5, TTF_STYLE_NORMAL}, Case{9, TTF_STYLE_NORMAL}, Case{15, TTF_STYLE_BOLD},
                         Case{19, TTF_STYLE_BOLD}, Case{-1, TTF_STYLE_NORMAL}, Case{99, TTF_STYLE_BOLD}}) {
        Canvas canvas;
        draw_text_field(canvas.surface, "Kavrel", make_rect(5, 4, 80, 15), c.style);
        EXPECT_EQ(canvas.unchanged_inside(make_rect(0, 0, 120, 40)), 120 * 40) << c.style;
        EXPECT_EQ(TTF_GetFontStyle(font_sans_11), c.font_style) << c.style;
    }
    // The next field resets the weight.
    Canvas canvas;
    // The loop ended with style 99, which left the font bold. Style 0 must therefore set the
    // normal weight itself and not rely on what it finds.
    draw_text_field(canvas.surface, "x", make_rect(0, 0, 20, 15), 0);
    EXPECT_EQ(TTF_GetFontStyle(font_sans_11), TTF_STYLE_NORMAL);
}

TEST_F(UiTest, ALongTextIsCutSixPixelsBeforeTheRightEdgeAndAtTheBottom)
{
    const char* text = "MMMMMMMMMMMMMMMMMMMM";
    // With width 40 the field covers columns 7 to 46. Text may reach column 41 or 42, and columns
    // 43 to 46 must keep the marker. Style 4 is used because a fill would hide where the text
    // stops.
    for (const int width : {40, 41, 57}) {
        Canvas canvas;
        const SDL_Rect field = make_rect(7, 5, width, 15);
        draw_text_field(canvas.surface, text, field, 4);
        EXPECT_EQ(canvas.touched_outside(field), 0) << width;
        int ink = 0;
        EXPECT_EQ(text_mismatches(canvas.surface, field, text, font_sans_11, false, overlay_colour(marker), &ink), 0)
            << width;
        // Text reaches the last visible column and nothing lies beyond it.
        bool at_edge = false;
        for (int y = field.y; y < field.y + field.h; ++y) {
            // Either of the last two text columns counts, as the cut may fall on a gap between
            // strokes in one of them. The result is gathered over all rows, since a single row may
            // have no ink there.
            at_edge = at_edge || raw_pixel(canvas.surface, field.x + width - 5, y) != marker ||
                      raw_pixel(canvas.surface, field.x + width - 6, y) != marker;
            for (int x = field.x + width - 4; x < field.x + width; ++x)
                EXPECT_EQ(raw_pixel(canvas.surface, x, y), marker) << width << ": " << x << "," << y;
        }
        EXPECT_TRUE(at_edge) << width;
    }

    // A field lower than the text keeps only its top rows.
    Canvas low;
    // Six rows high, so only rows 5 to 10 may change; anything drawn lower shows up as touched
    // outside the field.
    const SDL_Rect field = make_rect(7, 5, 100, 6);
    draw_text_field(low.surface, "Kavrel", field, 4);
    EXPECT_EQ(low.touched_outside(field), 0);
}

TEST_F(UiTest, AFieldTooNarrowForAnyTextOnlyFills)
{
    // None of these widths leaves room once the margins are taken off, yet the call still returns
    // true and paints the fill. At width 0 the field has no pixels, so the whole canvas must stay
    // untouched.
    for (const int width : {0, 1, 3, 4, 6}) {
        Canvas canvas;
        const SDL_Rect field = make_rect(2, 2, width, 15);
        EXPECT_TRUE(draw_text_field(canvas.surface, "Kavrel", field, 1)) << width;
        EXPECT_EQ(canvas.touched_outside(field), 0) << width;
        for (int y = field.y; y < field.y + field.h; ++y)
            for (int x = field.x; x < field.x + width; ++x)
                EXPECT_EQ(raw_pixel(canvas.surface, x, y), colour_white) << width;
    }
}

TEST_F(UiTest, LatinOneTextIsRenderedByteForByte)
{
    // "Param\xe8tres" must not be read as UTF-8: its rendering differs from
    // the one without the accent and equals Latin-1 rendering.
    Canvas canvas;
    // The escape in the text ends at the "t", which is not a hexadecimal digit. A letter from a to
    // f in that place would be read as part of the escape.
    const SDL_Rect field = make_rect(2, 2, 110, 15);
    draw_text_field(canvas.surface, "Param\xe8tres", field, 1);
    EXPECT_EQ(text_mismatches(canvas.surface, field, "Param\xe8tres", font_sans_11, false, overlay_colour(colour_white)), 0);
    EXPECT_GT(text_mismatches(canvas.surface, field, "Parametres", font_sans_11, false, overlay_colour(colour_white)), 0);
}

TEST_F(UiTest, EachRenderingReplacesTheScratchLine)
{
    Canvas canvas;
    draw_text_field(canvas.surface, "one", make_rect(0, 0, 60, 15), 0);
    ASSERT_NE(text_scratch, nullptr);
    // The width is copied because the next rendering replaces text_scratch; the old surface must
    // not be used after that call.
    const int narrow = text_scratch->w;
    draw_text_field(canvas.surface, "a much longer line", make_rect(0, 15, 110, 15), 0);
    ASSERT_NE(text_scratch, nullptr);
    EXPECT_GT(text_scratch->w, narrow);
}

}  // namespace
