#include "ui/status_bar.h"

#include <algorithm>
#include <cstdio>

#include "services/tape.h"
#include "shell/app.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "ui/drawing.h"
#include "ui/panel.h"

std::array<HotSpot, 5> status_hotspots = {{
    {"k7", 56, 2, 0, 0, image_tape},
    {"fd", 186, 2, 0, 0, image_disk},
    {"memo", 316, 2, 0, 0, image_memo},
    {"Options", -69, 2, 0, 0, image_options},
    {"?", -17, 2, 0, 0, image_about},
}};

namespace {

constexpr int name_field_width = 100;
constexpr int name_field_x[3] = {80, 210, 362};
// The name fields that narrow in a small window: tape and disk.
constexpr int narrowing_fields = 2;
// The gap kept between the icons from the left and "Options".
constexpr int icon_gap = 2;

int options_x()
{
    return status_hotspots[3].x + settings.window_width;
}

// How many pixels each narrowing field gives up at the window's width.
int name_field_shrink()
{
    const HotSpot& memo = status_hotspots[2];
    const int overlap = memo.x + memo.w + icon_gap - options_x();
    if (overlap <= 0)
        return 0;
    return std::min((overlap + narrowing_fields - 1) / narrowing_fields, name_field_width);
}

// How far a point of the bar's left part moves left: by the shrink of each
// narrowing field that lies before it.
int left_part_shift(int x)
{
    int fields = 0;
    for (int k = 0; k < narrowing_fields; ++k)
        fields += name_field_x[k] < x ? 1 : 0;
    return fields * name_field_shrink();
}

}  // namespace

int status_icon_x(const HotSpot& icon)
{
    return icon.x < 0 ? icon.x + settings.window_width : icon.x - left_part_shift(icon.x);
}

SDL_Rect status_name_field(int kind)
{
    const int x = name_field_x[kind] - left_part_shift(name_field_x[kind]);
    int w = kind < narrowing_fields ? name_field_width - name_field_shrink() : name_field_width;
    if (kind >= narrowing_fields)
        w = std::clamp(options_x() - icon_gap - x, 0, name_field_width);
    return make_rect(x, 2, w, 15);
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
        if (field.w > 0)
            draw_text_field(status_bar_surface, names[kind]->c_str(), field, style_white);
    }
    for (const HotSpot& icon : status_hotspots) {
        if (copy_picture(ui_images[icon.image].normal, status_bar_surface, status_icon_x(icon), status_icon_y(icon)) < 0) {
            show_sdl_error(sdl_error_status_icon);
            return;
        }
    }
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
        if (form.font && TTF_SizeText(form.font, text, &w, &h) == 0 && w <= text_field_room(tape_counter_field.w))
            break;
    }
    return shown;
}

void draw_tape_counter()
{
    PanelLock lock;
    if (!status_bar_surface)
        return;
    status_bar_changed = true;
    TapeCounterText shown{"", font_sans_11};
    if (tape_file)
        shown = tape_counter_text(tape_block.load(), tape_blocks.load());
    draw_text_field_in(status_bar_surface, shown.text.c_str(), tape_counter_field, style_white, shown.font);
}
