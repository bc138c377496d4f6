// The picture: column renderers, scaling to the window, the window surface.
#pragma once

#include <array>
#include <cstdint>

#include <SDL.h>

extern SDL_Surface* screen_surface;  // rows 0..19 status bar, picture from row 20
extern std::array<uint32_t, 16> palette_pixels;
extern std::array<int, 673> column_table;
extern int status_refresh_countdown;

void set_palette_colour(int n, int red, int green, int blue);
// Chooses the column renderer for a $E7DC value ($21, $2A, $41, $7B or default).
void select_renderer(uint8_t display_mode);
void render_to_beam();
void end_of_line();
void refresh_screen();
// width and height include the 20 status bar rows.
void set_window_size(int width, int height);
