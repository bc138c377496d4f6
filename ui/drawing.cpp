#include "ui/drawing.h"

#include <algorithm>

#include <cstring>

#include "shell/app.h"
#include "shell/messages.h"
#include "ui/images.h"
#include "ui/page.h"
#include "ui/panel.h"
#include "ui/status_bar.h"
#include "shell/settings.h"

// Owned by render_text: callers must not free the pointer it returns, nor keep it across another
// rendering, which frees the surface.
SDL_Surface* text_scratch = nullptr;
int panel_generation = 0;

SDL_Surface* create_overlay_surface(int w, int h)
{
    if (w <= 0 || h <= 0)
        return nullptr;
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, overlay_red_mask, overlay_green_mask, overlay_blue_mask,
                                overlay_alpha_mask);
}

void fill_rect(SDL_Surface* surface, int x, int y, int w, int h, uint32_t colour)
{
    if (!surface || w <= 0 || h <= 0)
        return;
    // SDL writes the clipped rectangle back, hence the local copy. The colour is stored as it
    // stands, without blending or conversion, so it must already be in the surface's own pixel
    // format.
    SDL_Rect rect = make_rect(x, y, w, h);
    SDL_FillRect(surface, &rect, colour);
}

int copy_picture(SDL_Surface* picture, SDL_Surface* target, int x, int y)
{
    if (!picture || !target) {
        // Sets SDL's error text by hand, since no SDL call has failed here and an older message
        // would otherwise remain.
        SDL_SetError("no picture to copy");
        return -1;
    }
    SDL_Rect place = make_rect(x, y, 0, 0);
    return SDL_BlitSurface(picture, nullptr, target, &place);
}

SDL_Surface* render_text(TTF_Font* font, const char* text, SDL_Color colour)
{
    PanelLock lock;
    // The old line goes before the font is checked, so after any failure text_scratch is null and
    // not a stale line.
    if (text_scratch) {
        SDL_FreeSurface(text_scratch);
        text_scratch = nullptr;
    }
    if (!font) {
        SDL_SetError("font not open");
        return nullptr;
    }
    text_scratch = TTF_RenderText_Blended(font, text, colour);
    return text_scratch;
}

namespace {

struct FieldStyle {
    bool filled;
    uint32_t fill;
    SDL_Color text;
};

// Indexed by the style number without its bold part, so the rows must stay in the order of the
// style enum.
constexpr FieldStyle field_styles[5] = {
    {true, colour_light_grey, text_black},
    {true, colour_white, text_black},
    {true, colour_black, text_white},
    {true, colour_title_blue, text_white},
    {false, 0, text_black},
};

}  // namespace

namespace {

// Puts the alpha bits of colour back into each pixel of rect and keeps the other bits: with the
// overlay masks, 0xFF000000 in a field filled with 0xE4FFFFFF becomes 0xE4000000. Surfaces without
// alpha or not 32 bits deep are left alone.
void restore_alpha(SDL_Surface* surface, SDL_Rect rect, uint32_t colour)
{
    const uint32_t mask = surface->format->Amask;
    if (mask == 0 || surface->format->BytesPerPixel != 4)
        return;
    // Pixels are written directly, without SDL's clipping, so the rectangle is cut to the surface
    // first; one wholly outside gives empty loops.
    const int x0 = std::max<int>(rect.x, 0);
    const int y0 = std::max<int>(rect.y, 0);
    const int x1 = std::min<int>(rect.x + rect.w, surface->w);
    const int y1 = std::min<int>(rect.y + rect.h, surface->h);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) < 0)
        return;
    auto* rows = static_cast<uint8_t*>(surface->pixels);
    for (int y = y0; y < y1; ++y) {
        // pitch counts bytes, so the row is found on the byte pointer before the cast to 32-bit
        // pixels.
        auto* row = reinterpret_cast<uint32_t*>(rows + static_cast<std::ptrdiff_t>(y) * surface->pitch);
        for (int x = x0; x < x1; ++x)
            row[x] = (row[x] & ~mask) | (colour & mask);
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
}

}  // namespace

bool draw_text_field(SDL_Surface* surface, const char* text, SDL_Rect rect, int style)
{
    return draw_text_field_in(surface, text, rect, style, font_sans_11);
}

bool draw_text_field_in(SDL_Surface* surface, const char* text, SDL_Rect rect, int style, TTF_Font* font,
                        int render_error, int copy_error)
{
    PanelLock lock;
    if (font) {
        TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
        if (style > 9)
            TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    }
    if (style > 9)
        style -= 10;
    if (style < 0 || style > 4)
        return true;
    if (!surface)
        return true;
    const FieldStyle& look = field_styles[style];
    if (look.filled)
        fill_rect(surface, rect.x, rect.y, rect.w, rect.h, look.fill);
    if (!text || text[0] == '\0')
        return true;
    SDL_Surface* line = render_text(font, text, look.text);
    if (!line) {
        show_sdl_error(render_error);
        return false;
    }
    // The source window starts 2 pixels left of the rendered line and is
    // w - 4 wide, so the text stands 2 pixels inside the field and is cut
    // 6 pixels before its right edge.
    const int window_w = text_field_room(static_cast<int>(rect.w));
    if (window_w <= 2 || rect.h == 0)
        return true;
    SDL_Rect source = make_rect(-2, 0, window_w, rect.h);
    SDL_Rect place = make_rect(rect.x, rect.y, 0, 0);
    if (SDL_BlitSurface(line, &source, surface, &place) < 0) {
        show_sdl_error(copy_error);
        return false;
    }
    // The blit blends the text's colours into the field but leaves its own
    // alpha in the surface's alpha channel; a field of an overlay surface
    // (the status bar, a box) must keep the alpha it was filled with, or the
    // window would show through it when the overlay is laid over the picture.
    if (look.filled)
        restore_alpha(surface, rect, look.fill);
    return true;
}

std::string fitted_text(const char* text, TTF_Font* font, int room)
{
    static constexpr const char ellipsis[] = "...";
    if (!text || !font)
        return text ? text : "";
    PanelLock lock;
    TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
    auto width_of = [&](const std::string& s) {
        int w = 0, h = 0;
        return TTF_SizeText(font, s.c_str(), &w, &h) == 0 ? w : room + 1;
    };
    std::string whole = text;
    if (width_of(whole) <= room)
        return whole;
    // The longest start of the text that fits with the dots after it: the
    // widths grow with the length, so a binary search finds it.
    std::size_t fits = 0, beyond = whole.size();
    while (beyond - fits > 1) {
        const std::size_t middle = (fits + beyond) / 2;
        if (width_of(whole.substr(0, middle) + ellipsis) <= room)
            fits = middle;
        else
            beyond = middle;
    }
    // Spaces and dots just before the dots would read as part of them.
    std::string start = whole.substr(0, fits);
    while (!start.empty() && (start.back() == ' ' || start.back() == '.'))
        start.pop_back();
    if (start.empty() && width_of(ellipsis) > room)
        return "";
    return start + ellipsis;
}

bool draw_fitted_text_field(SDL_Surface* surface, const char* text, SDL_Rect rect, int style, TTF_Font* font)
{
    if (!font)
        font = font_sans_11;
    return draw_text_field_in(surface, fitted_text(text, font, text_field_visible(rect.w)).c_str(), rect, style, font);
}

std::vector<std::string> wrap_text(const std::string& text, TTF_Font* font, int width)
{
    // A measuring error counts as too wide; without a font everything fits, which gives the single
    // line.
    auto fits = [&](const std::string& line) {
        int w = 0, h = 0;
        return !font || (TTF_SizeText(font, line.c_str(), &w, &h) == 0 && w <= width);
    };
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? text.size() : space + 1;
        // Greedy filling. With room for five equal letters, "ab cdefgh i" gives "ab", "cdefg" and
        // "h i": the tail of a cut word stays in line and takes the next words.
        const std::string joined = line.empty() ? word : line + " " + word;
        if (fits(joined)) {
            line = joined;
            continue;
        }
        if (!line.empty())
            lines.push_back(line);
        // a word wider than a line is cut where it must be
        line.clear();
        for (char c : word) {
            // An empty line accepts any character, so the loop advances even when one character is
            // wider than the line.
            if (!line.empty() && !fits(line + c)) {
                lines.push_back(line);
                line.clear();
            }
            line += c;
        }
    }
    // Empty text still gives one empty line, so the result is never empty.
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

bool create_panel_surface()
{
    SDL_Delay(100);
    PanelLock lock;
    const int w = panel_rect.w;
    const int h = panel_rect.h;
    SDL_Surface* box = create_overlay_surface(w, h);
    if (!box) {
        // Keep the old box whole: its surface and the size it was drawn at.
        panel_rect.w = static_cast<Uint16>(panel_surface ? panel_surface->w : 0);
        panel_rect.h = static_cast<Uint16>(panel_surface ? panel_surface->h : 0);
        return false;
    }
    // Raised frame: white top and left, black then mid grey along the
    // bottom and the right.
    fill_rect(box, 0, 0, w, h, colour_light_grey);
    fill_rect(box, 0, 0, w, 1, colour_white);
    fill_rect(box, 0, 0, 1, h - 1, colour_white);
    // The edges stop short of each other: in a 200 x 100 box black fills row 98 from x 1 to 198,
    // and mid grey fills row 99 from x 2 to 199.
    fill_rect(box, 1, h - 2, w - 2, 1, colour_black);
    fill_rect(box, 2, h - 1, w - 2, 1, colour_mid_grey);
    fill_rect(box, w - 2, 1, 1, h - 3, colour_black);
    fill_rect(box, w - 1, 2, 1, h - 3, colour_mid_grey);
    // The old box is freed only once the new one is complete; pointers to it are dead from here,
    // which the raised panel_generation tells.
    if (panel_surface)
        SDL_FreeSurface(panel_surface);
    panel_surface = box;
    ++panel_generation;
    return true;
}

bool replace_panel(const SDL_Rect& rect)
{
    PanelLock lock;
    const SDL_Rect previous = panel_rect;
    // create_panel_surface reads its size from panel_rect, so the rectangle is set first. On
    // failure that function restores only the size, so the position is put back here.
    panel_rect = rect;
    if (create_panel_surface())
        return true;
    panel_rect = previous;
    return false;
}

namespace {

// A position on one axis for a box of `size` over `room` pixels from `first`.
int reachable_position(int position, int size, int first, int room)
{
    // For room 200 from 20, a box of 50 may stand from 20 to 170. One of 300 gets last = -80 and
    // may stand from -80 to 20; the bounds are swapped because std::clamp needs the lower one
    // first.
    const int last = first + room - size;
    return size <= room ? std::clamp(position, first, last) : std::clamp(position, last, first);
}

}  // namespace

SDL_Rect reachable_box_place(int x, int y, int w, int h)
{
    return make_rect(reachable_position(x, w, 0, settings.window_width),
                     reachable_position(y, h, status_bar_height, settings.window_height), w, h);
}

int title_strip_top()
{
    PanelLock lock;
    return std::max<int>(panel_rect.y, status_bar_height);
}

void keep_open_box_reachable()
{
    PanelLock lock;
    panel_rect = reachable_box_place(panel_rect.x, panel_rect.y, panel_rect.w, panel_rect.h);
}

bool open_box(int width, int height)
{
    PanelLock lock;
    if (!replace_panel(reachable_box_place(box_open_x, box_open_y, width, height)))
        return false;
    // Taken after the new box is counted, so a later difference can only mean that reporting the
    // close button's failure opened another.
    const int box = panel_generation;
    fill_rect(panel_surface, 4, 3, width - 8, 18, colour_title_blue);
    const ImagePair& close = ui_images[close_hotspot.image];
    // close_hotspot.x is negative and counts from the right edge: at -20, a box 200 wide has its
    // button at x 180.
    if (copy_picture(close.normal, panel_surface, width + close_hotspot.x, close_hotspot.y) < 0)
        show_sdl_error(sdl_error_close_button);
    return panel_generation == box;
}

void draw_box_title(const char* title)
{
    PanelLock lock;
    // Ends 22 pixels before the box's right edge, which keeps the title clear of the close button.
    if (panel_surface)
        draw_text_field(panel_surface, title, make_rect(10, 5, panel_rect.w - 32, 15), style_title + style_bold);
}

void draw_message_box(const char* title, const char* const* lines, const char* const* notes)
{
    PanelLock lock;
    if (!panel_surface)
        return;
    const int w = panel_rect.w;
    Page box;
    box.mode = ui_message_box;
    box.box = PageBox::open;
    box.title = title;
    // Both lists end with an empty text; a blank line between them.
    int y = message_first_line;
    for (; lines && lines[0] && lines[0][0] != '\0'; ++lines, y += message_line_step)
        box.elements.push_back(text_element(make_rect(10, y, w - 20, 15), lines[0], style_grey));
    y += message_line_step;
    for (; notes && notes[0] && notes[0][0] != '\0'; ++notes, y += message_line_step)
        box.elements.push_back(text_element(make_rect(10, y, w - 20, 15), notes[0], style_white));
    // A failure report opens its own box in place of this one: drawing stops then.
    show_page(std::move(box));
}

void show_message_box(const MessageBoxText& text)
{
    PanelLock lock;
    std::vector<std::string> lines = text.lines;
    int height = text.height;
    if (text.wrap) {
        lines.clear();
        for (const std::string& line : text.lines)
            for (std::string& piece : wrap_text(line, font_sans_11, text_field_visible(text.width - 20)))
                lines.push_back(std::move(piece));
        height = std::max(height, message_first_line + static_cast<int>(lines.size()) * message_line_step + 20);
    }
    // Tall enough for every row it draws (the lists end at an empty text),
    // with the blank row between lines and notes.
    const auto shown = [](const std::vector<std::string>& texts) {
        return static_cast<int>(std::find(texts.begin(), texts.end(), std::string()) - texts.begin());
    };
    const int notes = shown(text.notes);
    const int rows = shown(lines) + (notes > 0 ? notes + 1 : 0);
    height = std::max(height, message_first_line + rows * message_line_step + 20);
    if (!open_box(text.width, height))
        return;
    // Both lists end with an empty text.
    std::vector<const char*> line_texts;
    for (const std::string& line : lines)
        line_texts.push_back(line.c_str());
    line_texts.push_back("");
    std::vector<const char*> note_texts;
    for (const std::string& note : text.notes)
        note_texts.push_back(note.c_str());
    note_texts.push_back("");
    draw_message_box(text.title.c_str(), line_texts.data(), note_texts.data());
}
