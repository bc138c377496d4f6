// The three message boxes, over the two-language message table.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "shell/common/message_table.h"

// The codes an SDL error box shows, one per failing call.
enum SdlErrorCode : int {
    sdl_error_font_start = 1,
    sdl_error_video_start = 2,
    sdl_error_audio_start = 3,
    sdl_error_audio_open = 4,
    sdl_error_text_render = 11,
    sdl_error_text_copy = 12,
    sdl_error_status_icon = 13,
    sdl_error_status_bar_create = 14,
    sdl_error_close_button = 15,
    sdl_error_pressed_icon = 16,
    sdl_error_glyph_lock = 21,
    sdl_error_picture_create = 22,
    sdl_error_pressed_picture_create = 23,
    sdl_error_box_copy = 31,
    sdl_error_status_bar_copy = 32,
    sdl_error_present = 33,
    sdl_error_window_clear = 36,
    sdl_error_video_mode = 37,
    sdl_error_listing_render = 61,
    sdl_error_listing_copy = 62,
    sdl_error_address_render = 63,
    sdl_error_address_copy = 64,
};

// The About box (status bar "?" icon).
void show_about_box();
// The box for a failed SDL or SDL_ttf call; shows the code and SDL's error
// text, then the calling thread waits one second.
void show_sdl_error(int code);
// The error box for message n.
void show_error_message(int n);
// A box of the error box's size (growing for long lines, which wrap) with
// the title message and the lines: what the program's own actions tell.
void show_message_lines(int title, const std::vector<std::string>& lines);
