// Headless set-up for interface tests: SDL video (the dummy driver under
// ctest), SDL_ttf with the three fonts, a window, and the pictures and
// status bar that start-up builds. Plus pixel and text probes.
#pragma once

#include <cstdint>

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

// Brings everything up once per test program; later calls do nothing.
void ui_fixture_start();

// Sets the window to a picture of width x height (status bar rows added).
void ui_set_window(int width, int height);

// The raw pixel value and its colour (alpha ignored) at (x, y).
uint32_t raw_pixel(SDL_Surface* surface, int x, int y);
SDL_Color pixel_colour(SDL_Surface* surface, int x, int y);
bool same_colour(SDL_Color a, SDL_Color b);
SDL_Color overlay_colour(uint32_t overlay_pixel);

// Number of pixels of the field (x, y, w, h) that disagree with the text
// rendered independently with the font (bold or not) and placed 2 pixels
// inside the field, cut 6 pixels before its right edge and at its bottom:
// where the rendered text has no ink the field must show `background`,
// where it is solid the field must differ clearly from it. `ink` (when not
// null) receives the number of solid text pixels that were checked.
int text_mismatches(SDL_Surface* surface, SDL_Rect field, const char* text, TTF_Font* font, bool bold,
                    SDL_Color background, int* ink = nullptr);

// Pixels of the rectangle of `surface` at (x, y) that differ in colour from
// the whole `picture`.
int picture_mismatches(SDL_Surface* surface, int x, int y, SDL_Surface* picture);

// Pointer actions as the event loop performs them.
void move_pointer(int x, int y);  // a motion event
void press_button();              // a button-down event at the pointer
void release_button();            // a button-up event
void click_at(int x, int y);      // motion, press, release

// Drags the open box by its title strip as a hand would, until the point
// (bx, by) of the box lies in the window's picture at least `margin` pixels
// inside its edges and clear of the title strip: grabs the strip where it shows in the window (away from
// the close button), moves in small steps while the strip stays under the
// pointer and the pointer in the window, releases, and grabs again while
// that brings the point nearer. False when the box stops following first.
bool drag_into_view(int bx, int by, int margin = 4);
// The same for a point of the title strip, column bx of the box: slides the
// box sideways only, the strip being always in view.
bool drag_strip_point_into_view(int bx, int margin = 4);
// drag_into_view, then a click at that point of the box.
bool click_box_point(int bx, int by);

// Every interface test: fixture started, default settings, a 672 x 432
// picture, no overlay, pointer at (0, 0) with no button held.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
};
