// The status bar: background, counter and name fields, the five icons at
// every window width.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "services/disk.h"
#include "services/tape.h"
#include "shell/app.h"
#include "shell/settings.h"
#include "shell/window.h"
#include "support/ui_fixture.h"
#include "ui/drawing.h"
#include "ui/images.h"
#include "ui/panel.h"
#include "ui/host_name.h"
#include "ui/status_bar.h"

namespace {

const SDL_Color white = overlay_colour(colour_white);
const SDL_Color grey = overlay_colour(colour_light_grey);

class StatusBarTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        saved_tape_ = tape_file;
        tape_file = nullptr;
        tape_name.clear();
        disk_name.clear();
        cartridge_name.clear();
    }
    void TearDown() override
    {
        if (tape_file && tape_file != saved_tape_)
            std::fclose(tape_file);
        tape_file = saved_tape_;
        tape_name.clear();
        disk_name.clear();
        cartridge_name.clear();
        ui_set_window(672, 432);
        redraw_status_bar();
    }
    std::FILE* saved_tape_ = nullptr;
};

int field_mismatches(SDL_Rect field, const std::string& text)
{
    return text_mismatches(status_bar_surface, field, text.c_str(), font_sans_11, false, white);
}

TEST_F(StatusBarTest, NamesStandInTheirWhiteFields)
{
    tape_name = "GAME.K7";
    disk_name = "utilities.fd";
    cartridge_name = "a cartridge name far too wide for its field.rom";
    redraw_status_bar();
    ASSERT_NE(status_bar_surface, nullptr);
    EXPECT_EQ(field_mismatches(make_rect(80, 2, 100, 15), tape_name), 0);
    EXPECT_EQ(field_mismatches(make_rect(210, 2, 100, 15), disk_name), 0);
    // Too wide: it ends with "..." after the last whole letter that fits.
    const std::string fitted = fitted_text(cartridge_name.c_str(), font_sans_11, text_field_visible(100));
    EXPECT_EQ(fitted, "a cartridge na...");
    EXPECT_EQ(field_mismatches(make_rect(362, 2, 100, 15), fitted), 0);
    EXPECT_EQ(field_mismatches(tape_counter_field(), ""), 0);  // no tape: empty counter

    // Background and bottom line across the window's width.
    EXPECT_EQ(raw_pixel(status_bar_surface, 0, 0), colour_light_grey);
    EXPECT_EQ(raw_pixel(status_bar_surface, 671, 18), colour_light_grey);
    EXPECT_EQ(raw_pixel(status_bar_surface, 0, 19), colour_white);
    EXPECT_EQ(raw_pixel(status_bar_surface, 671, 19), colour_white);

    tape_name.clear();
    redraw_status_bar();
    EXPECT_EQ(field_mismatches(make_rect(80, 2, 100, 15), ""), 0);
}

TEST_F(StatusBarTest, TheCounterShowsBlockAndLengthWhileATapeIsOpen)
{
    tape_file = std::tmpfile();
    ASSERT_NE(tape_file, nullptr);
    struct Case {
        long long block, blocks;
        const char* shown;
        TTF_Font* font;
    };
    // The whole counter, always: a 600,000-byte tape has 1171 blocks.
    for (const Case c : {Case{0, 100, "000/100", font_sans_11}, Case{1, 2, "001/002", font_sans_11},
                         Case{0, 1171, "0000/1171", font_sans_9}, Case{1170, 1171, "1170/1171", font_sans_9},
                         Case{1000, 1234, "1000/1234", font_sans_9}, Case{12345, 99999, "12k/99k", font_sans_9}, Case{7, 9999, "0007/9999", font_sans_9},
                         Case{2343750000LL, 2343750000LL, "2G/2G", font_sans_9}}) {
        SCOPED_TRACE(c.shown);
        tape_block = c.block;
        tape_blocks = c.blocks;
        const TapeCounterText shown = tape_counter_text(c.block, c.blocks);
        EXPECT_EQ(shown.text, c.shown);
        EXPECT_EQ(shown.font, c.font);
        int w = 0, h = 0;
        ASSERT_EQ(TTF_SizeText(shown.font, shown.text.c_str(), &w, &h), 0);
        EXPECT_LE(w, text_field_room(tape_counter_field().w)) << "cut";
        draw_tape_counter();
        EXPECT_EQ(text_mismatches(status_bar_surface, tape_counter_field(), c.shown, c.font, false, white), 0);
    }
    std::fclose(tape_file);
    tape_file = nullptr;
    draw_tape_counter();
    EXPECT_EQ(field_mismatches(tape_counter_field(), ""), 0);
}

// A notice ("Snapshot saved: ...") shows whole: over the names in a wide
// window, from the bar's left in a narrow one, where a moving tape
// counter does not draw over it; a text too long even for that ends with
// "...". Gone, it gives the counter back.
TEST_F(StatusBarTest, ANoticeShowsWholeInANarrowWindowTooAndTheCounterWaitsForIt)
{
    tape_file = std::tmpfile();
    ASSERT_NE(tape_file, nullptr);
    tape_block = 1;
    tape_blocks = 5;
    const std::string saved = "Snapshot saved: 2027-01-03_14-30-05-2.kvs";
    for (const int width : {336, 672}) {
        SCOPED_TRACE(width);
        ui_set_window(width, 216 * width / 336);
        show_status_notice(saved);
        const SDL_Rect field = status_notice_field();
        EXPECT_EQ(field.x, width == 336 ? tape_counter_field().x : status_name_field(0).x);
        EXPECT_EQ(text_mismatches(status_bar_surface, field, saved.c_str(), status_name_font(), false, white), 0);
        tape_block = 2;
        draw_tape_counter();
        EXPECT_EQ(text_mismatches(status_bar_surface, field, saved.c_str(), status_name_font(), false, white), 0);
        hide_status_notice();
        EXPECT_EQ(text_mismatches(status_bar_surface, tape_counter_field(), "002/005",
                                  width == 336 ? font_sans_9 : font_sans_11, false, white),
                  0);
        tape_block = 1;
    }
    ui_set_window(336, 216);
    const std::string long_notice = "Instantan\xe9 restaur\xe9 : " + std::string(60, 'x') + ".kvs";
    show_status_notice(long_notice);
    const SDL_Rect field = status_notice_field();
    const std::string shown = fitted_text(long_notice.c_str(), font_sans_9, text_field_visible(field.w));
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_EQ(text_mismatches(status_bar_surface, field, shown.c_str(), font_sans_9, false, white), 0);
    hide_status_notice();
    std::fclose(tape_file);
    tape_file = nullptr;
}

// The window's pixels of a status bar field, as last presented.
std::vector<uint32_t> window_field(SDL_Rect field)
{
    std::vector<uint32_t> pixels;
    for (int y = field.y; y < field.y + field.h; ++y)
        for (int x = field.x; x < field.x + field.w && x < screen_surface->w; ++x)
            pixels.push_back(raw_pixel(screen_surface, x, y));
    return pixels;
}

void present_status_bar()
{
    status_refresh_countdown = 0;
    refresh_screen();
}

// Each name is drawn whole and clean at every window size, after a change
// of medium and after a resize: the field keeps the alpha it is filled with
// (the text once left its own there, so that the window showed through),
// and the window shows exactly what a fresh drawing of the new name shows.
TEST_F(StatusBarTest, NamesAreDrawnWholeAfterEveryChangeAndResize)
{
    const SDL_Rect fields[] = {make_rect(80, 2, 100, 15), make_rect(210, 2, 100, 15), make_rect(362, 2, 100, 15)};
    std::string* names[] = {&tape_name, &disk_name, &cartridge_name};
    for (int width : {336, 672, 700, 1344}) {
        SCOPED_TRACE(width);
        ui_set_window(width, 432);
        for (int f = 0; f < 3; ++f) {
            SCOPED_TRACE(f);
            // what a fresh window shows for the second name
            *names[f] = "other.rom";
            redraw_status_bar();
            present_status_bar();
            const std::vector<uint32_t> fresh = window_field(fields[f]);
            // the first name, then the second over it
            *names[f] = "rainbow.rom";
            redraw_status_bar();
            present_status_bar();
            *names[f] = "other.rom";
            redraw_status_bar();
            present_status_bar();
            // (the window's status rows are blended over again at each
            // present: a channel may differ by a step of rounding)
            const std::vector<uint32_t> now = window_field(fields[f]);
            ASSERT_EQ(now.size(), fresh.size());
            int stale = 0;
            for (std::size_t i = 0; i < now.size(); ++i)
                for (int shift : {0, 8, 16})
                    stale += std::abs(static_cast<int>((now[i] >> shift) & 0xFF) -
                                      static_cast<int>((fresh[i] >> shift) & 0xFF)) > 2;
            EXPECT_EQ(stale, 0) << "stale pixels in the field";
            for (int y = fields[f].y; y < fields[f].y + fields[f].h; ++y)
                for (int x = fields[f].x; x < fields[f].x + fields[f].w; ++x)
                    ASSERT_NE(raw_pixel(status_bar_surface, x, y) >> 24, 0u) << "see-through at " << x << "," << y;
            *names[f] = "";
        }
    }
    // after a resize the names are drawn again, whole
    cartridge_name = "rainbow.rom";
    ui_set_window(700, 432);
    redraw_status_bar();
    present_status_bar();
    const std::vector<uint32_t> before = window_field(fields[2]);
    ui_set_window(672, 432);
    ui_set_window(700, 432);
    present_status_bar();
    const std::vector<uint32_t> after = window_field(fields[2]);
    ASSERT_EQ(after.size(), before.size());
    int stale = 0;
    for (std::size_t i = 0; i < after.size(); ++i)
        for (int shift : {0, 8, 16})
            stale += std::abs(static_cast<int>((after[i] >> shift) & 0xFF) - static_cast<int>((before[i] >> shift) & 0xFF)) > 2;
    EXPECT_EQ(stale, 0);
}

struct Placement {
    int window_width;
    int xs[5];  // where icons 0..4 stand
};

class IconPlacementTest : public StatusBarTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(IconPlacementTest, IconsStandAtTheirPlacesTheRightOnesFromTheRightEdge)
{
    const Placement& p = GetParam();
    ui_set_window(p.window_width, 432);
    redraw_status_bar();
    // Icons drawn later cover earlier ones; check each where no later one lies.
    for (int i = 0; i < 5; ++i) {
        SDL_Surface* picture = ui_images[status_hotspots[i].image].normal;
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(status_icon_x(status_hotspots[i]), p.xs[i]) << i;
        if (p.xs[i] + picture->w > status_bar_width)
            continue;  // beyond the bar's surface: never seen
        bool covered = false;
        for (int later = i + 1; later < 5; ++later) {
            const int later_w = ui_images[status_hotspots[later].image].normal->w;
            covered = covered || (p.xs[later] < p.xs[i] + picture->w && p.xs[i] < p.xs[later] + later_w);
        }
        if (!covered) {
            EXPECT_EQ(picture_mismatches(status_bar_surface, p.xs[i], 2, picture), 0) << "icon " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, IconPlacementTest,
                         ::testing::Values(Placement{672, {56, 186, 316, 603, 655}},
                                           Placement{1344, {56, 186, 316, 1275, 1327}},
                                           Placement{533, {56, 186, 316, 464, 516}},
                                           Placement{532, {47, 181, 315, 463, 515}},
                                           Placement{400, {47, 137, 227, 331, 383}},
                                           Placement{336, {47, 116, 185, 267, 319}}));

// In a narrow window the three names give up width alike so that no icon
// covers another: each icon shows whole, in the window, no name field runs
// under an icon, and every name keeps a field of its own.
TEST_F(StatusBarTest, AtEveryWidthTheIconsShowWholeAndApart)
{
    tape_name = "a tape name far too wide for any field.k7";
    disk_name = "a disk name far too wide for any field.fd";
    cartridge_name = "a cartridge name far too wide.rom";
    for (const int width : {336, 337, 360, 400, 430, 431, 500, 672, 1008, 1344}) {
        SCOPED_TRACE(width);
        ui_set_window(width, 216);
        redraw_status_bar();
        for (int i = 0; i < 5; ++i) {
            const HotSpot& icon = status_hotspots[i];
            const int x = status_icon_x(icon);
            EXPECT_GE(x, 0) << i;
            EXPECT_LE(x + icon.w, width) << i;
            EXPECT_EQ(picture_mismatches(status_bar_surface, x, 2, ui_images[icon.image].normal), 0) << "icon " << i;
            for (int other = i + 1; other < 5; ++other) {
                const int ox = status_icon_x(status_hotspots[other]);
                EXPECT_TRUE(x + icon.w <= ox || ox + status_hotspots[other].w <= x) << i << " and " << other;
            }
            for (int kind = 0; kind < 3; ++kind) {
                const SDL_Rect field = status_name_field(kind);
                if (field.w == 0)
                    continue;
                EXPECT_TRUE(field.x + field.w <= x || x + icon.w <= field.x) << "field " << kind << ", icon " << i;
            }
        }
        const std::string* names[] = {&tape_name, &disk_name, &cartridge_name};
        // The names' parts are as wide as each other: in a narrow window
        // a drive's field holds its compact padlock beside the name.
        const auto name_part = [](int kind) {
            return status_name_field(kind).w - (kind < 2 && status_marks_compact() ? compact_mark_width : 0);
        };
        EXPECT_EQ(status_marks_compact(), width < 532);
        for (int kind = 0; kind < 3; ++kind) {
            EXPECT_GE(name_part(kind), 34) << kind;
            EXPECT_EQ(name_part(kind), name_part(2)) << kind;
            EXPECT_LE(status_name_field(kind).x + status_name_field(kind).w, width - 69 - 2) << kind;
            const std::string shown =
                fitted_text(names[kind]->c_str(), status_name_font(), text_field_visible(status_name_field(kind).w));
            EXPECT_EQ(text_mismatches(status_bar_surface, status_name_field(kind), shown.c_str(), status_name_font(),
                                      false, white),
                      0)
                << kind;
        }
    }
    // The smallest window: three names of 34 pixels, two padlocks, after a
    // narrower counter.
    ui_set_window(336, 216);
    EXPECT_EQ(tape_counter_field().w, 47);
    EXPECT_EQ(status_name_field(0).x, 71);
    EXPECT_EQ(status_name_field(1).x, 140);
    EXPECT_EQ(status_name_field(2).x, 231);
    EXPECT_EQ(status_name_field(0).w, 34 + compact_mark_width);
    EXPECT_EQ(status_name_field(2).w, 34);
}

// A name too wide for its field ends with "..." after its last whole
// letter that fits, at every zoom; the cartridge name shows at zoom 1 too.
TEST_F(StatusBarTest, ANameTooWideEndsWithDotsAfterAWholeLetter)
{
    tape_name = "my-favourite-game-tape.k7";
    disk_name = "with space \xe9.fd";
    cartridge_name = "rainbow.rom";
    for (const int width : {336, 672, 1008, 1344}) {
        SCOPED_TRACE(width);
        ui_set_window(width, 216 * width / 336);
        redraw_status_bar();
        TTF_Font* font = status_name_font();
        EXPECT_EQ(font, width == 336 ? font_sans_9 : font_sans_11);
        const std::string* names[] = {&tape_name, &disk_name, &cartridge_name};
        for (int kind = 0; kind < 3; ++kind) {
            const SDL_Rect field = status_name_field(kind);
            const int room = text_field_visible(field.w);
            const std::string shown = fitted_text(names[kind]->c_str(), font, room);
            int w = 0, h = 0;
            ASSERT_EQ(TTF_SizeText(font, shown.c_str(), &w, &h), 0);
            EXPECT_LE(w, room) << shown;
            int whole = 0;
            ASSERT_EQ(TTF_SizeText(font, names[kind]->c_str(), &whole, &h), 0);
            if (whole <= room) {
                EXPECT_EQ(shown, *names[kind]);
            } else {
                // a start of the name, then the dots; one letter more would not fit
                ASSERT_GE(shown.size(), 4u) << shown;
                ASSERT_EQ(shown.substr(shown.size() - 3), "...");
                const std::string start = shown.substr(0, shown.size() - 3);
                EXPECT_EQ(names[kind]->rfind(start, 0), 0u) << shown;
                std::size_t kept = start.size();
                while (kept < names[kind]->size() && std::string(" .").find((*names[kind])[kept]) != std::string::npos)
                    ++kept;  // left out before the dots
                const std::string longer = names[kind]->substr(0, kept + 1) + "...";
                ASSERT_EQ(TTF_SizeText(font, longer.c_str(), &w, &h), 0);
                EXPECT_GT(w, room) << longer;
            }
            EXPECT_EQ(text_mismatches(status_bar_surface, field, shown.c_str(), font, false, white), 0) << kind;
        }
    }
    ui_set_window(672, 432);
    redraw_status_bar();
    EXPECT_EQ(fitted_text(tape_name.c_str(), font_sans_11, text_field_visible(100)), "my-favourite-...");
    EXPECT_EQ(fitted_text(cartridge_name.c_str(), font_sans_11, text_field_visible(100)), "rainbow.rom");
    ui_set_window(336, 216);
    EXPECT_EQ(fitted_text(cartridge_name.c_str(), font_sans_9, text_field_visible(34)), "rain...");
    EXPECT_EQ(fitted_text("???.k7", font_sans_9, text_field_visible(34)), "???...");
    EXPECT_EQ(fitted_text("a b c d e f g h i j k", font_sans_11, 30), "a b...");
    // Too narrow even for the dots: nothing rather than a cut letter.
    EXPECT_EQ(fitted_text("abc", font_sans_11, 5), "");
    EXPECT_EQ(fitted_text("", font_sans_11, 50), "");
}

// Pixels of the 8 x rows cells of `glyph` at (x, y) on a white field that
// are not what the glyph paints there.
int glyph_mismatches(int x, int y, const uint32_t* glyph, int rows)
{
    int wrong = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 8; ++c) {
            const uint32_t code = (glyph[r] >> (2 * c)) & 3u;
            const PictureColour ink = code == 1 ? colour_glyph_black : colour_glyph_grey;
            const SDL_Color want = code == 0 ? white : SDL_Color{ink.r, ink.g, ink.b, 0};
            wrong += !same_colour(pixel_colour(status_bar_surface, x + c, y + r), want);
        }
    return wrong;
}

// At zoom 1 a tape and a disk in their drives show their padlocks and the
// three names a readable start each, as much as they showed before the
// padlocks came ("sna...", "pai...", "rain..."): the padlock is the bare
// glyph after the name, lies apart from every icon and switches the
// protection when pressed. The wider layouts keep their buttons.
TEST_F(StatusBarTest, AtZoomOneThePadlocksLeaveEveryNameAReadableStart)
{
    std::FILE* saved_disk = disk_file;
    tape_file = std::tmpfile();
    disk_file = std::tmpfile();
    ASSERT_NE(tape_file, nullptr);
    ASSERT_NE(disk_file, nullptr);
    tape_name = "snake.k7";
    disk_name = "paint.fd";
    cartridge_name = "rainbow.rom";
    settings.tape_write_protect = 1;
    settings.disk_write_protect = 1;
    ui_set_window(336, 216);
    redraw_status_bar();
    const std::string* names[] = {&tape_name, &disk_name, &cartridge_name};
    const char* starts[] = {"sna...", "pai...", "rain..."};
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        const SDL_Rect text = status_name_text_field(kind);
        EXPECT_EQ(fitted_text(names[kind]->c_str(), status_name_font(), text_field_visible(text.w)), starts[kind]);
        EXPECT_EQ(text_mismatches(status_bar_surface, text, starts[kind], status_name_font(), false, white), 0);
    }
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        const SDL_Rect mark = status_protection_mark(kind);
        const SDL_Rect field = status_name_field(kind);
        ASSERT_GT(mark.w, 0);
        EXPECT_EQ(mark.x + mark.w, field.x + field.w);
        EXPECT_GE(mark.x, status_name_text_field(kind).x + status_name_text_field(kind).w);
        for (const HotSpot& icon : status_hotspots)
            EXPECT_TRUE(mark.x + mark.w <= status_icon_x(icon) || status_icon_x(icon) + icon.w <= mark.x);
        EXPECT_EQ(glyph_mismatches(mark.x, mark.y + 3, glyph_lock.data(), 10), 0);
        // Pressed, the drive is written to and the open padlock shows.
        click_at(mark.x + mark.w / 2, mark.y + mark.h / 2);
        EXPECT_EQ(kind == 0 ? settings.tape_write_protect : settings.disk_write_protect, 0);
        EXPECT_EQ(glyph_mismatches(mark.x, mark.y + 3, glyph_unlocked.data(), 10), 0);
    }
    // From zoom 2 on, the padlock buttons at the ends of 100-pixel fields.
    for (const int width : {672, 1008}) {
        ui_set_window(width, 216 * width / 336);
        redraw_status_bar();
        for (int kind = 0; kind < 3; ++kind)
            EXPECT_EQ(status_name_field(kind).w, 100);
        const SDL_Rect mark = status_protection_mark(1);
        EXPECT_EQ(mark.w, ui_images[image_writable].normal->w);
        EXPECT_EQ(picture_mismatches(status_bar_surface, mark.x, mark.y, ui_images[image_writable].normal), 0);
    }
    std::fclose(disk_file);
    disk_file = saved_disk;
    settings.tape_write_protect = 1;
    settings.disk_write_protect = 1;
}

// A UTF-8 host name shows in Latin-1: its accented letters as themselves,
// a character Latin-1 lacks as "?".
TEST_F(StatusBarTest, AUtf8NameShowsInLatinOne)
{
    disk_name = "with space \xc3\xa9.fd";  // "é" in UTF-8
    tape_name = "\xe6\x97\xa5.k7";        // a CJK character
    redraw_status_bar();
    EXPECT_EQ(field_mismatches(status_name_field(1), "with space \xe9.fd"), 0);
    EXPECT_EQ(field_mismatches(status_name_field(0), "?.k7"), 0);
}

TEST_F(StatusBarTest, AWindowWiderThanTheBarLeavesTheRightIconsOutside)
{
    ui_set_window(2200, 432);
    redraw_status_bar();  // icons at 2131 and 2183 fall outside the 2048-pixel bar
    EXPECT_EQ(status_bar_surface->w, status_bar_width);
    EXPECT_EQ(raw_pixel(status_bar_surface, 2047, 10), colour_light_grey);
    EXPECT_EQ(raw_pixel(status_bar_surface, 2047, 19), colour_white);
    EXPECT_EQ(picture_mismatches(status_bar_surface, 56, 2, ui_images[95].normal), 0);
    EXPECT_EQ(ui_mode, ui_none);  // no copy was reported as failed
}

}  // namespace
