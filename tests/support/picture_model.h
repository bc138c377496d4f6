// An independent model of the picture the renderers draw: what colour each
// half-pixel of a frame line shows, and a whole-picture comparison against
// a frame buffer under the scaling rules.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "machine/host.h"

// Palette index of each of the 672 half-pixels of frame line `line`, from
// ram, display_page, border_colour and the given $E7DC value.
std::array<int, 672> expected_line(uint8_t display_mode, int line);

// Compares the whole picture in `frame` with the model (colours through
// palette_pixels); returns "" when every pixel matches, else the first
// mismatch and the number of wrong pixels.
std::string check_frame_buffer(uint8_t display_mode, const FrameBuffer& frame);

// The pixel at (x, row) of a frame buffer.
uint32_t frame_pixel(const FrameBuffer& frame, int x, int row);

// Fills both halves of a display page with pseudo-random bytes.
void fill_page(int page, uint32_t seed);
