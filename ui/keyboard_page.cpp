/*
 * Describes the keyboard mapping page as data for the shared mapping page code, and makes the
 * restore and save buttons that both mapping pages use. A key's number is at once its index in the
 * place and label tables, its picture slot and its value in key_map. Legends come from the key
 * labels except for the words that follow the language, so the space bar's picture and the two
 * wide buttons are rebuilt when a page needing them opens.
 */
#include "ui/keyboard_page.h"

#include <cstdio>
#include <string_view>

#include <SDL.h>

#include "machine/run_loop.h"
#include "machine/video.h"
#include "shell/app.h"
#include "shell/host_keys.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "ui/drawing.h"
#include "ui/mapping_page.h"
#include "ui/panel.h"
#include "shell/audio.h"
#include "shell/window.h"

namespace {

struct KeyPlace {
    int x, y, w, h;
};

// Where each key of the TO9+ keyboard picture stands on the box. Keys 56,
// 64 and 72 are not on the keyboard: they are placed outside the box.
constexpr std::array<KeyPlace, 84> key_places = {{
    {48, 30, 36, 18},   {172, 60, 24, 24},  {184, 86, 24, 24},  {192, 112, 24, 24}, {420, 60, 24, 24},   // 0
    {432, 86, 24, 24},  {372, 138, 32, 24}, {204, 138, 24, 24}, {86, 30, 36, 18},   {146, 60, 24, 24},   // 5
    {158, 86, 24, 24},  {166, 112, 24, 24}, {328, 60, 24, 24},  {406, 86, 24, 24},  {406, 138, 24, 24},  // 10
    {178, 138, 24, 24}, {124, 30, 36, 18},  {120, 60, 24, 24},  {132, 86, 24, 24},  {140, 112, 24, 24},  // 15
    {380, 60, 24, 24},  {458, 112, 24, 24}, {432, 138, 24, 24}, {152, 138, 24, 24}, {162, 30, 36, 18},   // 20
    {94, 60, 24, 24},   {106, 86, 24, 24},  {114, 112, 24, 24}, {458, 60, 24, 24},  {458, 86, 24, 24},   // 25
    {458, 138, 24, 24}, {126, 138, 24, 24}, {10, 30, 36, 18},   {68, 60, 24, 24},   {80, 86, 24, 24},    // 30
    {88, 112, 24, 24},  {484, 60, 24, 24},  {484, 112, 24, 24}, {484, 138, 24, 24}, {100, 138, 24, 24},  // 35
    {10, 60, 30, 24},   {42, 60, 24, 24},   {54, 86, 24, 24},   {62, 112, 24, 24},  {36, 112, 24, 24},   // 40
    {484, 86, 24, 24},  {510, 86, 24, 24},  {74, 138, 24, 24},  {10, 86, 42, 24},   {198, 60, 24, 24},   // 45
    {210, 86, 24, 24},  {218, 112, 24, 24}, {100, 164, 206, 24}, {510, 60, 24, 24}, {510, 138, 24, 24},  // 50
    {230, 138, 24, 24}, {999, 30, 24, 24},  {224, 60, 24, 24},  {236, 86, 24, 24},  {244, 112, 24, 24},  // 55
    {340, 86, 38, 24},  {420, 112, 24, 24}, {348, 112, 30, 24}, {256, 138, 24, 24}, {999, 30, 24, 24},   // 60
    {250, 60, 24, 24},  {262, 86, 24, 24},  {270, 112, 24, 24}, {354, 60, 24, 24},  {322, 112, 24, 24},  // 65
    {380, 86, 24, 50},  {282, 138, 24, 24}, {999, 30, 24, 24},  {276, 60, 24, 24},  {288, 86, 24, 24},   // 70
    {296, 112, 24, 24}, {302, 60, 24, 24},  {314, 86, 24, 24},  {510, 112, 24, 24}, {308, 138, 24, 24},  // 75
    {10, 138, 24, 24},  {36, 138, 36, 24},  {334, 138, 36, 24}, {10, 112, 24, 24},                       // 80
}};

std::array<HotSpot, 84> make_key_hotspots()
{
    std::array<HotSpot, 84> table{};
    for (int k = 0; k < 84; ++k) {
        const KeyPlace& p = key_places[k];
        // The last field is the picture slot, and slots 0 to 83 are the key caps in key order.
        // Reordering key_places alone would put keys under the wrong legends.
        table[k] = HotSpot{key_labels[k], p.x, p.y, p.w, p.h, k};
    }
    return table;
}

constexpr int space_bar_key = 52;
// The keypad keys' legends end with this mark ("  1   pad").
constexpr std::string_view keypad_mark = "pad";

}  // namespace

std::array<HotSpot, 84> key_hotspots = make_key_hotspots();

std::string key_shown_label(int k)
{
    // Tested before the table is indexed; an unknown key has an empty name.
    if (k < 0 || k >= static_cast<int>(key_hotspots.size()))
        return "";
    if (k == space_bar_key)
        return message(msg_space_bar);
    std::string label = key_hotspots[k].label;
    // For "  1   pad", 9 characters long, the 3 from position 6 are replaced and the padding
    // before them stays. A legend that is nothing but the mark is left as it is.
    if (label.size() > keypad_mark.size() && label.ends_with(keypad_mark))
        label.replace(label.size() - keypad_mark.size(), keypad_mark.size(), message(msg_keypad));
    return label;
}
// The pictures are 214 wide: the first covers x 56 to 269 and the second starts at 274, which
// leaves 4 pixels between them.
std::array<HotSpot, 2> keyboard_layout_buttons = {{
    {"[defaut]", 56, 249, 0, 0, image_wide_first},
    {"[sauver]", 274, 249, 0, 0, image_wide_second},
}};

// Called by open_mapping_page before it builds the page's elements, so a change of language shows
// at the next opening. Both pages share these two slots.
void prepare_layout_buttons()
{
    // Held until the labels are drawn, so code taking the same lock finds neither a released
    // picture nor a button without its text.
    PanelLock lock;
    build_button_image(image_wide_first, wide_button_width, wide_button_height);
    build_button_image(image_wide_second, wide_button_width, wide_button_height);
    // Leaves a border of 2 pixels on each side of the 214 by 20 button: 214 - 4 = 210 and 20 - 4 =
    // 16.
    const SDL_Rect label = make_rect(2, 2, 210, 16);
    // The surfaces are looked up only after the builds above, which release the old pair; a
    // pointer fetched earlier would dangle. Both states get the text, or it would vanish while the
    // button is held.
    for (SDL_Surface* picture : {ui_images[image_wide_first].normal, ui_images[image_wide_first].pressed})
        draw_text_field(picture, message(msg_restore_standard_layout), label, style_plain);
    for (SDL_Surface* picture : {ui_images[image_wide_second].normal, ui_images[image_wide_second].pressed})
        draw_text_field(picture, message(msg_save_custom_layout), label, style_plain);
}

namespace {

// The target count, 84, also marks a host key that drives nothing, and clicking a key writes it
// over that key's former host keys. Since key_shown_label names the targets, the information line
// uses the same translated words as the caps.
const MappingPage keyboard_page = {
    ui_keyboard_page,
    546,
    284,
    msg_keyboard_layout,
    key_hotspots.data(),
    static_cast<int>(key_hotspots.size()),
    &key_map,
    &keyboard_layout_buttons,
    msg_emulated_key,
    key_shown_label,
    make_rect(56, 194, 140, 15),
    // wide enough for the longest legend in either language
    make_rect(321, 194, 205, 15),
    {make_rect(126, 215, 370, 15), make_rect(126, 230, 370, 15)},
    reset_key_map,
    save_key_layout_to_file,
};

}  // namespace

void open_keyboard_page()
{
    // The space bar's word follows the language.
    build_key_picture(space_bar_key, key_shown_label(space_bar_key).c_str());
    // No texts of its own: the shared code adds the instructions and the information lines.
    open_mapping_page(keyboard_page, {});
}

void show_key_correspondence() { show_mapping_correspondence(keyboard_page); }

// Does nothing unless this page is open and the key is within 0 to 83, so callers need not check
// either.
void light_key(int key, bool held) { light_mapping_target(keyboard_page, key, held); }
