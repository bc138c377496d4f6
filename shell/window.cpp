#include "shell/window.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "machine/run_loop.h"
#include "machine/video.h"
#include "shell/audio.h"
#include "shell/messages.h"
#include "shell/interface.h"
#include "shell/settings.h"
#include "shell/x11_host.h"

SDL_Surface* screen_surface = nullptr;
int status_refresh_countdown = 0;
long long window_presents = 0;
SDL_Surface* (*open_video_mode)(int, int, int, Uint32) = SDL_SetVideoMode;

namespace {

constexpr int status_rows = status_bar_height;

// What changed since the last present, besides the picture: the event
// loop (main thread) and the error boxes raised on the audio thread set
// them, the frame end on the audio thread takes them.
std::atomic<bool> interface_changed{true};
std::atomic<bool> box_uncovered_picture{false};
int presented_ui_mode = ui_none;

// The frame presents of the audio thread: at most one per audio buffer. A
// frame end that finds the buffer's present made already leaves its news
// to the next one.
long long presented_buffer = -1;
bool picture_change_waiting = false;

constexpr int status_bar_settling_copies = 4;

// Set while the window caption says that the video mode failed.
bool fallback_caption_shown = false;

// Full screen: the display's whole surface, of which screen_surface is the
// part that holds the status bar and the picture (a surface over the same
// pixels, centred); null in a window, where screen_surface is the
// display's surface itself. The window's size before, kept for the
// settings file and for leaving full screen.
SDL_Surface* full_screen_surface = nullptr;
int block_x = 0;
int block_y = 0;
int windowed_width = 0;
int windowed_height = 0;

// The surface that is flipped onto the display.
SDL_Surface* display_surface() { return full_screen_surface ? full_screen_surface : screen_surface; }

void free_picture_surface();

// Lets go of the window's surfaces (and, in full screen, of the surface
// over the display's pixels).
void close_window_surfaces()
{
    SDL_FillRect(display_surface(), nullptr, palette_pixels[0]);
    if (SDL_Flip(display_surface()) < 0)
        show_sdl_error(sdl_error_window_clear);
    free_picture_surface();
    SDL_FreeSurface(screen_surface);
    screen_surface = nullptr;
    if (full_screen_surface) {
        SDL_FreeSurface(full_screen_surface);
        full_screen_surface = nullptr;
        settings.window_width = windowed_width;
        settings.window_height = windowed_height;
    }
    block_x = block_y = 0;
}

// When the window was last presented (host milliseconds).
Uint32 last_present_ticks = 0;

// Set when a present copied the box over the picture's rows of the surface
// the machine draws into; cleared when a frame drawn whole is presented
// without one.
bool box_over_picture = false;

// The machine draws here: the window surface itself, or, for a surface that
// must be locked to be written (its pixels may move between two locks), a
// plain surface of the same layout copied onto it at each present.
SDL_Surface* picture_surface = nullptr;

bool standard_layout(const SDL_PixelFormat* format)
{
    return format->BitsPerPixel == 32 && format->Rmask == 0x00FF0000 &&
           format->Gmask == 0x0000FF00 && format->Bmask == 0x000000FF;
}

uint32_t window_pixel_of(uint32_t rgb)
{
    if (screen_surface && !standard_layout(screen_surface->format))
        return SDL_MapRGB(screen_surface->format, static_cast<Uint8>(rgb >> 16),
                          static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
    return 0xFF000000u | rgb;
}

bool fit_for_drawing(const SDL_Surface* surface)
{
    // A pitch below the row's bytes happens when SDL's 16-bit pitch overflows.
    return surface && surface->format->BitsPerPixel == 32 &&
           surface->pitch % 4 == 0 && surface->pitch >= 4 * settings.window_width &&
           surface->w >= settings.window_width &&
           surface->h >= settings.window_height + status_rows;
}

void free_picture_surface()
{
    if (picture_surface && picture_surface != screen_surface)
        SDL_FreeSurface(picture_surface);
    picture_surface = nullptr;
}

// The frame buffer for the window as it stands.
FrameBuffer window_frame_buffer()
{
    free_picture_surface();
    if (!fit_for_drawing(screen_surface))
        return {};
    picture_surface = screen_surface;
    if (SDL_MUSTLOCK(screen_surface)) {
        const SDL_PixelFormat* f = screen_surface->format;
        picture_surface = SDL_CreateRGBSurface(SDL_SWSURFACE, screen_surface->w, screen_surface->h, 32,
                                               f->Rmask, f->Gmask, f->Bmask, f->Amask);
        if (!picture_surface)
            return {};
    }
    FrameBuffer frame;
    frame.pixels = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(picture_surface->pixels) +
                                               status_rows * picture_surface->pitch);
    frame.width = settings.window_width;
    frame.height = settings.window_height;
    frame.pitch = picture_surface->pitch;
    return frame;
}

void copy_picture_in()
{
    if (!picture_surface || picture_surface == screen_surface)
        return;
    SDL_Rect rows{0, status_rows, static_cast<Uint16>(settings.window_width),
                  static_cast<Uint16>(settings.window_height)};
    SDL_Rect place = rows;
    if (SDL_BlitSurface(picture_surface, &rows, screen_surface, &place) < 0)
        show_sdl_error(sdl_error_box_copy);
}

}  // namespace

void set_window_presentation_hints()
{
    // SDL's own renderer draws into the window's surface, and that surface
    // reaches the screen as SDL 1.2 did it, not through a texture of a
    // renderer of its own (a video driver without such a surface keeps
    // its renderer).
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
}

bool window_on_a_display()
{
    if (!screen_surface)
        return false;
    char driver[32] = "";
    if (!SDL_VideoDriverName(driver, sizeof driver))
        return false;
    const std::string_view name = driver;
    return name != "offscreen" && name != "dummy";
}

void start_window_picture()
{
    // The colours in the window's layout, then the picture into its rows.
    machine_host.pixel_of = window_pixel_of;
    start_picture(window_frame_buffer());
}

namespace {

void copy_status_bar_in()
{
    bool failed = false;
    {
        // The status bar is redrawn from the main thread.
        std::lock_guard<std::recursive_mutex> lock(panel_mutex);
        status_bar_changed = false;
        // The bar's pixels are translucent over the rows under it, which
        // nothing else draws: copied over themselves they settle on the
        // bar's own colours, whatever the rows held and however often the
        // bar was copied before.
        for (int i = 0; i < status_bar_settling_copies && status_bar_surface && !failed; ++i) {
            SDL_Rect place{0, 0, 0, 0};
            failed = SDL_BlitSurface(status_bar_surface, nullptr, screen_surface, &place) < 0;
        }
    }
    if (failed)
        show_sdl_error(sdl_error_status_bar_copy);
    status_refresh_countdown = status_hold_presents;
}

// Copies the open box onto the picture's rows (never over the status bar).
// A box dragged up above the picture's first row shows its title strip
// there, over its own rows, so that it can still be grabbed and closed.
bool copy_box_in()
{
    const int top = status_bar_height;
    // Box rows above the picture, and those the strip stands over (the box
    // is translucent: they are left out rather than covered).
    const bool strip_moved = panel_rect.y < top && ui_mode < ui_media_lists;
    const int strip_h = std::min(title_strip_height, panel_surface->h);
    const int skipped = std::max(0, top - panel_rect.y) + (strip_moved ? strip_h : 0);
    if (skipped < panel_surface->h) {
        SDL_Rect rows = make_rect(0, skipped, panel_surface->w, panel_surface->h - skipped);
        SDL_Rect place = make_rect(panel_rect.x, panel_rect.y + skipped, 0, 0);
        if (SDL_BlitSurface(panel_surface, &rows, screen_surface, &place) < 0)
            return false;
    }
    if (!strip_moved)
        return true;
    SDL_Rect strip = make_rect(0, 0, panel_surface->w, strip_h);
    SDL_Rect place = make_rect(panel_rect.x, top, 0, 0);
    return SDL_BlitSurface(panel_surface, &strip, screen_surface, &place) == 0;
}

// Copies the open box and, when `copy_status_bar`, the status bar onto the
// window, and shows it.
void present(bool copy_status_bar)
{
    copy_picture_in();
    presented_ui_mode = ui_mode;
    if (ui_mode > ui_none) {
        bool failed = false;
        {
            std::lock_guard<std::recursive_mutex> lock(panel_mutex);
            if (panel_surface) {
                failed = !copy_box_in();
                box_over_picture = box_over_picture || picture_surface == screen_surface;
            }
        }
        if (failed)
            show_sdl_error(sdl_error_box_copy);
    } else if (frame_drawn_whole()) {
        box_over_picture = false;
    }
    if (copy_status_bar)
        copy_status_bar_in();
    ++window_presents;
    last_present_ticks = SDL_GetTicks();
    if (SDL_Flip(display_surface()) < 0)
        show_sdl_error(sdl_error_present);
}

}  // namespace

void refresh_screen()
{
    if (!screen_surface)
        return;
    const bool copy_status_bar = status_refresh_countdown <= 0;
    if (!copy_status_bar)
        --status_refresh_countdown;
    present(copy_status_bar);
}

SDL_Surface* picture_rows()
{
    if (!picture_surface)
        return nullptr;
    if (box_over_picture) {
        // From the machine's memory, as the next frame will show it.
        restore_picture();
        box_over_picture = false;
    }
    return picture_surface;
}

void present_window_whole()
{
    if (!screen_surface)
        return;
    present(true);
}

void present_frame(bool picture_changed)
{
    if (!screen_surface)
        return;
    // Fast-forward runs many buffers in the host time of one: the window is
    // presented at most every fast_present_ms all the same.
    const bool too_soon = fast_forwarding() && SDL_GetTicks() - last_present_ticks < fast_present_ms;
    if ((audio_buffer_running && presented_buffer == audio_buffers_begun) || too_soon) {
        picture_change_waiting = picture_change_waiting || picture_changed;
        return;
    }
    picture_changed = picture_changed || picture_change_waiting;
    // The status bar is copied in every tenth frame, as it always was (its
    // translucent pixels settle over the rows under it), but it asks for a
    // present only when it changed.
    bool copy_status_bar = false;
    if (status_refresh_countdown > 0)
        --status_refresh_countdown;
    else
        copy_status_bar = true;
    const bool status_news = copy_status_bar && status_bar_changed;
    const bool box_changed = interface_changed.load() || ui_mode != presented_ui_mode;
    // The box is translucent and copied over the picture: it goes onto a
    // frame drawn whole, never onto its own copy of the last present. A box
    // that moved or closed may still show where it was until such a frame.
    const bool needs_whole_frame = ui_mode > ui_none || box_uncovered_picture.load();
    const bool wanted = picture_changed || box_changed || status_news;
    if (wanted && needs_whole_frame && !frame_drawn_whole()) {
        invalidate_picture();  // the next shown frame is drawn whole
        if (!picture_changed)
            interface_changed = true;  // and presented
    } else if (wanted) {
        box_uncovered_picture = false;
        interface_changed = false;
        picture_change_waiting = false;
        if (audio_buffer_running)
            presented_buffer = audio_buffers_begun;
        present(copy_status_bar);
        return;
    }
    if (copy_status_bar)
        copy_status_bar_in();
}

void note_interface_event(int mode_before, const SDL_Rect& rect_before)
{
    const bool moved = rect_before.x != panel_rect.x || rect_before.y != panel_rect.y ||
                       rect_before.w != panel_rect.w || rect_before.h != panel_rect.h;
    if (mode_before != ui_none && (ui_mode != mode_before || moved)) {
        invalidate_picture();
        box_uncovered_picture = true;
    }
    // Without a box before or after, the event reached the machine alone,
    // whose picture tells its own changes.
    if (mode_before != ui_none || ui_mode != ui_none)
        interface_changed = true;
}

void set_window_size(int width, int height)
{
    // SDL 1.2 keeps a surface's pitch and height in 16 bits: a wider window
    // would wrap its pitch (and crash the drawing). Refused like any failed
    // video mode, but the window there is kept.
    if (width > widest_window || height > tallest_window) {
        SDL_SetError("a window of %d x %d pixels is larger than SDL can draw", width, height);
        show_sdl_error(sdl_error_video_mode);
        return;
    }
    // The audio thread stays out of the machine meanwhile (the event loop
    // and the pages hold the lock already; at start-up there is no audio
    // thread yet, and nothing to wait for).
    EmulationLock lock;
    const int was_paused = emulation_paused.exchange(1);

    if (screen_surface)
        close_window_surfaces();

    settings.window_width = std::max(width, 336);
    settings.window_height = std::max(height - status_rows, 216);

    screen_surface = open_video_mode(settings.window_width, settings.window_height + status_rows,
                                     32, SDL_HWSURFACE | SDL_RESIZABLE | SDL_DOUBLEBUF);
    if (!screen_surface) {
        screen_surface = open_video_mode(336, 216, 8, 0);
        // Nothing draws into this surface: clear what a surface of the same
        // size may have left there.
        if (screen_surface)
            SDL_FillRect(screen_surface, nullptr, 0);
        SDL_WM_SetCaption(message(msg_video_mode_fatal), nullptr);
        fallback_caption_shown = true;
        show_sdl_error(sdl_error_video_mode);
    } else if (fallback_caption_shown) {
        // A later window works again: the error caption goes.
        SDL_WM_SetCaption(message(msg_caption), nullptr);
        fallback_caption_shown = false;
    }

    start_window_picture();
    watch_window_on_x11();

    interface_calls.window_resized();
    status_refresh_countdown = 0;
    refresh_screen();

    emulation_paused = was_paused;
}

namespace {

// The part of the display that the status bar and the picture take in full
// screen: the largest picture of the machine's proportions under the bar.
struct Block {
    int x, y, width, height;  // height: the picture's, the bar not counted
};

Block centred_block(int display_width, int display_height)
{
    constexpr int narrowest = 336;
    constexpr int lowest = 216;
    int width = std::min(display_width, (display_height - status_rows) * narrowest / lowest);
    int height = width * lowest / narrowest;
    width = std::min(width, widest_window);
    return {(display_width - width) / 2, (display_height - height - status_rows) / 2, width, height};
}

}  // namespace

bool full_screen() { return full_screen_surface != nullptr; }

int window_offset_x() { return block_x; }
int window_offset_y() { return block_y; }

void toggle_full_screen()
{
    if (full_screen()) {
        set_window_size(windowed_width, windowed_height + status_rows);
        return;
    }
    EmulationLock lock;
    const int was_paused = emulation_paused.exchange(1);
    const int width = settings.window_width;
    const int height = settings.window_height;
    if (screen_surface)
        close_window_surfaces();
    // The display's own size: 0 x 0 asks SDL for it.
    SDL_Surface* display = open_video_mode(0, 0, 32, SDL_HWSURFACE | SDL_FULLSCREEN | SDL_DOUBLEBUF);
    const Block block = display ? centred_block(display->w, display->h) : Block{};
    const bool usable = display && display->format->BitsPerPixel == 32 && !SDL_MUSTLOCK(display) &&
                        block.width >= 336 && block.height >= 216;
    if (!usable) {
        // No room or no surface for it: the window comes back as it was.
        emulation_paused = was_paused;
        set_window_size(width, height + status_rows);
        return;
    }
    SDL_FillRect(display, nullptr, SDL_MapRGB(display->format, 0, 0, 0));
    const SDL_PixelFormat* f = display->format;
    auto* corner = static_cast<uint8_t*>(display->pixels) + static_cast<std::ptrdiff_t>(block.y) * display->pitch +
                   static_cast<std::ptrdiff_t>(block.x) * 4;
    screen_surface = SDL_CreateRGBSurfaceFrom(corner, block.width, block.height + status_rows, 32, display->pitch,
                                              f->Rmask, f->Gmask, f->Bmask, f->Amask);
    if (!screen_surface) {
        emulation_paused = was_paused;
        set_window_size(width, height + status_rows);
        return;
    }
    full_screen_surface = display;
    windowed_width = width;
    windowed_height = height;
    block_x = block.x;
    block_y = block.y;
    settings.window_width = block.width;
    settings.window_height = block.height;

    start_window_picture();
    watch_window_on_x11();
    interface_calls.window_resized();
    status_refresh_countdown = 0;
    present_window_whole();
    emulation_paused = was_paused;
}

void keep_windowed_size_in_settings()
{
    if (!full_screen())
        return;
    settings.window_width = windowed_width;
    settings.window_height = windowed_height;
}
