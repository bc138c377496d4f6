// The window: its surface, the frame buffer the machine draws the picture
// into, and presenting it with the status bar and the open box on top.
#pragma once

#include <SDL.h>

extern SDL_Surface* screen_surface;  // rows 0..19 status bar, picture from row 20
// Frames (and presents) before the status bar is copied onto the window
// again: a pressed icon drawn onto the window shows that long, and the tape
// counter is copied at most about twice a second.
extern int status_refresh_countdown;
// Presents of the window so far (each one an SDL_Flip).
extern long long window_presents;
constexpr int status_hold_presents = 9;

// Sets, before SDL's video starts, the SDL hints that have the window shown
// through SDL's own frame buffer path (on X11 a shared memory image) instead
// of an OpenGL texture: on a display without a graphics card (Xvfb, a
// remote desktop) that texture is drawn by a software OpenGL at many times
// the cost of the whole emulation.
void set_window_presentation_hints();

// Opens the window surface: SDL_SetVideoMode, replaceable so that a refused
// mode can be exercised.
extern SDL_Surface* (*open_video_mode)(int width, int height, int bits_per_pixel, Uint32 flags);

// width and height include the 20 status bar rows. Opens the window at that
// size (at least 336 x 216 of picture), hands its picture rows to the
// machine as its frame buffer, and presents the whole window at once. A
// size SDL cannot draw (past these) is reported and the window kept.
constexpr int widest_window = 65535 / 4;  // a 32-bit row's pitch in 16 bits
constexpr int tallest_window = 65535;
void set_window_size(int width, int height);

// Whether the window is open and shown somewhere: SDL's video drivers that
// draw into memory alone ("offscreen", "dummy") show nothing.
bool window_on_a_display();

// Hands the picture rows of screen_surface, as it stands, to the machine as
// its frame buffer (nothing is drawn into a surface that is not 32 bits deep
// or smaller than the settings' window), with the colours in its layout,
// and redraws the picture. Part of set_window_size.
void start_window_picture();

// Copies the open box and (every tenth time) the status bar onto the
// window, and shows it.
void refresh_screen();

// The machine's call at the end of each shown frame: presents the window
// when the picture, the status bar or the open box changed.
void present_frame(bool picture_changed);

// The event loop, after each event: the interface may have changed (what
// the box shows, or a box that moved or closed over the picture).
// mode_before and rect_before: ui_mode and panel_rect before the event.
void note_interface_event(int mode_before, const SDL_Rect& rect_before);

// Presents the window now, with the status bar whether or not it changed
// (a screenshot, the end of a page's own loop).
void present_window_whole();
