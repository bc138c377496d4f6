// Disk image (".fd"): up to four faces of 80 tracks x 16 sectors x 256 bytes,
// without header; sector (unit u, track t, sector s = 1..16) starts at
// ((u x 80 + t) x 16 + s - 1) x 256. A formatted face is every byte $E5,
// except track 20 (the directory), every byte $FF, whose sector 2 is the
// allocation table: byte 0 = $00, byte b + 1 describes block b ($FF free,
// $FE reserved, $00-$9F the number of the file's next block, $C1-$C8 the
// file's last block, of which 1 to 8 sectors are used); blocks 40 and 41
// (track 20) and bytes 161..255 are reserved. A block is half a track: block
// b is track b / 2, sectors 1-8 when b is even, 9-16 when odd. Sectors 3..16
// of track 20 hold 32-byte directory entries:
//   0-7   name, 8-10 extension (space-padded)
//   11    file type, 12 mode
//   13    first block
//   14-15 bytes used in the file's last sector (1..256; 0 only for an empty
//         file, which still owns one block marked $C1)
//   16-23 comment (space-padded)
//   24-26 date: day, month, year (two digits; all zero when unknown)
//   27-31 zero
// A first byte of $00 marks a deleted entry, $FF an unused one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "services/formats/names.h"

inline constexpr int disk_sector_size = 256;
inline constexpr int disk_sectors_per_track = 16;
inline constexpr int disk_tracks = 80;
inline constexpr int disk_units = 4;
inline constexpr long disk_face_size = long{disk_tracks} * disk_sectors_per_track * disk_sector_size;
inline constexpr int disk_directory_track = 20;
inline constexpr int disk_allocation_sector = 2;
inline constexpr int disk_first_entry_sector = 3;
inline constexpr int disk_entry_size = 32;
inline constexpr int disk_entries = (disk_sectors_per_track - disk_first_entry_sector + 1) * disk_sector_size / disk_entry_size;
inline constexpr int disk_blocks = 160;
inline constexpr int disk_block_sectors = 8;
inline constexpr long disk_block_size = long{disk_block_sectors} * disk_sector_size;
inline constexpr uint8_t disk_unformatted_byte = 0xE5;
inline constexpr uint8_t disk_directory_byte = 0xFF;
inline constexpr uint8_t block_free = 0xFF;
inline constexpr uint8_t block_reserved = 0xFE;
inline constexpr uint8_t block_last = 0xC0;  // + sectors used, 1..8
inline constexpr uint8_t entry_deleted = 0x00;
inline constexpr uint8_t entry_unused = 0xFF;

// Byte offset of a sector in an image; sector counted from 1.
// Whether a file of `size` bytes can be a disk image: empty (a blank disk,
// to be formatted), or whole sectors from the end of face 0's directory
// track (a 40-track image holds it) up to four faces.
inline constexpr long disk_image_smallest = long{disk_directory_track + 1} * disk_sectors_per_track * disk_sector_size;
constexpr bool disk_image_size_allowed(long size)
{
    return size == 0 ||
           (size % disk_sector_size == 0 && size >= disk_image_smallest && size <= disk_units * disk_face_size);
}

constexpr long sector_offset(int unit, int track, int sector)
{
    return ((long{unit} * disk_tracks + track) * disk_sectors_per_track + (sector - 1)) * disk_sector_size;
}

// Track and first sector of block b.
constexpr int block_track(int block) { return block / 2; }
constexpr int block_first_sector(int block) { return block % 2 == 0 ? 1 : 9; }

// The 256 bytes of a sector of a freshly formatted face.
void formatted_sector(int track, int sector, std::span<uint8_t, disk_sector_size> out);

// A whole freshly formatted face, 327,680 bytes.
Bytes formatted_face();

struct DirectoryEntry {
    int slot = 0;  // 0..111
    FileHeader header;
    uint8_t first_block = 0;
    uint16_t last_sector_bytes = 0;
    std::array<char, 8> comment{};
    std::array<uint8_t, 3> date{};  // day, month, year
};

// Lists the directory of a face (327,680 bytes): every entry in use.
// Fails on a face of the wrong size.
bool list_directory(ByteView face, std::vector<DirectoryEntry>& entries, std::string& problem);

// The file's bytes, following its chain of blocks. Fails (with the reason)
// on a chain that loops, leaves the face, points at a free or reserved block
// or ends with a bad sector count.
bool read_disk_file(ByteView face, const DirectoryEntry& entry, Bytes& content, std::string& problem);

// Finds a file by its "NAME.EXT".
bool find_disk_file(ByteView face, const FileHeader& header, DirectoryEntry& entry, std::string& problem);

// Checks a face before it is changed: the directory track marked reserved
// in the allocation table, every allocation value valid, every file's chain
// whole (no loop, no free or reserved block in it, no block shared with
// another file), the entries' byte counts possible. `problem` names the
// first fault.
bool check_face(ByteView face, std::string& problem);
// Every fault that check_face looks for, the first of them first (one for
// each bad table value, one for each damaged file); empty for a sound face.
std::vector<std::string> face_faults(ByteView face);

// Adds a file to a face. `entry` gives the header, comment and date; the
// slot, first block and byte count are chosen here. Fails without touching
// the face when the face is damaged (check_face), the name is already
// there, the directory is full or the free blocks are too few. The
// directory track's blocks are never given to a file, whatever the
// allocation table says.
bool add_disk_file(std::span<uint8_t> face, DirectoryEntry entry, ByteView content, std::string& problem);

// Deletes a file: marks its entry deleted and frees its blocks. A damaged
// face (check_face) is refused unchanged.
bool delete_disk_file(std::span<uint8_t> face, const FileHeader& header, std::string& problem);

// Free blocks of a face.
int free_blocks(ByteView face);
