/*
 * Works out from video memory what a frame line should show and checks a drawn frame against it.
 * check_frame_buffer maps host rows to frame lines and host columns to half-pixels, asks
 * expected_line for the palette indices and compares the colours with what frame_pixel reads. The
 * model reads ram, display_page, border_colour and palette_pixels when called, so they must still
 * hold the values the frame was drawn from.
 */
#include "picture_model.h"

#include <cstdio>
#include <vector>

#include "machine/memory_map.h"
#include "machine/video.h"

namespace {

int bit(int value, int n) { return (value >> n) & 1; }

}  // namespace

uint32_t frame_pixel(const FrameBuffer& frame, int x, int row)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame.pixels);
    return reinterpret_cast<const uint32_t*>(bytes + static_cast<std::ptrdiff_t>(row) * frame.pitch)[x];
}

std::array<int, 672> expected_line(uint8_t display_mode, int line)
{
    std::array<int, 672> half{};
    half.fill(border_colour);
    if (line < 56 || line > 255)
        return half;
    const int base = display_page * 0x4000;
    for (int k = 1; k <= 40; ++k) {
        const int offset = (line - 56) * 40 + (k - 1);
        const int low = ram[base + offset];
        const int high = ram[base + 0x2000 + offset];
        std::vector<int> pixels;
        switch (display_mode) {
        case 0x21:
            for (int j = 0; j < 8; ++j)
                pixels.push_back(2 * bit(high, 7 - j) + bit(low, 7 - j));
            break;
        case 0x41:
            for (int j = 0; j < 4; ++j)
                pixels.push_back(2 * bit(high, 7 - 2 * j) + bit(high, 6 - 2 * j));
            for (int j = 0; j < 4; ++j)
                pixels.push_back(2 * bit(low, 7 - 2 * j) + bit(low, 6 - 2 * j));
            break;
        case 0x7B:
            pixels = {high >> 4, high & 15, low >> 4, low & 15};
            break;
        case 0x2A:
            for (int j = 0; j < 8; ++j)
                pixels.push_back(bit(high, 7 - j));
            for (int j = 0; j < 8; ++j)
                pixels.push_back(bit(low, 7 - j));
            break;
        default: {
            // A clear bit 6 or 7 adds 8: low = 0x0A gives fore 1 + 8 = 9 and back 2 + 8 = 10.
            const int fore = ((low >> 3) & 7) + (bit(low, 6) ? 0 : 8);
            const int back = (low & 7) + (bit(low, 7) ? 0 : 8);
            for (int j = 0; j < 8; ++j)
                pixels.push_back(bit(high, 7 - j) ? fore : back);
            break;
        }
        }
        // The modes yield 4, 8 or 16 pixels, so a pixel spans 4, 2 or 1 half-pixels. With k from 1
        // to 40 this fills 16 to 655 and leaves 16 border half-pixels at either end.
        const int width = 16 / static_cast<int>(pixels.size());
        for (int i = 0; i < 16; ++i)
            half[16 * k + i] = pixels[i / width];
    }
    return half;
}

std::string check_frame_buffer(uint8_t display_mode, const FrameBuffer& frame)
{
    const int width = frame.width;
    const int height = frame.height;
    // Host row -> frame line, host x -> half-pixel, straight from the scaling rules.
    std::vector<int> row_line(height, -1);
    for (int line = 48; line <= 263; ++line)
        for (int r = (line - 48) * height / 216; r < (line - 47) * height / 216; ++r)
            row_line[r] = line;
    std::vector<int> x_half(width, -1);
    for (int i = 0; i < 672; ++i)
        for (int x = i * width / 672; x < (i + 1) * width / 672; ++x)
            x_half[x] = i;

    int wrong = 0;
    std::string first;
    int cached_line = -1;
    std::array<int, 672> colours{};
    for (int r = 0; r < height; ++r) {
        if (row_line[r] != cached_line) {
            cached_line = row_line[r];
            colours = expected_line(display_mode, cached_line);
        }
        for (int x = 0; x < width; ++x) {
            const uint32_t expected = palette_pixels[colours[x_half[x]]];
            const uint32_t actual = frame_pixel(frame, x, r);
            // The count goes up only on a mismatch, so the text is formatted once, for the first
            // one.
            if (expected != actual && wrong++ == 0) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "picture row %d (line %d) x %d: expected %08X, got %08X", r,
                              cached_line, x, expected, actual);
                first = text;
            }
        }
    }
    return wrong ? first + " (" + std::to_string(wrong) + " wrong pixels)" : std::string();
}

void fill_page(int page, uint32_t seed)
{
    uint32_t state = seed;
    for (int i = 0; i < 0x4000; ++i) {
        state = state * 1664525u + 1013904223u;
        ram[page * 0x4000 + i] = static_cast<uint8_t>(state >> 24);
    }
}
