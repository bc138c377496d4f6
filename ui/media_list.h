// The lists of tape, disk and memo cartridge images in "software".
#pragma once

#include <array>
#include <ctime>
#include <initializer_list>
#include <string>

#include "shell/interface.h"

constexpr int media_name_slots = 500;
constexpr int media_list_page = 20;   // names to a page, in a window tall enough

// The names a page shows at the window's height: as many as fit below the
// status bar with the "[unload]" row, `fixed_rows` more rows (the parent
// folder's, the new medium's) and the page-turning row, at most
// media_list_page, so that every row of the list can be pressed.
int media_list_page_size(int fixed_rows = 0);

// The host names of the last scan, whole, sorted byte-wise; media_count of
// them are valid. The list shows them in Latin-1 (ui/host_name.h) and opens
// them by these names.
extern std::array<std::string, media_name_slots> media_names;
extern int media_count;

// Index of the first name shown on the current page (0, 20, 40, ... in a
// tall window), and
// one past the last one shown.
extern int list_first;
extern int list_end;

// File name suffix of each kind (0 tape, 1 disk, 2 cartridge). A kind's
// list opens under its status bar icon, moved left as far as the window's
// right edge asks.
extern const std::array<const char*, 3> media_suffixes;

// Fills media_names and media_count with the folder's sub-folders (each
// name ending with '/'), then its regular files whose names end with the
// suffix (letter case ignored) or one of the suffixes, each group sorted,
// at most 500 in all: a link counts as what it leads to, a broken link, a
// pipe or a device never shows.
void scan_media_dir(const char* folder, const char* suffix);
void scan_media_dir(const char* folder, std::initializer_list<const char*> suffixes);
// Whether an entry of media_names is a sub-folder.
bool is_folder_entry(const std::string& name);

// Scans the folder the kind's list shows (0 tape, 1 disk, 2 cartridge; the
// media folder, or the sub-folder last entered) and shows the current page;
// sets ui_mode to ui_media_lists + kind. The list is wide enough for its
// widest name, as far as the window allows. Its rows: "[unload]", which
// empties the drive; in a sub-folder "[.. parent folder]"; the sub-folders
// ("name/"), which a press enters, and the media, which a press loads; for
// a tape or a disk "[new tape]" / "[new disk]", which makes a blank one
// named new-N in the folder shown and loads it writable; the page-turning
// row. It opens without any file of its kind too ("[unload]" alone for a
// cartridge).
void open_media_list(int kind);

// The snapshot list is a list of the same kind: the files of the snapshot
// folder, newest first, each row the date a file was written and the media
// it names, under a heading row (where the media lists have "[unload]"). It
// opens under "Options"; a press on a row restores that snapshot. With no
// snapshot it does not open, and a box says so.
constexpr int snapshot_list_kind = ui_snapshot_list - ui_media_lists;
void open_snapshot_list();
// What the list shows of a snapshot file: the date it was written and the
// media it names.
std::string snapshot_row_text(const std::string& file_name, std::time_t written);

// "Type a text file": a list of the same kind, the .bas and .txt files of
// the media folder; a press on one types it on the emulated keyboard (as a
// paste does). With none it does not open, and a box says so.
constexpr int text_list_kind = ui_text_list - ui_media_lists;
void open_text_file_list();
