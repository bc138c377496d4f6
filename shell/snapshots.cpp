/*
 * Saves, lists and restores snapshot files, and steps the machine back while the rewind key is
 * held. Restores from a file and rewind steps both go through restore_in_window, which fits the
 * host's side (pointer, keys, queued typing, window) to the new machine state. rewind_key starts
 * and ends a rewind; snapshots_idle, called on each pass of the event loop, repeats its steps or
 * else feeds the history, the two sharing rewind_held and next_rewind_step.
 */
#include "shell/snapshots.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include <SDL.h>

#include "machine/keyboard.h"
#include "machine/pointer.h"
#include "machine/rewind.h"
#include "machine/run_loop.h"
#include "services/media.h"
#include "shell/common/text_typing.h"
#include "shell/host_keys.h"
#include "shell/interface.h"
#include "shell/dated_names.h"
#include "shell/messages.h"
#include "shell/window.h"

namespace fs = std::filesystem;

namespace {

bool rewind_held = false;
// In SDL_GetTicks milliseconds; set by step_back, read only while the key is held.
Uint32 next_rewind_step = 0;

int refusal_message(SnapshotStatus status)
{
    switch (status) {
    case SnapshotStatus::unreadable: return msg_snapshot_unreadable;
    case SnapshotStatus::newer_version: return msg_snapshot_newer;
    case SnapshotStatus::other_firmware: return msg_snapshot_other_firmware;
    // Also takes a status without a message of its own.
    default: return msg_snapshot_damaged;
    }
}

// After the machine took another state in the window: the host holds no
// TO9+ key now (the one that restored is none), the pointer is where the
// host has it, and what a paste had still to type is dropped (it was meant
// for the machine as it was).
template <typename Restore>
SnapshotRestore restore_in_window(Restore restore)
{
    // Read before the restore, which may overwrite them. A refused restore returns early, with the
    // queued typing and the held keys left as they were.
    const int pen_x = light_pen_x;
    const int pen_y = light_pen_y;
    const int button = mouse_button_down;
    const SnapshotRestore result = restore();
    if (result.status != SnapshotStatus::restored)
        return result;
    light_pen_x = pen_x;
    light_pen_y = pen_y;
    mouse_button_down = button;
    text_typing_clear();
    release_keys_and_joysticks();
    present_window_whole();
    return result;
}

void step_back()
{
    // The bool of rewind_step_back is put into a SnapshotRestore to fit restore_in_window.
    // media_changed runs inside the restore, so before the window is presented.
    restore_in_window([] {
        SnapshotRestore result;
        result.status = rewind_step_back() ? SnapshotStatus::restored : SnapshotStatus::damaged;
        if (result.status == SnapshotStatus::restored)
            interface_calls.media_changed();
        return result;
    });
    // Set after a failed step too: with nothing left to step back to, a held key tries again every
    // 250 ms, not on every pass.
    next_rewind_step = SDL_GetTicks() + rewind_step_ms;
}

}  // namespace

void save_snapshot_now()
{
    std::error_code error;
    fs::create_directory(snapshot_folder, error);
    const std::string name = new_dated_name(snapshot_folder, snapshot_suffix);
    if (!save_snapshot_file((fs::path(snapshot_folder) / name).string())) {
        show_message_lines(msg_error_title, {message(msg_snapshot_not_written), std::string(snapshot_folder) + "/" + name});
        return;
    }
    interface_calls.show_notice(std::string(message(msg_snapshot_saved)) + " " + name);
}

std::vector<SnapshotFile> snapshot_files()
{
    std::vector<SnapshotFile> files;
    std::error_code error;
    // A folder that is missing or cannot be read sets error, so the loop is skipped and the list
    // is empty.
    fs::directory_iterator entry(snapshot_folder, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // The length test drops a name that is the suffix alone and keeps the subtraction after it
        // from wrapping.
        if (name.size() <= std::string_view(snapshot_suffix).size() ||
            name.compare(name.size() - std::string_view(snapshot_suffix).size(), std::string::npos, snapshot_suffix) != 0)
            continue;
        // stat follows links: a link to a regular file is listed, a folder with the suffix is not.
        struct stat status {};
        if (stat(entry->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        files.push_back({name, status.st_mtim.tv_sec, status.st_mtim.tv_nsec});
    }
    // Newest first; of two written at the same time, the later name.
    std::sort(files.begin(), files.end(), [](const SnapshotFile& a, const SnapshotFile& b) {
        if (a.written != b.written)
            return a.written > b.written;
        return a.written_ns != b.written_ns ? a.written_ns > b.written_ns : a.name > b.name;
    });
    return files;
}

SnapshotRestore restore_snapshot_file_as_program(const std::string& path)
{
    const SnapshotRestore result = restore_snapshot_file(path);
    if (result.status == SnapshotStatus::restored)
        interface_calls.media_changed();
    return result;
}

void restore_snapshot_now(const std::string& name)
{
    const std::string path = (fs::path(snapshot_folder) / name).string();
    const SnapshotRestore result = restore_in_window([&] { return restore_snapshot_file_as_program(path); });
    // A refusal returns before rewind_clear, so the rewind history is kept.
    if (result.status != SnapshotStatus::restored) {
        show_message_lines(msg_error_title, {message(refusal_message(result.status)), std::string(snapshot_folder) + "/" + name});
        return;
    }
    // The minute kept belongs to the machine before: it starts again here.
    rewind_clear();
    // The machine is already restored here; the box only names the media not found, and replaces
    // the notice.
    if (!result.missing_media.empty()) {
        std::vector<std::string> lines = {message(msg_medium_missing)};
        for (const std::string& medium : result.missing_media)
            lines.push_back(std::string(media_folder) + "/" + medium);
        show_message_lines(msg_snapshot_title, lines);
        return;
    }
    interface_calls.show_notice(std::string(message(msg_snapshot_restored)) + " " + name);
}

void tell_no_snapshot() { show_message_lines(msg_snapshot_title, {message(msg_no_snapshot)}); }

void restore_last_snapshot()
{
    const std::vector<SnapshotFile> files = snapshot_files();
    if (files.empty()) {
        tell_no_snapshot();
        return;
    }
    restore_snapshot_now(files.front().name);
}

void rewind_key(bool down)
{
    // A repeated press while the key is held does nothing: further steps come from snapshots_idle
    // alone.
    if (down && !rewind_held) {
        rewind_held = true;
        emulation_paused = 1;
        step_back();
    } else if (!down && rewind_held) {
        rewind_held = false;
        emulation_paused = 0;
    }
}

void snapshots_idle()
{
    if (rewind_held) {
        // The machine stays where it stepped back to while the key is held.
        emulation_paused = 1;
        // The signed difference holds when the tick counter wraps: a step due at 0xFFFFFFF0 and a
        // clock at 5 give 21, so it is taken.
        if (static_cast<int32_t>(SDL_GetTicks() - next_rewind_step) >= 0)
            step_back();
        return;
    }
    if (!emulation_paused)
        rewind_capture_if_due();
}

bool rewinding() { return rewind_held; }
