#include "ui/status_bar.h"

#include <algorithm>
#include <cstdio>

#include "services/disk.h"
#include "services/tape.h"
#include "shell/app.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "ui/drawing.h"
#include "ui/host_name.h"
#include "ui/panel.h"

std::array<HotSpot, 5> status_hotspots = {{
    {"k7", 56, 2, 0, 0, image_tape},
    {"fd", 186, 2, 0, 0, image_disk},
    {"memo", 316, 2, 0, 0, image_memo},
    {"Options", -69, 2, 0, 0, image_options},
    {"?", -17, 2, 0, 0, image_about},
}};

namespace {

// The left part of the bar, from the left: the counter, "k7" and the tape
// name, "fd" and the disk name, "memo" and the cartridge name; a tape's and
// a disk's name field ends with the drive's padlock while it holds a
// medium. Where the window has room, the wide layout: a 56-pixel counter,
// fields of 100 pixels, the padlock a button inside the field. In a
// narrower window the names come first: the counter in the smaller
// letters, the padlock a bare glyph after the name, the gaps after the
// fields shrink to two pixels (a text field's end is blank already), and
// the names' parts are as wide as each other.
constexpr int name_field_width = 100;
struct BarLayout {
    int counter_width;
    // From the end of a name field to the next icon.
    int gap_after_field;
    // What a drive's padlock adds to its field (0: it lies inside).
    int mark_width;
};
constexpr BarLayout wide_layout = {56, 6, 0};
constexpr BarLayout narrow_layout = {47, 2, compact_mark_width};
// From an icon to its name field.
constexpr int gap_after_icon = 2;
// The gap kept between the cartridge name and "Options".
constexpr int icon_gap = 2;
// The drives whose fields hold a padlock.
constexpr int drives_with_marks = 2;

std::string notice_text;
Uint32 notice_until = 0;

int options_x()
{
    return status_hotspots[3].x + settings.window_width;
}

int icon_width(int index)
{
    const HotSpot& icon = status_hotspots[index];
    if (icon.w > 0)
        return icon.w;
    const SDL_Surface* picture = ui_images[icon.image].normal;
    return picture ? picture->w : 0;
}

// The width of the name fields' parts the layout shares out evenly: the
// room before "Options" less the counter, the icons, the gaps and the
// padlocks standing beside the names.
int shared_width(const BarLayout& layout)
{
    int fixed = layout.counter_width + drives_with_marks * layout.mark_width;
    for (int kind = 0; kind < 3; ++kind)
        fixed += icon_width(kind) + gap_after_icon;
    fixed += 2 * layout.gap_after_field;
    return std::clamp((options_x() - icon_gap - fixed) / 3, 0, name_field_width);
}

const BarLayout& layout()
{
    return shared_width(wide_layout) >= name_field_width ? wide_layout : narrow_layout;
}

int field_width(int kind)
{
    const BarLayout& shape = layout();
    return shared_width(shape) + (kind < drives_with_marks ? shape.mark_width : 0);
}

// Where name field `kind` begins: after its icon, which follows the
// field before it.
int name_field_x(int kind)
{
    const BarLayout& shape = layout();
    int x = shape.counter_width;
    for (int k = 0; k < kind; ++k)
        x += icon_width(k) + gap_after_icon + field_width(k) + shape.gap_after_field;
    return x + icon_width(kind) + gap_after_icon;
}

}  // namespace

int status_icon_x(const HotSpot& icon)
{
    if (icon.x < 0)
        return icon.x + settings.window_width;
    // "k7", "fd" and "memo" stand before their name fields.
    for (int kind = 0; kind < 3; ++kind)
        if (icon.image == status_hotspots[kind].image)
            return name_field_x(kind) - gap_after_icon - icon_width(kind);
    return icon.x;
}

SDL_Rect tape_counter_field()
{
    return make_rect(0, 2, layout().counter_width, 15);
}

SDL_Rect status_name_field(int kind)
{
    return make_rect(name_field_x(kind), 2, field_width(kind), 15);
}

namespace {

int* protection_setting(int kind)
{
    return kind == 0 ? &settings.tape_write_protect : kind == 1 ? &settings.disk_write_protect : nullptr;
}

bool drive_holds_medium(int kind) { return kind == 0 ? tape_file != nullptr : kind == 1 && disk_file != nullptr; }

const ImagePair& mark_pictures(int kind)
{
    return ui_images[*protection_setting(kind) != 0 ? image_protected : image_writable];
}

}  // namespace

bool status_marks_compact()
{
    return layout().mark_width > 0;
}

SDL_Rect status_protection_mark(int kind)
{
    if (!protection_setting(kind) || !drive_holds_medium(kind))
        return make_rect(0, 0, 0, 0);
    const SDL_Rect field = status_name_field(kind);
    if (status_marks_compact())
        return make_rect(field.x + field.w - compact_mark_width, field.y, compact_mark_width, field.h);
    const SDL_Surface* picture = mark_pictures(kind).normal;
    if (!picture || picture->w > field.w)
        return make_rect(0, 0, 0, 0);
    return make_rect(field.x + field.w - picture->w, field.y, picture->w, picture->h);
}

const std::array<uint32_t, 10>& status_mark_glyph(int kind)
{
    return *protection_setting(kind) != 0 ? glyph_lock : glyph_unlocked;
}

SDL_Rect status_name_text_field(int kind)
{
    SDL_Rect field = status_name_field(kind);
    const SDL_Rect mark = status_protection_mark(kind);
    if (mark.w > 0)
        field.w = static_cast<Uint16>(mark.x - field.x);
    return field;
}

void switch_write_protection(int kind)
{
    if (const int* protect = protection_setting(kind))
        change_write_protection(kind, *protect != 0 ? 0 : 1);
}

void change_write_protection(int kind, int protect)
{
    if (set_write_protection(kind, protect))
        return;
    const std::string& name = kind == 0 ? tape_name : disk_name;
    show_message_lines(msg_error_title, {message(msg_medium_read_only),
                                         std::string(media_folder) + "/" + shown_name(name),
                                         message(msg_make_medium_writable)});
}

TTF_Font* status_name_font()
{
    return &layout() == &wide_layout ? font_sans_11 : font_sans_9;
}

int status_icon_y(const HotSpot& icon)
{
    return icon.y < 0 ? icon.y + settings.window_height : icon.y;
}

void create_status_bar()
{
    {
        PanelLock lock;
        if (!status_bar_surface)
            status_bar_surface = create_overlay_surface(status_bar_width, status_bar_height);
        if (!status_bar_surface) {
            show_sdl_error(sdl_error_status_bar_create);
            return;
        }
    }
    redraw_status_bar();
}

void redraw_status_bar()
{
    PanelLock lock;
    if (!status_bar_surface)
        return;
    status_bar_changed = true;
    fill_rect(status_bar_surface, 0, 0, settings.window_width, 19, colour_light_grey);
    fill_rect(status_bar_surface, 0, 19, settings.window_width, 1, colour_white);
    draw_tape_counter();
    const std::string* names[3] = {&tape_name, &disk_name, &cartridge_name};
    for (int kind = 0; kind < 3; ++kind) {
        const SDL_Rect field = status_name_field(kind);
        if (field.w == 0)
            continue;
        // A medium in a sub-folder shows by its own name.
        const std::string& name = *names[kind];
        const std::string own = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
        draw_fitted_text_field(status_bar_surface, shown_name(own).c_str(), status_name_text_field(kind), style_white,
                               status_name_font());
        const SDL_Rect mark = status_protection_mark(kind);
        if (mark.w == 0)
            continue;
        if (status_marks_compact()) {
            fill_rect(status_bar_surface, mark.x, mark.y, mark.w, mark.h, colour_white);
            draw_glyph(status_bar_surface, status_mark_glyph(kind).data(), mark.x, mark_glyph_rows, mark.y + mark_glyph_top);
        } else {
            copy_picture(mark_pictures(kind).normal, status_bar_surface, mark.x, mark.y);
        }
    }
    for (const HotSpot& icon : status_hotspots) {
        if (copy_picture(ui_images[icon.image].normal, status_bar_surface, status_icon_x(icon), status_icon_y(icon)) < 0) {
            show_sdl_error(sdl_error_status_icon);
            return;
        }
    }
    const SDL_Rect notice = status_notice_field();
    if (notice.w > 0) {
        // Over the icons it covers, to their last row; in a narrow window in
        // the names' smaller letters, and ended by "..." where it does not fit.
        fill_rect(status_bar_surface, notice.x, 0, notice.w, 19, colour_light_grey);
        draw_fitted_text_field(status_bar_surface, notice_text.c_str(), notice, style_white, status_name_font());
    }
}

SDL_Rect status_notice_field()
{
    if (notice_text.empty())
        return make_rect(0, 0, 0, 0);
    // Over the names and the icons between them; a text too long for that
    // (a narrow window) covers the tape counter and "k7" too.
    const int end = options_x() - icon_gap;
    int x = status_name_field(0).x;
    int w = 0;
    if (TTF_SizeText(status_name_font(), notice_text.c_str(), &w, nullptr) == 0 && w > text_field_visible(end - x))
        x = tape_counter_field().x;
    return make_rect(x, 2, std::max(0, end - x), 15);
}

void show_status_notice(const std::string& text)
{
    notice_text = text;
    notice_until = SDL_GetTicks() + status_notice_ms;
    redraw_status_bar();
}

void status_notice_idle()
{
    if (!notice_text.empty() && static_cast<int32_t>(SDL_GetTicks() - notice_until) >= 0)
        hide_status_notice();
}

void hide_status_notice()
{
    if (notice_text.empty())
        return;
    notice_text.clear();
    redraw_status_bar();
}

TapeCounterText tape_counter_text(long long block, long long blocks)
{
    // The first form whose whole text fits the field: the position padded
    // to as many digits as the length (at least three), so that the text
    // keeps its width while the tape moves; in the usual font, then in the
    // smaller one, then in thousands, millions and billions of blocks.
    struct Form {
        TTF_Font* font;
        const char* suffix;
        long long unit;
    };
    const Form forms[] = {
        {font_sans_11, "", 1},           {font_sans_9, "", 1},           {font_sans_9, "k", 1000},
        {font_sans_9, "M", 1000000},     {font_sans_9, "G", 1000000000},
    };
    TapeCounterText shown{"", font_sans_11};
    for (const Form& form : forms) {
        const long long total = blocks / form.unit;
        int digits = static_cast<int>(std::to_string(total).size());
        if (form.unit == 1)
            digits = std::max(digits, 3);
        char text[64];
        std::snprintf(text, sizeof text, "%0*lld%s/%0*lld%s", digits, block / form.unit, form.suffix, digits,
                      total, form.suffix);
        shown = {text, form.font};
        int w = 0, h = 0;
        if (form.font && TTF_SizeText(form.font, text, &w, &h) == 0 && w <= text_field_room(tape_counter_field().w))
            break;
    }
    return shown;
}

void draw_tape_counter()
{
    PanelLock lock;
    // A notice over the counter keeps its place until it goes.
    const SDL_Rect notice = status_notice_field();
    if (!status_bar_surface || (notice.w > 0 && notice.x < tape_counter_field().x + tape_counter_field().w))
        return;
    status_bar_changed = true;
    TapeCounterText shown{"", font_sans_11};
    if (tape_file)
        shown = tape_counter_text(tape_block.load(), tape_blocks.load());
    draw_text_field_in(status_bar_surface, shown.text.c_str(), tape_counter_field(), style_white, shown.font);
}
