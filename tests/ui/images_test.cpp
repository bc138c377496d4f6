// Button and key pictures: the raised and sunken forms, glyphs and labels
// placed alike on both, and the placement sizes filled at start-up.
#include <ostream>
#include <string>

#include "shell/app.h"
#include "support/ui_fixture.h"
#include "ui/drawing.h"
#include "ui/images.h"
#include "ui/keyboard_page.h"
#include "ui/status_bar.h"

namespace {

// The zero alpha does not matter, since same_colour compares red, green and blue only.
SDL_Color rgb(PictureColour c)
{
    return SDL_Color{c.r, c.g, c.b, 0};
}

// Image 98 is re-built by its page before every use, so tests may borrow it.
constexpr int spare = 98;

struct Size {
    int w, h;
};

// GoogleTest prints parameters through this operator, so a failing case is named as 70x20 rather
// than as raw bytes.
std::ostream& operator<<(std::ostream& out, const Size& s)
{
    return out << s.w << "x" << s.h;
}

class ButtonShapeTest : public UiTest, public ::testing::WithParamInterface<Size> {};

// Checks the pressed picture against the raised one pixel by pixel, then pins the raised one down
// with probes. Together they fix both pictures, so the probes need not be repeated for the pressed
// form.
TEST_P(ButtonShapeTest, PressedIsTheRaisedPictureTurnedHalfRound)
{
    const auto [w, h] = GetParam();
    build_button_image(spare, w, h);
    const ImagePair& pair = ui_images[spare];
    ASSERT_NE(pair.normal, nullptr);
    ASSERT_NE(pair.pressed, nullptr);
    ASSERT_EQ(pair.normal->w, w);
    ASSERT_EQ(pair.normal->h, h);
    // Turning by 180 degrees maps (x, y) to (w - 1 - x, h - 1 - y): in a 16 x 8 button pressed (0,
    // 0) must equal normal (15, 7). ASSERT stops at the first bad pixel instead of reporting each
    // one.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_TRUE(same_colour(pixel_colour(pair.pressed, x, y), pixel_colour(pair.normal, w - 1 - x, h - 1 - y)))
                << x << "," << y;

    // Raised: face margin top and left, highlight inside it, dark outer and
    // shadow inner lines along the bottom and the right.
    struct Probe {
        int x, y;
        PictureColour c;
    };
    // Positions are relative to w and h so that one list serves every size. In the smallest, 16 x
    // 8, the inner face corner is (13, 5) and the middle (8, 4).
    const Probe probes[] = {
        {0, 0, colour_face},          {0, h - 1, colour_face},      {w - 1, 0, colour_face},
        {1, 1, colour_highlight},     {w - 3, 1, colour_highlight}, {1, h - 3, colour_highlight},
        {w - 1, 1, colour_dark},      {1, h - 1, colour_dark},      {w - 1, h - 1, colour_dark},
        {w - 2, 1, colour_shadow},    {1, h - 2, colour_shadow},    {w - 2, h - 2, colour_shadow},
        {w / 2, h / 2, colour_face},  {2, 2, colour_face},          {w - 3, h - 3, colour_face},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(same_colour(pixel_colour(pair.normal, p.x, p.y), rgb(p.c))) << p.x << "," << p.y;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ButtonShapeTest,
                         ::testing::Values(Size{16, 8}, Size{16, 15}, Size{22, 22}, Size{70, 20}, Size{214, 20}));

TEST_F(UiTest, RebuildingAButtonReplacesItsPair)
{
    build_button_image(spare, 70, 20);
    build_button_image(spare, 30, 12);
    ASSERT_NE(ui_images[spare].normal, nullptr);
    EXPECT_EQ(ui_images[spare].normal->w, 30);
    EXPECT_EQ(ui_images[spare].pressed->h, 12);
    // A zero width cannot give a picture. Both pointers must then be null, not left over from the
    // 30 x 12 pair.
    build_button_image(spare, 0, 20);
    EXPECT_EQ(ui_images[spare].normal, nullptr);
    EXPECT_EQ(ui_images[spare].pressed, nullptr);
    // Leaves a valid pair in the slot, because ui_images is shared by the whole test program and
    // another test walks button_defs expecting no null picture.
    build_button_image(spare, 70, 20);
}

// A picture compared with its unlabelled form: where the glyph paints, its
// colours; elsewhere the unlabelled pixel.
int glyph_mismatches(SDL_Surface* picture, SDL_Surface* bare, const uint32_t* glyph, int x0, int rows)
{
    int wrong = 0;
    for (int y = 0; y < picture->h; ++y) {
        for (int x = 0; x < picture->w; ++x) {
            const int i = y - 3;
            const int c = x - x0;
            // The range tests come before the shift and the array read, so pixels outside the
            // glyph get code 0 and must equal the bare picture.
            const uint32_t code = i >= 0 && i < rows && c >= 0 && c < 16 ? (glyph[i] >> (2 * c)) & 3u : 0u;
            const SDL_Color want = code == 0 ? pixel_colour(bare, x, y)
                                  : code == 1 ? rgb(colour_glyph_black)
                                              : rgb(colour_glyph_grey);
            wrong += !same_colour(pixel_colour(picture, x, y), want);
        }
    }
    return wrong;
}

struct GlyphCase {
    int image;
    const uint32_t* glyph;
    int rows;
};

TEST_F(UiTest, GlyphButtonsCarryTheirGlyphUnturnedOnBothPictures)
{
    const GlyphCase cases[] = {
        {84, glyph_up.data(), 16},   {85, glyph_left.data(), 16}, {86, glyph_right.data(), 16},
        {87, glyph_down.data(), 16}, {89, glyph_cross.data(), 8}, {90, glyph_prev.data(), 2},
        {91, glyph_next.data(), 2},
    };
    for (const GlyphCase& c : cases) {
        const ImagePair& pair = ui_images[c.image];
        ASSERT_NE(pair.normal, nullptr) << c.image;
        // A blank button of the same size is the reference, so the comparison sees only what the
        // glyph added.
        build_button_image(spare, pair.normal->w, pair.normal->h);
        EXPECT_EQ(glyph_mismatches(pair.normal, ui_images[spare].normal, c.glyph, 4, c.rows), 0) << c.image;
        // The same unturned glyph is expected over the pressed picture, although the button shape
        // beneath it is turned.
        EXPECT_EQ(glyph_mismatches(pair.pressed, ui_images[spare].pressed, c.glyph, 4, c.rows), 0) << c.image;
    }
    build_button_image(spare, 70, 20);
}

TEST_F(UiTest, GlyphsStayWithinTheirStatedShapes)
{
    // The close cross is 8 columns wide; the triangles are one pixel over
    // three and three over one; the arrows' shafts are black, heads grey.
    auto code = [](const uint32_t* g, int row, int col) { return (g[row] >> (2 * col)) & 3u; };
    for (int r = 0; r < 8; ++r)
        for (int c = 8; c < 16; ++c)
            EXPECT_EQ(code(glyph_cross.data(), r, c), 0u);
    int top = 0, bottom = 0;
    for (int c = 0; c < 16; ++c) {
        // Adds 1 for each black column, so the sums are the widths of the two triangle rows.
        top += code(glyph_prev.data(), 0, c) == 1;
        bottom += code(glyph_prev.data(), 1, c) == 1;
    }
    EXPECT_EQ(top, 1);
    EXPECT_EQ(bottom, 3);
    for (int r = 6; r < 15; ++r)
        EXPECT_EQ(code(glyph_up.data(), r, 7), 1u) << r;
    EXPECT_EQ(code(glyph_up.data(), 0, 7), 2u);
    for (int c = 4; c < 14; ++c)
        EXPECT_EQ(code(glyph_left.data(), 7, c), 1u) << c;
    for (int r = 4; r <= 10; ++r)
        EXPECT_NE(code(glyph_left.data(), r, 3), 0u) << r;
    EXPECT_EQ(code(glyph_return.data(), 8, 13), 1u);
    EXPECT_EQ(code(glyph_return.data(), 12, 8), 1u);
}

TEST_F(UiTest, TextButtonsCarryTheirLabelAtFourOneOnBothPictures)
{
    for (const int image : {88, 92, 93, 95, 96, 97}) {
        const ImagePair& pair = ui_images[image];
        ASSERT_NE(pair.normal, nullptr) << image;
        // button_defs starts at first_button_image, so the image number has to be shifted to index
        // it.
        const char* label = button_defs[image - first_button_image].label;
        build_button_image(spare, pair.normal->w, pair.normal->h);
        // Runs once for the raised and once for the pressed blank, each paired with the labelled
        // picture of the same form.
        for (SDL_Surface* bare : {ui_images[spare].normal, ui_images[spare].pressed}) {
            SDL_Surface* picture = bare == ui_images[spare].normal ? pair.normal : pair.pressed;
            // Ink where the label is solid; elsewhere the label leaves the picture alone.
            TTF_SetFontStyle(font_sans_11, TTF_STYLE_NORMAL);
            SDL_Surface* text = TTF_RenderText_Blended(font_sans_11, label, SDL_Color{0, 0, 0, 0});
            ASSERT_NE(text, nullptr);
            int wrong = 0, solid = 0;
            for (int y = 0; y < picture->h; ++y) {
                for (int x = 0; x < picture->w; ++x) {
                    // Alpha starts at 0, so a pixel outside the rendered text counts as having no
                    // ink and must match the blank button.
                    Uint8 r, g, b, a = 0;
                    const int tx = x - 4, ty = y - 1;
                    if (tx >= 0 && ty >= 0 && tx < text->w && ty < text->h)
                        SDL_GetRGBA(raw_pixel(text, tx, ty), text->format, &r, &g, &b, &a);
                    const bool same = same_colour(pixel_colour(picture, x, y), pixel_colour(bare, x, y));
                    if (a == 0 && !same)
                        ++wrong;
                    // Only fully opaque pixels must be pure black. Partly covered edge pixels are
                    // blends and are left unjudged.
                    if (a == 255) {
                        ++solid;
                        wrong += !same_colour(pixel_colour(picture, x, y), SDL_Color{0, 0, 0, 0});
                    }
                }
            }
            SDL_FreeSurface(text);
            EXPECT_EQ(wrong, 0) << image;
            // Without a solid pixel the ink check would have tested nothing, so an empty rendering
            // must fail.
            EXPECT_GT(solid, 0) << image;
        }
    }
    build_button_image(spare, 70, 20);
}

TEST_F(UiTest, StartUpFillsThePlacementSizesFromTheButtons)
{
    struct Want {
        int index, w, h;
    };
    for (const Want& want : {Want{0, 22, 16}, Want{1, 22, 16}, Want{2, 44, 16}, Want{3, 50, 16}, Want{4, 15, 16}}) {
        EXPECT_EQ(status_hotspots[want.index].w, want.w) << want.index;
        EXPECT_EQ(status_hotspots[want.index].h, want.h) << want.index;
    }
    EXPECT_EQ(close_hotspot.w, 16);
    EXPECT_EQ(close_hotspot.h, 15);
    for (const ButtonDef& def : button_defs) {
        ASSERT_NE(ui_images[def.image].normal, nullptr) << def.image;
        // The spare slot may hold any size an earlier test left there, so only its presence is
        // checked.
        if (def.image != spare) {
            EXPECT_EQ(ui_images[def.image].normal->w, def.w) << def.image;
            EXPECT_EQ(ui_images[def.image].normal->h, def.h) << def.image;
        }
    }
}

// Rows that hold anything other than face colour.
std::string capped_rows(SDL_Surface* picture)
{
    std::string rows;
    for (int y = 0; y < picture->h; ++y) {
        bool cap = false;
        for (int x = 0; x < picture->w; ++x)
            cap = cap || !same_colour(pixel_colour(picture, x, y), rgb(colour_face));
        rows += cap ? '#' : '.';
    }
    return rows;
}

// These tests overwrite key pictures and hotspot labels. Rebuilding in TearDown also runs after a
// failed ASSERT, so the next test does not start with the altered pictures.
class KeyImageTest : public UiTest {
protected:
    void TearDown() override { build_key_images(); }
};

TEST_F(KeyImageTest, AKeyCapLeavesTwoBottomRowsAndSinksOneRowWhenPressed)
{
    build_key_image(20, 24, 24);
    const ImagePair& pair = ui_images[20];
    ASSERT_NE(pair.normal, nullptr);
    ASSERT_NE(pair.pressed, nullptr);
    // For height 24 the raised cap has 1 plain row, 21 cap rows and 2 plain rows. The pressed cap
    // keeps its 21 rows but starts at row 0, which leaves 3 plain rows below.
    EXPECT_EQ(capped_rows(pair.normal), "." + std::string(21, '#') + "..");
    EXPECT_EQ(capped_rows(pair.pressed), std::string(21, '#') + "...");

    const int w = 24, h = 24;
    struct Probe {
        bool pressed;
        int x, y;
        PictureColour c;
    };
    // The probes follow the cap's outline, including its cut corners. With h = 24 the last raised
    // cap row is h - 3 = 21, where x = 2 is still face and x = 3 is dark; the last pressed one is
    // h - 4 = 20, where the highlight begins at x = 2.
    const Probe probes[] = {
        {false, 1, 1, colour_face},      {false, 2, 1, colour_highlight}, {false, w - 3, 1, colour_highlight},
        {false, w - 2, 1, colour_face},  {false, 1, 2, colour_highlight}, {false, w - 2, 2, colour_shadow},
        {false, 0, 10, colour_face},     {false, 1, 10, colour_highlight}, {false, w - 1, 10, colour_dark},
        {false, w - 2, 10, colour_shadow}, {false, 2, h - 5, colour_shadow}, {false, w - 1, h - 4, colour_dark},
        {false, 2, h - 4, colour_shadow}, {false, 2, h - 3, colour_face},  {false, 3, h - 3, colour_dark},
        {false, w - 1, h - 3, colour_face}, {false, 10, 10, colour_face},
        {true, 0, 0, colour_face},       {true, 1, 0, colour_dark},       {true, w - 4, 0, colour_dark},
        {true, w - 3, 0, colour_face},   {true, 0, 1, colour_dark},       {true, 2, 1, colour_shadow},
        {true, w - 2, 2, colour_highlight}, {true, 0, 10, colour_dark},   {true, 1, 10, colour_shadow},
        {true, w - 2, 10, colour_highlight}, {true, w - 1, 10, colour_face}, {true, 0, h - 5, colour_face},
        {true, w - 3, h - 5, colour_highlight}, {true, 2, h - 4, colour_highlight}, {true, 1, h - 4, colour_face},
    };
    for (const Probe& p : probes) {
        SDL_Surface* picture = p.pressed ? pair.pressed : pair.normal;
        EXPECT_TRUE(same_colour(pixel_colour(picture, p.x, p.y), rgb(p.c)))
            << (p.pressed ? "pressed " : "normal ") << p.x << "," << p.y;
    }

    // The short function keys and the tall ENT key keep the same rule.
    build_key_image(21, 36, 18);
    // The same split for other heights: 1 + 15 + 2 = 18 here and 47 + 3 = 50 for the pressed tall
    // key below.
    EXPECT_EQ(capped_rows(ui_images[21].normal), "." + std::string(15, '#') + "..");
    build_key_image(22, 24, 50);
    EXPECT_EQ(capped_rows(ui_images[22].pressed), std::string(47, '#') + "...");
}

TEST_F(KeyImageTest, KeyLabelsKeepTheirLeadingSpacesAndArrowsBecomeGlyphs)
{
    // key_hotspots is shared, so the two entries are saved here and put back at the end.
    const HotSpot saved33 = key_hotspots[33];
    const HotSpot saved4 = key_hotspots[4];
    key_hotspots[33] = HotSpot{" \xe9 2", 68, 60, 24, 24, 33};
    key_hotspots[4] = HotSpot{"[haut]", 420, 60, 24, 24, 4};
    // The new labels reach the pictures only through this rebuild, so it has to follow the table
    // changes.
    build_key_images();

    build_key_image(spare, 24, 24);
    const ImagePair bare = ui_images[spare];
    // Emptying the slot leaves this test as the holder of the two blank surfaces; it frees them
    // itself at the end, before the slot is filled again.
    ui_images[spare] = ImagePair{};
    for (const bool pressed : {false, true}) {
        SDL_Surface* picture = pressed ? ui_images[33].pressed : ui_images[33].normal;
        SDL_Surface* reference = pressed ? bare.pressed : bare.normal;
        ASSERT_NE(picture, nullptr);
        // The label rendered as it stands, at (3, 2): its ink over the bare cap.
        SDL_Surface* text = TTF_RenderText_Blended(font_sans_9, " \xe9 2", SDL_Color{0, 0, 0, 0});
        SDL_Surface* trimmed = TTF_RenderText_Blended(font_sans_9, "\xe9 2", SDL_Color{0, 0, 0, 0});
        int wrong = 0, wrong_if_trimmed = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                const bool same = same_colour(pixel_colour(picture, x, y), pixel_colour(reference, x, y));
                // Coverage of a rendered text at the picture's (x, y) with the text placed at (3,
                // 2), and 0 outside it.
                auto alpha = [&](SDL_Surface* s) {
                    Uint8 r, g, b, a = 0;
                    const int tx = x - 3, ty = y - 2;
                    if (tx >= 0 && ty >= 0 && tx < s->w && ty < s->h)
                        SDL_GetRGBA(raw_pixel(s, tx, ty), s->format, &r, &g, &b, &a);
                    return a;
                };
                // A pixel is wrong if it changed where the label has no ink, or stayed the same
                // where the label is solid.
                wrong += (alpha(text) == 0 && !same) || (alpha(text) == 255 && same);
                // The same count against a label without its leading space. It must be above zero,
                // which proves that the comparison would notice a lost space.
                wrong_if_trimmed += (alpha(trimmed) == 0 && !same) || (alpha(trimmed) == 255 && same);
            }
        }
        SDL_FreeSurface(text);
        SDL_FreeSurface(trimmed);
        EXPECT_EQ(wrong, 0) << pressed;
        EXPECT_GT(wrong_if_trimmed, 0) << pressed;
        // On a key the glyph starts at column 5, not 4 as on the buttons. Its 16 rows cover
        // picture rows 3 to 18, so it fits the 24-row key whole.
        EXPECT_EQ(glyph_mismatches(pressed ? ui_images[4].pressed : ui_images[4].normal, reference, glyph_up.data(), 5, 16),
                  0)
            << pressed;
    }
    SDL_FreeSurface(bare.normal);
    SDL_FreeSurface(bare.pressed);
    key_hotspots[33] = saved33;
    key_hotspots[4] = saved4;
    build_button_image(spare, 70, 20);
}

TEST_F(UiTest, AGlyphIsClippedToItsPicture)
{
    build_button_image(spare, 16, 15);
    // Sixteen rows from row 3 and sixteen columns from 4 overrun a 16 x 15
    // picture; what fits is drawn, nothing else is touched.
    draw_glyph(ui_images[spare].normal, glyph_up.data(), 4, 16);
    // Picture (11, 14) is glyph column 11 - 4 = 7, row 14 - 3 = 11, in the arrow's black shaft.
    // Row 14 is the picture's last, so glyph rows 12 to 15 fall outside.
    EXPECT_TRUE(same_colour(pixel_colour(ui_images[spare].normal, 11, 14), rgb(colour_glyph_black)));
    EXPECT_TRUE(same_colour(pixel_colour(ui_images[spare].normal, 11, 3), rgb(colour_glyph_grey)));
    draw_glyph(ui_images[spare].normal, glyph_right.data(), 12, 16);
    // Starting at column 12, only glyph columns 0 to 3 fit. The last visible one, 15 - 12 = 3, is
    // probed in glyph row 10 - 3 = 7.
    EXPECT_TRUE(same_colour(pixel_colour(ui_images[spare].normal, 15, 10), rgb(colour_glyph_black)));
    build_button_image(spare, 70, 20);
}

}  // namespace
