// The one overlay box, the options menu and the mouse controller.
#pragma once

#include <array>
#include <atomic>
#include <mutex>

#include <SDL.h>

// What the one overlay box shows: ui_mode. The media lists are
// ui_media_lists + 0 tape, 1 disk, 2 cartridge; every value from
// ui_media_lists on is a list or the menu, without a title strip.
enum UiMode : int {
    ui_none = 0,
    ui_message_box = 1,
    ui_settings_page = 2,
    ui_keyboard_page = 3,
    ui_joystick_page = 4,
    ui_disassembly_page = 5,
    ui_media_lists = 1000,
    ui_tape_list = ui_media_lists,
    ui_disk_list = ui_media_lists + 1,
    ui_cartridge_list = ui_media_lists + 2,
    ui_options_menu = 1003,
};
extern std::atomic<int> ui_mode;

extern SDL_Surface* panel_surface;  // the open box
extern SDL_Rect panel_rect;         // its place in the window
extern int drag_dx;                 // pointer offset from the box corner while dragging; 0 none yet
extern int drag_dy;

// Serialises drawing into panel_surface (main thread, and error boxes raised
// from the audio thread) with its replacement and its copy onto the window.
// It also guards text_scratch, the status bar surface and the pictures.
extern std::recursive_mutex panel_mutex;

// Holds panel_mutex for a scope. A wait asked for with wait_after_panel_unlock
// while a thread holds it runs once that thread's outermost PanelLock has let
// the mutex go, so an error box never keeps the other thread out while it waits.
struct PanelLock {
    PanelLock();
    ~PanelLock();
    PanelLock(const PanelLock&) = delete;
    PanelLock& operator=(const PanelLock&) = delete;
};
// Waits ms milliseconds, at once when the thread holds no PanelLock.
void wait_after_panel_unlock(int ms);

// While one of these lives on a thread, the waits asked for there run only
// when the outermost one ends. The event loop holds one around each event,
// outside its EmulationLock, so that the one-second wait of an SDL error box
// holds the main thread alone and not the machine.
struct DeferredPanelWaits {
    DeferredPanelWaits();
    ~DeferredPanelWaits();
    DeferredPanelWaits(const DeferredPanelWaits&) = delete;
    DeferredPanelWaits& operator=(const DeferredPanelWaits&) = delete;
};

// The page opened by each row of the options menu, top to bottom.
using MenuAction = void (*)();
extern std::array<MenuAction, 4> options_menu_pages;

// The pointer's button. A press acts once, where it begins: on the status
// bar, on the open box (its title strip starts a drag) or on the picture,
// where it is the light pen's button (mouse_button_down) until the release.
// Moving with the button held drags a box grabbed by its title strip, or
// moves the pen; it presses nothing else.
void on_mouse_press();
void on_mouse_drag();
void on_mouse_release();

enum class PressOrigin { none, status_bar, box, title_strip, picture };
// Where the press being held began (none while the button is up).
extern PressOrigin press_origin;

struct HotSpot;

// Whether (px, py) lies strictly inside the rectangle: a press on its first
// column or row is not a hit.
bool strictly_inside(int px, int py, int x, int y, int w, int h);

// The first of `count` spots, placed relative to the open box, that
// (mx, my) lies strictly inside; -1 for none.
int box_hotspot_at(const HotSpot* spots, int count, int mx, int my);
void click_status_bar();
void open_options_menu();
void click_box();
void click_list_or_menu();
void open_settings_page();
// One step of dragging the open box by its title strip.
void drag_box();
