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

// Full screen: the display's whole surface, the status bar and the picture
// in its middle (the largest picture of the machine's proportions, the bar
// above it), the rest black; the settings' window size is the picture's
// meanwhile, screen_surface the part that shows the bar and the picture.
// Toggled again, or by a new window size, the window comes back at the
// size it had. Refused (the window kept) where the display gives no room
// or no surface for it.
void toggle_full_screen();
bool full_screen();
// Where screen_surface's corner stands on the display (0, 0 in a window):
// the pointer's place on the display less these is its place on screen_surface.
int window_offset_x();
int window_offset_y();
// Puts the window's size before full screen back into the settings (for
// the settings file, at shutdown); the display is left as it is.
void keep_windowed_size_in_settings();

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
// when the picture, the status bar or the open box changed; at most every
// fast_present_ms while fast-forward runs (50 presents a second).
constexpr Uint32 fast_present_ms = 20;
void present_frame(bool picture_changed);

// The event loop, after each event: the interface may have changed (what
// the box shows, or a box that moved or closed over the picture).
// mode_before and rect_before: ui_mode and panel_rect before the event.
void note_interface_event(int mode_before, const SDL_Rect& rect_before);

// Presents the window now, with the status bar whether or not it changed
// (a screenshot, the end of a page's own loop).
void present_window_whole();

// The surface whose rows from the status bar's height down hold the
// picture alone (no box, no status bar; the window surface itself, or the
// one the machine draws into when the window must be locked): drawn again
// from the machine's memory when a box was laid over them. Null without a
// window. Between two processor steps.
SDL_Surface* picture_rows();
