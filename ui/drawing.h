// Drawing primitives shared by every interface screen: the overlay colours,
// text fields, the one overlay box with its frame, and the message box layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "shell/interface.h"
#include "shell/messages.h"

// Overlay surfaces: 32 bits, red in the low byte, alpha in the high byte.
constexpr uint32_t overlay_red_mask = 0x000000FF;
constexpr uint32_t overlay_green_mask = 0x0000FF00;
constexpr uint32_t overlay_blue_mask = 0x00FF0000;
constexpr uint32_t overlay_alpha_mask = 0xFF000000;

// Fill colours as overlay pixel values (alpha 228, so the picture shows
// faintly through boxes and the status bar).
constexpr uint32_t colour_light_grey = 0xE4E0E0E0;
constexpr uint32_t colour_white = 0xE4FFFFFF;
constexpr uint32_t colour_black = 0xE4000000;
constexpr uint32_t colour_title_blue = 0xE4602020;
constexpr uint32_t colour_mid_grey = 0xE4808080;

constexpr SDL_Color text_black = {0, 0, 0, 0};
constexpr SDL_Color text_white = {255, 255, 255, 0};

// Text field styles; adding style_bold gives the same style in bold.
enum : int {
    style_grey = 0,   // black on light grey
    style_white = 1,  // black on white
    style_black = 2,  // white on black
    style_title = 3,  // white on title blue
    style_plain = 4,  // black, no fill
    style_bold = 10,
};

// The most recently rendered line of text; every rendering replaces it.
extern SDL_Surface* text_scratch;

// Counts the boxes created so far. Drawing code compares it before and after
// a step to learn whether a reported failure replaced the box it was drawing
// (the drawing under way is then abandoned).
extern int panel_generation;

// A new overlay-format surface, or null.
SDL_Surface* create_overlay_surface(int w, int h);

// Fills a rectangle of the surface; empty or negative sizes fill nothing.
void fill_rect(SDL_Surface* surface, int x, int y, int w, int h, uint32_t colour);

// Copies a whole picture onto a surface at (x, y); -1 on failure (including a
// missing picture or target), 0 otherwise.
int copy_picture(SDL_Surface* picture, SDL_Surface* target, int x, int y);

// Releases text_scratch and renders the Latin-1 text into it; returns it, or
// null when rendering fails. Callers hold panel_mutex while they use it.
SDL_Surface* render_text(TTF_Font* font, const char* text, SDL_Color colour);

// Draws one text field (styles above). Returns false when the drawing had to
// be abandoned (a failure was reported), true otherwise.
bool draw_text_field(SDL_Surface* surface, const char* text, SDL_Rect rect, int style);
// The same in another font than the 11-point one, with the failure codes
// to report when the text cannot be rendered or copied.
bool draw_text_field_in(SDL_Surface* surface, const char* text, SDL_Rect rect, int style, TTF_Font* font,
                        int render_error = sdl_error_text_render, int copy_error = sdl_error_text_copy);
// The text as it fits `room` pixels in `font` (normal style): whole when it
// fits, else as many of its first letters as fit followed by "..." (spaces
// and dots before them left out), or "" when not even the dots fit. A text
// is never cut through a letter.
std::string fitted_text(const char* text, TTF_Font* font, int room);
// draw_text_field with the text fitted to the field (fitted_text), in the
// 11-point font or the one given.
bool draw_fitted_text_field(SDL_Surface* surface, const char* text, SDL_Rect rect, int style,
                            TTF_Font* font = nullptr);
// Splits `text` into lines that each fit `width` pixels in `font`, breaking
// at spaces, and inside a word only when the word alone is too wide. No
// font: one line.
std::vector<std::string> wrap_text(const std::string& text, TTF_Font* font, int width);
// The width of the window through which a field's text is copied: it starts
// 2 pixels left of the text, so that the text stands 2 pixels inside. A
// text this wide shows whole but for the blank side of its last letter.
constexpr int text_field_room(int field_width) { return field_width - 4; }
// How many pixels of its text a field shows: the text is cut 6 pixels
// before the field's right edge.
constexpr int text_field_visible(int field_width) { return field_width - 6; }

// Replaces panel_surface by a framed surface of panel_rect's size. When the
// new surface cannot be created the old box stays as it was (and panel_rect
// keeps the old box's size) and false is returned.
bool create_panel_surface();
// Puts a new box at `rect`: panel_rect = rect, then create_panel_surface.
// When the surface cannot be created the old box stays as it was, at its
// old place too, and the result is false.
bool replace_panel(const SDL_Rect& rect);

// Where a box opens when the window has room for it there.
constexpr int box_open_x = 10;
constexpr int box_open_y = 30;

// The place nearest (x, y) where a w x h box may stand. On each axis a box
// that fits the window's picture (below the status bar) stays wholly
// inside it; a larger one covers it from edge to edge, so that sliding it
// brings each of its parts into view and its title strip always spans the
// window's width.
SDL_Rect reachable_box_place(int x, int y, int w, int h);

// The window row where the open box's title strip shows: its own top, or
// the picture's first row while the box's top lies above it (a box taller
// than the window, dragged up to show its lower part, keeps its strip in
// view for dragging it back and for its close button).
int title_strip_top();

// Moves the open box to its reachable place nearest to where it stands,
// for the window's new size (a box over a window made smaller).
void keep_open_box_reachable();

// Opens a box of that size at (10, 30), or as near as the window allows
// (reachable_box_place), with its title strip and close button. Leaves ui_mode alone; returns false when no box could be created
// or a reported failure replaced it.
bool open_box(int width, int height);

// The title of the open box, in its title strip.
void draw_box_title(const char* title);

// Fills the open box: title, then the lines on light grey, a blank line and
// the notes on white. Both lists end with an empty string. Sets ui_mode to ui_message_box.
void draw_message_box(const char* title, const char* const* lines, const char* const* notes);
// draw_message_box's lines: the first at y 31, one every 13 pixels, each
// in a field 20 pixels narrower than the box.
constexpr int message_first_line = 31;
constexpr int message_line_step = 13;
// Opens a box of the text's size and draws it with draw_message_box.
void show_message_box(const MessageBoxText& text);
