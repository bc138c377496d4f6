#include "shell/x11_host.h"

#include <array>
#include <atomic>

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(KAVREL_X11) && defined(SDL_VIDEO_DRIVER_X11)

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace {

std::atomic<bool> destroyed{false};
Display* watched_display = nullptr;
std::atomic<unsigned long> watched_window{0};
XErrorHandler previous_handler = nullptr;
bool handler_installed = false;

// Runs inside Xlib, on whichever thread made the failing request.
int on_x_error(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        // A window that is gone: the program's (or one of SDL's own that
        // went with it). Nothing else needs the request.
        if (error->resourceid == watched_window.load())
            destroyed = true;
        return 0;
    }
    return previous_handler ? previous_handler(display, error) : 0;
}

// The program's own connection, which reads the window's keys (main
// thread only), and the keys it has seen held, by X key code.
Display* key_display = nullptr;
Window key_window = 0;
std::array<bool, 256> held{};
std::array<int, 256> held_sym{};

// The SDL 1.2 symbol of a key: its unshifted X key symbol, Latin-1 and
// the special keys as SDL names them. The keypad's keys are keypad
// symbols whatever Num Lock says, as SDL reports them.
int sdl_symbol(KeySym symbol, unsigned keycode)
{
    // Linux key code of each keypad key, in the order of SDLK_KP0..SDLK_KP_EQUALS.
    constexpr std::array<unsigned, 17> keypad = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73, 83, 98, 55, 74, 78, 96, 117};
    constexpr unsigned x11_keycode_offset = 8;
    for (std::size_t i = 0; i < keypad.size(); ++i)
        if (keycode == keypad[i] + x11_keycode_offset)
            return SDLK_KP0 + static_cast<int>(i);
    if (symbol >= 0x20 && symbol <= 0xFF)
        return static_cast<int>(symbol);
    if (symbol >= XK_F1 && symbol <= XK_F15)
        return SDLK_F1 + static_cast<int>(symbol - XK_F1);
    struct Special {
        KeySym x;
        int sdl;
    };
    static constexpr Special specials[] = {
        {XK_BackSpace, SDLK_BACKSPACE}, {XK_Tab, SDLK_TAB},         {XK_Return, SDLK_RETURN},
        {XK_Pause, SDLK_PAUSE},         {XK_Escape, SDLK_ESCAPE},   {XK_Delete, SDLK_DELETE},
        {XK_Up, SDLK_UP},               {XK_Down, SDLK_DOWN},       {XK_Right, SDLK_RIGHT},
        {XK_Left, SDLK_LEFT},           {XK_Insert, SDLK_INSERT},   {XK_Home, SDLK_HOME},
        {XK_End, SDLK_END},             {XK_Prior, SDLK_PAGEUP},    {XK_Next, SDLK_PAGEDOWN},
        {XK_Num_Lock, SDLK_NUMLOCK},    {XK_Caps_Lock, SDLK_CAPSLOCK}, {XK_Scroll_Lock, SDLK_SCROLLOCK},
        {XK_Shift_R, SDLK_RSHIFT},      {XK_Shift_L, SDLK_LSHIFT},  {XK_Control_R, SDLK_RCTRL},
        {XK_Control_L, SDLK_LCTRL},     {XK_Alt_R, SDLK_RALT},      {XK_Alt_L, SDLK_LALT},
        {XK_Meta_R, SDLK_RMETA},        {XK_Meta_L, SDLK_LMETA},    {XK_Super_L, SDLK_LSUPER},
        {XK_Super_R, SDLK_RSUPER},      {XK_Mode_switch, SDLK_MODE}, {XK_ISO_Level3_Shift, SDLK_MODE},
        {XK_Print, SDLK_PRINT},         {XK_Menu, SDLK_MENU},
    };
    for (const Special& s : specials)
        if (s.x == symbol)
            return s.sdl;
    return SDLK_UNKNOWN;
}

void read_keys_of(Window window)
{
    if (!key_display) {
        key_display = XOpenDisplay(XDisplayString(watched_display));
        if (!key_display)
            return;
        // A key held down then comes as presses alone (the server's own
        // repeat), never as a release and a press.
        XkbSetDetectableAutoRepeat(key_display, True, nullptr);
    }
    key_window = window;
    XSelectInput(key_display, window, KeyPressMask | KeyReleaseMask | FocusChangeMask);
    XFlush(key_display);
}

}  // namespace

void watch_window_on_x11()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return;
    watched_display = info.info.x11.display;
    watched_window = info.info.x11.window;
    if (!handler_installed) {
        // Over SDL's own handler, which the others are handed on to.
        previous_handler = XSetErrorHandler(on_x_error);
        handler_installed = true;
    }
    read_keys_of(info.info.x11.window);
}

bool window_destroyed() { return destroyed.load(); }

void probe_window()
{
    if (!watched_display || destroyed)
        return;
    XWindowAttributes attributes;
    // A failure reaches on_x_error before this returns.
    XGetWindowAttributes(watched_display, static_cast<Window>(watched_window.load()), &attributes);
}

bool keys_read_from_x11() { return key_display != nullptr && key_window != 0; }

bool x11_keys_waiting() { return key_display && XPending(key_display) > 0; }

void read_x11_keys(KeyHandler key_down, KeyHandler key_up)
{
    // Only the events already there: while keys keep coming, the machine
    // must run between two readings to take them.
    for (int left = key_display ? XPending(key_display) : 0; left > 0; --left) {
        XEvent event;
        XNextEvent(key_display, &event);
        if (event.type == FocusOut) {
            for (std::size_t code = 0; code < held.size(); ++code)
                if (held[code]) {
                    held[code] = false;
                    key_up(held_sym[code], static_cast<int>(code));
                }
            continue;
        }
        if (event.type != KeyPress && event.type != KeyRelease)
            continue;
        const unsigned code = event.xkey.keycode & 0xFF;
        if (event.type == KeyPress) {
            if (held[code])
                continue;  // the server's repeat: the machine repeats keys itself
            held[code] = true;
            held_sym[code] = sdl_symbol(XLookupKeysym(&event.xkey, 0), code);
            key_down(held_sym[code], static_cast<int>(code));
        } else if (held[code]) {
            held[code] = false;
            key_up(held_sym[code], static_cast<int>(code));
        }
    }
}

#else

void watch_window_on_x11() {}
bool window_destroyed() { return false; }
void probe_window() {}
bool keys_read_from_x11() { return false; }
bool x11_keys_waiting() { return false; }
void read_x11_keys(KeyHandler, KeyHandler) {}

#endif
