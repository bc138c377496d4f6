#include "tools/headless/headless.h"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <optional>
#include <vector>

#include <unistd.h>

#include <SDL.h>

#include "firmware/trap_points.h"
#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/reset.h"
#include "machine/run_loop.h"
#include "machine/video.h"
#include "shell/app.h"
#include "shell/host_keys.h"
#include "shell/settings.h"
#include "shell/audio.h"
#include "shell/snapshots.h"
#include "shell/window.h"
#include "ui/interface.h"

namespace {

HeadlessTotals totals;
std::vector<uint8_t>* recorded_sound = nullptr;

struct KeyStroke {
    long long frame;  // due when the frame count reaches this, plus key_delay
    bool down;
    int sym;
    int scancode;
    bool after_enter = false;  // the first stroke of the key after an ENT
};
std::deque<KeyStroke> pending_keys;
// Frames every pending stroke has been put off by, waiting for the
// firmware after an ENT.
long long key_delay = 0;
long long waiting_since = -1;
// Caps lock as it will be once the pending strokes are delivered, and
// whether the last key queued was ENT.
bool queued_caps = true;
bool queued_enter = false;

// A line ended by ENT may take the firmware a while (BASIC runs a direct
// command, and drops the keys typed meanwhile): the key after an ENT waits
// until the open firmware's key-in routine waits for a key again, for at
// most this long.
constexpr long long enter_wait_limit_frames = 250;
// The open firmware's flag "the key-in routine waits for a key", in system
// RAM ($6000-$9FFF is ram bank 1).
constexpr uint16_t key_wait_address = firmware_points::key_wait;
constexpr std::size_t key_wait_flag = 0x4000 + (key_wait_address - 0x6000);

// With the maker's firmware there is no such flag to look at: no wait.
bool firmware_waits_for_key()
{
    return loaded_firmware != FirmwareSource::open_firmware || ram[key_wait_flag] != 0;
}

// Frames a key is held, and frames between two keys: the firmware's key
// poll sees every press at this pace.
constexpr int hold_frames = 2;
constexpr int gap_frames = 2;

constexpr int shift_key = 81;
constexpr int caps_lock_key = 80;
constexpr int enter_key = 70;

// A host (sym, scancode) pair that the key translation turns into the host
// key code `code`: searched, so that it follows whatever the translation is.
std::optional<std::pair<int, int>> host_event_for_code(int code)
{
    for (int sym : {0, static_cast<int>(SDLK_KP0), static_cast<int>(SDLK_NUMLOCK)}) {
        for (int scancode = 0; scancode < 256; ++scancode) {
            if ((host_key_code(sym, scancode) & 0xFF) == code)
                return std::pair{sym, scancode};
        }
    }
    return std::nullopt;
}

// The host key that the current layout maps to emulated key k, and that
// reaches the keyboard rather than a joystick.
std::optional<std::pair<int, int>> host_event_for_key(int k)
{
    for (int code = 0; code < 256; ++code) {
        if (key_map[code] != k)
            continue;
        if (joystick_map[code] != joystick_function_none && settings.joystick_priority == 0)
            continue;
        if (auto event = host_event_for_code(code))
            return event;
    }
    return std::nullopt;
}

// A key giving character ch that a host key reaches, whether it needs
// SHIFT, and that host key. Several keys may give the same character (the
// digits are also on the keypad, which drives the joysticks).
struct KeyChoice {
    int key;
    bool shifted;
    std::pair<int, int> host;
};

std::optional<KeyChoice> key_for_character(unsigned char ch)
{
    if (ch == '\n') {
        if (auto host = host_event_for_key(enter_key))
            return KeyChoice{enter_key, false, *host};
        return std::nullopt;
    }
    for (bool shifted : {false, true}) {
        for (int k = 0; k < 80; ++k) {
            if (key_codes[(shifted ? 80 : 0) + k] != ch)
                continue;
            if (auto host = host_event_for_key(k))
                return KeyChoice{k, shifted, *host};
        }
    }
    return std::nullopt;
}

bool is_letter(unsigned char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

void queue_tap(long long& frame, std::pair<int, int> event)
{
    pending_keys.push_back({frame, true, event.first, event.second});
    pending_keys.push_back({frame + hold_frames, false, event.first, event.second});
    frame += hold_frames + gap_frames;
}

void deliver_due_keys()
{
    while (!pending_keys.empty() && pending_keys.front().frame + key_delay <= totals.frames) {
        const KeyStroke stroke = pending_keys.front();
        if (stroke.after_enter && !firmware_waits_for_key()) {
            if (waiting_since < 0)
                waiting_since = totals.frames;
            if (totals.frames - waiting_since < enter_wait_limit_frames) {
                key_delay = totals.frames + 1 - stroke.frame;
                return;
            }
        }
        waiting_since = -1;
        pending_keys.pop_front();
        EmulationLock lock;
        if (stroke.down)
            on_key_down(stroke.sym, stroke.scancode);
        else
            on_key_up(stroke.sym, stroke.scancode);
    }
}

}  // namespace

double HeadlessTotals::real_time_multiple() const
{
    return seconds > 0 ? (static_cast<double>(samples) / audio_sample_rate) / seconds : 0;
}

bool headless_start(const HeadlessConfig& config)
{
    // The dummy drivers are this tool's choice; the program itself never
    // sets them.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!config.working_directory.empty() && chdir(config.working_directory.c_str()) != 0)
        return false;
    totals = {};
    pending_keys.clear();
    install_interface();
    start_up_machine_and_window();
    if (config.cpu_speed > 0)
        settings.cpu_speed = config.cpu_speed;
    if (config.frame_skip > 0)
        settings.frame_skip = config.frame_skip;
    if (config.width > 0 && config.height > 0)
        set_window_size(config.width, config.height + 20);
    return true;
}

void headless_stop()
{
    // SDL_Quit frees the window surface, and TTF_Quit leaves the fonts
    // unusable: forget both, so that the machine can be started again.
    for (TTF_Font** font : {&font_mono_10, &font_sans_9, &font_sans_11}) {
        if (*font)
            TTF_CloseFont(*font);
        *font = nullptr;
    }
    TTF_Quit();
    SDL_Quit();
    screen_surface = nullptr;
    start_picture(FrameBuffer{});  // the window's pixels are gone
}

namespace {

// Runs until the beam has completed `frames` more frames, or until `done`
// (looked at after every audio sample) says so; true when `done` did.
bool run_frames_until(long long frames, bool (*done)())
{
    const long long target = totals.frames + frames;
    // The picture is looked at when the run ends: only the frames that
    // show then need drawing.
    present_horizon = frames * lines_per_frame * cycles_per_line -
                      (static_cast<long long>(beam_line) * cycles_per_line + beam_cycle);
    present_interval = 0;
    uint8_t sample = 0;
    bool finished = false;
    const auto start = std::chrono::steady_clock::now();
    while (totals.frames < target && !finished) {
        deliver_due_keys();
        const int line_before = beam_line;
        const int cycle_before = beam_cycle;
        audio_callback(nullptr, &sample, 1);
        ++totals.samples;
        if (recorded_sound)
            recorded_sound->push_back(sample);
        // A sample runs well under one frame, so the beam position tells
        // exactly how far it went.
        int lines = beam_line - line_before;
        if (lines < 0) {
            lines += lines_per_frame;
            ++totals.frames;
        }
        totals.cycles += static_cast<long long>(lines) * cycles_per_line + (beam_cycle - cycle_before);
        finished = done && done();
    }
    totals.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return finished;
}

}  // namespace

void headless_run_frames(long long frames) { run_frames_until(frames, nullptr); }

bool headless_run_until(bool (*done)(), long long max_frames) { return run_frames_until(max_frames, done); }

bool headless_firmware_waits_for_key() { return loaded_firmware == FirmwareSource::open_firmware && ram[key_wait_flag] != 0; }

bool headless_typing() { return !pending_keys.empty(); }

std::vector<HeadlessKeyEvent> headless_typing_plan(std::string_view text)
{
    const std::deque<KeyStroke> saved = pending_keys;
    const long long saved_delay = key_delay;
    const bool saved_caps = queued_caps;
    const bool saved_enter = queued_enter;
    pending_keys.clear();
    headless_type(text, 0);
    std::vector<HeadlessKeyEvent> plan;
    for (const KeyStroke& stroke : pending_keys)
        plan.push_back({stroke.frame, stroke.down, stroke.sym, stroke.scancode});
    pending_keys = saved;
    key_delay = saved_delay;
    queued_caps = saved_caps;
    queued_enter = saved_enter;
    return plan;
}

void headless_type(std::string_view text, long long at_frame)
{
    if (pending_keys.empty()) {
        key_delay = 0;
        queued_caps = caps_lock == 1;
        queued_enter = false;
    }
    long long frame = std::max(at_frame - key_delay, pending_keys.empty() ? 0 : pending_keys.back().frame + gap_frames);
    // Caps lock is on after power-on; track it to type either case.
    bool& caps = queued_caps;
    for (unsigned char ch : text) {
        auto choice = key_for_character(ch);
        if (!choice)
            continue;
        const std::size_t first_stroke = pending_keys.size();
        bool shifted = choice->shifted;
        if (is_letter(ch)) {
            const bool want_caps = ch >= 'A' && ch <= 'Z';
            if (want_caps != caps) {
                if (auto lock = host_event_for_key(caps_lock_key))
                    queue_tap(frame, *lock);
                caps = want_caps;
            }
            shifted = false;  // caps lock gives the case
        }
        std::optional<std::pair<int, int>> shift;
        if (shifted)
            shift = host_event_for_key(shift_key);
        if (shift)
            pending_keys.push_back({frame, true, shift->first, shift->second});
        queue_tap(frame, choice->host);
        if (shift)
            pending_keys.push_back({frame - gap_frames, false, shift->first, shift->second});
        if (queued_enter)
            pending_keys[first_stroke].after_enter = true;
        queued_enter = ch == '\n';
    }
}

double HeadlessTotals::nominal_multiple() const
{
    return seconds > 0 ? static_cast<double>(cycles) / 1e6 / seconds : 0;
}

const HeadlessTotals& headless_totals() { return totals; }

bool headless_save_screenshot(const std::string& path)
{
    if (!screen_surface)
        return false;
    // The window as it is presented: with the open box and the status bar.
    present_window_whole();
    return SDL_SaveBMP(screen_surface, path.c_str()) == 0;
}

SnapshotRestore headless_load_state(const std::string& path)
{
    EmulationLock lock;
    return restore_snapshot_file_as_program(path);
}

bool headless_save_state(const std::string& path)
{
    EmulationLock lock;
    return save_snapshot_file(path);
}

void headless_record_sound(std::vector<uint8_t>* samples) { recorded_sound = samples; }
