/*
 * Describes the joystick mapping page as data and leaves its behaviour to the shared mapping page
 * code. The MappingPage constant ties the picture table, the host key map and the two layout
 * buttons together, and opening, refreshing and lighting all pass it on. What this page adds is
 * the naming of its ten functions and a column listing the host's game controllers.
 */
#include "ui/joystick_page.h"

#include <cstdio>

#include <SDL.h>

#include "machine/run_loop.h"
#include "machine/video.h"
#include "shell/app.h"
#include "shell/game_controllers.h"
#include "shell/host_keys.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "ui/drawing.h"
#include "ui/mapping_page.h"
#include "ui/keyboard_page.h"
#include "ui/panel.h"
#include "shell/audio.h"
#include "shell/window.h"

namespace {

struct FunctionPlace {
    int x, y, image;
};

// The two joysticks: up, down, left, right of each, then the fire buttons.
constexpr std::array<FunctionPlace, 10> function_places = {{
    {135, 30, image_arrow_up}, {135, 80, image_arrow_down}, {110, 55, image_arrow_left}, {160, 55, image_arrow_right},
    {293, 30, image_arrow_up}, {293, 80, image_arrow_down}, {268, 55, image_arrow_left}, {318, 55, image_arrow_right},
    {123, 112, image_fire}, {281, 112, image_fire},
}};

std::array<HotSpot, 10> make_joystick_hotspots()
{
    std::array<HotSpot, 10> table{};
    for (int j = 0; j < 10; ++j) {
        const FunctionPlace& p = function_places[j];
        table[j] = HotSpot{joystick_labels[j], p.x, p.y, 0, 0, p.image};
    }
    return table;
}

constexpr int directions_per_joystick = 4;
// Two joysticks of four directions take functions 0 to 7, so fire buttons are 8 and 9.
constexpr int first_fire_function = 8;

}  // namespace

std::array<HotSpot, 10> joystick_hotspots = make_joystick_hotspots();

std::string joystick_shown_label(int j)
{
    if (j < 0 || j >= static_cast<int>(joystick_hotspots.size()))
        return "";
    char text[64];
    // Function 6 gives 6 / 4 = 1 and 6 % 4 = 2, so "[1]" and the message two after msg_up. The
    // four direction messages must therefore stay consecutive, in the order of function_places.
    // Function 9 gives "[1] action".
    if (j < first_fire_function)
        std::snprintf(text, sizeof text, "[%d] %s", j / directions_per_joystick,
                      message(msg_up + j % directions_per_joystick));
    else
        std::snprintf(text, sizeof text, "[%d] action", j - first_fire_function);
    return text;
}
std::array<HotSpot, 2> joystick_layout_buttons = {{
    {"[defaut]", 10, 209, 0, 0, image_wide_first},
    {"[sauver]", 228, 209, 0, 0, image_wide_second},
}};

namespace {

// Points at the tables and the map rather than copying them, so picture sizes filled in later and
// new assignments show through this constant. With ten targets, a map entry of 10 or more means no
// function.
const MappingPage joystick_page = {
    ui_joystick_page,
    454,
    244,
    msg_joystick_emulation,
    joystick_hotspots.data(),
    static_cast<int>(joystick_hotspots.size()),
    &joystick_map,
    &joystick_layout_buttons,
    msg_emulated_function,
    joystick_shown_label,
    make_rect(80, 154, 140, 15),
    make_rect(230, 154, 180, 15),
    {make_rect(80, 175, 370, 15), make_rect(80, 190, 370, 15)},
    reset_joystick_map,
    save_joystick_layout_to_file,
};

// The host controllers that drive the two joysticks, by the names SDL gives.
constexpr int controllers_x = 348;
constexpr int controllers_y = 40;
constexpr int controllers_width = 102;
constexpr int controller_line_step = 16;

}  // namespace

void open_joystick_page()
{
    std::vector<PageElement> texts = {
        text_element(make_rect(136, 132, 20, 15), "[0]"),
        text_element(make_rect(294, 132, 20, 15), "[1]"),
        text_element(make_rect(controllers_x, controllers_y, controllers_width, 15), game_controller_label()),
    };
    // The heading stands at y 40, so controller 0 goes at 56 and controller 1 at 72. A longer name
    // is cut to fit the buffer.
    for (int n = 0; n < game_controller_count; ++n) {
        char text[160];
        std::snprintf(text, sizeof text, "[%d] %s", n, game_controller_shown_name(n).c_str());
        texts.push_back(text_element(
            make_rect(controllers_x, controllers_y + controller_line_step * (n + 1), controllers_width, 15), text));
    }
    // The information lines are found by counting back from the page's end, so the number of
    // controller lines can vary freely.
    open_mapping_page(joystick_page, std::move(texts));
}

void show_joystick_correspondence() { show_mapping_correspondence(joystick_page); }

// Ignored when another page is open or the number is outside 0 to 9.
void light_joystick_function(int function, bool held) { light_mapping_target(joystick_page, function, held); }
