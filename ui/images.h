// The interface pictures: buttons, icons, key caps (normal and pressed).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <SDL.h>

struct ImagePair {
    SDL_Surface* normal = nullptr;
    SDL_Surface* pressed = nullptr;
};

// Placement of one clickable picture on a surface. A negative x or y counts
// from the right or bottom edge where the table's user says so.
struct HotSpot {
    const char* label;
    int x;
    int y;
    int w;
    int h;
    int image;
};

struct ButtonDef {
    char label[20];
    int32_t w;
    int32_t h;
    int32_t image;
};

// 0..83 the key caps of the keyboard page (by key), then the buttons.
enum ImageSlot : int {
    image_arrow_up = 84,
    image_arrow_left,
    image_arrow_right,
    image_arrow_down,
    image_fire,
    image_close,
    image_previous,
    image_next,
    image_options,
    image_about,
    image_small,
    image_tape,
    image_disk,
    image_memo,
    image_medium_first,
    image_medium_second,
    image_wide_first,   // the mapping pages' "restore standard layout"
    image_wide_second,  // and "save customized layout"
    image_protected,    // the status bar's marks: a drive write-protected
    image_writable,     // and a drive written to
    ui_image_count,
};
constexpr int first_button_image = image_arrow_up;
constexpr int close_button_image = image_close;
extern std::array<ImagePair, ui_image_count> ui_images;

extern const std::array<ButtonDef, 20> button_defs;
extern HotSpot close_hotspot;  // x counts from the box's right edge

// Picture colours (red, green, blue).
struct PictureColour {
    uint8_t r, g, b;
};
constexpr PictureColour colour_highlight = {255, 255, 255};
constexpr PictureColour colour_face = {200, 208, 212};
constexpr PictureColour colour_shadow = {128, 128, 128};
constexpr PictureColour colour_dark = {64, 64, 64};
constexpr PictureColour colour_glyph_black = {0, 0, 0};
constexpr PictureColour colour_glyph_grey = {96, 96, 96};

// Glyphs: 16 pixels a row, 2 bits a pixel, the lowest two bits leftmost;
// code 1 paints glyph black, 2 and 3 glyph grey, 0 leaves the pixel.
namespace glyph_art {
template <std::size_t N>
constexpr std::array<uint32_t, N> make(const char* const (&rows)[N])
{
    std::array<uint32_t, N> out{};
    for (std::size_t r = 0; r < N; ++r) {
        uint32_t word = 0;
        for (int c = 0; c < 16 && rows[r][c] != '\0'; ++c) {
            const uint32_t code = rows[r][c] == '#' ? 1u : rows[r][c] == '+' ? 2u : 0u;
            word |= code << (2 * c);
        }
        out[r] = word;
    }
    return out;
}
}  // namespace glyph_art

extern const std::array<uint32_t, 16> glyph_up;
extern const std::array<uint32_t, 16> glyph_down;
extern const std::array<uint32_t, 16> glyph_left;
extern const std::array<uint32_t, 16> glyph_right;
extern const std::array<uint32_t, 16> glyph_return;
extern const std::array<uint32_t, 8> glyph_cross;
extern const std::array<uint32_t, 2> glyph_prev;
extern const std::array<uint32_t, 2> glyph_next;
extern const std::array<uint32_t, 10> glyph_lock;
extern const std::array<uint32_t, 10> glyph_unlocked;

void build_button_images();
void build_key_images();
// Builds (or re-builds) key picture k with a label; false when rendering the
// label failed (reported).
bool build_key_picture(int k, const char* label);
// Builds (or re-builds, releasing the old pair) one picture pair without label.
void build_button_image(int index, int w, int h);
void build_key_image(int index, int w, int h);
// Paints glyph rows 0..rows-1 on picture rows top.., columns x..x+15.
void draw_glyph(SDL_Surface* surface, const uint32_t* glyph, int x, int rows, int top = 3);
