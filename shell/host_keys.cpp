// Host keys drive the emulated keyboard and joysticks.
//
// Threads: on_key_down and on_key_up run on the main thread from the event
// loop, which holds EmulationLock (the SDL audio lock) around every event
// handler. poll_shift_keys runs on the audio thread at the end of
// audio_callback, which SDL calls under the same lock. So the handlers
// never run at the same time, and they always run between two processor
// steps. The interface lights the keys on the mapping pages.

#include "shell/host_keys.h"

#include <atomic>
#include <mutex>

#include <SDL.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include "machine/keyboard.h"
#include "machine/reset.h"
#include "shell/app.h"
#include "shell/common/key_layout.h"
#include "shell/common/text_typing.h"
#include "shell/key_translation.h"
#include "shell/interface.h"
#include "shell/settings.h"
#include "shell/host_shortcuts.h"

int last_key_sym = 0;
int last_key_code = 0;

namespace {

constexpr int left_shift_code = 42;
constexpr int right_shift_code = 54;

// The shift keys as the event stream last reported them, written by the
// main thread, read by poll_shift_keys on the audio thread.
std::atomic<int> host_left_shift{0};
std::atomic<int> host_right_shift{0};
// What poll_shift_keys last passed on (audio thread only).
int polled_left_shift = 0;
int polled_right_shift = 0;

// The mapping pages light what a host key drives.
void light_target(bool joystick, int index, bool down)
{
    if (joystick)
        interface_calls.joystick_function_changed(index, down);
    else
        interface_calls.emulated_key_changed(index, down);
}

void release_code(int code)
{
    if (!host_shortcut_key(code, false))
        release_host_code(code, light_target);
}

bool mapping_page_open() { return ui_mode == ui_keyboard_page || ui_mode == ui_joystick_page; }

void press_code(int sym, int code)
{
    // Escape and Pause keep their fixed roles: they are never the key that
    // a click on a mapping page assigns, and do nothing while one is open.
    if ((sym == SDLK_ESCAPE || sym == SDLK_PAUSE) && mapping_page_open())
        return;
    if (sym == SDLK_ESCAPE) {
        // A paste being typed stops too.
        text_typing_clear();
        machine_reset();
        emulation_paused = 0;
        return;
    }
    if (sym == SDLK_PAUSE) {
        emulation_paused = 1;
        return;
    }
    last_key_sym = sym;
    last_key_code = code;
    // On a mapping page a host key only shows itself and what it drives:
    // nothing reaches the machine (its release still does, for a key held
    // before the page opened).
    if (mapping_page_open()) {
        interface_calls.host_key_pressed();
        const HostKeyTargets targets = host_code_targets(code);
        if (targets.joystick_function != joystick_function_none)
            light_target(true, targets.joystick_function, true);
        if (targets.key != key_none)
            light_target(false, targets.key, true);
        return;
    }
    emulation_paused = 0;
    interface_calls.host_key_pressed();
    if (!host_shortcut_key(code, true))
        press_host_code(code, light_target);
}

void note_shift(int sym, int down)
{
    if (sym == SDLK_LSHIFT)
        host_left_shift = down;
    else if (sym == SDLK_RSHIFT)
        host_right_shift = down;
}

// A saved layout is taken when its first byte (host code 0, which no key
// produces) is the "none" value. Values past "none" (a damaged file) are
// read as "none".
void read_layout(long offset, std::array<uint8_t, 256>& map, int none)
{
    if (std::fseek(settings_file, offset, SEEK_SET) != 0)
        return;
    const int marker = std::fgetc(settings_file);
    if (std::fseek(settings_file, offset, SEEK_SET) != 0 || marker != none)
        return;
    std::array<uint8_t, 256> saved{};
    if (std::fread(saved.data(), 1, saved.size(), settings_file) != saved.size())
        return;
    for (std::size_t c = 0; c < saved.size(); ++c)
        map[c] = saved[c] <= none ? saved[c] : static_cast<uint8_t>(none);
}

void poll_one_shift(bool down, int& polled, int sym, int code)
{
    if (down && polled == 0) {
        polled = 1;
        press_code(sym, key_code_from_set1(sym, code));
    } else if (!down && polled == 1) {
        polled = 0;
        release_code(key_code_from_set1(sym, code));
    }
}

}  // namespace

int host_key_code(int sym, int scancode)
{
    return key_code_from_set1(sym, set1_scancode(sym, scancode, host_scancodes()));
}

void init_input_maps()
{
    reset_key_map();
    reset_joystick_map();
    // Only a settings file's layouts: another file's byte 64 may be 84 too.
    if (!settings_file || !settings_header_read || std::fseek(settings_file, 0, SEEK_END) != 0)
        return;
    const long size = std::ftell(settings_file);
    if (size < joystick_layout_offset)
        return;
    read_layout(key_layout_offset, key_map, key_none);
    if (size < joystick_layout_offset + layout_size)
        return;
    read_layout(joystick_layout_offset, joystick_map, joystick_function_none);
}

void on_key_down(int sym, int scancode)
{
    note_shift(sym, 1);
    press_code(sym, host_key_code(sym, scancode));
}

void on_key_up(int sym, int scancode)
{
    note_shift(sym, 0);
    release_code(host_key_code(sym, scancode));
}

// The poll catches shift transitions that the event stream missed. On
// Windows it asks the system for the keys' physical state. Elsewhere SDL
// delivers every shift transition as an event (and releases held keys when
// the window loses the focus), so the poll follows the state that the
// event handlers keep; reading SDL's own key state array from this thread
// would tell the same, without being safe to read here.
void poll_shift_keys()
{
#ifdef _WIN32
    const bool left = GetAsyncKeyState(VK_LSHIFT) < 0;
    const bool right = GetAsyncKeyState(VK_RSHIFT) < 0;
#else
    const bool left = host_left_shift.load() != 0;
    const bool right = host_right_shift.load() != 0;
#endif
    poll_one_shift(left, polled_left_shift, SDLK_LSHIFT, left_shift_code);
    poll_one_shift(right, polled_right_shift, SDLK_RSHIFT, right_shift_code);
}
