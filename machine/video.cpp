#include "machine/video.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "machine/host.h"
#include "machine/memory_map.h"
#include "machine/run_loop.h"

std::array<uint32_t, 16> palette_pixels{};
std::array<int, 673> column_table{};
FrameDrawing frame_drawing = FrameDrawing::drawn;
bool picture_changed = true;

namespace {

constexpr int first_picture_line = 56;
constexpr int last_picture_line = 255;
constexpr int last_column = 41;
constexpr int half_pixels_per_column = 16;
constexpr int page_size = 0x4000;
constexpr int page_half = 0x2000;

// 4-bit component -> 8-bit host intensity.
constexpr std::array<int, 16> intensity = {
    0, 60, 90, 110, 130, 148, 165, 180, 193, 205, 215, 225, 230, 235, 240, 255,
};

// 0xRRGGBB of every colour set so far, -1 for a colour never set (its pixel
// stays 0 until it is).
std::array<int32_t, 16> palette_rgb = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
};

// Set by invalidate_picture until a frame is drawn from its top: the frame
// buffer may not hold the last frame's picture, so a frame cannot start
// being drawn from the middle.
bool picture_stale = true;
// Set when the frame in progress began being drawn at its top.
bool drawing_from_top = false;
// Set while the frame in progress is unchanged but will be replaced before
// a present: a change makes it one not shown rather than one drawn.
bool frame_superseded = false;

// Drawing state.
FrameBuffer buffer;
bool drawable = false;
int picture_end_row = 0;            // the row after the last one of the picture
int line_row = 0;                   // row being drawn
int out_x = 0;                      // next host pixel to write in that row
int column = 0;                     // 0..41, next column of the line
int video_offset = 0;               // offset in each half of the displayed page

// Draws one picture column from its two video bytes; `ends` is the column
// table from the column's first half-pixel on. Returns the new output pointer.
using ColumnRenderer = uint32_t* (*)(uint32_t* out, const uint32_t* line, const int* ends,
                                     uint8_t low, uint8_t high);

// Host pixels per half-pixel when the window width is a whole multiple of
// 672 (the column table then steps evenly), else 0.
int uniform_scale = 1;

// Count pixels of exactly Run host pixels each: the even case, with stores
// the compiler can unroll.
template <int Count, int Run, typename ColourOf>
inline uint32_t* emit_runs(uint32_t* out, ColourOf colour_of)
{
    for (int j = 0; j < Count; ++j) {
        const uint32_t pixel = palette_pixels[colour_of(j)];
        for (int k = 0; k < Run; ++k)
            out[k] = pixel;
        out += Run;
    }
    return out;
}

// Emits Count pixels of Width half-pixels each; colour_of(j) gives pixel j's
// palette index.
template <int Count, int Width, typename ColourOf>
inline uint32_t* emit_pixels(uint32_t* out, const uint32_t* line, const int* ends,
                             ColourOf colour_of)
{
    switch (uniform_scale) {
    case 1:
        return emit_runs<Count, Width>(out, colour_of);
    case 2:
        return emit_runs<Count, 2 * Width>(out, colour_of);
    default:
        break;
    }
    for (int j = 0; j < Count; ++j) {
        const uint32_t pixel = palette_pixels[colour_of(j)];
        const uint32_t* end = line + ends[(j + 1) * Width];
        while (out < end)
            *out++ = pixel;
    }
    return out;
}

// 320 x 200, two colours in each 8 pixels: foreground and background from L.
uint32_t* render_default(uint32_t* out, const uint32_t* line, const int* ends, uint8_t low,
                         uint8_t high)
{
    const int fore = ((low >> 3) & 7) | ((low & 0x40) ? 0 : 8);
    const int back = (low & 7) | ((low & 0x80) ? 0 : 8);
    return emit_pixels<8, 2>(out, line, ends,
                             [=](int j) { return ((high >> (7 - j)) & 1) ? fore : back; });
}

// 320 x 200, 4 colours: one bit from each byte.
uint32_t* render_bitplanes(uint32_t* out, const uint32_t* line, const int* ends, uint8_t low,
                           uint8_t high)
{
    return emit_pixels<8, 2>(out, line, ends, [=](int j) {
        return (((high >> (7 - j)) & 1) << 1) | ((low >> (7 - j)) & 1);
    });
}

// 320 x 200, 4 colours, two bits per pixel: H then L.
uint32_t* render_bit_pairs(uint32_t* out, const uint32_t* line, const int* ends, uint8_t low,
                           uint8_t high)
{
    return emit_pixels<8, 2>(out, line, ends, [=](int j) {
        const int byte = j < 4 ? high : low;
        return (byte >> (6 - 2 * (j & 3))) & 3;
    });
}

// 160 x 200, 16 colours: one nibble per pixel.
uint32_t* render_nibbles(uint32_t* out, const uint32_t* line, const int* ends, uint8_t low,
                         uint8_t high)
{
    return emit_pixels<4, 4>(out, line, ends, [=](int j) {
        const int byte = j < 2 ? high : low;
        return (j & 1) ? (byte & 15) : (byte >> 4);
    });
}

// 640 x 200, 2 colours: H then L, one bit per pixel.
uint32_t* render_high_resolution(uint32_t* out, const uint32_t* line, const int* ends,
                                 uint8_t low, uint8_t high)
{
    return emit_pixels<16, 1>(out, line, ends, [=](int j) {
        return j < 8 ? (high >> (7 - j)) & 1 : (low >> (15 - j)) & 1;
    });
}

ColumnRenderer column_renderer = render_default;
// The $E7DC value that chose column_renderer (0 for the default renderer):
// the reset chooses the default one whatever $E7DC holds.
uint8_t renderer_mode = 0x00;

uint32_t host_pixel(int32_t rgb) { return machine_host.pixel_of(static_cast<uint32_t>(rgb)); }

void remap_palette()
{
    for (std::size_t n = 0; n < palette_rgb.size(); ++n) {
        if (palette_rgb[n] >= 0)
            palette_pixels[n] = host_pixel(palette_rgb[n]);
    }
}

bool fit_for_drawing(const FrameBuffer& frame)
{
    return frame.pixels && frame.width > 0 && frame.height > 0 && frame.pitch % 4 == 0 &&
           frame.pitch >= 4 * frame.width;
}

uint32_t* row_pixels(int row)
{
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(buffer.pixels) +
                                       static_cast<std::ptrdiff_t>(row) * buffer.pitch);
}

}  // namespace

void set_palette_colour(int n, int red, int green, int blue)
{
    n &= 15;
    const int32_t rgb = intensity[red & 15] << 16 | intensity[green & 15] << 8 | intensity[blue & 15];
    if (rgb == palette_rgb[n])
        return;
    touch_picture();
    palette_rgb[n] = rgb;
    palette_pixels[n] = host_pixel(rgb);
}

namespace {

ColumnRenderer renderer_for(uint8_t display_mode)
{
    switch (display_mode) {
    case 0x21: return render_bitplanes;
    case 0x2A: return render_high_resolution;
    case 0x41: return render_bit_pairs;
    case 0x7B: return render_nibbles;
    default: return render_default;
    }
}

}  // namespace

void select_renderer(uint8_t display_mode)
{
    const ColumnRenderer chosen = renderer_for(display_mode);
    if (chosen == column_renderer)
        return;
    touch_picture();
    column_renderer = chosen;
    renderer_mode = chosen == render_default ? 0x00 : display_mode;
}

void render_to_beam()
{
    if (!drawable)
        return;
    const int limit = std::min(beam_cycle - 10, last_column + 1);
    if (column >= limit)
        return;
    uint32_t* const line = row_pixels(line_row);
    uint32_t* out = line + out_x;
    const bool picture_line = beam_line >= first_picture_line && beam_line <= last_picture_line;
    // Two bits of $E7DD choose the page.
    const uint8_t* const page = ram.data() + (display_page & 3) * page_size;
    while (column < limit) {
        if (picture_line && column != 0 && column != last_column) {
            // 40 columns x 200 lines stay below $2000; the mask only guards
            // against calls out of the run loop's order.
            const int offset = video_offset & (page_half - 1);
            out = column_renderer(out, line, column_table.data() + half_pixels_per_column * column,
                                  page[offset], page[page_half + offset]);
            ++video_offset;
            ++column;
        } else {
            ++column;
            const uint32_t pixel = palette_pixels[border_colour & 15];
            const uint32_t* end = line + column_table[half_pixels_per_column * column];
            while (out < end)
                *out++ = pixel;
        }
    }
    out_x = static_cast<int>(out - line);
}

void end_of_line()
{
    if (!drawable)
        return;
    int target = beam_line >= last_drawn_line
                     ? picture_end_row
                     : (beam_line - (first_drawn_line - 1)) * buffer.height /
                                             (last_drawn_line - first_drawn_line + 1);
    target = std::min(target, picture_end_row);
    const std::size_t row_bytes = static_cast<std::size_t>(buffer.width) * 4;
    while (line_row + 1 < target) {
        std::memcpy(row_pixels(line_row + 1), row_pixels(line_row), row_bytes);
        ++line_row;
    }
    ++line_row;
    // The end of the last line, or a call out of order that would leave the
    // picture, starts again at the top.
    if (target == picture_end_row || line_row >= picture_end_row) {
        video_offset = 0;
        line_row = 0;
    }
    out_x = 0;
    column = 0;
}

void start_picture(const FrameBuffer& frame)
{
    buffer = frame;
    start_picture();
}

const FrameBuffer& frame_buffer() { return buffer; }

namespace {

// Draws every line from memory as it is now, leaving the drawing state at
// the picture's top; the beam ends past the last drawn line.
void draw_whole_picture()
{
    line_row = 0;
    out_x = 0;
    column = 0;
    video_offset = 0;
    if (!drawable)
        return;
    beam_cycle = 52;
    for (beam_line = first_drawn_line; beam_line <= last_drawn_line; ++beam_line) {
        render_to_beam();
        end_of_line();
    }
}

}  // namespace

void start_picture()
{
    remap_palette();
    drawable = fit_for_drawing(buffer);
    picture_end_row = buffer.height;
    for (int i = 0; i < static_cast<int>(column_table.size()); ++i)
        column_table[i] = i * buffer.width / 672;
    uniform_scale = buffer.width % 672 == 0 ? buffer.width / 672 : 0;
    draw_whole_picture();
    // The frame restarts; line 0 is not drawn. The frame buffer holds the
    // picture now: a shown frame needs drawing again only once something
    // changes.
    beam_cycle = 0;
    beam_line = 0;
    line_start_cycle = 0;
    line_visible = 0;
    frame_drawing = frame_counter == 0 ? FrameDrawing::unchanged : FrameDrawing::not_shown;
    frame_superseded = false;
    picture_changed = !drawable;
    picture_stale = !drawable;
    drawing_from_top = drawable;
}

void begin_frame(bool shown)
{
    drawing_from_top = false;
    frame_superseded = false;
    if (!shown) {
        frame_drawing = FrameDrawing::not_shown;
        return;
    }
    if (!picture_changed && !picture_stale) {
        frame_drawing = FrameDrawing::unchanged;
        return;
    }
    frame_drawing = FrameDrawing::drawn;
    drawing_from_top = true;
    picture_changed = false;
    picture_stale = false;
}

void begin_superseded_frame()
{
    drawing_from_top = false;
    // When the frame buffer does not hold its picture there is nothing to
    // report either.
    const bool unchanged = !picture_changed && !picture_stale;
    frame_drawing = unchanged ? FrameDrawing::unchanged : FrameDrawing::not_shown;
    frame_superseded = unchanged;
}

bool frame_drawn_whole() { return drawing_from_top; }

void resume_drawing_at_beam()
{
    // Up to the beam the frame shows what the last one showed, which the
    // frame buffer holds: drawing starts where the renderer would stand now
    // had it drawn the whole frame. Past the last drawn line there is
    // nothing left to draw this frame; the next shown frame is drawn.
    if (picture_stale || beam_line > last_drawn_line)
        return;
    if (frame_superseded) {
        frame_superseded = false;
        frame_drawing = FrameDrawing::not_shown;
        return;
    }
    frame_drawing = FrameDrawing::drawn;
    picture_changed = false;
    if (beam_line < first_drawn_line) {
        line_row = 0;
        column = 0;
        out_x = 0;
        video_offset = 0;
        return;
    }
    line_row = (beam_line - first_drawn_line) * buffer.height / (last_drawn_line - first_drawn_line + 1);
    // During the line's first step the renderer has drawn none of it yet.
    column = beam_cycle == line_start_cycle ? 0 : std::clamp(beam_cycle - 10, 0, last_column + 1);
    out_x = column_table[half_pixels_per_column * column];
    const int picture_columns = std::clamp(column - 1, 0, last_column - 1);
    if (beam_line < first_picture_line)
        video_offset = 0;
    else if (beam_line <= last_picture_line)
        video_offset = (beam_line - first_picture_line) * (last_column - 1) + picture_columns;
    else
        video_offset = (last_picture_line - first_picture_line + 1) * (last_column - 1);
    line_visible = 1;
}

void invalidate_picture()
{
    picture_changed = true;
    picture_stale = true;
}

bool picture_drawable() { return drawable; }

void save_video_state(SnapshotWriter& out)
{
    for (int32_t rgb : palette_rgb)
        out.i32(rgb);
    out.u8(renderer_mode);
}

bool load_video_state(SnapshotReader& in)
{
    std::array<int32_t, 16> colours{};
    for (int32_t& rgb : colours)
        rgb = in.i32_in(-1, 0xFFFFFF);
    const uint8_t mode = in.u8();
    if (mode != 0x00 && renderer_for(mode) == render_default)
        in.fail();
    if (!in.ok())
        return false;
    palette_rgb = colours;
    column_renderer = renderer_for(mode);
    renderer_mode = mode;
    return true;
}

void restore_picture()
{
    for (std::size_t n = 0; n < palette_rgb.size(); ++n)
        palette_pixels[n] = palette_rgb[n] >= 0 ? host_pixel(palette_rgb[n]) : 0;
    // The frame buffer shows the machine as it now stands at once; the beam
    // stays where the snapshot had it.
    const int cycle = beam_cycle;
    const int line = beam_line;
    draw_whole_picture();
    beam_cycle = cycle;
    beam_line = line;
    // The part of the frame in progress that the beam has passed was drawn
    // from memory as it was then, which this process never saw: the frame
    // is not shown, and the next shown one is drawn whole.
    frame_drawing = FrameDrawing::not_shown;
    frame_superseded = false;
    line_visible = 0;
    drawing_from_top = false;
    invalidate_picture();
}
