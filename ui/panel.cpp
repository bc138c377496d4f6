#include "ui/panel.h"

#include <cstdio>
#include <string>
#include <tuple>

#include "debugger/disassembly_page.h"
#include "machine/video.h"
#include "shell/app.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "shell/paste.h"
#include "shell/screenshot.h"
#include "shell/snapshots.h"
#include "ui/drawing.h"
#include "ui/images.h"
#include "ui/joystick_page.h"
#include "ui/keyboard_page.h"
#include "ui/media_list.h"
#include "ui/page.h"
#include "ui/settings_page.h"
#include "ui/status_bar.h"
#include "shell/window.h"

int drag_dx = 0;
int drag_dy = 0;
PressOrigin press_origin = PressOrigin::none;

namespace {

// "Save snapshot" and "Paste" act at once: the menu closes first, so that
// a box they open stays.
void save_snapshot_row()
{
    ui_mode = ui_none;
    save_snapshot_now();
}

void paste_row()
{
    ui_mode = ui_none;
    paste_clipboard();
}

// The screenshot leaves the menu out: it closes first.
void screenshot_row()
{
    ui_mode = ui_none;
    save_screenshot_now();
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
    {msg_paste, false},
    {msg_type_text_file, true},
    {msg_screenshot, false},
    {msg_fullscreen, false},
}};

constexpr int menu_row_height = 16;

}  // namespace

std::array<MenuAction, options_menu_rows> options_menu_pages = {
    open_settings_page,
    open_keyboard_page,
    open_joystick_page,
    open_disassembly_page,
    save_snapshot_row,
    open_snapshot_list,
    paste_row,
    open_text_file_list,
    screenshot_row,
    [] {
        ui_mode = ui_none;
        toggle_full_screen();
    },
};

bool strictly_inside(int px, int py, int x, int y, int w, int h)
{
    // Both ends are excluded: with x = 10 and w = 5, px 11 to 14 hit, so a spot of width 0 or 1
    // can't be hit.
    return x < px && px < x + w && y < py && py < y + h;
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
        pen_button_pressed();
    }
    // Every press ends a pause, also one set with the PAUSE key.
    emulation_paused = 0;
}

void on_mouse_drag()
{
    // ui_mode is checked as well, since a press that began on the strip may have closed the box
    // through its close spot.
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
    // Zero offsets make the next drag_box start a new grab instead of reusing the old grab point.
    drag_dx = 0;
    drag_dy = 0;
}

namespace {

// What a press on each status bar icon does, by icon (status_hotspots): the
// media lists open at their first page.
template <int kind>
void open_list_at_first_page()
{
    list_first = 0;
    open_media_list(kind);
}

constexpr std::array<void (*)(), 5> status_icon_presses = {
    open_list_at_first_page<0>, open_list_at_first_page<1>, open_list_at_first_page<2>, open_options_menu,
    show_about_box,
};
static_assert(status_icon_presses.size() == std::tuple_size_v<decltype(status_hotspots)>);

// The menu's rows: fields from box x 10 (window y 24, 40, 56, ...), as wide
// as the menu leaves them.
constexpr RowLayout menu_rows = {10, 4, menu_row_height, options_menu_width - 15, 14};
constexpr int menu_margin = 6;  // below the last row

}  // namespace

void click_status_bar()
{
    const int mx = mouse_x;
    const int my = mouse_y;
    for (std::size_t i = 0; i < status_hotspots.size(); ++i) {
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
        status_icon_presses[i]();
        redraw_status_bar();
        return;
    }
    // A drive's protection mark (not while a notice covers the marks).
    for (int kind = 0; kind < 2 && status_notice_field().w == 0; ++kind) {
        const SDL_Rect mark = status_protection_mark(kind);
        if (mark.w == 0 || !strictly_inside(mx, my, mark.x, mark.y, mark.w, mark.h))
            continue;
        switch_write_protection(kind);
        redraw_status_bar();
        // The settings page shows the protections too.
        if (ui_mode == ui_settings_page)
            draw_settings_page();
        return;
    }
    ui_mode = ui_none;
}

void open_options_menu()
{
    Page menu;
    menu.mode = ui_options_menu;
    menu.box = PageBox::plain;
    menu.place = make_rect(settings.window_width - options_menu_width - 2, status_bar_height, options_menu_width,
                           rows_box_height(menu_rows, options_menu_rows, menu_margin));
    for (int k = 0; k < options_menu_rows; ++k) {
        const MenuRowLabel& label = options_menu_labels[static_cast<std::size_t>(k)];
        std::string text = message(label.message);
        if (label.opens)
            text += "...";
        // The row's action is looked up when it is pressed.
        menu.elements.push_back(row_element(menu_rows, k, std::move(text), [k] {
            if (const MenuAction action = options_menu_pages[static_cast<std::size_t>(k)])
                action();
        }));
    }
    show_page(std::move(menu));
}

void click_list_or_menu() { press_shown_page(); }

void open_settings_page() { open_settings_box(); }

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
    // The page shown acts (a message box has nothing to press).
    press_shown_page();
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
    // The first step finds offsets of 0 and keeps the box's place; later steps put the box at the
    // pointer minus the offset. Grabbed at 130 with the box at 100, the offset is 30, and a
    // pointer at 150 asks for x = 120.
    if (drag_dx > 0)
        x = mx - drag_dx;
    if (drag_dy > 0)
        y = my - drag_dy;
    const SDL_Rect place = reachable_box_place(x, y, w, h);
    x = place.x;
    y = place.y;
    // Taken again from the place really given, so that after reachable_box_place has altered the
    // request the next step continues from where the box stands.
    drag_dx = mx - x;
    drag_dy = my - y;
    panel_rect.x = static_cast<Sint16>(x);
    panel_rect.y = static_cast<Sint16>(y);
}
