// The program's snapshots: files in the snapshot folder (saved from the
// options menu or a host key, named by date and time), the key that
// restores the newest, and rewind (a host key held steps the machine back a
// second at a time through the last minute kept in memory). Everything here
// runs on the main thread, between two processor steps (the event loop's
// handlers hold the emulation lock).
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "machine/snapshot.h"

// The host keys (host key codes: PC set-1 scan codes; shell/host_shortcuts.h
// has them all): F6 saves a snapshot, F7 restores the newest one, F8 held
// rewinds.
constexpr int host_key_save_snapshot = 64;
constexpr int host_key_restore_snapshot = 65;
constexpr int host_key_rewind = 66;

// The rewind key pressed (the machine steps back a second, and more while
// it is held) or released (the machine runs on from there).
void rewind_key(bool down);

// Saves the machine into a new file of the snapshot folder, named by the
// date and time ("2026-03-05_14-30-00.kvs"); the status bar shows its name,
// a box tells when it cannot be written.
void save_snapshot_now();

// A file of the snapshot folder and when it was written.
struct SnapshotFile {
    std::string name;
    std::time_t written = 0;
    long written_ns = 0;  // the nanoseconds of that second, to order two of one second
};
// The folder's snapshot files, newest first.
std::vector<SnapshotFile> snapshot_files();

// Restores `name` from the snapshot folder: the machine takes the
// snapshot's state, the status bar its media, and the keys and joysticks
// are let go (the host holds none of them now); a box tells what was
// refused or which media were not found. The rewind history starts again.
void restore_snapshot_now(const std::string& name);
// The same with the newest file; a box when the folder holds none.
void restore_last_snapshot();
// The box that says the folder holds no snapshot.
void tell_no_snapshot();

// Restores a snapshot file and shows its media on the status bar: the
// common part of the program's restores and the headless runner's.
SnapshotRestore restore_snapshot_file_as_program(const std::string& path);

// The event loop's call on every pass: keeps the rewind history (a snapshot
// each second of host time, machine/rewind.h) and, while the rewind key is held, steps back
// every rewind_step_ms.
constexpr unsigned rewind_step_ms = 250;
void snapshots_idle();
// Whether the rewind key is held.
bool rewinding();
