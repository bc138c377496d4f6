#include "shell/app.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <csignal>
#include <cstdlib>

#include <SDL.h>

#include "cpu6809/cpu.h"
#include "data/resources.h"
#include "machine/host.h"
#include "machine/reset.h"
#include "machine/run_loop.h"
#include "machine/video.h"
#include "services/media.h"
#include "shell/fast_forward.h"
#include "shell/game_controllers.h"
#include "shell/host_keys.h"
#include "shell/messages.h"
#include "shell/audio.h"
#include "shell/interface.h"
#include "shell/settings.h"
#include "shell/snapshots.h"
#include "shell/window.h"
#include "shell/x11_host.h"

std::atomic<int> mouse_x{0};
std::atomic<int> mouse_y{0};
MediaOpenOperation media_open[3] = {};

TTF_Font* font_mono_10 = nullptr;
TTF_Font* font_sans_9 = nullptr;
TTF_Font* font_sans_11 = nullptr;

namespace {

// 16 x 24 arrow pointing to the upper left; one 16-bit row each, MSB leftmost.
constexpr std::array<uint16_t, 24> cursor_data = {
    0x8000, 0xC000, 0xA000, 0x9000, 0x8800, 0x8400, 0x8200, 0x8100,
    0x8080, 0x8040, 0x8020, 0x81F0, 0x8900, 0x9880, 0xA480, 0xC440,
    0x8240, 0x0220, 0x0120, 0x0110, 0x00B0, 0x00C0, 0x0000, 0x0000,
};
constexpr std::array<uint16_t, 24> cursor_mask = {
    0x8000, 0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00,
    0xFF80, 0xFFC0, 0xFFE0, 0xFFF0, 0xFF00, 0xE780, 0xC780, 0x83C0,
    0x03C0, 0x03E0, 0x01E0, 0x01F0, 0x00F0, 0x00C0, 0x0000, 0x0000,
};

SDL_Cursor* arrow_cursor = nullptr;

// A hang-up (the terminal or session that started the program went away)
// ends the program as the window's close button does, settings saved.
volatile std::sig_atomic_t hang_up_requested = 0;

extern "C" void on_hang_up(int) { hang_up_requested = 1; }

// Set once shut_down has saved the settings.
std::atomic<bool> shut_down_done{false};

// Runs when something calls exit() before shut_down: Xlib does, on any
// thread, when the display goes away (the X server ended, the user logged
// out). SDL's own exit handler would then wait for the dead display for
// ever; this one is registered after it, so it runs first: it saves the
// settings and ends the process at once.
void exit_without_display()
{
    if (shut_down_done)
        return;
    emulation_paused = 1;
    keep_windowed_size_in_settings();
    save_settings();
    std::_Exit(1);
}

std::array<uint8_t, 48> cursor_bytes(const std::array<uint16_t, 24>& rows)
{
    std::array<uint8_t, 48> bytes{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(rows[i] >> 8);
        bytes[2 * i + 1] = static_cast<uint8_t>(rows[i]);
    }
    return bytes;
}

TTF_Font* open_embedded_font(const unsigned char* data, std::size_t size, int points)
{
    // SDL_ttf keeps reading the stream, so it stays open (not handed over)
    // for the font's whole life; the data is static.
    SDL_RWops* stream = SDL_RWFromConstMem(data, static_cast<int>(size));
    return stream ? TTF_OpenFontRW(stream, 0, points) : nullptr;
}

}  // namespace

void install_media_loaders()
{
    media_open[0] = open_tape;
    media_open[1] = open_disk;
    media_open[2] = load_cartridge;
    tape_name.clear();
    disk_name.clear();
    cartridge_name.clear();
}

void on_mouse_motion(int x, int y)
{
    mouse_x = x;
    mouse_y = y;
    light_pen_x = (x * 672) / settings.window_width - 16;
    light_pen_y = ((y - 20) * 216) / settings.window_height - 8;
    interface_calls.mouse_moved();
}

namespace {

void handle_event(const SDL_Event& event)
{
    switch (event.type) {
    // Under X11 the keys come from the program's own connection instead.
    case SDL_KEYDOWN:
        if (!keys_read_from_x11())
            on_key_down(event.key.keysym.sym, event.key.keysym.scancode);
        break;
    case SDL_KEYUP:
        if (!keys_read_from_x11())
            on_key_up(event.key.keysym.sym, event.key.keysym.scancode);
        break;
    case SDL_MOUSEMOTION:
        // In full screen the window's part stands in the display's middle.
        on_mouse_motion(event.motion.x - window_offset_x(), event.motion.y - window_offset_y());
        break;
    case SDL_MOUSEBUTTONDOWN:
        interface_calls.mouse_pressed();
        break;
    case SDL_MOUSEBUTTONUP:
        interface_calls.mouse_released();
        break;
    case SDL_VIDEORESIZE:
        // Full screen keeps its size until it is left.
        if (!full_screen())
            set_window_size(event.resize.w, event.resize.h);
        break;
    default:
        on_game_controller_event(event);
        break;
    }
}

}  // namespace

void run_event_loop()
{
    // Idle polls between two looks at whether the window still exists.
    constexpr int polls_per_window_probe = 10;
    int idle_polls = 0;
    for (;;) {
        // A window destroyed under the program (another client closed it)
        // ends it as the close button does.
        if (hang_up_requested || window_destroyed())
            return;
        if (x11_keys_waiting()) {
            DeferredPanelWaits waits;
            EmulationLock lock;
            const int mode_before = ui_mode;
            const SDL_Rect rect_before = panel_rect;
            read_x11_keys(on_key_down, on_key_up);
            note_interface_event(mode_before, rect_before);
        }
        // The emulation presents the window from the audio thread, and SDL's
        // video calls must not run on two threads at once: the event pump
        // holds the emulation off too.
        SDL_Event event;
        bool got_event;
        {
            EmulationLock lock;
            got_event = SDL_PollEvent(&event) != 0;
            snapshots_idle();
            fast_forward_idle();
            interface_calls.idle();
        }
        if (!got_event) {
            if (++idle_polls >= polls_per_window_probe) {
                idle_polls = 0;
                EmulationLock lock;
                probe_window();
            }
            SDL_Delay(20);
            continue;
        }
        if (event.type == SDL_QUIT)
            return;
        // The waits of error boxes raised by the handler run once the lock
        // is given back (waits is destroyed after lock), so that they hold
        // this thread and not the machine.
        DeferredPanelWaits waits;
        // The handlers may touch machine state: keep them between two
        // processor steps.
        EmulationLock lock;
        const int mode_before = ui_mode;
        const SDL_Rect rect_before = panel_rect;
        handle_event(event);
        note_interface_event(mode_before, rect_before);
    }
}

void start_up()
{
    start_up_machine_and_window();
    if (!window_on_a_display()) {
        // No display to show the window on: none reachable (SDL then falls
        // back to a video driver that draws nowhere), or it refused every
        // mode. Nothing could be seen, nor the program closed. The reasons
        // are on stderr already; the settings file is left as it was.
        std::fprintf(stderr, "KAVREL: no window could be opened on a display; ending.\n");
        std::exit(1);
    }
    std::atexit(exit_without_display);
    struct sigaction hang_up {};
    hang_up.sa_handler = on_hang_up;
    sigemptyset(&hang_up.sa_mask);
    sigaction(SIGHUP, &hang_up, nullptr);
    start_up_audio();
    // Last, so that no start-up box replaces it: the user learns once that
    // the settings will not be kept, and why.
    tell_when_settings_are_not_saved();
}

void tell_when_settings_are_not_saved()
{
    if (settings_file_foreign)
        show_error_message(msg_settings_not_saved);
}

void install_machine_host()
{
    machine_host.frame_end = present_frame;
    machine_host.tape_counter_changed = [] { interface_calls.tape_counter_changed(); };
    machine_host.show_message = show_error_message;
    machine_host.samples_done = poll_shift_keys;
}

void start_up_machine_and_window()
{
    install_machine_host();
    reset_settings();
    load_settings();
    install_media_loaders();
    cpu_init();
    init_input_maps();
    power_on();

    if (TTF_Init() == -1)
        show_sdl_error(sdl_error_font_start);
    font_mono_10 = open_embedded_font(font_vera_mono, font_vera_mono_size, 10);
    font_sans_9 = open_embedded_font(font_vera_sans, font_vera_sans_size, 9);
    font_sans_11 = open_embedded_font(font_vera_sans, font_vera_sans_size, 11);

    set_window_presentation_hints();
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        show_sdl_error(sdl_error_video_start);
    std::atexit(SDL_Quit);
    open_game_controllers();

    SDL_Surface* icon = SDL_LoadBMP_RW(SDL_RWFromConstMem(window_icon_bmp, static_cast<int>(window_icon_bmp_size)), 1);
    SDL_WM_SetIcon(icon, nullptr);
    SDL_WM_SetCaption(message(msg_caption), nullptr);

    auto data = cursor_bytes(cursor_data);
    auto mask = cursor_bytes(cursor_mask);
    arrow_cursor = SDL_CreateCursor(data.data(), mask.data(), 16, 24, 0, 0);
    SDL_SetCursor(arrow_cursor);

    set_window_size(settings.window_width, settings.window_height + 20);
    interface_calls.build_pictures();
}

void start_up_audio() { start_audio(); }

// stop_audio returns once no audio callback runs any more, so nothing
// touches the machine after it: the settings are saved at once.
void shut_down()
{
    emulation_paused = 1;
    stop_audio();
    keep_windowed_size_in_settings();
    save_settings();
    shut_down_done = true;
    close_game_controllers();
    if (window_destroyed()) {
        // SDL would ask the server about the window that is gone while it
        // takes itself down: the files are written out and the program ends.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    TTF_Quit();
    SDL_Quit();
}
