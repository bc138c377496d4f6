// The three media open operations (tape, disk, memo cartridge) and how they
// find their image files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "machine/snapshot_format.h"

// Names of the loaded tape, disk and cartridge ("" when none).
extern std::string tape_name;
extern std::string disk_name;
extern std::string cartridge_name;

void open_tape(const char* name);
void open_disk(const char* name);
void load_cartridge(const char* name);

// Folder, below the working directory, that holds every media image.
inline constexpr const char* media_folder = "software";

// A media name is a file's name in the media folder or in one of its
// sub-folders ("games/snake.k7"): names of folders and of the file, each
// after a '/', none of them empty, "." or "..", so that it never leads
// outside the folder. (A backslash is an ordinary character here.)
bool media_name_allowed(std::string_view name);

// Opens "software/<name>" for reading and updating. Returns null when the
// name is not allowed, when the file does not exist or cannot be opened,
// or when it is not a regular file. A file the host marks read-only (one it
// will not open for writing, or with no write permission bit at all, which
// also holds for a super-user, who could write it anyway) is opened for
// reading only, and *read_only (when given) tells so.
std::FILE* open_media_file(std::string_view name, bool* read_only = nullptr);

// Whether the image in drive `kind` (0 tape, 1 disk) was opened for reading
// only: its write protection then stays on.
bool medium_read_only(int kind);

// Sets the write protection of drive `kind` (0 tape, 1 disk) on (protect
// != 0) or off. Refused (false, nothing changed) when turning it off for a
// read-only image.
bool set_write_protection(int kind, int protect);

// Puts the protection back on for any read-only image loaded, after the
// protections were set from elsewhere (a snapshot, a script).
void keep_read_only_media_protected();

// Why the user's choice of software/<name> as a medium of `kind` (0 tape,
// 1 disk, 2 cartridge) is refused: the number of the message that says so,
// or 0 when it may be loaded (a file that does not open is the open
// operation's to handle).
int media_refusal(int kind, const char* name);

// Makes a new blank medium of `kind` (0 a tape: an empty image; 1 a disk:
// one freshly formatted face) in `folder`, a media name of a folder ("" the
// media folder itself, else ending with '/'), named "new-N" with the kind's
// suffix for the first N from 1 that no file takes. Its media name, or ""
// when it could not be written whole (nothing is left behind then).
std::string make_blank_medium(int kind, const std::string& folder);

// Size of an open file in bytes, or -1 when it cannot be told.
long media_file_size(std::FILE* file);

// The media section of a snapshot: which tape, disk and cartridge by name,
// the tape's position and counter, the two write protections. The images
// themselves stay the user's files: loading opens them again by name (one
// already loaded under that name is kept as it is, the cartridge's bytes
// too). A medium that cannot be opened leaves its drive empty, and its name
// is added to `missing`.
struct SavedMedia {
    std::string tape;
    long tape_position = 0;
    int64_t tape_block = 0;
    int64_t tape_blocks = 0;
    std::string disk;
    std::string cartridge;
    int tape_write_protect = 1;
    int disk_write_protect = 1;
};
void save_media_state(SnapshotWriter& out);
// The section's values; false when it is damaged.
bool read_media_state(SnapshotReader& in, SavedMedia& media);
bool load_media_state(SnapshotReader& in, std::vector<std::string>& missing);
