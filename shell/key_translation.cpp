#include "shell/key_translation.h"

#include <array>
#include <cctype>
#include <cstdint>

#include <SDL.h>

namespace {

// Linux input key codes of the keys outside the set-1 main block, and the
// set-1 code (without its E0 prefix) that the same key sends on a PC.
struct ExtendedKey {
    int linux_code;
    uint8_t set1;
};

constexpr std::array<ExtendedKey, 19> extended_keys = {{
    {96, 28},   // keypad Enter
    {97, 29},   // right Ctrl
    {98, 53},   // keypad divide
    {99, 55},   // Print Screen
    {100, 56},  // right Alt, AltGr
    {102, 71},  // Home
    {103, 72},  // up arrow
    {104, 73},  // Page Up
    {105, 75},  // left arrow
    {106, 77},  // right arrow
    {107, 79},  // End
    {108, 80},  // down arrow
    {109, 81},  // Page Down
    {110, 82},  // Insert
    {111, 83},  // Delete
    {119, 69},  // Pause
    {125, 91},  // left Windows key
    {127, 93},  // Menu key
    // The right Windows key would be 92, the code of keypad Enter once the
    // keypad's +64 is added: it is left without a code.
    {126, 0},
}};

constexpr int x11_keycode_offset = 8;

constexpr std::array<uint8_t, 256> make_x11_table()
{
    std::array<uint8_t, 256> table{};
    // Escape (1) to F12 (88): the Linux key codes are the set-1 codes.
    for (int code = 1; code <= 88; ++code)
        table[code + x11_keycode_offset] = static_cast<uint8_t>(code);
    for (const ExtendedKey& key : extended_keys)
        table[key.linux_code + x11_keycode_offset] = key.set1;
    return table;
}

constexpr std::array<uint8_t, 256> x11_keycode_to_set1 = make_x11_table();

// The keys that come with scancode 0, by symbol.
int set1_of_symbol(int sym)
{
    switch (sym) {
    case SDLK_UP: return 72;
    case SDLK_DOWN: return 80;
    case SDLK_LEFT: return 75;
    case SDLK_RIGHT: return 77;
    case SDLK_INSERT: return 82;
    case SDLK_DELETE: return 83;
    case SDLK_HOME: return 71;
    case SDLK_END: return 79;
    case SDLK_PAGEUP: return 73;
    case SDLK_PAGEDOWN: return 81;
    case SDLK_RCTRL: return 29;
    case SDLK_RALT:
    case SDLK_MODE: return 56;
    case SDLK_PAUSE: return 69;
    case SDLK_PRINT: return 55;
    case SDLK_LSUPER:
    case SDLK_LMETA: return 91;
    case SDLK_MENU: return 93;
    case SDLK_KP0: return 82;
    case SDLK_KP1: return 79;
    case SDLK_KP2: return 80;
    case SDLK_KP3: return 81;
    case SDLK_KP4: return 75;
    case SDLK_KP5: return 76;
    case SDLK_KP6: return 77;
    case SDLK_KP7: return 71;
    case SDLK_KP8: return 72;
    case SDLK_KP9: return 73;
    case SDLK_KP_PERIOD: return 83;
    case SDLK_KP_DIVIDE: return 53;
    case SDLK_KP_MULTIPLY: return 55;
    case SDLK_KP_MINUS: return 74;
    case SDLK_KP_PLUS: return 78;
    case SDLK_KP_ENTER: return 28;
    default: return 0;
    }
}

bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

HostScancodes host_scancodes_for_driver(std::string_view driver_name)
{
    // SDL 1.2 on X reports the X keycode; SDL 1.2 over SDL 2 reports an
    // X keycode on every Linux video driver.
    for (std::string_view x_like : {"x11", "dga", "wayland", "kmsdrm"})
        if (same_name(driver_name, x_like))
            return HostScancodes::x11_keycodes;
    return HostScancodes::set1;
}

HostScancodes host_scancodes()
{
    char name[32] = {};
    if (!SDL_VideoDriverName(name, sizeof name))
        return HostScancodes::set1;
    return host_scancodes_for_driver(name);
}

int set1_scancode(int sym, int scancode, HostScancodes kind)
{
    const int reported = scancode & 0xFF;
    if (kind == HostScancodes::set1)
        return reported;
    if (reported != 0)
        return x11_keycode_to_set1[reported];
    return set1_of_symbol(sym);
}

int key_code_from_set1(int sym, int set1)
{
    int code = set1;
    if (sym == SDLK_NUMLOCK)
        code += 64;
    if ((sym & 0xFF0) == 0x100)
        code += 64;
    return code;
}
