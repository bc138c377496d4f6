// What SDL reports for a key, turned into the set-1 codes of the key tables.
#include <SDL.h>

#include <gtest/gtest.h>

#include "shell/host_keys.h"
#include "shell/key_translation.h"

namespace {

// Checks the path from an SDL key event to an emulated key one step at a time, then as a whole.
// The video driver's name tells whether scancodes are X keycodes or set-1 codes already.
// set1_scancode brings them to set 1, key_code_from_set1 adds 64 for the keypad and Num Lock, and
// the result, cut to 8 bits, indexes key_map and joystick_map. The X11Case rows feed one
// parameterised test. The maps are global, so the desktop test resets them first, and the last
// test needs SDL video not to be initialised.
struct X11Case {
    const char* key;
    int sym;
    int keycode;  // what SDL puts in keysym.scancode under X
    // 0 stands for no code, as for the right Windows key at keycode 134 or a letter that comes
    // without a scancode.
    int set1;
};

class X11Translation : public ::testing::TestWithParam<X11Case> {};

TEST_P(X11Translation, GivesTheSet1Code)
{
    const X11Case c = GetParam();
    // Different keys may share a result here: Return and keypad Enter both give 28, and only
    // key_code_from_set1 separates them. The label in the message tells which row failed.
    EXPECT_EQ(set1_scancode(c.sym, c.keycode, HostScancodes::x11_keycodes), c.set1) << c.key;
}

// From keycode 9 to 96 the set-1 code is the keycode minus 8: Escape 9 gives 1, F12 96 gives 88.
// The keycode decides, not the symbol: 'a' gives 16 at keycode 24 but 30 at keycode 38, so a key
// keeps its position whatever the host layout prints on it.
INSTANTIATE_TEST_SUITE_P(
    MainBlock, X11Translation,
    ::testing::Values(X11Case{"Escape", SDLK_ESCAPE, 9, 1}, X11Case{"1", '1', 10, 2}, X11Case{"Backspace", SDLK_BACKSPACE, 22, 14},
                      X11Case{"Tab", SDLK_TAB, 23, 15}, X11Case{"Q position", 'q', 24, 16},
                      X11Case{"Q position, AZERTY", 'a', 24, 16}, X11Case{"]", ']', 35, 27},
                      X11Case{"Return", SDLK_RETURN, 36, 28}, X11Case{"left Ctrl", SDLK_LCTRL, 37, 29},
                      X11Case{"A position", 'a', 38, 30}, X11Case{"backquote", '`', 49, 41},
                      X11Case{"left Shift", SDLK_LSHIFT, 50, 42}, X11Case{"backslash", '\\', 51, 43},
                      X11Case{"slash", '/', 61, 53}, X11Case{"right Shift", SDLK_RSHIFT, 62, 54},
                      X11Case{"left Alt", SDLK_LALT, 64, 56}, X11Case{"Space", SDLK_SPACE, 65, 57},
                      X11Case{"Caps Lock", SDLK_CAPSLOCK, 66, 58}, X11Case{"F1", SDLK_F1, 67, 59},
                      X11Case{"F10", SDLK_F10, 76, 68}, X11Case{"Num Lock", SDLK_NUMLOCK, 77, 69},
                      X11Case{"keypad 7", SDLK_KP7, 79, 71}, X11Case{"keypad 5", SDLK_KP5, 84, 76},
                      X11Case{"keypad 8, Num Lock off", SDLK_UP, 80, 72},
                      X11Case{"keypad multiply", SDLK_KP_MULTIPLY, 63, 55},
                      X11Case{"keypad minus", SDLK_KP_MINUS, 82, 74}, X11Case{"keypad plus", SDLK_KP_PLUS, 86, 78},
                      X11Case{"keypad 0", SDLK_KP0, 90, 82}, X11Case{"keypad full stop", SDLK_KP_PERIOD, 91, 83},
                      X11Case{"ISO key left of Z", '<', 94, 86}, X11Case{"F11", SDLK_F11, 95, 87},
                      X11Case{"F12", SDLK_F12, 96, 88}));

// SDL 1.2 itself reports the X keycode of every key.
INSTANTIATE_TEST_SUITE_P(
    ExtendedKeys, X11Translation,
    ::testing::Values(X11Case{"keypad Enter", SDLK_KP_ENTER, 104, 28}, X11Case{"right Ctrl", SDLK_RCTRL, 105, 29},
                      X11Case{"keypad divide", SDLK_KP_DIVIDE, 106, 53}, X11Case{"Print Screen", SDLK_PRINT, 107, 55},
                      X11Case{"AltGr", SDLK_MODE, 108, 56}, X11Case{"right Alt", SDLK_RALT, 108, 56},
                      X11Case{"Home", SDLK_HOME, 110, 71}, X11Case{"up", SDLK_UP, 111, 72},
                      X11Case{"Page Up", SDLK_PAGEUP, 112, 73}, X11Case{"left", SDLK_LEFT, 113, 75},
                      X11Case{"right", SDLK_RIGHT, 114, 77}, X11Case{"End", SDLK_END, 115, 79},
                      X11Case{"down", SDLK_DOWN, 116, 80}, X11Case{"Page Down", SDLK_PAGEDOWN, 117, 81},
                      X11Case{"Insert", SDLK_INSERT, 118, 82}, X11Case{"Delete", SDLK_DELETE, 119, 83},
                      X11Case{"Pause", SDLK_PAUSE, 127, 69}, X11Case{"left Windows", SDLK_LSUPER, 133, 91},
                      X11Case{"right Windows", SDLK_RSUPER, 134, 0}, X11Case{"Menu", SDLK_MENU, 135, 93},
                      X11Case{"no key", 0, 8, 0}, X11Case{"Japanese key", 0, 97, 0}, X11Case{"top keycode", 0, 255, 0}));

// SDL 1.2 over SDL 2 reports scancode 0 for these: the symbol tells the key.
INSTANTIATE_TEST_SUITE_P(
    ScancodeZero, X11Translation,
    ::testing::Values(X11Case{"keypad Enter", SDLK_KP_ENTER, 0, 28}, X11Case{"right Ctrl", SDLK_RCTRL, 0, 29},
                      X11Case{"keypad divide", SDLK_KP_DIVIDE, 0, 53}, X11Case{"right Alt", SDLK_RALT, 0, 56},
                      X11Case{"AltGr", SDLK_MODE, 0, 56}, X11Case{"Home", SDLK_HOME, 0, 71},
                      X11Case{"up", SDLK_UP, 0, 72}, X11Case{"Page Up", SDLK_PAGEUP, 0, 73},
                      X11Case{"left", SDLK_LEFT, 0, 75}, X11Case{"right", SDLK_RIGHT, 0, 77},
                      X11Case{"End", SDLK_END, 0, 79}, X11Case{"down", SDLK_DOWN, 0, 80},
                      X11Case{"Page Down", SDLK_PAGEDOWN, 0, 81}, X11Case{"Insert", SDLK_INSERT, 0, 82},
                      X11Case{"Delete", SDLK_DELETE, 0, 83}, X11Case{"Pause", SDLK_PAUSE, 0, 69},
                      X11Case{"keypad 5", SDLK_KP5, 0, 76}, X11Case{"keypad plus", SDLK_KP_PLUS, 0, 78},
                      X11Case{"unknown key", 0, 0, 0}, X11Case{"letter without scancode", 'q', 0, 0}));

TEST(Set1Scancodes, AreTakenAsTheyCome)
{
    // The symbol must have no influence with this kind of scancode. Even 0 stays 0 for SDLK_UP,
    // where the X kind falls back on the symbol and gives 72.
    for (int scancode : {0, 1, 16, 28, 72, 86, 88, 200, 255})
        EXPECT_EQ(set1_scancode(SDLK_UP, scancode, HostScancodes::set1), scancode);
    // Only the low byte is kept: 300 - 256 = 44.
    EXPECT_EQ(set1_scancode(0, 300, HostScancodes::set1), 44);  // 8 bits
}

TEST(VideoDrivers, TellTheKindOfScancode)
{
    // Case does not matter in the name, and drivers other than x11 itself also count as giving X
    // keycodes.
    for (const char* name : {"x11", "X11", "dga", "wayland", "KMSDRM"})
        EXPECT_EQ(host_scancodes_for_driver(name), HostScancodes::x11_keycodes) << name;
    // Any other name falls back to set 1, the empty one included. "x1" shows that the beginning of
    // a known name is not enough.
    for (const char* name : {"dummy", "windib", "directx", "windows", "cocoa", "Quartz", "", "x1"})
        EXPECT_EQ(host_scancodes_for_driver(name), HostScancodes::set1) << name;
}

struct CodeCase {
    int sym;
    // Input of the step under test: a code that set1_scancode has already produced.
    int set1;
    int code;
};

TEST(HostKeyCodes, KeypadAndNumLockAdd64)
{
    // Set 1 gives some pairs of keys the same code, and the symbol parts them: slash stays 53
    // while keypad divide becomes 53 + 64 = 117, and the up arrow stays 72 while keypad 8 becomes
    // 136. Keypad equals, which comes with code 0, stays 0 and does not become 64.
    const CodeCase cases[] = {
        {SDLK_KP0, 82, 146},      {SDLK_KP1, 79, 143},        {SDLK_KP2, 80, 144},       {SDLK_KP3, 81, 145},
        {SDLK_KP4, 75, 139},      {SDLK_KP5, 76, 140},        {SDLK_KP6, 77, 141},       {SDLK_KP7, 71, 135},
        {SDLK_KP8, 72, 136},      {SDLK_KP9, 73, 137},        {SDLK_KP_PERIOD, 83, 147}, {SDLK_KP_DIVIDE, 53, 117},
        {SDLK_KP_MULTIPLY, 55, 119}, {SDLK_KP_MINUS, 74, 138}, {SDLK_KP_PLUS, 78, 142},  {SDLK_KP_ENTER, 28, 92},
        {SDLK_NUMLOCK, 69, 133},  {SDLK_UP, 72, 72},          {SDLK_HOME, 71, 71},       {SDLK_RETURN, 28, 28},
        {SDLK_SLASH, 53, 53},     {SDLK_KP_EQUALS, 0, 0},    {'a', 16, 16},
        // Not reduced to 8 bits here.
        {SDLK_KP9, 255, 319},
    };
    for (const CodeCase& c : cases)
        EXPECT_EQ(key_code_from_set1(c.sym, c.set1), c.code) << "sym " << c.sym;
}

// On a Linux desktop, the standard layout is position for position.
struct DesktopCase {
    const char* key;
    int sym;
    int keycode;
    // Expected entry of key_map, the key pressed on the emulated keyboard.
    int emulated_key;       // 84 none
    // Expected entry of joystick_map for the same code. One host key may have both, as keypad 5
    // does with key 45 and function 0.
    int joystick_function;  // 10 none
};

TEST(LinuxDesktop, StandardLayoutFollowsKeyPositions)
{
    // Both maps are global and other tests change them, so the standard layout has to be put back
    // before it is checked.
    reset_key_map();
    reset_joystick_map();
    // Rows with keycode 0 go through the fallback on the symbol, the others through the keycode.
    // The last row has neither, ends at code 0, and must find nothing in either map.
    const DesktopCase cases[] = {
        {"AZERTY A (US Q position)", 'a', 24, 42, 10},
        {"AZERTY Q (US A position)", 'q', 38, 43, 10},
        {"AZERTY Z", 'z', 25, 34, 10},
        {"AZERTY W", 'w', 52, 47, 10},
        {"< > beside left Shift", '<', 94, 44, 10},
        {"up arrow", SDLK_UP, 0, 4, 10},
        {"down arrow", SDLK_DOWN, 0, 61, 10},
        {"Home", SDLK_HOME, 0, 6, 10},
        {"Insert", SDLK_INSERT, 0, 14, 10},
        {"Delete", SDLK_DELETE, 0, 22, 10},
        {"keypad Enter", SDLK_KP_ENTER, 0, 54, 8},
        {"keypad divide", SDLK_KP_DIVIDE, 0, 84, 4},
        {"keypad plus", SDLK_KP_PLUS, 86, 84, 9},
        {"keypad 5", SDLK_KP5, 84, 45, 0},
        {"keypad 0", SDLK_KP0, 90, 30, 10},
        {"AltGr", SDLK_MODE, 0, 20, 10},
        {"left Alt", SDLK_LALT, 64, 20, 10},
        {"right Ctrl", SDLK_RCTRL, 0, 83, 10},
        {"left Ctrl", SDLK_LCTRL, 37, 83, 10},
        {"Return", SDLK_RETURN, 36, 70, 10},
        {"left Shift", SDLK_LSHIFT, 50, 81, 10},
        {"right Shift", SDLK_RSHIFT, 62, 82, 10},
        {"Caps Lock", SDLK_CAPSLOCK, 66, 80, 10},
        {"F1", SDLK_F1, 67, 32, 10},
        {"Tab", SDLK_TAB, 23, 48, 10},
        {"Space", SDLK_SPACE, 65, 52, 10},
        {"F12", SDLK_F12, 96, 84, 10},
        {"Menu", 0, 0, 84, 10},
    };
    for (const DesktopCase& c : cases) {
        // Keypad plus, for example: keycode 86 gives set-1 code 78, then 78 + 64 = 142, where
        // joystick_map holds 9 and key_map holds 84. Return and keypad Enter part here too: 28
        // leads to key 70, 92 to key 54.
        const int code = key_code_from_set1(c.sym, set1_scancode(c.sym, c.keycode, HostScancodes::x11_keycodes));
        // The mask keeps the index inside the 256 entries, since key_code_from_set1 can return
        // more than 255: 255 + 64 = 319 would read past the end.
        EXPECT_EQ(key_map[code & 0xFF], c.emulated_key) << c.key;
        EXPECT_EQ(joystick_map[code & 0xFF], c.joystick_function) << c.key;
    }
}

TEST(HostKeyCodes, WithoutVideoTheScancodeIsTakenAsSet1)
{
    // Stops the test if video is already running, because host_scancodes would then go by the
    // video driver and the values below would no longer hold.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(host_scancodes(), HostScancodes::set1);
    // 28 is taken as it comes and the keypad adds 64, giving 92. The arrow below is not a keypad
    // symbol, so its 72 is unchanged.
    EXPECT_EQ(host_key_code(SDLK_KP_ENTER, 28), 92);
    EXPECT_EQ(host_key_code(SDLK_UP, 72), 72);
}

}  // namespace
