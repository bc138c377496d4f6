/*
 * One table ties each reserved host key to its actions and its About box text, and both the key
 * handler and the list of notes walk it. The current layouts are consulted afresh each time, so a
 * key given to an emulated key or a joystick function stops acting here and drops out of the notes
 * together. No state is kept here between a press and its release.
 */
#include "shell/host_shortcuts.h"

#include <array>

#include "machine/keyboard.h"
#include "shell/common/key_layout.h"
#include "shell/common/message_table.h"
#include "shell/fast_forward.h"
#include "shell/paste.h"
#include "shell/screenshot.h"
#include "shell/snapshots.h"
#include "shell/window.h"

namespace {

// Each of the program's keys: its name and what it does in the About box
// (a message), and what it does when pressed and when released (null:
// nothing).
struct HostShortcut {
    int code;
    const char* name;
    int note;
    void (*press)();
    void (*release)();
};

constexpr std::array<HostShortcut, 7> shortcuts = {{
    {host_key_save_snapshot, "F6", msg_shortcut_save_snapshot, save_snapshot_now, nullptr},
    {host_key_restore_snapshot, "F7", msg_shortcut_restore_snapshot, restore_last_snapshot, nullptr},
    {host_key_rewind, "F8", msg_shortcut_rewind, [] { rewind_key(true); }, [] { rewind_key(false); }},
    {host_key_paste, "F9", msg_shortcut_paste, paste_clipboard, nullptr},
    {host_key_fast_forward, "F10", msg_shortcut_fast_forward, [] { fast_forward_key(true); }, [] { fast_forward_key(false); }},
    {host_key_fullscreen, "F11", msg_shortcut_fullscreen, toggle_full_screen, nullptr},
    {host_key_screenshot, "F12", msg_shortcut_screenshot, save_screenshot_now, nullptr},
}};

}  // namespace

bool host_key_mapped(int code)
{
    // A code may exceed 255 while the layouts have 256 entries, so only its low byte picks the
    // entry.
    return key_map[code & 0xFF] != key_none || joystick_map[code & 0xFF] != joystick_function_none;
}

std::vector<std::string> host_shortcut_notes()
{
    std::vector<std::string> notes;
    for (const HostShortcut& shortcut : shortcuts)
        if (!host_key_mapped(shortcut.code))
            notes.push_back(std::string("- ") + shortcut.name + "= " + message(shortcut.note));
    return notes;
}

bool host_shortcut_key(int code, bool down)
{
    for (const HostShortcut& shortcut : shortcuts) {
        if (shortcut.code != code || !shortcut.press)
            continue;
        if (host_key_mapped(code))
            return false;
        // A null release still counts as handled: letting F9 go runs nothing but returns true, so
        // release_code does not pass it on to the machine.
        if (void (*action)() = down ? shortcut.press : shortcut.release)
            action();
        return true;
    }
    return false;
}
