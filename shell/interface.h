// The interface over the picture as the shell sees it: the two surfaces the
// window lays over the picture (the status bar and the one box), the lock
// that guards them, and the calls through which the shell reaches the code
// that draws them. ui/ installs the calls (install_interface); until it
// does they do nothing, and an error box is written to stderr instead.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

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
    ui_snapshot_list = 1004,
    ui_text_list = 1005,
};
extern std::atomic<int> ui_mode;

// An SDL rectangle from ints.
inline SDL_Rect make_rect(int x, int y, int w, int h)
{
    return SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
}

extern SDL_Surface* panel_surface;  // the open box
extern SDL_Rect panel_rect;         // its place in the window

// The status bar: the window's top rows, above the picture.
constexpr int status_bar_width = 2048;
constexpr int status_bar_height = 20;
extern SDL_Surface* status_bar_surface;  // 2048 x 20, null if it could not be created
// Set whenever the status bar surface is redrawn; cleared when it is
// copied onto the window.
extern std::atomic<bool> status_bar_changed;

// A box's title strip: the rows from its top that grab it and hold its
// close button.
constexpr int title_strip_height = 22;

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

// What a message box shows: a title, lines on light grey, then notes on
// white. With `wrap`, a line too long for the box wraps inside it, and the
// box grows to hold the lines.
struct MessageBoxText {
    std::string title;
    std::vector<std::string> lines;
    std::vector<std::string> notes;
    int width = 0;
    int height = 0;
    bool wrap = false;
};

// Writes a message box's title and lines on stderr: the way a box reaches
// the user while there is no window to show it in.
void message_box_to_stderr(const MessageBoxText& box);

// The shell's calls into the interface.
struct InterfaceCalls {
    // After the window first opens: the buttons, the status bar, the key caps.
    void (*build_pictures)();
    // The window has a new size: the box is kept reachable, the status bar
    // and a page laid out for the size redrawn.
    void (*window_resized)();
    // The pointer's button went down or up, or the pointer moved (mouse_x
    // and mouse_y are up to date).
    void (*mouse_pressed)();
    void (*mouse_released)();
    void (*mouse_moved)();
    // The machine's tape counter moved.
    void (*tape_counter_changed)();
    // A host key was pressed (last_key_sym and last_key_code are set), before
    // it acts on the machine.
    void (*host_key_pressed)();
    // An emulated key or joystick function was pressed or released by a host key.
    void (*emulated_key_changed)(int key, bool held);
    void (*joystick_function_changed)(int function, bool held);
    // Opens a message box over the picture (ui_mode becomes ui_message_box).
    void (*show_message_box)(const MessageBoxText& box);
    // The loaded media changed behind the lists' back (a snapshot restored).
    void (*media_changed)();
    // Shows a short text on the status bar for a few seconds.
    void (*show_notice)(const std::string& text);
    // The event loop's call on every pass (at least every 20 ms).
    void (*idle)();
};
extern InterfaceCalls interface_calls;

// interface_calls as they are before ui/ installs its own.
InterfaceCalls interface_calls_doing_nothing();
