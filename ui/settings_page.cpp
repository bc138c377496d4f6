#include "ui/settings_page.h"

#include <algorithm>
#include <cstdio>

#include <SDL.h>

#include "machine/run_loop.h"
#include "machine/video.h"
#include "shell/app.h"
#include "shell/common/setting_steps.h"
#include "shell/game_controllers.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "ui/drawing.h"
#include "ui/panel.h"
#include "shell/audio.h"
#include "shell/window.h"

std::array<HotSpot, 15> settings_hotspots = {{
    {"[prev]", 208, 32, 0, 0, image_previous},  {"[next]", 208, 40, 0, 0, image_next},   // language
    {"[prev]", 208, 52, 0, 0, image_previous},  {"[next]", 208, 60, 0, 0, image_next},   // zoom
    {"[prev]", 208, 72, 0, 0, image_previous},  {"[next]", 208, 80, 0, 0, image_next},   // processor speed
    {"[prev]", 208, 92, 0, 0, image_previous},  {"[next]", 208, 100, 0, 0, image_next},  // display speed
    {"[prev]", 208, 112, 0, 0, image_previous}, {"[next]", 208, 120, 0, 0, image_next},  // tape protection
    {"[prev]", 208, 132, 0, 0, image_previous}, {"[next]", 208, 140, 0, 0, image_next},  // disk protection
    {"[prev]", 208, 152, 0, 0, image_previous}, {"[next]", 208, 160, 0, 0, image_next},  // priority
    {" ", 10, 180, 0, 0, image_wide_first},                                       // default values
}};

namespace {

constexpr int defaults_button = 14;
constexpr int defaults_image = 100;

const char* protection_text(int protect) { return message(protect != 0 ? msg_read_only : msg_read_write); }

void set_caption() { SDL_WM_SetCaption(message(msg_caption), nullptr); }

// Picture widths 336, 672, 1008, 1344, each with its own height.
void set_zoom(int k)
{
    set_window_size(336 * k, 216 * k + 20);
}

void act(int button)
{
    switch (button) {
    case 0:
        if (settings.language - 1 >= 0)
            --settings.language;
        set_caption();
        break;
    case 1:
        settings.language = std::min(settings.language + 1, 1);
        set_caption();
        break;
    case 2: set_zoom(std::min(settings.window_width / 336 + 1, 4)); break;
    case 3: set_zoom(std::max(settings.window_width / 336 - 1, 1)); break;
    case 4: settings.cpu_speed = faster_cpu_speed(settings.cpu_speed); break;
    case 5: settings.cpu_speed = slower_cpu_speed(settings.cpu_speed); break;
    case 6: settings.frame_skip = faster_display(settings.frame_skip); break;
    case 7: settings.frame_skip = slower_display(settings.frame_skip); break;
    case 8: settings.tape_write_protect = 0; break;
    case 9: settings.tape_write_protect = 1; break;
    case 10: settings.disk_write_protect = 0; break;
    case 11: settings.disk_write_protect = 1; break;
    case 12: settings.joystick_priority = 0; break;
    case 13: settings.joystick_priority = 1; break;
    case defaults_button:
        reset_settings();
        set_window_size(settings.window_width, settings.window_height + 20);
        set_caption();  // the language is back to French
        break;
    default: break;
    }
}

}  // namespace

void draw_settings_page()
{
    PanelLock lock;
    ui_mode = ui_settings_page;
    if (!panel_surface)
        return;
    const int box = panel_generation;
    char text[128];
    auto line = [&](int y, const char* shown) {
        if (panel_generation == box)
            draw_text_field(panel_surface, shown, make_rect(10, y, 194, 15), style_white);
    };
    draw_text_field(panel_surface, message(msg_settings), make_rect(10, 5, 204, 15), style_title + style_bold);
    line(32, message(msg_language));
    std::snprintf(text, sizeof text, "Zoom %1.2f", settings.window_width * 2 / 672.0);
    line(52, text);
    std::snprintf(text, sizeof text, "%s %i%s", message(msg_processor_speed), settings.cpu_speed / 10, "%");
    line(72, text);
    std::snprintf(text, sizeof text, "%s %i%s", message(msg_display_speed), 100 / std::max(settings.frame_skip, 1), "%");
    line(92, text);
    std::snprintf(text, sizeof text, "k7 %s", protection_text(settings.tape_write_protect));
    line(112, text);
    std::snprintf(text, sizeof text, "fd %s", protection_text(settings.disk_write_protect));
    line(132, text);
    line(152, message(settings.joystick_priority == 0 ? msg_joystick_priority : msg_keyboard_priority));
    if (panel_generation != box)
        return;  // a failure report replaced the page
    draw_text_field(panel_surface, game_controller_text().c_str(), make_rect(10, 200, 214, 15), style_white);
    if (panel_generation != box)
        return;

    build_button_image(defaults_image, 214, 20);
    const ImagePair& wide = ui_images[defaults_image];
    draw_text_field(wide.normal, message(msg_restore_defaults), make_rect(2, 2, 210, 16), style_plain);
    draw_text_field(wide.pressed, message(msg_restore_defaults), make_rect(2, 2, 210, 16), style_plain);
    if (panel_generation != box)
        return;
    for (const HotSpot& button : settings_hotspots)
        copy_picture(ui_images[button.image].normal, panel_surface, button.x, button.y);
}

void click_settings_page()
{
    // The emulation reads cpu_speed and frame_skip as it runs: it is held
    // off from the press to the new values.
    EmulationLock emulation;
    const int mx = mouse_x;
    const int my = mouse_y;
    const int found = box_hotspot_at(settings_hotspots.data(), static_cast<int>(settings_hotspots.size()), mx, my);
    {
        PanelLock lock;
        if (found < 0)
            return;
        const HotSpot& b = settings_hotspots[found];
        copy_picture(ui_images[b.image].pressed, panel_surface, b.x, b.y);
    }
    refresh_screen();
    SDL_Delay(200);
    act(found);
    if (ui_mode == ui_settings_page)
        draw_settings_page();
}
