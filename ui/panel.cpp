#include "ui/panel.h"

#include <cstdio>

#include "debugger/disassembly_page.h"
#include "machine/video.h"
#include "shell/app.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "shell/snapshots.h"
#include "ui/drawing.h"
#include "ui/images.h"
#include "ui/joystick_page.h"
#include "ui/keyboard_page.h"
#include "ui/media_list.h"
#include "ui/settings_page.h"
#include "ui/status_bar.h"
#include "shell/window.h"

int drag_dx = 0;
int drag_dy = 0;
PressOrigin press_origin = PressOrigin::none;

namespace {

// "Save snapshot" acts at once: the menu closes first, so that a box the
// save opens stays.
void save_snapshot_row()
{
    ui_mode = ui_none;
    save_snapshot_now();
}

// Each row's label; the rows that open a page or a list end with "...".
struct MenuRowLabel {
    int message;
    bool opens;
};
constexpr std::array<MenuRowLabel, options_menu_rows> options_menu_labels = {{
    {msg_settings, true},
    {msg_keyboard, true},
    {msg_joysticks, true},
    {msg_disassembly, true},
    {msg_save_snapshot, false},
    {msg_restore_snapshot, true},
}};

constexpr int menu_first_row_y = 24;  // window y of the first row
constexpr int menu_row_height = 16;

}  // namespace

std::array<MenuAction, options_menu_rows> options_menu_pages = {
    open_settings_page,
    open_keyboard_page,
    open_joystick_page,
    open_disassembly_page,
    save_snapshot_row,
    open_snapshot_list,
};


bool strictly_inside(int px, int py, int x, int y, int w, int h)
{
    return x < px && px < x + w && y < py && py < y + h;
}

int box_hotspot_at(const HotSpot* spots, int count, int mx, int my)
{
    PanelLock lock;
    for (int i = 0; i < count; ++i) {
        const HotSpot& spot = spots[i];
        if (strictly_inside(mx, my, panel_rect.x + spot.x, panel_rect.y + spot.y, spot.w, spot.h))
            return i;
    }
    return -1;
}

void on_mouse_press()
{
    const int mx = mouse_x;
    const int my = mouse_y;
    if (my <= 19) {
        press_origin = PressOrigin::status_bar;
        emulation_paused = 1;
        click_status_bar();
        emulation_paused = 0;
        return;
    }
    bool inside = false;
    bool on_strip = false;
    if (ui_mode > ui_none) {
        PanelLock lock;
        inside = strictly_inside(mx, my, panel_rect.x, panel_rect.y, panel_rect.w, panel_rect.h);
        on_strip = inside && ui_mode < ui_media_lists && my < title_strip_top() + title_strip_height;
    }
    if (inside) {
        press_origin = on_strip ? PressOrigin::title_strip : PressOrigin::box;
        emulation_paused = 1;
        if (ui_mode < ui_media_lists)
            click_box();
        else
            click_list_or_menu();
    } else if (ui_mode > ui_none) {
        // Beside what is open: a menu or a list closes, as a pop-up does;
        // a box stays. The picture under it is not drawn on either way.
        press_origin = PressOrigin::beside_box;
        if (ui_mode >= ui_media_lists)
            ui_mode = ui_none;
    } else {
        // Over the picture with nothing open: the light pen's button.
        press_origin = PressOrigin::picture;
        mouse_button_down = 1;
    }
    // Every press ends a pause, also one set with the PAUSE key.
    emulation_paused = 0;
}

void on_mouse_drag()
{
    if (press_origin != PressOrigin::title_strip || ui_mode == ui_none || ui_mode >= ui_tape_list)
        return;
    const int mx = mouse_x;
    const int my = mouse_y;
    bool on_strip = false;
    {
        PanelLock lock;
        on_strip = strictly_inside(mx, my, panel_rect.x, panel_rect.y, panel_rect.w, panel_rect.h) &&
                   my < title_strip_top() + title_strip_height;
    }
    // A pointer that left the strip before the box followed leaves the box behind.
    if (on_strip)
        drag_box();
}

void on_mouse_release()
{
    if (press_origin == PressOrigin::picture)
        mouse_button_down = 0;
    press_origin = PressOrigin::none;
    drag_dx = 0;
    drag_dy = 0;
}

void click_status_bar()
{
    const int mx = mouse_x;
    const int my = mouse_y;
    for (int i = 0; i < static_cast<int>(status_hotspots.size()); ++i) {
        const HotSpot& icon = status_hotspots[i];
        const int x = status_icon_x(icon);
        const int y = status_icon_y(icon);
        if (!strictly_inside(mx, my, x, y, icon.w, icon.h))
            continue;
        {
            // Shows pressed until the status bar is next copied to the window.
            PanelLock lock;
            if (copy_picture(ui_images[icon.image].pressed, screen_surface, x, y) < 0) {
                show_sdl_error(sdl_error_pressed_icon);
                return;
            }
            status_refresh_countdown = status_hold_presents;
        }
        switch (i) {
        case 0:
        case 1:
        case 2:
            list_first = 0;
            open_media_list(i);
            break;
        case 3:
            open_options_menu();
            break;
        default:
            show_about_box();
            break;
        }
        redraw_status_bar();
        return;
    }
    ui_mode = ui_none;
}

void open_options_menu()
{
    PanelLock lock;
    if (!replace_panel(make_rect(settings.window_width - options_menu_width - 2, 20, options_menu_width,
                                 menu_row_height * options_menu_rows + 10)))
        return;
    const int box = panel_generation;
    for (int k = 0; k < options_menu_rows; ++k) {
        char row[64];
        std::snprintf(row, sizeof row, options_menu_labels[k].opens ? "%s..." : "%s",
                      message(options_menu_labels[k].message));
        draw_text_field(panel_surface, row,
                        make_rect(10, menu_first_row_y - 20 + menu_row_height * k, options_menu_width - 15, 14),
                        style_grey);
        if (panel_generation != box)
            return;  // a failure report replaced the menu
    }
    ui_mode = ui_options_menu;
}

void click_list_or_menu()
{
    if (ui_mode != ui_options_menu) {
        click_media_list();
        return;
    }
    // The menu rows stand at window y 24, 40, 56, ...; only y decides (the
    // first row also takes the box's top edge above it).
    const int my = mouse_y;
    const int row = my < menu_first_row_y + menu_row_height ? 0 : (my - menu_first_row_y) / menu_row_height;
    if (row < options_menu_rows && options_menu_pages[static_cast<std::size_t>(row)])
        options_menu_pages[static_cast<std::size_t>(row)]();
}

void open_settings_page()
{
    if (open_box(236, 216))
        draw_settings_page();
}

void click_box()
{
    const int mx = mouse_x;
    const int my = mouse_y;
    int x, y, w;
    {
        PanelLock lock;
        x = panel_rect.x;
        y = title_strip_top();
        w = panel_rect.w;
    }
    const int cx = x + w + close_hotspot.x;
    const int cy = y + close_hotspot.y;
    if (strictly_inside(mx, my, cx, cy, close_hotspot.w, close_hotspot.h)) {
        ui_mode = ui_none;
        return;
    }
    if (my < y + title_strip_height) {
        drag_box();
        return;
    }
    switch (ui_mode) {
    case ui_settings_page: click_settings_page(); break;
    case ui_keyboard_page: keyboard_page_click(); break;
    case ui_joystick_page: joystick_page_click(); break;
    case ui_disassembly_page: disassembly_page_click(); break;
    default: break;  // a message box has nothing to press
    }
}

void drag_box()
{
    const int mx = mouse_x;
    const int my = mouse_y;
    PanelLock lock;
    int x = panel_rect.x;
    int y = panel_rect.y;
    const int w = panel_rect.w;
    const int h = panel_rect.h;
    if (drag_dx > 0)
        x = mx - drag_dx;
    if (drag_dy > 0)
        y = my - drag_dy;
    const SDL_Rect place = reachable_box_place(x, y, w, h);
    x = place.x;
    y = place.y;
    drag_dx = mx - x;
    drag_dy = my - y;
    panel_rect.x = static_cast<Sint16>(x);
    panel_rect.y = static_cast<Sint16>(y);
}
