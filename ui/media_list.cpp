#include "ui/media_list.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "machine/run_loop.h"
#include "machine/snapshot.h"
#include "services/media.h"
#include "shell/app.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "ui/drawing.h"
#include "ui/host_name.h"
#include "ui/page.h"
#include "ui/panel.h"
#include "ui/status_bar.h"
#include "shell/audio.h"
#include "shell/paste.h"
#include "shell/snapshots.h"

std::array<std::string, media_name_slots> media_names{};
int media_count = 0;
int list_first = 0;
int list_end = 0;

const std::array<const char*, 3> media_suffixes = {".k7", ".fd", ".rom"};

namespace {

// "[unload]" hands the open operation a name that no file of the folder can
// carry (it holds a path separator): the current image is closed and none
// is loaded, even when the folder holds a file named by a single space.
constexpr const char* unload_name = "/";

bool ends_with_ignoring_case(const std::string& name, const char* suffix)
{
    const std::size_t n = name.size();
    const std::size_t s = std::strlen(suffix);
    if (n < s)
        return false;
    for (std::size_t i = 0; i < s; ++i) {
        const auto a = static_cast<unsigned char>(name[n - s + i]);
        const auto b = static_cast<unsigned char>(suffix[i]);
        if (std::tolower(a) != std::tolower(b))
            return false;
    }
    return true;
}

// The snapshot list's rows, beside its files' names in media_names.
std::vector<std::string> snapshot_rows;

bool is_snapshot_list(int kind) { return kind == snapshot_list_kind; }
bool is_text_list(int kind) { return kind == text_list_kind; }
bool is_media_kind(int kind) { return kind >= 0 && kind < static_cast<int>(media_suffixes.size()); }
bool is_list(int kind) { return is_media_kind(kind) || is_snapshot_list(kind) || is_text_list(kind); }

// Fills media_names and media_count with the snapshot folder's files,
// newest first, and snapshot_rows with what their rows show.
void scan_snapshots()
{
    snapshot_rows.clear();
    media_count = 0;
    for (const SnapshotFile& file : snapshot_files()) {
        if (media_count == media_name_slots)
            break;
        snapshot_rows.push_back(snapshot_row_text(file.name, file.written));
        media_names[media_count++] = file.name;
    }
}

constexpr int list_width = 200;  // at least
// A name's row: from box x 10, 12 pixels narrower than the box.
constexpr int list_row_x = 10;
constexpr int list_row_margin = 12;
constexpr int list_row_height = 16;
// The list's rows besides the names: "[unload]" with the frame, and the
// page-turning row; the margin below the last row.
constexpr int list_frame_rows = 26;
constexpr int list_turn_row = 16;
constexpr int list_margin = 6;

bool more_than_one_page() { return list_end < media_count || list_first > 0; }

void open_chosen(int kind, const char* name)
{
    if (is_text_list(kind)) {
        // The list closes first: the typing may open a box of its own.
        ui_mode = ui_none;
        type_text_file(name);
        return;
    }
    // A file that cannot be a medium of the kind is refused as it is
    // chosen, and what was loaded stays.
    if (const int refusal = media_refusal(kind, name)) {
        ui_mode = ui_none;
        show_error_message(refusal);
        return;
    }
    if (is_snapshot_list(kind)) {
        // The list closes first: the restore may open a box of its own.
        ui_mode = ui_none;
        EmulationLock emulation;
        restore_snapshot_now(name);
        return;
    }
    {
        // The open operations change machine state (a cartridge resets the
        // machine): between two processor steps.
        EmulationLock emulation;
        if (media_open[kind])
            media_open[kind](name);
    }
    redraw_status_bar();
    ui_mode = ui_none;
    // Loaded all the same, write-protected: the user is told why.
    if (medium_read_only(kind))
        interface_calls.show_notice(std::string(message(msg_loaded_read_only)) + " " + shown_name(name));
}

}  // namespace

void scan_media_dir(const char* folder, const char* suffix) { scan_media_dir(folder, {suffix}); }

void scan_media_dir(const char* folder, std::initializer_list<const char*> suffixes)
{
    media_count = 0;
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    if (error)
        return;
    std::vector<std::string> folders;
    std::vector<std::string> files;
    const std::filesystem::directory_iterator end;
    for (; entry != end && folders.size() + files.size() < media_name_slots; entry.increment(error)) {
        if (error)
            break;
        std::string name = entry->path().filename().string();
        // What the name leads to: a link is followed, a broken one is no
        // entry; a pipe or a device is never a medium.
        struct stat status {};
        if (stat(entry->path().c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode)) {
            folders.push_back(name + "/");
            continue;
        }
        if (!S_ISREG(status.st_mode))
            continue;
        for (const char* suffix : suffixes)
            if (ends_with_ignoring_case(name, suffix)) {
                files.push_back(std::move(name));
                break;
            }
    }
    // Plain byte order: upper-case letters before lower-case ones.
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    for (std::vector<std::string>* names : {&folders, &files})
        for (std::string& name : *names)
            media_names[static_cast<std::size_t>(media_count++)] = std::move(name);
}

bool is_folder_entry(const std::string& name) { return !name.empty() && name.back() == '/'; }

namespace {

// A page of the list: from box x 10, 12 pixels narrower than the box, a
// row every 16 pixels from box y 4 (window y 24, 40, 56, ...).
RowLayout list_rows(int width) { return {list_row_x, 4, list_row_height, width - list_row_margin, 14}; }

// The folder each list shows, a media name of a folder ("" the media
// folder itself, else ending with '/'); kept while the program runs.
std::array<std::string, text_list_kind + 1> shown_folders;

bool browses_folders(int kind) { return is_media_kind(kind) || is_text_list(kind); }
bool makes_media(int kind) { return kind == 0 || kind == 1; }

// The rows a page has besides its entries: the heading, "[.. parent
// folder]" inside a sub-folder, the new medium's row.
int fixed_rows(int kind)
{
    const bool inside = browses_folders(kind) && !shown_folders[static_cast<std::size_t>(kind)].empty();
    return (inside ? 1 : 0) + (makes_media(kind) ? 1 : 0);
}

void turn_page(int kind)
{
    const int next = list_first + media_list_page_size(fixed_rows(kind));
    list_first = next < media_count ? next : 0;
    open_media_list(kind);
}

void enter_folder(int kind, const std::string& folder)
{
    shown_folders[static_cast<std::size_t>(kind)] = folder;
    list_first = 0;
    open_media_list(kind);
}

std::string parent_of(const std::string& folder)
{
    // "a/b/" -> "a/"; "a/" -> "".
    const std::size_t slash = folder.find_last_of('/', folder.size() >= 2 ? folder.size() - 2 : 0);
    return slash == std::string::npos || folder.size() < 2 ? "" : folder.substr(0, slash + 1);
}

// A new blank medium in the folder shown, put in the drive writable.
void make_new_medium(int kind)
{
    const std::string& folder = shown_folders[static_cast<std::size_t>(kind)];
    std::error_code error;
    std::filesystem::create_directories(media_folder, error);
    const std::string name = make_blank_medium(kind, folder);
    if (name.empty()) {
        ui_mode = ui_none;
        show_message_lines(msg_error_title, {message(msg_medium_not_made), std::string(media_folder) + "/" + folder});
        return;
    }
    (kind == 0 ? settings.tape_write_protect : settings.disk_write_protect) = 0;
    open_chosen(kind, name.c_str());
    interface_calls.show_notice(std::string(message(msg_medium_made)) + " " + shown_name(name));
}

}  // namespace

void open_media_list(int kind)
{
    if (!is_list(kind))
        return;
    const bool snapshots = is_snapshot_list(kind);
    // The snapshot and text lists come from the options menu: they open
    // under "Options", with their title as their first row.
    const bool under_options = !is_media_kind(kind);
    std::string folder;
    if (browses_folders(kind)) {
        // A folder that went away meanwhile: the media folder again.
        std::string& shown = shown_folders[static_cast<std::size_t>(kind)];
        std::error_code error;
        if (!shown.empty() && !std::filesystem::is_directory(std::string(media_folder) + "/" + shown, error))
            shown.clear();
        folder = shown;
    }
    const std::string path = std::string(media_folder) + "/" + folder;
    if (snapshots)
        scan_snapshots();
    else if (is_text_list(kind))
        scan_media_dir(path.c_str(), {text_file_suffixes[0], text_file_suffixes[1]});
    else
        scan_media_dir(path.c_str(), media_suffixes[kind]);
    const int fixed = fixed_rows(kind);
    // A drive's list always opens, if only to take a medium out whose file
    // went away; the snapshot and text lists with nothing to choose do not.
    if (media_count < 1 && fixed == 0 && !is_media_kind(kind))
        return;
    // The folder may have shrunk since the page was turned: start again at
    // the first page rather than show a page past the end.
    if (list_first < 0 || (list_first > 0 && list_first >= media_count))
        list_first = 0;
    list_end = std::min(list_first + media_list_page_size(fixed), media_count);
    const int n = list_end - list_first;
    const bool pages = more_than_one_page();

    PanelLock lock;
    // As wide as the widest text it shows, within the window; a name wider
    // than that ends with "...".
    std::vector<std::string> shown;
    int widest = 0;
    auto measure = [&](const std::string& text) {
        int w = 0, h = 0;
        if (font_sans_11 && TTF_SizeText(font_sans_11, text.c_str(), &w, &h) == 0)
            widest = std::max(widest, w);
    };
    for (int j = 0; j < n; ++j) {
        const std::size_t i = static_cast<std::size_t>(list_first + j);
        shown.push_back(snapshots ? snapshot_rows[i] : shown_name(media_names[i]));
        measure(shown.back());
    }
    const char* heading = message(snapshots ? msg_restore_snapshot : is_text_list(kind) ? msg_type_text_file : msg_unload);
    if (under_options)
        measure(heading);
    // The narrowest box whose rows show `widest` pixels of text; the
    // snapshot list stands at the right, under "Options".
    const int needed = widest + list_row_margin - text_field_visible(0);
    const int width = std::clamp(needed, list_width, std::max(list_width, settings.window_width));
    const int left = under_options ? settings.window_width - width - 2 : status_icon_x(status_hotspots[kind]);
    const int x = std::max(0, std::min(left, settings.window_width - width));
    const RowLayout rows = list_rows(width);

    Page list;
    list.mode = ui_media_lists + kind;
    list.box = PageBox::plain;
    const int row_count = 1 + fixed + n + (pages ? 1 : 0);
    list.place = make_rect(x, status_bar_height, width, rows_box_height(rows, row_count, list_margin));
    // The heading: "[unload]", or the list's title, which does nothing.
    std::function<void()> unload;
    if (!under_options)
        unload = [kind] { open_chosen(kind, unload_name); };
    int row = 0;
    list.elements.push_back(row_element(rows, row++, heading, unload, true));
    if (!folder.empty())
        list.elements.push_back(row_element(rows, row++, message(msg_parent_folder),
                                            [kind, folder] { enter_folder(kind, parent_of(folder)); }, true));
    for (int j = 0; j < n; ++j) {
        // The name is copied: the open operation may end up redrawing boxes,
        // and the names stay valid only until the next scan.
        const std::string name = media_names[static_cast<std::size_t>(list_first + j)];
        std::function<void()> choose;
        if (is_folder_entry(name))
            choose = [kind, entered = folder + name] { enter_folder(kind, entered); };
        else if (snapshots)
            choose = [kind, name] { open_chosen(kind, name.c_str()); };
        else
            choose = [kind, whole = folder + name] { open_chosen(kind, whole.c_str()); };
        list.elements.push_back(row_element(rows, row++, shown[static_cast<std::size_t>(j)], choose, true));
    }
    if (makes_media(kind))
        list.elements.push_back(
            row_element(rows, row++, message(kind == 0 ? msg_new_tape : msg_new_disk), [kind] { make_new_medium(kind); }, true));
    if (pages)
        list.elements.push_back(row_element(rows, row++,
                                            message(list_end == media_count ? msg_back_to_first : msg_next_page),
                                            [kind] { turn_page(kind); }, true));
    show_page(std::move(list));
}

void open_snapshot_list()
{
    list_first = 0;
    open_media_list(snapshot_list_kind);
    if (media_count < 1)
        tell_no_snapshot();
}

void open_text_file_list()
{
    list_first = 0;
    open_media_list(text_list_kind);
    if (ui_mode == ui_text_list)
        return;
    show_message_lines(msg_type_text_file, {message(msg_no_text_file)});
}

std::string snapshot_row_text(const std::string& file_name, std::time_t written)
{
    std::tm local{};
    char date[32] = "";
    if (localtime_r(&written, &local))
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
    std::string text = date;
    const SnapshotSummary summary = read_snapshot_summary((std::filesystem::path(snapshot_folder) / file_name).string());
    for (const std::string* medium : {&summary.tape, &summary.disk, &summary.cartridge})
        if (!medium->empty())
            text += "  " + shown_name(*medium);
    return text;
}

int media_list_page_size(int fixed_rows)
{
    const int room = (settings.window_height - list_frame_rows - list_turn_row) / list_row_height - fixed_rows;
    return std::clamp(room, 1, media_list_page);
}
