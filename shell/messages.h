// The two-language message table and the three message boxes.
#pragma once

#include <array>

// Latin-1 texts, French first: entry language * 50 + n is message n.
constexpr int messages_per_language = 50;
extern const std::array<const char*, 2 * messages_per_language> MessageTable;

// Message n in the current language ("" for a number outside 0..49).
const char* message(int n);

// The About box (status bar "?" icon).
void show_about_box();
// The box for a failed SDL or SDL_ttf call; shows the code and SDL's error
// text, then the calling thread waits one second.
void show_sdl_error(int code);
// The error box for message n.
void show_error_message(int n);
