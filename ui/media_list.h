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
// status bar with the "[unload]" row and the page-turning row, at most
// media_list_page, so that every row of the list can be pressed.
int media_list_page_size();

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

// Fills media_names and media_count with the names in the folder that end
// with the suffix (letter case ignored), or with one of the suffixes, at
// most 500, then sorts them.
void scan_media_dir(const char* folder, const char* suffix);
void scan_media_dir(const char* folder, std::initializer_list<const char*> suffixes);

// Scans the folder for the kind (0 tape, 1 disk, 2 cartridge) and shows the
// current page; sets ui_mode to ui_media_lists + kind. Without files nothing
// changes. The list is wide enough for its widest name, as far as the
// window allows. A press on "[unload]" empties the drive, one on a name
// loads it, one on the last row turns the page.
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
