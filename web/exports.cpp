// The calls the page's script makes into the machine (kavrel.js).
#include <array>
#include <cstdint>
#include <string>

#include <emscripten/emscripten.h>

#include "machine/machine_settings.h"
#include "machine/reset.h"
#include "services/media.h"
#include "shell/common/message_table.h"
#include "shell/common/setting_steps.h"
#include "shell/common/text_typing.h"
#include "tools/headless/screen_text.h"
#include "web/browser_keys.h"
#include "web/machine_script.h"
#include "web/web_machine.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE void kavrel_power_on(int language, double date)
{
    web_power_on(language, static_cast<std::time_t>(date));
}

EMSCRIPTEN_KEEPALIVE const uint32_t* kavrel_pixels() { return web_pixels(); }
EMSCRIPTEN_KEEPALIVE int kavrel_picture_width() { return web_picture_width; }
EMSCRIPTEN_KEEPALIVE int kavrel_picture_height() { return web_picture_height; }

EMSCRIPTEN_KEEPALIVE void kavrel_run(uint8_t* samples, int count) { web_run_samples(samples, count); }
EMSCRIPTEN_KEEPALIVE int kavrel_picture_changed() { return web_take_picture_changed() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE double kavrel_frames() { return static_cast<double>(web_frames()); }
EMSCRIPTEN_KEEPALIVE int kavrel_take_message() { return web_take_message(); }

// "" when the script ran, else what stopped it.
EMSCRIPTEN_KEEPALIVE const char* kavrel_run_script(const char* script)
{
    static std::string problem;
    problem = run_machine_script(script);
    return problem.c_str();
}

EMSCRIPTEN_KEEPALIVE int kavrel_key_code(const char* code) { return browser_key_code(code); }
EMSCRIPTEN_KEEPALIVE void kavrel_key(int code, int down) { web_key(code, down != 0); }
EMSCRIPTEN_KEEPALIVE void kavrel_release_all() { web_release_all(); }
EMSCRIPTEN_KEEPALIVE void kavrel_controller(int source, int f, int down) { web_controller(source, f, down != 0); }
EMSCRIPTEN_KEEPALIVE void kavrel_pointer(int x, int y, int button) { web_pointer(x, y, button != 0); }
EMSCRIPTEN_KEEPALIVE void kavrel_reset() { web_reset(); }
EMSCRIPTEN_KEEPALIVE void kavrel_pause() { web_pause(); }
EMSCRIPTEN_KEEPALIVE int kavrel_paused() { return web_paused() ? 1 : 0; }

// Types UTF-8 text through the shared typing path; returns the characters
// it skipped, as UTF-8.
EMSCRIPTEN_KEEPALIVE const char* kavrel_type(const char* text)
{
    static std::string skipped;
    skipped = utf8_of(text_typing_queue(text));
    return skipped.c_str();
}
EMSCRIPTEN_KEEPALIVE int kavrel_typing() { return text_typing_active() ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE const char* kavrel_open(int kind, const char* name) { return web_open(kind, name); }
// The message that refuses the file in software/ as a medium of the kind,
// 0 when the drive takes it.
EMSCRIPTEN_KEEPALIVE int kavrel_media_refusal(int kind, const char* name) { return media_refusal(kind, name); }
EMSCRIPTEN_KEEPALIVE const char* kavrel_media_name(int kind) { return web_media_name(kind); }
EMSCRIPTEN_KEEPALIVE const char* kavrel_tape_counter() { return web_tape_counter(); }

// The settings the page offers, by index: language, processor speed,
// frame skip, tape and disk write protection, joystick priority.
namespace {
constexpr std::array<int32_t Settings::*, 6> page_settings = {
    &Settings::language,           &Settings::cpu_speed,          &Settings::frame_skip,
    &Settings::tape_write_protect, &Settings::disk_write_protect, &Settings::joystick_priority,
};

int32_t* setting_field(Settings& from, int index)
{
    if (index < 0 || index >= static_cast<int>(page_settings.size()))
        return nullptr;
    return &(from.*page_settings[static_cast<std::size_t>(index)]);
}
}  // namespace

EMSCRIPTEN_KEEPALIVE int kavrel_setting(int index)
{
    const int32_t* field = setting_field(settings, index);
    return field ? *field : 0;
}

EMSCRIPTEN_KEEPALIVE void kavrel_set_setting(int index, int value)
{
    if (int32_t* field = setting_field(settings, index))
        *field = value;
}

// The settings page's steps, as on the desktop.
EMSCRIPTEN_KEEPALIVE int kavrel_faster_speed(int speed) { return faster_cpu_speed(speed); }
EMSCRIPTEN_KEEPALIVE int kavrel_slower_speed(int speed) { return slower_cpu_speed(speed); }
EMSCRIPTEN_KEEPALIVE int kavrel_faster_display(int frame_skip) { return faster_display(frame_skip); }
EMSCRIPTEN_KEEPALIVE int kavrel_slower_display(int frame_skip) { return slower_display(frame_skip); }
EMSCRIPTEN_KEEPALIVE int kavrel_default_setting(int index)
{
    Settings defaults{};
    const int32_t* field = setting_field(defaults, index);
    return field ? *field : 0;
}

// The language the open firmware starts in at its next power-on.
EMSCRIPTEN_KEEPALIVE void kavrel_firmware_language(int language) { write_language_patch(language); }

// Texts (Latin-1) of the shared message table, in the current language.
EMSCRIPTEN_KEEPALIVE const char* kavrel_message(int n) { return message(n); }
EMSCRIPTEN_KEEPALIVE const char* kavrel_page_message(int n) { return page_message(n); }
EMSCRIPTEN_KEEPALIVE const char* kavrel_about_version()
{
    static std::string line;
    line = about_version_line();
    return line.c_str();
}

// The 40 x 25 text screen, UTF-8, for the page's tests.
EMSCRIPTEN_KEEPALIVE const char* kavrel_screen_text()
{
    static std::string text;
    text = screen_text(true);
    return text.c_str();
}

}  // extern "C"
