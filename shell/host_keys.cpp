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
#include "shell/key_translation.h"
#include "shell/interface.h"
#include "shell/settings.h"

std::array<uint8_t, 256> key_map{};
std::array<uint8_t, 256> joystick_map{};
int last_key_sym = 0;
int last_key_code = 0;

// A position-for-position mapping of a French AZERTY PC keyboard onto the
// TO9+ keyboard; keypad codes carry their +64.
const std::array<int32_t, 84> default_key_codes = {
    60,  7,   21,  35,  72,  77,  71,  49,  61,  6,    // 0..9
    20,  34,  13,  75,  82,  48,  62,  5,   19,  33,   // 10..19
    56,  143, 83,  47,  63,  4,   18,  32,  135, 139,  // 20..29
    146, 46,  59,  3,   17,  31,  136, 144, 147, 45,   // 30..39
    41,  2,   16,  30,  86,  140, 141, 44,  15,  8,    // 40..49
    22,  36,  57,  137, 92,  50,  255, 9,   23,  37,   // 50..59
    27,  80,  43,  51,  255, 10,  24,  38,  14,  40,   // 60..69
    28,  52,  255, 11,  25,  39,  12,  26,  145, 53,   // 70..79
    58,  42,  54,  29,                                 // 80..83
};

// Joysticks on the numeric keypad.
const std::array<int32_t, 10> default_joystick_codes = {140, 144, 143, 145, 117, 136, 135, 137, 92, 142};

const std::array<const char*, 84> key_labels = {
    "F7  F2",    " _ 6",      "  Y",       "  H",       "[haut]",    "[droite]",  "RAZ",
    "  N",       "F8  F3",    " ( 5",      "  T",       "  G",       "= +",       "[gauche]",
    "INS",       "  B",       "F9  F4",    " ' 4",      "  R",       "  F",       "ACC",
    "  1   pad", "EFF",       "  V",       "F10 F5",    " \" 3",     "  E",       "  D",
    "  7   pad", "  4   pad", "  0   pad", "  C",       "F6  F1",    " \xE9 2",   "  Z",
    "  S",       "  8   pad", "  2   pad", "  .   pad", "  X",       " # @",      " * 1",
    "  A",       "  Q",       " [ {",      "  5   pad", "  6   pad", "  W",       "  STOP",
    " \xE8 7",   "  U",       "  J",       "ESPACE",    "  9   pad", "ENT   pad", " , ?",
    "?????",     " ! 8",      "  I",       "  K",       "  $  &",    "[bas]",     "  ] }",
    " ; .",      "?????",     " \xE7 9",   "  O",       "  L",       "  - \\",    "\xF9 %",
    "ENT",       " : /",      "?????",     " \xE0 0",   "  P",       "  M",       " ) \xB0",
    " ^ \xA8",   "  3   pad", "> <",       "LCK",       "SHIFT",     "SHIFT",     "CNT",
};

const std::array<const char*, 10> joystick_labels = {
    "[0] haut", "[0] bas", "[0] gauche", "[0] droite", "[1] haut",
    "[1] bas",  "[1] gauche", "[1] droite", "[0] action", "[1] action",
};

namespace {

constexpr int no_host_code = 255;
constexpr int alt_code = 56;
constexpr int ctrl_code = 29;
constexpr int left_shift_code = 42;
constexpr int right_shift_code = 54;
constexpr int max_key = emulated_key_count - 1;  // 83
constexpr int max_joystick_function = joystick_function_none - 1;  // 9

// The shift keys as the event stream last reported them, written by the
// main thread, read by poll_shift_keys on the audio thread.
std::atomic<int> host_left_shift{0};
std::atomic<int> host_right_shift{0};
// What poll_shift_keys last passed on (audio thread only).
int polled_left_shift = 0;
int polled_right_shift = 0;

bool acts_on_joystick(int j, int k)
{
    return j <= max_joystick_function && (k > max_key || settings.joystick_priority == 0);
}

bool acts_on_keyboard(int j, int k)
{
    return k <= max_key && (j > max_joystick_function || settings.joystick_priority == 1);
}

void release_code(int code)
{
    const int j = joystick_map[code & 0xFF];
    const int k = key_map[code & 0xFF];
    if (acts_on_joystick(j, k)) {
        joystick_event(j, key_released);
        interface_calls.joystick_function_changed(j, false);
    }
    if (acts_on_keyboard(j, k)) {
        key_state[k] = key_released;
        key_event(k);
        interface_calls.emulated_key_changed(k, false);
    }
}

bool mapping_page_open() { return ui_mode == ui_keyboard_page || ui_mode == ui_joystick_page; }

void press_code(int sym, int code)
{
    // Escape and Pause keep their fixed roles: they are never the key that
    // a click on a mapping page assigns, and do nothing while one is open.
    if ((sym == SDLK_ESCAPE || sym == SDLK_PAUSE) && mapping_page_open())
        return;
    if (sym == SDLK_ESCAPE) {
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
    const int j = joystick_map[code & 0xFF];
    const int k = key_map[code & 0xFF];
    // On a mapping page a host key only shows itself and what it drives:
    // nothing reaches the machine (its release still does, for a key held
    // before the page opened).
    if (mapping_page_open()) {
        interface_calls.host_key_pressed();
        if (acts_on_joystick(j, k))
            interface_calls.joystick_function_changed(j, true);
        if (acts_on_keyboard(j, k))
            interface_calls.emulated_key_changed(k, true);
        return;
    }
    // Alt and AltGr first let go of whatever the Ctrl key drives, so that
    // AltGr (sent with a left Ctrl by some hosts) gives ACC without CNT.
    if (code == alt_code)
        release_code(ctrl_code);
    emulation_paused = 0;

    interface_calls.host_key_pressed();
    if (acts_on_joystick(j, k)) {
        joystick_event(j, key_held);
        interface_calls.joystick_function_changed(j, true);
    }
    if (acts_on_keyboard(j, k)) {
        key_state[k] = key_held;
        key_event(k);
        interface_calls.emulated_key_changed(k, true);
    }
}

void note_shift(int sym, int down)
{
    if (sym == SDLK_LSHIFT)
        host_left_shift = down;
    else if (sym == SDLK_RSHIFT)
        host_right_shift = down;
}

// 255 in the defaults means "no standard host key": it is not the host
// code 255, so keys 56, 64 and 72 stay without a host key.
template <std::size_t N>
void standard_map(std::array<uint8_t, 256>& map, const std::array<int32_t, N>& defaults, int none)
{
    for (int c = 0; c < 256; ++c) {
        map[c] = static_cast<uint8_t>(none);
        for (std::size_t i = 0; i < N; ++i) {
            if (defaults[i] == c && c != no_host_code) {
                map[c] = static_cast<uint8_t>(i);
                break;
            }
        }
    }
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

void reset_key_map() { standard_map(key_map, default_key_codes, key_none); }

void reset_joystick_map() { standard_map(joystick_map, default_joystick_codes, joystick_function_none); }

void init_input_maps()
{
    reset_key_map();
    reset_joystick_map();
    if (!settings_file || std::fseek(settings_file, 0, SEEK_END) != 0)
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
