// The status bar above the picture: icons, media names, tape counter.
#pragma once

#include <array>
#include <atomic>
#include <string>

#include <SDL.h>
#include <SDL_ttf.h>

#include "shell/interface.h"
#include "ui/images.h"

// The five icons: 0 "k7", 1 "fd", 2 "memo", 3 "Options", 4 "?". A negative x
// counts from the window's right edge, a negative y from the picture's bottom.
extern std::array<HotSpot, 5> status_hotspots;

// An icon's place in the window, negative coordinates resolved. In a
// window too narrow for the bar's full layout the tape and disk name fields
// give up width, and the icons after them move left with them, so that the
// "memo" icon keeps clear of "Options": every icon keeps a part of its own.
int status_icon_x(const HotSpot& icon);
int status_icon_y(const HotSpot& icon);


void create_status_bar();
void redraw_status_bar();
void draw_tape_counter();

// The media names' fields on the bar (0 tape, 1 disk, 2 cartridge) at the
// window's width; the cartridge field ends before "Options" and is empty
// (zero wide) when no room is left for it.
SDL_Rect status_name_field(int kind);

// The counter's field, from the bar's left edge to the "k7" icon.
inline const SDL_Rect tape_counter_field = {0, 2, 56, 15};
// What the counter shows for `block` of `blocks`, and in which font: the
// whole text always fits the field.
struct TapeCounterText {
    std::string text;
    TTF_Font* font;
};
TapeCounterText tape_counter_text(long long block, long long blocks);
