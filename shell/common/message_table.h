// The two-language message table: every text the desktop's interface and
// the web page show, shared by both.
#pragma once

#include <array>
#include <string>

// Latin-1 texts, French first: entry language * messages_per_language + n
// is message n.
constexpr int messages_per_language = 112;
extern const std::array<const char*, 2 * messages_per_language> MessageTable;

// The messages by number; 11 to 13 are the tape service's
// (services/tape.h). The options menu's rows are msg_settings and the three
// after it.
enum MessageNumber : int {
    msg_caption = 0,
    msg_about_title = 1,
    msg_about_version = 2,
    msg_about_authors = 3,
    msg_about_web_site = 4,
    msg_about_line_5 = 5,
    msg_about_line_6 = 6,
    msg_about_line_7 = 7,
    msg_about_line_8 = 8,
    msg_about_line_9 = 9,
    msg_error_title = 10,
    msg_keyboard_layout = 14,
    msg_emulated_key = 15,
    msg_press_a_key_to_show = 16,
    msg_click_to_change = 17,
    msg_none = 18,
    msg_settings_not_saved = 19,
    msg_shortcuts = 20,
    msg_shortcut_escape = 21,
    msg_shortcut_pause = 22,
    msg_shortcuts_blank = 23,
    msg_read_the_documentation = 24,
    msg_display_speed = 26,
    msg_language = 27,
    msg_processor_speed = 28,
    msg_settings = 29,
    msg_keyboard = 30,
    msg_joysticks = 31,
    msg_disassembly = 32,
    msg_joystick_emulation = 34,
    msg_emulated_function = 35,
    msg_restore_standard_layout = 36,
    msg_save_custom_layout = 37,
    msg_restore_defaults = 38,
    msg_unload = 39,
    msg_next_page = 40,
    msg_back_to_first = 41,
    msg_read_only = 42,
    msg_read_write = 43,
    msg_first = 44,
    msg_next = 45,
    msg_joystick_priority = 46,
    msg_keyboard_priority = 47,
    msg_game_controller = 48,
    msg_no_game_controller = 49,
    msg_sdl_error_title = 50,
    msg_up = 51,  // the joystick directions, msg_up + 0 up .. 3 right
    msg_down = 52,
    msg_left = 53,
    msg_right = 54,
    msg_space_bar = 55,
    msg_keypad = 56,  // the keypad keys' mark on the keyboard page
    msg_video_mode_fatal = 57,
    msg_disk_wrong_size = 58,
    msg_cartridge_invalid = 59,
    msg_save_snapshot = 64,
    msg_restore_snapshot = 65,
    msg_snapshot_title = 66,
    msg_snapshot_saved = 67,
    msg_snapshot_not_written = 68,
    msg_snapshot_unreadable = 69,
    msg_snapshot_damaged = 70,
    msg_snapshot_newer = 71,
    msg_snapshot_other_firmware = 72,
    msg_medium_missing = 73,
    msg_no_snapshot = 74,
    msg_snapshot_restored = 75,
    msg_paste = 76,
    msg_type_text_file = 77,
    msg_screenshot = 78,
    msg_fullscreen = 79,
    msg_characters_skipped = 80,  // a format: the number skipped
    msg_clipboard_empty = 81,
    msg_text_too_long = 82,
    msg_text_file_unreadable = 83,
    msg_no_text_file = 84,
    msg_screenshot_saved = 85,
    msg_screenshot_not_written = 86,
    msg_fast_forward = 87,
    msg_new_tape = 88,
    msg_new_disk = 89,
    msg_parent_folder = 90,
    msg_medium_not_made = 91,
    msg_medium_made = 92,
    msg_no_clipboard = 93,
    // What each of the program's keys does, in the About box.
    msg_shortcut_save_snapshot = 94,
    msg_shortcut_restore_snapshot = 95,
    msg_shortcut_rewind = 96,
    msg_shortcut_paste = 97,
    msg_shortcut_fast_forward = 98,
    msg_shortcut_fullscreen = 99,
    msg_shortcut_screenshot = 100,
    msg_medium_read_only = 101,  // the box when unprotecting a read-only image
    msg_make_medium_writable = 102,
    msg_loaded_read_only = 103,  // the notice when one is loaded
    msg_label_separator = 104,   // between a label and its value: " : " in French, ": " in English
};

// Message n in the current language ("" for a number outside the table).
const char* message(int n);

// The About box's first line: the project's version and its build day.
std::string about_version_line();

// The web page's own texts, beside the desktop's (Latin-1, French first).
enum PageMessageNumber : int {
    page_reset,
    page_load_file,
    page_download,
    page_remove,
    page_samples,
    page_stored,
    page_sound_off,
    page_pause,
    page_protected,
    page_untypable,
    page_wrong_kind,  // a format: the drive, then the suffix it takes; the refused name follows
    page_remove_question,  // a format: the medium's name
    page_wrong_drop,       // a format: the drives' suffixes; the refused name follows
    page_message_count,
};
extern const std::array<const char*, 2 * page_message_count> page_message_table;

// Page message n in the current language ("" for a number out of range).
const char* page_message(int n);
