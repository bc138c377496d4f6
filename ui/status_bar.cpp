#include "ui/status_bar.h"

#include <cstdio>

#include "services/tape.h"
#include "shell/app.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "ui/drawing.h"
#include "ui/panel.h"

SDL_Surface* status_bar_surface = nullptr;
std::atomic<bool> status_bar_changed{true};

std::array<HotSpot, 5> status_hotspots = {{
    {"k7", 56, 2, 0, 0, 95},
    {"fd", 186, 2, 0, 0, 96},
    {"memo", 316, 2, 0, 0, 97},
    {"Options", -69, 2, 0, 0, 92},
    {"?", -17, 2, 0, 0, 93},
}};

int status_icon_x(const HotSpot& icon)
{
    return icon.x < 0 ? icon.x + settings.window_width : icon.x;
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
            show_sdl_error(14);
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
    draw_text_field(status_bar_surface, tape_name.c_str(), make_rect(80, 2, 100, 15), style_white);
    draw_text_field(status_bar_surface, disk_name.c_str(), make_rect(210, 2, 100, 15), style_white);
    draw_text_field(status_bar_surface, cartridge_name.c_str(), make_rect(362, 2, 100, 15), style_white);
    for (const HotSpot& icon : status_hotspots) {
        if (copy_picture(ui_images[icon.image].normal, status_bar_surface, status_icon_x(icon), status_icon_y(icon)) < 0) {
            show_sdl_error(13);
            return;
        }
    }
}

void draw_tape_counter()
{
    PanelLock lock;
    if (!status_bar_surface)
        return;
    status_bar_changed = true;
    char text[32] = "";
    if (tape_file)
        std::snprintf(text, sizeof text, "%03lld/%03lld", static_cast<long long>(tape_block.load()),
                      static_cast<long long>(tape_blocks.load()));
    draw_text_field(status_bar_surface, text, make_rect(2, 2, 52, 15), style_white);
}
