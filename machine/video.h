// The picture: column renderers, scaling to the window, the window surface.
#pragma once

#include <array>
#include <cstdint>

#include <SDL.h>

extern SDL_Surface* screen_surface;  // rows 0..19 status bar, picture from row 20
// Host pixel values of the 16 colours, in the window surface's format.
extern std::array<uint32_t, 16> palette_pixels;
// Entry i: host x, from the row's start, where half-pixel i (0..672) begins.
extern std::array<int, 673> column_table;
extern int status_refresh_countdown;

// Opens the window surface: SDL_SetVideoMode, replaceable so that a refused
// mode can be exercised.
extern SDL_Surface* (*open_video_mode)(int width, int height, int bits_per_pixel, Uint32 flags);

// n 0..15, components 0..15.
void set_palette_colour(int n, int red, int green, int blue);
// Chooses the column renderer for a $E7DC value ($21, $2A, $41, $7B or default).
void select_renderer(uint8_t display_mode);
void render_to_beam();
void end_of_line();
void refresh_screen();
// width and height include the 20 status bar rows.
void set_window_size(int width, int height);

// Sets up drawing into screen_surface as it stands, at window_width x
// window_height, redraws the whole picture from memory and restarts the beam
// at line 0. Draws nothing on a surface too small or not 32 bits deep.
// Part of set_window_size.
void start_picture();
// True when start_picture found the surface fit for drawing.
bool picture_drawable();
