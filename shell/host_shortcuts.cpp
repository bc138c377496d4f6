#include "shell/host_shortcuts.h"

#include <array>

#include "machine/keyboard.h"
#include "shell/common/key_layout.h"
#include "shell/fast_forward.h"
#include "shell/paste.h"
#include "shell/screenshot.h"
#include "shell/snapshots.h"
#include "shell/window.h"

namespace {

// What each of the program's keys does when pressed and when released
// (null: nothing).
struct HostShortcut {
    int code;
    void (*press)();
    void (*release)();
};

constexpr std::array<HostShortcut, 7> shortcuts = {{
    {host_key_save_snapshot, save_snapshot_now, nullptr},
    {host_key_restore_snapshot, restore_last_snapshot, nullptr},
    {host_key_rewind, [] { rewind_key(true); }, [] { rewind_key(false); }},
    {host_key_paste, paste_clipboard, nullptr},
    {host_key_fast_forward, [] { fast_forward_key(true); }, [] { fast_forward_key(false); }},
    {host_key_fullscreen, toggle_full_screen, nullptr},
    {host_key_screenshot, save_screenshot_now, nullptr},
}};

}  // namespace

bool host_key_mapped(int code)
{
    return key_map[code & 0xFF] != key_none || joystick_map[code & 0xFF] != joystick_function_none;
}

bool host_shortcut_key(int code, bool down)
{
    for (const HostShortcut& shortcut : shortcuts) {
        if (shortcut.code != code || !shortcut.press)
            continue;
        if (host_key_mapped(code))
            return false;
        if (void (*action)() = down ? shortcut.press : shortcut.release)
            action();
        return true;
    }
    return false;
}
