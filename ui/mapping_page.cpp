#include "ui/mapping_page.h"

#include <cstdio>
#include <cstring>

#include "shell/audio.h"
#include "shell/host_keys.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "shell/window.h"
#include "ui/drawing.h"
#include "ui/keyboard_page.h"
#include "ui/panel.h"

namespace {

constexpr int restore_button = 0;
constexpr int save_button = 1;
constexpr Uint32 pressed_ms = 200;

// SDL's names of the keys that are not a character, in French (Latin-1);
// a name not listed is shown as SDL gives it.
struct KeyName {
    const char* sdl;
    const char* french;
};
constexpr KeyName french_key_names[] = {
    {"unknown key", "touche inconnue"},
    {"backspace", "retour arri\xe8re"},
    {"tab", "tabulation"},
    {"clear", "effacement"},
    {"return", "entr\xe9" "e"},
    {"pause", "pause"},
    {"escape", "\xe9" "chap"},
    {"space", "espace"},
    {"delete", "suppr"},
    {"enter", "entr\xe9" "e du pav\xe9"},
    {"equals", "\xe9gal"},
    {"up", "haut"},
    {"down", "bas"},
    {"right", "droite"},
    {"left", "gauche"},
    {"insert", "inser"},
    {"home", "origine"},
    {"end", "fin"},
    {"page up", "page pr\xe9" "c\xe9" "dente"},
    {"page down", "page suivante"},
    {"numlock", "verr num"},
    {"caps lock", "verr maj"},
    {"scroll lock", "arr\xeat d\xe9" "fil"},
    {"right shift", "maj droite"},
    {"left shift", "maj gauche"},
    {"right ctrl", "ctrl droite"},
    {"left ctrl", "ctrl gauche"},
    {"right alt", "alt droite"},
    {"left alt", "alt gauche"},
    {"right meta", "m\xe9ta droite"},
    {"left meta", "m\xe9ta gauche"},
    {"left super", "super gauche"},
    {"right super", "super droite"},
    {"alt gr", "alt gr"},
    {"compose", "composition"},
    {"help", "aide"},
    {"print screen", "impr \xe9" "cran"},
    {"sys req", "syst"},
    {"break", "attn"},
    {"menu", "menu"},
    {"power", "marche/arr\xeat"},
    {"euro", "euro"},
    {"undo", "annuler"},
};

}  // namespace

const char* host_key_name(int sym)
{
    const char* name = SDL_GetKeyName(static_cast<SDLKey>(sym));
    if (!name)
        return "";
    if (settings.language != 0)
        return name;
    for (const KeyName& entry : french_key_names)
        if (std::strcmp(entry.sdl, name) == 0)
            return entry.french;
    return name;
}

void show_mapping_correspondence(const MappingPage& page)
{
    PanelLock lock;
    if (ui_mode != page.mode || !panel_surface)
        return;
    char text[160];
    std::snprintf(text, sizeof text, "0x%02x = %s", last_key_code, host_key_name(last_key_sym));
    draw_text_field(panel_surface, text, page.key_line, style_grey);
    // A layout read from a damaged settings file may hold any byte: what
    // is not a target number counts as none.
    const int t = (*page.map)[last_key_code & 0xFF];
    const std::string target = t < page.target_count ? page.target_name(t) : message(msg_none);
    std::snprintf(text, sizeof text, "%s : %s", message(page.target_message), target.c_str());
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
    if (t == page.target_count)
        return;
    show_picture(page.targets[t], true);
    refresh_screen();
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
    SDL_Rect at = make_rect(spot.x, spot.y, 0, 0);
    SDL_BlitSurface(picture, nullptr, panel_surface, &at);
}
