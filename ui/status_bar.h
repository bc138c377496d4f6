// The status bar above the picture: icons, media names, tape counter.
#pragma once

#include <SDL.h>

extern SDL_Surface* status_bar_surface;  // 2048 x 20

void create_status_bar();
void redraw_status_bar();
void draw_tape_counter();
