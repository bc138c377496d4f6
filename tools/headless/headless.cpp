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
#include "shell/common/text_typing.h"
#include "shell/host_keys.h"
#include "shell/screenshot.h"
#include "shell/settings.h"
#include "shell/audio.h"
#include "shell/snapshots.h"
#include "shell/window.h"
#include "ui/interface.h"

namespace {

HeadlessTotals totals;
std::vector<uint8_t>* recorded_sound = nullptr;

// Texts waiting for their frame, then handed to the typing (the one the
// window's paste uses): it types each character with the keys, SHIFT and
// caps lock it needs, as fast as the firmware takes them.
struct PendingText {
    std::string text;
    long long at_frame;
};
std::deque<PendingText> pending_texts;

void deliver_due_keys()
{
    while (!pending_texts.empty() && pending_texts.front().at_frame <= totals.frames) {
        text_typing_queue(pending_texts.front().text);
        pending_texts.pop_front();
    }
    if (text_typing_active()) {
        EmulationLock lock;
        text_typing_step();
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
    pending_texts.clear();
    text_typing_clear();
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

bool headless_firmware_waits_for_key()
{
    // The open firmware's flag, in system RAM ($6000-$9FFF is ram bank 1).
    constexpr std::size_t key_wait_flag = 0x4000 + (firmware_points::key_wait - 0x6000);
    return loaded_firmware == FirmwareSource::open_firmware && ram[key_wait_flag] != 0;
}

bool headless_typing() { return !pending_texts.empty() || text_typing_active(); }

std::vector<HeadlessKeyEvent> headless_typing_plan(std::string_view text)
{
    std::vector<HeadlessKeyEvent> plan;
    for (const TypingStroke& stroke : text_typing_plan(text))
        plan.push_back({stroke.frame, stroke.down, stroke.key});
    return plan;
}

std::u32string headless_type(std::string_view text, long long at_frame)
{
    pending_texts.push_back({std::string(text), at_frame});
    return untypable_characters(text);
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
    // The window as it is presented: with the open box and the status bar;
    // a PNG file for a name ending with .png, else a BMP file.
    present_window_whole();
    if (png_name(path))
        return write_png(path, screen_surface,
                         SDL_Rect{0, 0, static_cast<Uint16>(screen_surface->w), static_cast<Uint16>(screen_surface->h)});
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
