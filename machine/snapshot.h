// Snapshots of the whole machine: processor, memory, I/O, keyboard, beam,
// picture, firmware and the media by name, as bytes and as files.
// SNAPSHOTS.md describes the file. Every call here runs between two
// processor steps (the program holds the emulation lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t snapshot_format_version = 1;
// The folder beside the media folder that the program keeps its snapshots in.
inline constexpr const char* snapshot_folder = "snapshots";
inline constexpr const char* snapshot_suffix = ".kvs";
// No snapshot file is anywhere near this long (one is about 530 KB).
inline constexpr std::size_t largest_snapshot_file = 16u << 20;

// The machine as it stands, as the bytes of a snapshot file.
std::vector<uint8_t> save_snapshot();

enum class SnapshotStatus {
    restored,
    unreadable,      // the file cannot be read
    damaged,         // not a snapshot, cut short, or its bytes changed
    newer_version,   // written by a later version of the format
    other_firmware,  // taken with firmware images other than the ones running
};

struct SnapshotRestore {
    SnapshotStatus status = SnapshotStatus::damaged;
    // Media the snapshot names that could not be opened again: their drives
    // are left empty.
    std::vector<std::string> missing_media;
};

// Puts the machine in the state the bytes describe. Anything but
// `restored` leaves the machine exactly as it was.
SnapshotRestore restore_snapshot(const uint8_t* bytes, std::size_t size);
inline SnapshotRestore restore_snapshot(const std::vector<uint8_t>& bytes)
{
    return restore_snapshot(bytes.data(), bytes.size());
}

// Writes the bytes to a new file beside `path`, then renames it into place:
// `path` holds either its old contents or the whole snapshot. False (and
// nothing left behind) when it fails.
bool write_snapshot_file(const std::string& path, const std::vector<uint8_t>& bytes);
// save_snapshot into a file.
bool save_snapshot_file(const std::string& path);
SnapshotRestore restore_snapshot_file(const std::string& path);

// What a snapshot list shows of a file without reading it all: the media
// it names ("" for an empty drive). `valid` is false when the file does not
// even start like a snapshot of this format.
struct SnapshotSummary {
    bool valid = false;
    std::string tape;
    std::string disk;
    std::string cartridge;
};
SnapshotSummary read_snapshot_summary(const std::string& path);
