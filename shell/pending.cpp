// Temporary definitions for modules that have not landed yet, so that the
// tree links while they are being written. Each group is removed when its
// module lands; this file goes away with the last one.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "cpu6809/cpu.h"
#include "firmware/open_firmware.h"
#include "machine/io_registers.h"
#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/reset.h"
#include "machine/video.h"
#include "services/media.h"
#include "services/traps.h"
#include "shell/host_keys.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "ui/images.h"
#include "ui/joystick_page.h"
#include "ui/keyboard_page.h"
#include "ui/panel.h"
#include "ui/settings_page.h"
#include "ui/status_bar.h"

// ---- pending: messages
const char* message(int) { return ""; }
void show_about_box() {}
void show_sdl_error(int code) { std::fprintf(stderr, "SDL error %d\n", code); }
void show_error_message(int) {}

// ---- pending: open firmware images
const unsigned char open_firmware_internal[65536] = {};
const std::size_t open_firmware_internal_size = 65536;
const unsigned char open_firmware_monitor[16384] = {};
const std::size_t open_firmware_monitor_size = 16384;

// ---- pending: interface
std::atomic<int> ui_mode{0};
SDL_Surface* panel_surface = nullptr;
SDL_Rect panel_rect{};
int drag_dx = 0;
int drag_dy = 0;
std::recursive_mutex panel_mutex;
void on_mouse_press() {}
SDL_Surface* status_bar_surface = nullptr;
void create_status_bar() {}
void redraw_status_bar() {}
void draw_tape_counter() {}
std::array<ImagePair, ui_image_count> ui_images{};
void build_button_images() {}
void build_key_images() {}
void build_button_image(int, int, int) {}
void draw_settings_page() {}
void click_settings_page() {}
std::array<HotSpot, 84> key_hotspots{};
void open_keyboard_page() {}
void show_key_correspondence() {}
void keyboard_page_click() {}
std::array<HotSpot, 10> joystick_hotspots{};
void open_joystick_page() {}
void show_joystick_correspondence() {}
void joystick_page_click() {}
