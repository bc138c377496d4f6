// The host clipboard's text. Under X11 it is the CLIPBOARD selection, asked
// of its owner on a connection of the program's own to the window's X
// server (Xlib); elsewhere there is none.
#pragma once

#include <optional>
#include <string>

// The clipboard's text in UTF-8 (a Latin-1 owner's text is converted), ""
// when the clipboard holds no text, nullopt when there is no clipboard to
// ask (no X11 window) or its owner did not answer within a second.
std::optional<std::string> clipboard_text();
