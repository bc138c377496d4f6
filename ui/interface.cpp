/*
 * Plugs the interface into the shell by filling the function pointers of interface_calls. Most
 * entries point straight at a drawing or mouse function. The small functions here serve the events
 * that need several steps in order, or that depend on ui_mode or press_origin.
 */
#include "ui/interface.h"

#include "shell/interface.h"
#include "ui/drawing.h"
#include "ui/images.h"
#include "ui/joystick_page.h"
#include "ui/keyboard_page.h"
#include "ui/panel.h"
#include "ui/settings_page.h"
#include "ui/status_bar.h"

namespace {

void build_pictures()
{
    build_button_images();
    create_status_bar();
    build_key_images();
}

void window_resized()
{
    // Comes before the redraws, so the settings page is drawn after any move of its box.
    keep_open_box_reachable();
    redraw_status_bar();
    if (ui_mode == ui_settings_page)
        draw_settings_page();
}

void mouse_moved()
{
    // Moves with no press in progress are dropped here.
    if (press_origin != PressOrigin::none)
        on_mouse_drag();
}

// A mapping page shows the key just pressed and what it drives.
void host_key_pressed()
{
    if (ui_mode == ui_keyboard_page)
        show_key_correspondence();
    if (ui_mode == ui_joystick_page)
        show_joystick_correspondence();
}

}  // namespace

// Only stores pointers: nothing is built or drawn until they are called.
void install_interface()
{
    interface_calls.build_pictures = build_pictures;
    interface_calls.window_resized = window_resized;
    interface_calls.mouse_pressed = on_mouse_press;
    interface_calls.mouse_released = on_mouse_release;
    interface_calls.mouse_moved = mouse_moved;
    interface_calls.tape_counter_changed = draw_tape_counter;
    interface_calls.host_key_pressed = host_key_pressed;
    interface_calls.emulated_key_changed = light_key;
    interface_calls.joystick_function_changed = light_joystick_function;
    interface_calls.show_message_box = show_message_box;
    interface_calls.media_changed = redraw_status_bar;
    interface_calls.show_notice = show_status_notice;
    interface_calls.idle = status_notice_idle;
}
