// The lists of tape, disk and memo cartridge images in "software".
#pragma once

// Index of the first name shown on the current page (0, 20, 40, ...).
extern int list_first;

// Scans the folder for the kind (0 tape, 1 disk, 2 cartridge) and shows the
// current page; sets ui_mode to 1000 + kind. Without files nothing changes.
void open_media_list(int kind);
// A press inside the open list (ui_mode 1000..1002).
void click_media_list();
