#include "ui/mapping_page.h"

#include <cstdio>
#include <cstring>

#include "machine/run_loop.h"
#include "shell/audio.h"
#include "shell/host_keys.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "shell/window.h"
#include "ui/drawing.h"
#include "ui/keyboard_page.h"
#include "ui/page.h"
#include "ui/panel.h"

namespace {

constexpr int restore_button = 0;
constexpr int save_button = 1;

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

namespace {

// The elements of an open mapping page, in this order: the two buttons
// (looked at first by a press), the targets by number, the page's own
// texts, then the two information lines.
constexpr int information_lines = 2;

// A click on a target: it loses all its host keys, and the host key
// pressed last drives it from then on (and no other target).
void assign_target(const MappingPage& page, int t)
{
    for (uint8_t& target : *page.map)
        if (target == t)
            target = static_cast<uint8_t>(page.target_count);
    if (last_key_code != 0)
        (*page.map)[last_key_code & 0xFF] = static_cast<uint8_t>(t);
}

}  // namespace

void open_mapping_page(const MappingPage& page, std::vector<PageElement> extras)
{
    emulation_paused = 1;
    last_key_code = 0;
    last_key_sym = 0;
    prepare_layout_buttons();
    Page shown;
    shown.mode = page.mode;
    shown.place = make_rect(0, 0, page.width, page.height);
    shown.title = message(page.title);
    shown.elements.push_back(picture_element((*page.buttons)[restore_button], page.restore));
    shown.elements.push_back(picture_element((*page.buttons)[save_button], page.save));
    const MappingPage* described = &page;
    for (int t = 0; t < page.target_count; ++t) {
        PageElement target = picture_element(page.targets[t], [described, t] { assign_target(*described, t); });
        target.after_hold = [described] { show_mapping_correspondence(*described); };
        shown.elements.push_back(std::move(target));
    }
    char text[160];
    std::snprintf(text, sizeof text, "%s %s.", message(msg_press_a_key_to_show), message(page.target_message));
    extras.push_back(text_element(page.instruction_lines[0], text));
    extras.push_back(text_element(page.instruction_lines[1], message(msg_click_to_change)));
    for (PageElement& extra : extras)
        shown.elements.push_back(std::move(extra));
    shown.elements.push_back(text_element(page.key_line, ""));
    shown.elements.push_back(text_element(page.target_line, ""));
    if (show_page(std::move(shown)))
        show_mapping_correspondence(page);
    emulation_paused = 0;
}

void show_mapping_correspondence(const MappingPage& page)
{
    PanelLock lock;
    const Page* shown = shown_page();
    if (ui_mode != page.mode || !panel_surface || !shown)
        return;
    char text[160];
    std::snprintf(text, sizeof text, "0x%02x = %s", last_key_code, host_key_name(last_key_sym));
    const int line = static_cast<int>(shown->elements.size()) - information_lines;
    set_page_text(line, text);
    // A layout read from a damaged settings file may hold any byte: what
    // is not a target number counts as none.
    const int t = (*page.map)[last_key_code & 0xFF];
    const std::string target = t < page.target_count ? page.target_name(t) : message(msg_none);
    std::snprintf(text, sizeof text, "%s%s%s", message(page.target_message), message(msg_label_separator),
                  target.c_str());
    set_page_text(line + 1, text);
}

void light_mapping_target(const MappingPage& page, int target, bool held)
{
    if (ui_mode != page.mode || target < 0 || target >= page.target_count)
        return;
    // At the target's place as the table holds it.
    show_spot_picture(page.targets[target], held);
}
