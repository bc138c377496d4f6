/*
 * Brings up SDL, the fonts, the window and the interface pictures once per process, then gives
 * tests ways to read pixels and to act as the mouse. UiTest::SetUp puts the shared settings, mode
 * and pointer back before each test. The probes compare colours after conversion through each
 * surface's own format. The drag helpers work only through pointer events and re-read panel_rect
 * after each grab, because the box moves under them.
 */
#include "ui_fixture.h"

#include <algorithm>
#include <cstdlib>

#include "data/resources.h"
#include "machine/video.h"
#include "shell/app.h"
#include "shell/settings.h"
#include "ui/drawing.h"
#include "ui/images.h"
#include "ui/panel.h"
#include "ui/status_bar.h"
#include "shell/window.h"

namespace {

// The stream reads straight from data without copying it, so those bytes must outlive the font.
// Returns null when either the stream or the font cannot be opened.
TTF_Font* open_font(const unsigned char* data, std::size_t size, int points)
{
    SDL_RWops* stream = SDL_RWFromConstMem(data, static_cast<int>(size));
    return stream ? TTF_OpenFontRW(stream, 0, points) : nullptr;
}

bool started = false;

}  // namespace

void ui_fixture_start()
{
    // The program's calls, as start-up installs them.
    install_machine_host();
    if (started)
        return;
    // Set before the steps that can fail, so that none of them runs twice even when an ASSERT
    // leaves the function early.
    started = true;
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    font_mono_10 = open_font(font_vera_mono, font_vera_mono_size, 10);
    font_sans_9 = open_font(font_vera_sans, font_vera_sans_size, 9);
    font_sans_11 = open_font(font_vera_sans, font_vera_sans_size, 11);
    ASSERT_NE(font_mono_10, nullptr);
    ASSERT_NE(font_sans_9, nullptr);
    ASSERT_NE(font_sans_11, nullptr);
    settings = Settings{};
    set_window_size(settings.window_width, settings.window_height + 20);
    ASSERT_NE(screen_surface, nullptr) << SDL_GetError();
    build_button_images();
    create_status_bar();
    build_key_images();
}

void ui_set_window(int width, int height)
{
    // The surface is checked as well as the settings, because SetUp resets the settings without
    // touching the window. A matching pair of settings alone would not show that the window has
    // that size.
    if (screen_surface && settings.window_width == width && settings.window_height == height &&
        screen_surface->w == width && screen_surface->h == height + 20)
        return;
    settings.window_width = width;
    settings.window_height = height;
    set_window_size(width, height + 20);
}

uint32_t raw_pixel(SDL_Surface* surface, int x, int y)
{
    const int bpp = surface->format->BytesPerPixel;
    SDL_LockSurface(surface);
    const Uint8* p = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * bpp;
    uint32_t value = 0;
    switch (bpp) {
    case 1: value = *p; break;
    case 2: value = *reinterpret_cast<const Uint16*>(p); break;
    case 3:
        // Three-byte pixels have no integer type to read them with, so the value is put together
        // in the machine's byte order: bytes 11 22 33 (hex) give 0x332211 on a little-endian host.
        value = SDL_BYTEORDER == SDL_BIG_ENDIAN ? (p[0] << 16 | p[1] << 8 | p[2]) : (p[0] | p[1] << 8 | p[2] << 16);
        break;
    default: value = *reinterpret_cast<const Uint32*>(p); break;
    }
    SDL_UnlockSurface(surface);
    return value;
}

SDL_Color pixel_colour(SDL_Surface* surface, int x, int y)
{
    SDL_Color c{};
    SDL_GetRGB(raw_pixel(surface, x, y), surface->format, &c.r, &c.g, &c.b);
    return c;
}

bool same_colour(SDL_Color a, SDL_Color b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

SDL_Color overlay_colour(uint32_t value)
{
    // Red sits in the lowest byte: 0x112233 becomes red 0x33, green 0x22, blue 0x11.
    return SDL_Color{static_cast<Uint8>(value), static_cast<Uint8>(value >> 8), static_cast<Uint8>(value >> 16), 0};
}

int text_mismatches(SDL_Surface* surface, SDL_Rect field, const char* text, TTF_Font* font, bool bold,
                    SDL_Color background, int* ink)
{
    SDL_Surface* rendered = nullptr;
    if (text && text[0] != '\0') {
        // The font is shared, so the bold style is taken off again right after rendering;
        // otherwise later texts would come out bold.
        TTF_SetFontStyle(font, bold ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
        rendered = TTF_RenderText_Blended(font, text, SDL_Color{0, 0, 0, 0});
        TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
    }
    int wrong = 0;
    int solid = 0;
    // For a field 100 wide gx runs up to 93, which is field column 95; columns 96 to 99 must show
    // plain background.
    const int visible_w = field.w - 6;
    for (int fy = field.y; fy < field.y + field.h && fy < surface->h; ++fy) {
        for (int fx = field.x; fx < field.x + field.w && fx < surface->w; ++fx) {
            const int gx = fx - field.x - 2;
            const int gy = fy - field.y;
            int alpha = 0;
            if (rendered && gx >= 0 && gx < visible_w && gx < rendered->w && gy < rendered->h) {
                Uint8 r, g, b, a;
                SDL_GetRGBA(raw_pixel(rendered, gx, gy), rendered->format, &r, &g, &b, &a);
                alpha = a;
            }
            const SDL_Color c = pixel_colour(surface, fx, fy);
            const int distance = std::abs(c.r - background.r) + std::abs(c.g - background.g) + std::abs(c.b - background.b);
            if (alpha == 0 && distance != 0)
                ++wrong;
            // Alpha is the coverage of the rendered glyph. Pixels from 1 to 159 are soft edges and
            // are not judged; from 160 up the colour must be at least 60 away from the background,
            // summed over the three channels.
            if (alpha >= 160) {
                ++solid;
                if (distance < 60)
                    ++wrong;
            }
        }
    }
    if (rendered)
        SDL_FreeSurface(rendered);
    if (ink)
        *ink = solid;
    return wrong;
}

int picture_mismatches(SDL_Surface* surface, int x, int y, SDL_Surface* picture)
{
    // A missing picture gives -1, so a test that expects 0 mismatches fails instead of passing on
    // nothing.
    if (!picture)
        return -1;
    int wrong = 0;
    for (int py = 0; py < picture->h; ++py)
        for (int px = 0; px < picture->w; ++px)
            if (!same_colour(pixel_colour(surface, x + px, y + py), pixel_colour(picture, px, py)))
                ++wrong;
    return wrong;
}

void move_pointer(int x, int y)
{
    on_mouse_motion(x, y);
}

void press_button()
{
    on_mouse_press();
}

void release_button()
{
    on_mouse_release();
}

void click_at(int x, int y)
{
    // The press carries no position of its own, so the motion has to come first.
    move_pointer(x, y);
    press_button();
    release_button();
}

namespace {

// One grab of the title strip, moved by up to (dx, dy); false when the box
// did not move at all.
bool drag_strip_once(int dx, int dy)
{
    const int width = settings.window_width;
    const int bottom = status_bar_height + settings.window_height;
    // A copy, because panel_rect changes during the drag and the result compares the two.
    const SDL_Rect box = panel_rect;
    // The strip's part in the window, its right end left of the close button.
    const int left = std::max<int>(box.x, 0) + 2;
    const int right = std::min<int>(box.x + box.w + close_hotspot.x - 2, width - 2);
    const int top = title_strip_top();
    // Grabs the end of the strip away from the direction of travel, which leaves the pointer the
    // longest way to go before it meets a window edge.
    int x = dx < 0 ? right : left;
    int y = dy < 0 ? top + title_strip_height - 2 : top + 1;
    move_pointer(x, y);
    press_button();
    const int to_x = x + dx, to_y = y + dy;
    while (x != to_x || y != to_y) {
        // At most 3 pixels per step and axis: a dx of 7 is walked as 3, 3, 1.
        const int next_x = x + std::clamp(to_x - x, -3, 3);
        const int next_y = y + std::clamp(to_y - y, -3, 3);
        if (next_x < 0 || next_x >= width || next_y < status_bar_height || next_y >= bottom)
            break;
        // Still on the strip as it shows now (the box follows the pointer).
        const int strip = title_strip_top();
        if (next_y <= strip || next_y >= strip + title_strip_height || next_x <= panel_rect.x ||
            next_x >= panel_rect.x + panel_rect.w)
            break;
        x = next_x;
        y = next_y;
        move_pointer(x, y);
    }
    // Reached after an early break too, so no grab leaves the button held.
    release_button();
    return panel_rect.x != box.x || panel_rect.y != box.y;
}

}  // namespace

bool drag_strip_point_into_view(int bx, int margin)
{
    for (int grab = 0; grab < 100; ++grab) {
        const int wx = panel_rect.x + bx;
        // With a 672 wide window and margin 4 the target range is 4 to 667: a point at -10 needs
        // dx = 14, one at 700 needs dx = -33.
        const int dx = std::clamp(wx, margin, settings.window_width - 1 - margin) - wx;
        if (dx == 0)
            return true;
        if (!drag_strip_once(dx, 0))
            return false;
    }
    return false;
}

bool drag_into_view(int bx, int by, int margin)
{
    // One grab may cover just part of the way, so the distance is worked out afresh each time; the
    // limit ends a box that moves but never arrives.
    for (int grab = 0; grab < 100; ++grab) {
        const int wx = panel_rect.x + bx;
        const int wy = panel_rect.y + by;
        const int dx = std::clamp(wx, margin, settings.window_width - 1 - margin) - wx;
        // Below its title strip, a point of the box never shows under it
        // (a box dragged up shows its strip over the picture's first rows).
        const int first_row = status_bar_height + margin + (by >= title_strip_height ? title_strip_height : 0);
        const int dy = std::clamp(wy, first_row, status_bar_height + settings.window_height - 1 - margin) - wy;
        if (dx == 0 && dy == 0)
            return true;
        if (!drag_strip_once(dx, dy))
            return false;
    }
    return false;
}

bool click_box_point(int bx, int by)
{
    if (!drag_into_view(bx, by))
        return false;
    // Computed after the drag, since the box may have moved.
    click_at(panel_rect.x + bx, panel_rect.y + by);
    return true;
}

void UiTest::SetUp()
{
    ui_fixture_start();
    // An ASSERT in ui_fixture_start returns only from that function, so the failure has to be
    // checked here to stop SetUp.
    ASSERT_FALSE(HasFatalFailure());
    settings = Settings{};
    ui_set_window(672, 432);
    ui_mode = ui_none;
    release_button();
    mouse_x = 0;
    mouse_y = 0;
    emulation_paused = 0;
    SDL_ClearError();
}
