/*
 * Runs both mapping pages from a MappingPage description. A click is tried against the two
 * buttons, then against the targets; a hit target rewrites the map, and the information lines are
 * redrawn from the result. The map is shared with the key handlers, so changes to it are made
 * under EmulationLock, while drawing on the box takes PanelLock.
 */
#include "ui/mapping_page.h"

#include <cstdio>

#include "shell/audio.h"
#include "shell/host_keys.h"
#include "shell/messages.h"
#include "shell/window.h"
#include "ui/drawing.h"
#include "ui/keyboard_page.h"
#include "ui/panel.h"

namespace {

constexpr int restore_button = 0;
constexpr int save_button = 1;
constexpr Uint32 pressed_ms = 200;

}  // namespace

void show_mapping_correspondence(const MappingPage& page)
{
    PanelLock lock;
    if (ui_mode != page.mode || !panel_surface)
        return;
    char text[160];
    std::snprintf(text, sizeof text, "0x%02x = %s", last_key_code, SDL_GetKeyName(static_cast<SDLKey>(last_key_sym)));
    draw_text_field(panel_surface, text, page.key_line, style_grey);
    // A layout read from a damaged settings file may hold any byte: what
    // is not a target number counts as none.
    const int t = (*page.map)[last_key_code & 0xFF];
    // The "no target" value equals target_count, so one comparison covers it and stray bytes
    // alike: on the keyboard page 83 is the last label, 84 to 255 read as none.
    const char* target = t < page.target_count ? page.targets[t].label : message(msg_none);
    std::snprintf(text, sizeof text, "%s : %s", message(page.target_message), target);
    draw_text_field(panel_surface, text, page.target_line, style_grey);
}

void mapping_page_click(const MappingPage& page)
{
    // The maps are read by the key handlers, also by the shift-key poll
    // inside the audio callback.
    EmulationLock emulation;
    if (pointer_on_picture((*page.buttons)[restore_button])) {
        restore_mapping_layout(page);
        return;
    }
    if (pointer_on_picture((*page.buttons)[save_button])) {
        save_mapping_layout(page);
        return;
    }
    int t = 0;
    while (t < page.target_count && !pointer_on_picture(page.targets[t]))
        ++t;
    // The press fell between the pictures, so the map stays as it is.
    if (t == page.target_count)
        return;
    show_picture(page.targets[t], true);
    refresh_screen();
    // Frees the target from whatever keys drove it before giving it to the last one. If code 0x26
    // drove key 10 and key 5 is clicked, entries holding 5 become 84, then entry 0x26 changes from
    // 10 to 5.
    for (uint8_t& target : *page.map)
        if (target == t)
            target = static_cast<uint8_t>(page.target_count);
    if (last_key_code != 0)
        (*page.map)[last_key_code & 0xFF] = static_cast<uint8_t>(t);
    SDL_Delay(pressed_ms);
    show_picture(page.targets[t], false);
    show_mapping_correspondence(page);
}

void restore_mapping_layout(const MappingPage& page)
{
    // A click on the button arrives with this lock already held, so it must allow nesting.
    EmulationLock emulation;
    press_layout_button((*page.buttons)[restore_button], page.restore);
}

void save_mapping_layout(const MappingPage& page)
{
    press_layout_button((*page.buttons)[save_button], page.save);
}

void light_mapping_target(const MappingPage& page, int target, bool held)
{
    if (ui_mode != page.mode || target < 0 || target >= page.target_count)
        return;
    const HotSpot& spot = page.targets[target];
    if (spot.image < 0 || spot.image >= ui_image_count)
        return;
    const ImagePair& pair = ui_images[spot.image];
    SDL_Surface* picture = held ? pair.pressed : pair.normal;
    PanelLock lock;
    if (!picture || !panel_surface)
        return;
    // SDL_BlitSurface takes only the position from this rectangle, the size from the picture, and
    // writes the clipped area back into it, hence a local copy.
    SDL_Rect at = make_rect(spot.x, spot.y, 0, 0);
    SDL_BlitSurface(picture, nullptr, panel_surface, &at);
}
