// The picture: column renderers and scaling into the host's frame buffer.
#pragma once

#include <array>
#include <cstdint>

#include "machine/host.h"

// Host pixel values of the 16 colours, in the frame buffer's layout.
extern std::array<uint32_t, 16> palette_pixels;
// Entry i: host x, from the row's start, where half-pixel i (0..672) begins.
extern std::array<int, 673> column_table;

// n 0..15, components 0..15.
void set_palette_colour(int n, int red, int green, int blue);
// Chooses the column renderer for a $E7DC value ($21, $2A, $41, $7B or default).
void select_renderer(uint8_t display_mode);
void render_to_beam();
void end_of_line();

// Draws into `frame` from now on (see start_picture()).
void start_picture(const FrameBuffer& frame);
// Sets up drawing into the frame buffer as it stands (its size gives the
// scaling, machine_host.pixel_of the colours), redraws the whole picture
// from memory and restarts the beam at line 0. Draws nothing into a buffer
// without pixels or with a pitch too small for its width.
void start_picture();
// The frame buffer drawn into.
const FrameBuffer& frame_buffer();
// True when start_picture found the frame buffer fit for drawing.
bool picture_drawable();
