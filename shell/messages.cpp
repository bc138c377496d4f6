#include "shell/messages.h"

#include <SDL.h>

#include <string>
#include <vector>

#include "services/cartridge.h"
#include "services/disk.h"
#include "services/tape.h"
#include "shell/host_shortcuts.h"
#include "shell/interface.h"
#include "shell/settings.h"
#include "shell/window.h"

// The services show these by number.
static_assert(message_no_tape == 11 && message_end_of_tape == 12 && message_tape_write_error == 13);
static_assert(message_not_a_disk == msg_disk_wrong_size);
static_assert(message_not_a_cartridge == msg_cartridge_invalid);

namespace {

constexpr int message_box_width = 300;
constexpr int message_box_height = 90;
constexpr int about_box_width = 336;
constexpr int about_box_height = 231;

// Set while this thread draws an SDL error box: a failure inside that box
// is not reported again, or each report would raise the next.
thread_local bool drawing_sdl_error = false;

// A box needs the window: before it opens (a font or video failure at
// start-up), or when none could be opened, the box goes to stderr.
void show_box(const MessageBoxText& box)
{
    if (screen_surface)
        interface_calls.show_message_box(box);
    else
        message_box_to_stderr(box);
}

}  // namespace

void show_about_box()
{
    MessageBoxText box;
    box.title = message(msg_about_title);
    box.lines.push_back(about_version_line());
    for (int n : {msg_about_authors, msg_about_web_site, msg_about_line_5, msg_about_line_6, msg_about_line_7,
                  msg_about_line_8, msg_about_line_9})
        box.lines.push_back(message(n));
    for (int n : {msg_shortcuts, msg_shortcut_escape, msg_shortcut_pause})
        box.notes.push_back(message(n));
    for (std::string& note : host_shortcut_notes())
        box.notes.push_back(std::move(note));
    for (int n : {msg_shortcuts_blank, msg_read_the_documentation})
        box.notes.push_back(message(n));
    box.width = about_box_width;
    box.height = about_box_height;
    show_box(box);
}

void show_sdl_error(int code)
{
    if (drawing_sdl_error)
        return;
    MessageBoxText box;
    // SDL's text first: drawing the box may overwrite it.
    box.lines = {std::to_string(code), SDL_GetError()};
    box.title = message(msg_sdl_error_title);
    box.width = message_box_width;
    box.height = message_box_height;
    // A long text wraps inside the box, which grows to hold it.
    box.wrap = true;
    PanelLock lock;
    drawing_sdl_error = true;
    show_box(box);
    drawing_sdl_error = false;
    wait_after_panel_unlock(1000);
}

void show_error_message(int n)
{
    MessageBoxText box;
    box.title = message(msg_error_title);
    box.lines = {std::to_string(n), message(n)};
    box.width = message_box_width;
    box.height = message_box_height;
    // A long message wraps inside the box, which grows to hold it.
    box.wrap = true;
    show_box(box);
}

void show_message_lines(int title, const std::vector<std::string>& lines)
{
    MessageBoxText box;
    box.title = message(title);
    box.lines = lines;
    box.width = message_box_width;
    box.height = message_box_height;
    box.wrap = true;
    show_box(box);
}
