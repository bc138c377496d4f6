// The host keys the program keeps for itself: keys that no TO9+ key or
// joystick function uses in the standard layouts. A layout that gives one
// of them to a TO9+ key or a joystick function takes it over. The codes are
// host key codes (PC set-1 scan codes).
#pragma once

#include <string>
#include <vector>

#include "shell/snapshots.h"

constexpr int host_key_paste = 67;         // F9: types the clipboard's text
constexpr int host_key_fast_forward = 68;  // F10 held: the machine runs as fast as it can
constexpr int host_key_fullscreen = 87;    // F11: full screen, or back to the window
constexpr int host_key_screenshot = 88;    // F12: the picture saved as a PNG file

// Acts on a press or release of host key `code` when it is one of the
// program's keys and no layout uses it; false when the key is not theirs
// (it then goes to the machine). Between two processor steps.
bool host_shortcut_key(int code, bool down);

// Whether a layout gives host key `code` to a TO9+ key or a joystick function.
bool host_key_mapped(int code);

// The About box's line for each of the program's keys that no layout has
// taken over, in the current language ("- F6= save a snapshot").
std::vector<std::string> host_shortcut_notes();
