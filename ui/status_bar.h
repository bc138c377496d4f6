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
// window too narrow for the bar's full layout the name fields give up
// width, and the "fd" and "memo" icons move left with them, so that every
// icon and every name keeps a part of its own.
int status_icon_x(const HotSpot& icon);
int status_icon_y(const HotSpot& icon);


void create_status_bar();
void redraw_status_bar();
void draw_tape_counter();

// A short text (a snapshot saved) shown over the media names and the icons
// between them for status_notice_ms; the event loop's idle call takes it
// away again.
constexpr unsigned status_notice_ms = 3000;
void show_status_notice(const std::string& text);
void status_notice_idle();
// Takes the notice away now.
void hide_status_notice();
// The notice's field, while one is shown (zero wide otherwise).
SDL_Rect status_notice_field();

// The media names' fields on the bar (0 tape, 1 disk, 2 cartridge) at the
// window's width: 100 pixels each when there is room; else the room before
// "Options" shared out evenly among the names, the tape's and the disk's
// fields also holding their compact padlocks.
SDL_Rect status_name_field(int kind);
// The write-protection marks of the tape and the disk drive (kind 0, 1):
// a padlock, shut while the drive is write-protected, open while it is
// written to, at the right end of the drive's name field, while the drive
// holds a medium (zero wide otherwise, and for the cartridge). A press on
// one switches the drive's protection, as the settings page does. Where
// the fields are 100 pixels wide it is a button (image_protected,
// image_writable); in a narrower window it is compact, so that the names
// keep their room: the bare glyph on the field's white, compact_mark_width
// wide, its rows from mark_glyph_top.
SDL_Rect status_protection_mark(int kind);
constexpr int compact_mark_width = 9;
constexpr int mark_glyph_top = 3;
constexpr int mark_glyph_rows = 10;
bool status_marks_compact();
// The padlock a drive's mark shows (glyph_lock, glyph_unlocked).
const std::array<uint32_t, 10>& status_mark_glyph(int kind);
// The part of a name field that shows the name (of a medium in a
// sub-folder, its own name): all of it, or the part left of the mark.
SDL_Rect status_name_text_field(int kind);
// Switches the write protection of the tape (0) or the disk (1) drive.
void switch_write_protection(int kind);
// Turns it on (protect != 0) or off; turning it off for an image the host
// marks read-only is refused with a box that says so.
void change_write_protection(int kind, int protect);

// The font of the names: the usual 11 points, 9 while the fields are
// narrowed (the counter's too, where it fits). A name that does not fit its field ends with "..." after its
// last whole letter that fits (fitted_text).
TTF_Font* status_name_font();

// The counter's field, from the bar's left edge to the "k7" icon: 56
// pixels wide where the name fields have their full width, 47 in a
// narrower window (its text then in the smaller letters).
SDL_Rect tape_counter_field();
// What the counter shows for `block` of `blocks`, and in which font: the
// whole text always fits the field.
struct TapeCounterText {
    std::string text;
    TTF_Font* font;
};
TapeCounterText tape_counter_text(long long block, long long blocks);
