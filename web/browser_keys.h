// The browser's key positions (KeyboardEvent.code) as host key codes: the
// PC set-1 scan code of the key at that position, plus 64 for Num Lock and
// the keypad keys, the codes the desktop's key tables are written in.
#pragma once

#include <string_view>

// -1 for a position with no code (the right Windows key, keys a PC
// keyboard does not have).
int browser_key_code(std::string_view code);
