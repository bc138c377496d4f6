#include "web/web_machine.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "cpu6809/cpu.h"
#include "machine/host.h"
#include "machine/keyboard.h"
#include "machine/pointer.h"
#include "machine/machine_settings.h"
#include "machine/reset.h"
#include "machine/run_loop.h"
#include "machine/video.h"
#include "services/media.h"
#include "services/tape.h"
#include "shell/common/key_layout.h"
#include "shell/common/text_typing.h"

namespace {

std::array<uint32_t, web_picture_width * web_picture_height> pixels{};
bool picture_changed_since_taken = true;
int pending_message = -1;
std::time_t power_on_date = 0;

// Canvas image data: red in the lowest byte.
uint32_t canvas_pixel(uint32_t rgb)
{
    return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

void note_frame(bool changed)
{
    if (changed)
        picture_changed_since_taken = true;
}

void note_message(int message) { pending_message = message; }

std::time_t fixed_date() { return power_on_date; }

// Samples run at a time between two looks at the text being typed: well
// under a frame (450 samples at the nominal speed).
constexpr int typing_step_samples = 64;

}  // namespace

void web_power_on(int language, std::time_t date)
{
    reset_machine_host();
    machine_host.frame_end = note_frame;
    machine_host.show_message = note_message;
    machine_host.pixel_of = canvas_pixel;
    settings.language = language;
    tape_name.clear();
    disk_name.clear();
    cartridge_name.clear();
    text_typing_clear();
    reset_key_map();
    reset_joystick_map();
    power_on_date = date != 0 ? date : std::time(nullptr);
    date_source = fixed_date;
    cpu_init();
    power_on();
    start_picture(FrameBuffer{pixels.data(), web_picture_width, web_picture_height,
                              web_picture_width * static_cast<int>(sizeof(uint32_t))});
    picture_changed_since_taken = true;
    pending_message = -1;
}

const uint32_t* web_pixels() { return pixels.data(); }

void web_run_samples(uint8_t* out, int count)
{
    // The page draws once the run is over: frames that a later one of the
    // run replaces need not be drawn.
    const long long run_cycles_total = static_cast<long long>(count) * settings.cpu_speed * 100 / 2205;
    present_horizon = std::max(present_horizon, run_cycles_total);
    std::array<uint8_t, typing_step_samples> discarded{};
    for (int done = 0; done < count;) {
        const int n = std::min(typing_step_samples, count - done);
        text_typing_step();
        audio_callback(nullptr, out ? out + done : discarded.data(), n);
        done += n;
    }
}

bool web_take_picture_changed()
{
    const bool changed = picture_changed_since_taken;
    picture_changed_since_taken = false;
    return changed;
}

long long web_frames() { return frame_number; }

int web_take_message()
{
    const int message = pending_message;
    pending_message = -1;
    return message;
}

void web_key(int code, bool down)
{
    if (code < 0)
        return;
    if (down) {
        emulation_paused = 0;
        press_host_code(code);
    } else {
        release_host_code(code);
    }
}

void web_release_all()
{
    for (int code = 0; code < 256; ++code)
        release_host_code(code);
    for (int source = joystick_source_controller_0; source <= joystick_source_controller_1; ++source)
        for (int f = 0; f < joystick_function_none; ++f)
            joystick_source_event(source, f, key_released);
}

void web_controller(int source, int f, bool down)
{
    if (source != joystick_source_controller_0 && source != joystick_source_controller_1)
        return;
    joystick_source_event(source, f, down ? key_held : key_released);
}

void web_pointer(int x, int y, bool button)
{
    // The light pen's place as the desktop gives it: 16 columns and 8
    // lines of border to its left and above.
    constexpr int border_columns = 16;
    constexpr int border_lines = 8;
    light_pen_x = x - border_columns;
    light_pen_y = y - border_lines;
    mouse_button_down = button ? 1 : 0;
}

void web_reset()
{
    text_typing_clear();
    machine_reset();
    emulation_paused = 0;
}

void web_pause() { emulation_paused = 1; }

bool web_paused() { return emulation_paused != 0; }

const char* web_media_name(int kind)
{
    switch (kind) {
    case 0: return tape_name.c_str();
    case 1: return disk_name.c_str();
    case 2: return cartridge_name.c_str();
    default: return "";
    }
}

const char* web_open(int kind, const char* name)
{
    // A file that cannot be a medium of the kind is refused, as the
    // desktop's media list refuses it: the drive keeps what it held, and
    // the page shows the message that says why.
    if (const int refusal = media_refusal(kind, name)) {
        pending_message = refusal;
        return web_media_name(kind);
    }
    switch (kind) {
    case 0: open_tape(name); break;
    case 1: open_disk(name); break;
    case 2: load_cartridge(name); break;
    default: break;
    }
    return web_media_name(kind);
}

const char* web_tape_counter()
{
    static std::string text;
    text.clear();
    if (tape_file) {
        char counter[48];
        std::snprintf(counter, sizeof counter, "%03lld/%03lld", static_cast<long long>(tape_block.load()),
                      static_cast<long long>(tape_blocks.load()));
        text = counter;
    }
    return text.c_str();
}
