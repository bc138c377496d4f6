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
#include "debugger/disassembly_page.h"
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
#include "ui/media_list.h"
#include "ui/panel.h"
#include "ui/settings_page.h"
#include "ui/status_bar.h"

// ---- pending: interface (pages not yet built)
std::array<HotSpot, 15> settings_hotspots{};
void draw_settings_page() {}
void click_settings_page() {}
std::array<HotSpot, 84> key_hotspots{};
std::array<HotSpot, 2> keyboard_layout_buttons{};
void open_keyboard_page() {}
void show_key_correspondence() {}
void keyboard_page_click() {}
std::array<HotSpot, 10> joystick_hotspots{};
std::array<HotSpot, 2> joystick_layout_buttons{};
void open_joystick_page() {}
void show_joystick_correspondence() {}
void joystick_page_click() {}
std::array<HotSpot, 10> disasm_buttons{};
void open_disassembly_page() {}
void disassembly_page_click() {}
int list_first = 0;
void open_media_list(int) {}
void click_media_list() {}
