/*
 * Builds the settings page from one table: a row of `lines` holds a function for its text and the
 * actions of its up and down buttons, and settings_hotspots holds the places of those buttons in
 * the same order. The actions change `settings` or the window, and settings_page reads the current
 * values whenever it builds the page, so no copy of a value has to be kept in step. A press runs
 * its action, then after_hold draws the page again. Both entry points label the wide button before
 * they show the page, because its picture carries a text in the current language.
 */
#include "ui/settings_page.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <SDL.h>

#include "machine/run_loop.h"
#include "machine/video.h"
#include "shell/app.h"
#include "shell/common/setting_steps.h"
#include "shell/game_controllers.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "ui/drawing.h"
#include "ui/page.h"
#include "ui/panel.h"
#include "ui/status_bar.h"
#include "shell/audio.h"
#include "shell/window.h"

namespace {

// The page's measures (box coordinates): a line of text every 20 pixels
// from y 32, its up button to its right at the line's y and its down
// button 8 pixels lower; the wide button and the controllers' line below.
constexpr int page_width = 236;
constexpr int page_height = 216;
constexpr int first_line_y = 32;
// The seventh line stands at 32 + 6 * 20 = 152 and its field ends at 167; an eighth would start at
// 172 and run into the wide button at 180.
constexpr int line_step = 20;
constexpr SDL_Rect line_field = {10, 0, 194, 15};  // y: the line's
constexpr int buttons_x = 208;
constexpr int down_button_offset = 8;
constexpr int defaults_x = 10;
constexpr int defaults_y = 180;
constexpr SDL_Rect controllers_field = {10, 200, 214, 15};
constexpr int wide_width = 214;
constexpr int wide_height = 20;
// Two pixels inside the wide button on every side (2 + 210 = 214 - 2, 2 + 16 = 20 - 2), so it has
// to change with wide_width and wide_height.
constexpr SDL_Rect wide_label = {2, 2, 210, 16};

int line_y(int line) { return first_line_y + line_step * line; }

const char* protection_text(int protect) { return message(protect != 0 ? msg_read_only : msg_read_write); }

void set_caption() { SDL_WM_SetCaption(message(msg_caption), nullptr); }

// Picture widths 336, 672, 1008, 1344, each with its own height.
constexpr int zoom_width = 336;
constexpr int zoom_height = 216;
constexpr int largest_zoom = 4;
// The status bar is added once and not scaled: zoom 2 asks for 672 by 432 plus status_bar_height.
void set_zoom(int k) { set_window_size(zoom_width * k, zoom_height * k + status_bar_height); }

// The format must take a string, an int and a string, in that order; the percent sign comes in as
// the last one. A result longer than 127 bytes is cut.
std::string formatted(const char* format, const char* text, int value)
{
    char line[128];
    std::snprintf(line, sizeof line, format, text, value, "%");
    return line;
}

// One line of the page: what it shows, and what its up and down buttons do.
struct SettingLine {
    std::string (*text)();
    void (*up)();
    void (*down)();
};

// Row i belongs to buttons 2 * i and 2 * i + 1, so the order here is the order on the page. The
// lambdas capture nothing, which lets them become plain function pointers. The display speed
// divides by at least 1: a frame_skip of 0 shows 100, one of 3 shows 33.
const std::array<SettingLine, setting_lines> lines = {{
    {[] { return std::string(message(msg_language)); },
     [] {
         // Stops at 0, as the down button stops at 1; the choice does not wrap round.
         if (settings.language - 1 >= 0)
             --settings.language;
         set_caption();
     },
     [] {
         settings.language = std::min(settings.language + 1, 1);
         set_caption();
     }},
    {[] {
         char text[32];
         // Width 336 shows 1.00 and 1008 shows 3.00. A width between the steps, say 500, shows
         // 1.49, and the up button then takes 500 / 336 + 1 = 2.
         std::snprintf(text, sizeof text, "Zoom %1.2f", settings.window_width * 2 / 672.0);
         return std::string(text);
     },
     [] { set_zoom(std::min(settings.window_width / zoom_width + 1, largest_zoom)); },
     [] { set_zoom(std::max(settings.window_width / zoom_width - 1, 1)); }},
    {[] { return formatted("%s %i%s", message(msg_processor_speed), settings.cpu_speed / 10); },
     [] { settings.cpu_speed = faster_cpu_speed(settings.cpu_speed); },
     [] { settings.cpu_speed = slower_cpu_speed(settings.cpu_speed); }},
    {[] { return formatted("%s %i%s", message(msg_display_speed), 100 / std::max(settings.frame_skip, 1)); },
     [] { settings.frame_skip = faster_display(settings.frame_skip); },
     [] { settings.frame_skip = slower_display(settings.frame_skip); }},
    {[] { return std::string("k7 ") + protection_text(settings.tape_write_protect); },
     [] { change_write_protection(0, 0); }, [] { change_write_protection(0, 1); }},
    {[] { return std::string("fd ") + protection_text(settings.disk_write_protect); },
     [] { change_write_protection(1, 0); }, [] { change_write_protection(1, 1); }},
    {[] { return std::string(message(settings.joystick_priority == 0 ? msg_joystick_priority : msg_keyboard_priority)); },
     [] { settings.joystick_priority = 0; }, [] { settings.joystick_priority = 1; }},
}};

// Index 14, right after the pairs 0 to 13.
constexpr std::size_t defaults_button = 2 * setting_lines;

void restore_defaults()
{
    reset_settings();
    // Comes after the reset because it reads the size from the settings. The height kept there is
    // the picture's alone, so the bar is added as in set_zoom.
    set_window_size(settings.window_width, settings.window_height + status_bar_height);
    set_caption();  // the language is back to French
}

std::array<HotSpot, 2 * setting_lines + 1> make_settings_hotspots()
{
    std::array<HotSpot, 2 * setting_lines + 1> spots{};
    for (int i = 0; i < setting_lines; ++i) {
        spots[static_cast<std::size_t>(2 * i)] = {"[prev]", buttons_x, line_y(i), 0, 0, image_previous};
        spots[static_cast<std::size_t>(2 * i + 1)] = {"[next]", buttons_x, line_y(i) + down_button_offset, 0, 0,
                                                       image_next};
    }
    spots[defaults_button] = {" ", defaults_x, defaults_y, 0, 0, image_wide_first};
    return spots;
}

// The page as it stands: its lines with today's values, then its buttons.
Page settings_page(PageBox box)
{
    Page page;
    page.mode = ui_settings_page;
    page.box = box;
    page.place = make_rect(0, 0, page_width, page_height);
    page.title = message(msg_settings);
    for (int i = 0; i < setting_lines; ++i) {
        SDL_Rect field = line_field;
        field.y = static_cast<Sint16>(line_y(i));
        page.elements.push_back(text_element(field, lines[static_cast<std::size_t>(i)].text(), style_white));
    }
    page.elements.push_back(text_element(controllers_field, game_controller_text(), style_white));
    // Each press shows the button pressed, acts, and draws the page again
    // with the new value.
    auto redraw = [] {
        // The action may have put up another box, as a refused change of write protection does;
        // drawing the page then would cover it.
        if (ui_mode == ui_settings_page)
            draw_settings_page();
    };
    for (std::size_t b = 0; b < settings_hotspots.size(); ++b) {
        // The test for the wide button has to come first: 14 is even, and lines[7] would lie past
        // the table's end. Of the others, b = 5 gives lines[2].down.
        void (*action)() = b == defaults_button ? restore_defaults
                           : b % 2 == 0         ? lines[b / 2].up
                                                : lines[b / 2].down;
        PageElement button = picture_element(settings_hotspots[b], action);
        button.after_hold = redraw;
        page.elements.push_back(std::move(button));
    }
    return page;
}

// The wide button's label follows the language.
void label_defaults_button()
{
    // Held to the end of this function, so it is released before the caller goes on to show_page.
    PanelLock lock;
    build_button_image(image_wide_first, wide_width, wide_height);
    const ImagePair& wide = ui_images[image_wide_first];
    draw_text_field(wide.normal, message(msg_restore_defaults), wide_label, style_plain);
    draw_text_field(wide.pressed, message(msg_restore_defaults), wide_label, style_plain);
}

}  // namespace

std::array<HotSpot, 2 * setting_lines + 1> settings_hotspots = make_settings_hotspots();

void open_settings_box()
{
    label_defaults_button();
    show_page(settings_page(PageBox::titled));
}

void draw_settings_page()
{
    // The press that led here may have changed the language, so the label is drawn anew each time.
    label_defaults_button();
    show_page(settings_page(PageBox::open));
}
