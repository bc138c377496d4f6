// The two-language message table and the three message boxes.
#pragma once

// Message n in the current language.
const char* message(int n);

void show_about_box();
void show_sdl_error(int code);
void show_error_message(int n);
