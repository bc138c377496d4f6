/*
 * Draws the pictures of the interface's buttons and keyboard keys in memory, each as a normal and
 * a pressed surface, and keeps the pairs in ui_images. A bevelled shape is first painted into a
 * plain RGB buffer, converted to the display format, and then given a packed glyph or a text label
 * drawn straight onto both surfaces. build_button_images works through button_defs and also hands
 * the sizes to the hot spot tables, while build_key_images takes its sizes from key_hotspots. The
 * building functions nest and take PanelLock again at several levels, so the same thread must be
 * able to take that lock repeatedly. The video mode and the fonts have to be ready before either
 * runs.
 */
#include "ui/images.h"

#include <vector>

#include "debugger/disassembly_page.h"
#include "shell/app.h"
#include "shell/messages.h"
#include "ui/drawing.h"
#include "ui/joystick_page.h"
#include "ui/keyboard_page.h"
#include "ui/panel.h"
#include "ui/settings_page.h"
#include "ui/status_bar.h"

// Each entry owns its two surfaces. Rebuilding a picture frees the old ones, so a surface pointer
// copied from here must not be kept across a rebuild. Keys use their key number as index, buttons
// their image constant.
std::array<ImagePair, ui_image_count> ui_images{};

// A label starting with '[' is not shown as text: its second character selects a glyph in
// build_button_images. Other labels are rendered as they stand. The sizes are pixels and also
// become the sizes of the hot spots that use the same image.
const std::array<ButtonDef, 20> button_defs = {{
    {"[haut]", 22, 22, image_arrow_up},
    {"[gauche]", 22, 22, image_arrow_left},
    {"[droite]", 22, 22, image_arrow_right},
    {"[bas]", 22, 22, image_arrow_down},
    {"Action", 44, 18, image_fire},
    {"[X]", 16, 15, image_close},
    {"[prev]", 16, 8, image_previous},
    {"[next]", 16, 8, image_next},
    {"Options", 50, 16, image_options},
    {"?", 15, 16, image_about},
    {" ", 10, 10, image_small},
    {"k7", 22, 16, image_tape},
    {"fd", 22, 16, image_disk},
    {"memo", 44, 16, image_memo},
    {"moyen", 70, 20, image_medium_first},
    {"moyen", 70, 20, image_medium_second},
    {"grand", 214, 20, image_wide_first},
    {"grand", 214, 20, image_wide_second},
    {"[lock]", 16, 15, image_protected},
    {"[open]", 16, 15, image_writable},
}};

// Its size is filled in by build_button_images from the button_defs entry with the same image.
HotSpot close_hotspot = {"X", -20, 4, 0, 0, close_button_image};

// '#' glyph black, '+' glyph grey, '.' untouched.
const std::array<uint32_t, 16> glyph_up = glyph_art::make({
    ".......+........",
    "......+++.......",
    ".....+++++......",
    "....+++++++.....",
    "...+++++++++....",
    "..+++++++++++...",
    ".......#........",
    ".......#........",
    ".......#........",
    ".......#........",
    ".......#........",
    ".......#........",
    ".......#........",
    ".......#........",
    ".......#........",
    "................",
});

const std::array<uint32_t, 16> glyph_down = glyph_art::make({
    "................",
    ".......#........",
    ".......#........",
    ".......#........",
    ".......#........",
    ".......#........",
    ".......#........",
    ".......#........",
    ".......#........",
    ".......#........",
    "..+++++++++++...",
    "...+++++++++....",
    "....+++++++.....",
    ".....+++++......",
    "......+++.......",
    ".......+........",
});

const std::array<uint32_t, 16> glyph_left = glyph_art::make({
    "................",
    "................",
    "................",
    "................",
    "...+............",
    "..++............",
    ".+++............",
    "++++##########..",
    ".+++............",
    "..++............",
    "...+............",
    "................",
    "................",
    "................",
    "................",
    "................",
});

const std::array<uint32_t, 16> glyph_right = glyph_art::make({
    "................",
    "................",
    "................",
    "................",
    "..........+.....",
    "..........++....",
    "..........+++...",
    "##########++++..",
    "..........+++...",
    "..........++....",
    "..........+.....",
    "................",
    "................",
    "................",
    "................",
    "................",
});

const std::array<uint32_t, 16> glyph_return = glyph_art::make({
    "................",
    "...+............",
    "..++............",
    ".+++............",
    "++++##########..",
    ".+++.........#..",
    "..++.........#..",
    "...+.........#..",
    ".............#..",
    ".............#..",
    ".............#..",
    ".............#..",
    "......########..",
    "................",
    "................",
    "................",
});

// These rows are only 8 columns wide, but draw_glyph reads 16 from every row, so the upper half of
// each packed row has to stay zero.
const std::array<uint32_t, 8> glyph_cross = glyph_art::make({
    "##....##",
    "###..###",
    ".######.",
    "..####..",
    "..####..",
    ".######.",
    "###..###",
    "##....##",
});

// Just two rows: the row count passed to draw_glyph must not exceed the array's length, since
// nothing there checks it.
const std::array<uint32_t, 2> glyph_prev = glyph_art::make({
    "....#...",
    "...###..",
});

const std::array<uint32_t, 2> glyph_next = glyph_art::make({
    "...###..",
    "....#...",
});

// A padlock, shut (a drive write-protected) and open (written to).
const std::array<uint32_t, 10> glyph_lock = glyph_art::make({
    "..####..",
    ".#....#.",
    ".#....#.",
    ".#....#.",
    "########",
    "#++++++#",
    "#++##++#",
    "#++##++#",
    "#++++++#",
    "########",
});

const std::array<uint32_t, 10> glyph_unlocked = glyph_art::make({
    "..####..",
    ".#....#.",
    ".#......",
    ".#......",
    "########",
    "#++++++#",
    "#++##++#",
    "#++##++#",
    "#++++++#",
    "########",
});

namespace {

// A picture in the build format: 3 bytes a pixel (red, green, blue), top row first.
struct RgbPicture {
    int w;
    int h;
    // Rows follow one another without padding, so pixel (x, y) starts at byte 3 * (y * w + x) and
    // the pitch is 3 * w.
    std::vector<uint8_t> bytes;

    // Both sizes must be positive: the byte count is computed unsigned, so a negative size would
    // turn into a huge one. The image builders return before this for sizes of 0 or less.
    RgbPicture(int width, int height, PictureColour fill) : w(width), h(height), bytes(3u * width * height)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                set(x, y, fill);
    }
    void set(int x, int y, PictureColour c)
    {
        // Points outside the picture are dropped, which lets the key drawing use fixed offsets
        // from the edges even when a key is very small.
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        uint8_t* p = &bytes[3u * (static_cast<std::size_t>(y) * w + x)];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    void span(int y, int x0, int x1, PictureColour c)  // x0..x1 inclusive
    {
        // Draws nothing when x1 is less than x0, as with span(1, 2, w - 3, ...) for w = 4, which
        // asks for 2 to 1.
        for (int x = x0; x <= x1; ++x)
            set(x, y, c);
    }
    PictureColour get(int x, int y) const
    {
        const uint8_t* p = &bytes[3u * (static_cast<std::size_t>(y) * w + x)];
        return {p[0], p[1], p[2]};
    }
};

// The picture in the window's display format, or null.
SDL_Surface* to_display_format(RgbPicture& picture)
{
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
    const Uint32 rmask = 0xFF0000, gmask = 0x00FF00, bmask = 0x0000FF;
#else
    // SDL reads the three bytes as one number. On a little-endian machine the first byte, red, is
    // the lowest, hence the reversed masks.
    const Uint32 rmask = 0x0000FF, gmask = 0x00FF00, bmask = 0xFF0000;
#endif
    // This surface borrows the picture's bytes instead of copying them, so the picture must
    // outlive it.
    SDL_Surface* raw = SDL_CreateRGBSurfaceFrom(picture.bytes.data(), picture.w, picture.h, 24, 3 * picture.w, rmask,
                                                gmask, bmask, 0);
    if (!raw)
        return nullptr;
    // The conversion makes a copy with its own pixels, after which both the borrowed surface and
    // the RGB buffer can go. It needs the video mode to be set, and its null result on failure is
    // passed on to the caller.
    SDL_Surface* converted = SDL_DisplayFormat(raw);
    SDL_FreeSurface(raw);
    return converted;
}

void release_pair(ImagePair& pair)
{
    if (pair.normal)
        SDL_FreeSurface(pair.normal);
    if (pair.pressed)
        SDL_FreeSurface(pair.pressed);
    // Clearing the pointers keeps a later release from freeing the same surfaces twice, and leaves
    // an empty pair if the rebuild stops early.
    pair = ImagePair{};
}

// The order of the tests settles the corners. In a 22 x 22 button, (0, 21) is face because the
// left edge is tested first, (21, 21) is dark, (1, 20) is shadow because the bottom is tested
// before the highlight, and (1, 1) is highlight.
PictureColour button_pixel(int x, int y, int w, int h)
{
    if (x == 0 || y == 0)
        return colour_face;
    if (y == h - 1 || x == w - 1)
        return colour_dark;
    if (y == h - 2 || x == w - 2)
        return colour_shadow;
    if (y == 1 || x == 1)
        return colour_highlight;
    return colour_face;
}

// Checks nothing: the caller must have locked the surface, clipped x and y to it, and mapped value
// to its pixel format. Rows are stepped by pitch, which is in bytes and may exceed the visible
// width.
void put_pixel(SDL_Surface* surface, int x, int y, Uint32 value)
{
    Uint8* p = static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel;
    switch (surface->format->BytesPerPixel) {
    case 1:
        *p = static_cast<Uint8>(value);
        break;
    case 2:
        *reinterpret_cast<Uint16*>(p) = static_cast<Uint16>(value);
        break;
    case 3:
        // No integer type is 3 bytes wide, and a 4-byte write would spill into the next pixel, so
        // the bytes go one by one. On a little-endian machine 0x112233 is stored as 33 22 11.
        if (SDL_BYTEORDER == SDL_BIG_ENDIAN) {
            p[0] = static_cast<Uint8>(value >> 16);
            p[1] = static_cast<Uint8>(value >> 8);
            p[2] = static_cast<Uint8>(value);
        } else {
            p[0] = static_cast<Uint8>(value);
            p[1] = static_cast<Uint8>(value >> 8);
            p[2] = static_cast<Uint8>(value >> 16);
        }
        break;
    default:
        *reinterpret_cast<Uint32*>(p) = value;
        break;
    }
}

template <std::size_t N>
void set_sizes(std::array<HotSpot, N>& table, const ButtonDef& def)
{
    // There is no early exit, because several spots may share one image. Spots with another image
    // keep their size.
    for (HotSpot& spot : table) {
        if (spot.image == def.image) {
            spot.w = def.w;
            spot.h = def.h;
        }
    }
}

// Renders a label in the normal style (a title field may have left the font
// bold) and copies it onto both pictures of a pair. A failed rendering is
// reported with render_code and ends the caller's work (false); a failed
// copy is reported with its code, when it has one, and drawing goes on.
bool draw_label(const ImagePair& pair, TTF_Font* font, const char* text, int x, int y, int render_code,
                int normal_code, int pressed_code)
{
    if (font)
        TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
    // The result is text_scratch, which the next rendering replaces, so it is neither freed nor
    // kept here.
    SDL_Surface* label = render_text(font, text, text_black);
    if (!label) {
        show_sdl_error(render_code);
        return false;
    }
    // A missing picture also counts as a failed copy, so a pair whose conversion failed is noticed
    // here. A code of 0 means the failure goes unreported.
    if (copy_picture(label, pair.normal, x, y) < 0 && normal_code)
        show_sdl_error(normal_code);
    if (copy_picture(label, pair.pressed, x, y) < 0 && pressed_code)
        show_sdl_error(pressed_code);
    return true;
}

void draw_glyph_pair(const ImagePair& pair, const uint32_t* glyph, int x, int rows)
{
    draw_glyph(pair.normal, glyph, x, rows);
    draw_glyph(pair.pressed, glyph, x, rows);
}

}  // namespace

void build_button_image(int index, int w, int h)
{
    if (index < 0 || index >= ui_image_count)
        return;
    PanelLock lock;
    ImagePair& pair = ui_images[index];
    // The old pair goes before the size is checked, so a size of 0 or less leaves the entry empty
    // rather than with an outdated picture.
    release_pair(pair);
    if (w <= 0 || h <= 0)
        return;
    RgbPicture normal(w, h, colour_face);
    RgbPicture pressed(w, h, colour_face);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const PictureColour c = button_pixel(x, y, w, h);
            normal.set(x, y, c);
            // The turn moves the dark bottom and right edges to the top and left, which makes the
            // button look pushed in. For 22 x 22, the dark pixel (21, 21) lands on (0, 0).
            pressed.set(w - 1 - x, h - 1 - y, c);  // turned by 180 degrees
        }
    }
    pair.normal = to_display_format(normal);
    pair.pressed = to_display_format(pressed);
}

// Paints a key with cut corners instead of the square bevel of build_button_image, with the same
// release and size rules. Unlike that function, it reports failed conversions itself.
void build_key_image(int index, int w, int h)
{
    if (index < 0 || index >= ui_image_count)
        return;
    PanelLock lock;
    ImagePair& pair = ui_images[index];
    release_pair(pair);
    if (w <= 0 || h <= 0)
        return;

    RgbPicture normal(w, h, colour_face);
    normal.span(1, 2, w - 3, colour_highlight);
    normal.span(2, 1, 2, colour_highlight);
    normal.span(2, w - 3, w - 2, colour_shadow);
    // The straight part of the sides; the rows above and below it form the corners. With h = 22 it
    // covers rows 3 to 16, the lower corners take 17 to 19, and the last two rows stay plain face.
    // Below h = 9 the loop does not run.
    for (int y = 3; y <= h - 6; ++y) {
        normal.set(1, y, colour_highlight);
        normal.set(w - 2, y, colour_shadow);
        normal.set(w - 1, y, colour_dark);
    }
    normal.set(1, h - 5, colour_highlight);
    normal.set(2, h - 5, colour_shadow);
    normal.span(h - 5, w - 3, w - 2, colour_shadow);
    normal.set(w - 1, h - 5, colour_dark);
    normal.span(h - 4, 2, w - 3, colour_shadow);
    normal.span(h - 4, w - 2, w - 1, colour_dark);
    normal.span(h - 3, 3, w - 2, colour_dark);

    // Sunken: one pixel higher and further left, light and dark swapped.
    RgbPicture pressed(w, h, colour_face);
    // With h = 22 the sunken outline occupies rows 0 to 18 where the raised one has 1 to 19. Its
    // columns likewise run from 0 to w - 2 instead of 1 to w - 1.
    pressed.span(0, 1, w - 4, colour_dark);
    pressed.span(1, 0, 1, colour_dark);
    pressed.span(1, 2, w - 3, colour_shadow);
    pressed.set(0, 2, colour_dark);
    pressed.span(2, 1, 2, colour_shadow);
    pressed.set(w - 3, 2, colour_shadow);
    pressed.set(w - 2, 2, colour_highlight);
    for (int y = 3; y <= h - 6; ++y) {
        pressed.set(0, y, colour_dark);
        pressed.set(1, y, colour_shadow);
        pressed.set(w - 2, y, colour_highlight);
    }
    pressed.span(h - 5, 1, 2, colour_shadow);
    pressed.span(h - 5, w - 3, w - 2, colour_highlight);
    pressed.span(h - 4, 2, w - 3, colour_highlight);

    pair.normal = to_display_format(normal);
    // Returning here leaves the pressed picture null as well, so one failure gives one report. If
    // only the pressed picture fails, the normal one is kept.
    if (!pair.normal) {
        show_sdl_error(sdl_error_picture_create);
        return;
    }
    pair.pressed = to_display_format(pressed);
    if (!pair.pressed)
        show_sdl_error(sdl_error_pressed_picture_create);
}

// Draws `rows` packed rows with the glyph's left column at x and its first row at `top`. A null
// surface is skipped silently, so callers can pass pictures whose creation failed.
void draw_glyph(SDL_Surface* surface, const uint32_t* glyph, int x, int rows, int top)
{
    if (!surface || !glyph)
        return;
    PanelLock lock;
    // Pixels are written directly, which SDL allows only on a locked surface. From here on no path
    // may leave before the unlock.
    if (SDL_LockSurface(surface) < 0) {
        show_sdl_error(sdl_error_glyph_lock);
        return;
    }
    // The colours are mapped per surface, because put_pixel stores the value as it is in that
    // surface's format.
    const Uint32 black = SDL_MapRGB(surface->format, colour_glyph_black.r, colour_glyph_black.g, colour_glyph_black.b);
    const Uint32 grey = SDL_MapRGB(surface->format, colour_glyph_grey.r, colour_glyph_grey.g, colour_glyph_grey.b);
    for (int i = 0; i < rows; ++i) {
        const int y = top + i;
        if (y < 0 || y >= surface->h)
            continue;
        for (int c = 0; c < 16; ++c) {
            const int px = x + c;
            // Glyphs may be wider than their button. At x = 4 on a 16-pixel button, columns 0 to
            // 11 land on 4 to 15 and columns 12 to 15 are skipped.
            if (px < 0 || px >= surface->w)
                continue;
            // Two bits per column, leftmost column in the lowest bits: column 7 sits in bits 14
            // and 15. The low bit means black, the high bit grey, and 0 leaves the button's face
            // showing. Were both set, grey would win, being written last.
            const uint32_t code = (glyph[i] >> (2 * c)) & 3u;
            if (code & 1u)
                put_pixel(surface, px, y, black);
            if (code & 2u)
                put_pixel(surface, px, y, grey);
        }
    }
    SDL_UnlockSurface(surface);
}

void build_button_images()
{
    PanelLock lock;
    for (const ButtonDef& def : button_defs) {
        // Copying the sizes into the tables keeps the hot spots as large as their pictures, so a
        // size needs changing only in button_defs.
        set_sizes(keyboard_layout_buttons, def);
        set_sizes(joystick_layout_buttons, def);
        set_sizes(status_hotspots, def);
        set_sizes(settings_hotspots, def);
        set_sizes(disasm_buttons, def);
        if (close_hotspot.image == def.image) {
            close_hotspot.w = def.w;
            close_hotspot.h = def.h;
        }
        build_button_image(def.image, def.w, def.h);
        const ImagePair& pair = ui_images[def.image];
        // Only the character after the bracket counts: "[haut]" gives the up arrow through 'h',
        // and "[X]" matches no case and falls to the cross. A new glyph label therefore needs a
        // second character not yet taken.
        if (def.label[0] == '[') {
            switch (def.label[1]) {
            case 'b': draw_glyph_pair(pair, glyph_down.data(), 4, 16); break;
            case 'd': draw_glyph_pair(pair, glyph_right.data(), 4, 16); break;
            case 'g': draw_glyph_pair(pair, glyph_left.data(), 4, 16); break;
            case 'h': draw_glyph_pair(pair, glyph_up.data(), 4, 16); break;
            case 'n': draw_glyph_pair(pair, glyph_next.data(), 4, 2); break;
            case 'p': draw_glyph_pair(pair, glyph_prev.data(), 4, 2); break;
            case 'l': draw_glyph_pair(pair, glyph_lock.data(), 4, static_cast<int>(glyph_lock.size())); break;
            case 'o': draw_glyph_pair(pair, glyph_unlocked.data(), 4, static_cast<int>(glyph_unlocked.size())); break;
            default: draw_glyph_pair(pair, glyph_cross.data(), 4, 8); break;
            }
            continue;
        }
        // A label that cannot be rendered ends the whole run, so the entries after it get neither
        // pictures nor hot spot sizes from this call.
        if (!draw_label(pair, font_sans_11, def.label, 4, 1, 25, 26, 27))
            return;
    }
}

// Rebuilds the picture of one key, whose number k must be a valid index into key_hotspots, as it
// is used unchecked. A null or empty label leaves a blank key. The result is false only when the
// label text could not be rendered; a failed picture is reported by build_key_image and still
// gives true.
bool build_key_picture(int k, const char* label)
{
    PanelLock lock;
    const HotSpot& key = key_hotspots[k];
    build_key_image(k, key.w, key.h);
    if (!label || label[0] == '\0')
        return true;
    const ImagePair& pair = ui_images[k];
    if (label[0] == '[') {
        switch (label[1]) {
        case 'd': draw_glyph_pair(pair, glyph_right.data(), 5, 16); break;
        case 'g': draw_glyph_pair(pair, glyph_left.data(), 5, 16); break;
        case 'h': draw_glyph_pair(pair, glyph_up.data(), 5, 16); break;
        case 'b': draw_glyph_pair(pair, glyph_down.data(), 5, 16); break;
        // Any bracketed label without one of the four arrow letters gets the return arrow.
        default: draw_glyph_pair(pair, glyph_return.data(), 5, 16); break;
        }
        return true;
    }
    // No failure code is assigned to the key label copy; a missing
    // picture is reported where it is used.
    return draw_label(pair, font_sans_9, label, 3, 2, 24, 0, 0);
}

void build_key_images()
{
    PanelLock lock;
    // Stops at the first label that fails to render, so a font problem is not reported again for
    // every remaining key. The label string lasts until the call has finished, which keeps the
    // pointer from c_str() valid throughout.
    for (int k = 0; k < static_cast<int>(key_hotspots.size()); ++k)
        if (!build_key_picture(k, key_shown_label(k).c_str()))
            return;
}
