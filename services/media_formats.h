// The media file formats that the firmware reads and writes, in one place:
// the emulator's disk format service, the media tools (kavrel-k7, kavrel-fd,
// kavrel-rom) and the tests all use these definitions.
//
// Tape image (".k7"): the raw stream of bytes the firmware reads and writes.
// A tape file is a sequence of blocks:
//   leader   at least 16 bytes $01 (the tools write 16)
//   sync     $3C $5A
//   type     $00 header, $01 data, $FF end of file
//   length   L = payload length + 2, modulo 256: a full data block of 254
//            payload bytes has L = 0; L = 1 is never valid
//   payload  L - 2 bytes (254 when L = 0)
//   checksum 256 minus the payload's byte sum, modulo 256 (payload + checksum
//            sum to 0 modulo 256)
// The header payload is 13 bytes: the name (8 characters) and extension (3),
// upper case and space-padded, the file type (0 BASIC, 1 data, 2 machine
// code) and the mode ($00 binary, $FF text). Data blocks carry at most 254
// bytes of the file's content, in order; the end block has no payload.
//
// Machine-code file content (a tape file's data blocks joined, or a disk
// file's bytes): segments of $00, a 16-bit length, a 16-bit load address and
// the bytes; then $FF, $00 $00 and the 16-bit start address. 16-bit values
// high byte first.
//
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
//
// Memo cartridge image (".rom"): the banks in order, bank 0 first, up to 64
// KB. Bank 0 ends with a header at $3FE0-$3FFF: the name (up to 24
// characters) at $3FE0 ended by $04 (or $00), at $3FFC-$3FFD the 16-bit sum
// of the bytes $3FE0-$3FFB, at $3FFE-$3FFF the start address. The tools end
// the name with $04 and fill the rest of $3FE0-$3FFB with $00.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// ---- file names, shared by tapes and disks

inline constexpr std::size_t file_name_length = 8;
inline constexpr std::size_t file_extension_length = 3;

inline constexpr uint8_t file_type_basic = 0;
inline constexpr uint8_t file_type_data = 1;
inline constexpr uint8_t file_type_machine_code = 2;
inline constexpr uint8_t file_mode_binary = 0x00;
inline constexpr uint8_t file_mode_text = 0xFF;

struct FileHeader {
    std::array<char, file_name_length> name{};       // space-padded, upper case
    std::array<char, file_extension_length> extension{};
    uint8_t file_type = file_type_machine_code;
    uint8_t mode = file_mode_binary;

    friend bool operator==(const FileHeader&, const FileHeader&) = default;
};

// Parses "NAME.EXT" (or "NAME"): 1..8 name characters, 0..3 extension
// characters, printable ASCII other than '.' and space; lower case letters
// are made upper case. On failure returns false and says why in `problem`.
bool parse_file_name(std::string_view text, FileHeader& header, std::string& problem);

// "NAME.EXT" without the padding ("NAME" when the extension is blank).
std::string file_name_text(const FileHeader& header);

// ---- machine-code files

struct CodeSegment {
    uint16_t load_address = 0;
    Bytes bytes;
};

struct MachineCode {
    std::vector<CodeSegment> segments;
    uint16_t start_address = 0;
};

// The file content of `code`. Segments longer than 65,535 bytes are split;
// empty segments are left out.
Bytes build_machine_code(const MachineCode& code);

// Reads a machine-code file content. Fails (with the reason) on a segment
// that runs past the end, a missing end record, a bad record type or bytes
// after the end record.
bool parse_machine_code(ByteView content, MachineCode& code, std::string& problem);

// The same reading for a content given in pieces (as a tape gives it),
// holding none of it: each segment is told when its record is read, then
// its bytes as they come; finish() at the end of the content says whether
// it was sound. A fault stops the reading: what follows is ignored.
class MachineCodeReader {
public:
    virtual ~MachineCodeReader() = default;
    void feed(ByteView bytes);
    // True with the start address, or false with the first fault.
    bool finish(uint16_t& start_address, std::string& problem);

protected:
    virtual void segment(uint16_t /*load_address*/, uint16_t /*length*/) {}
    virtual void segment_bytes(ByteView) {}

private:
    enum class Part { record, segment, after_end, fault };
    static constexpr std::size_t record_length = 5;

    void fail(std::string problem);

    Part part_ = Part::record;
    std::array<uint8_t, record_length> record_{};
    std::size_t record_filled_ = 0;
    std::size_t at_ = 0;         // offset of the next byte
    std::size_t record_at_ = 0;  // offset of the record being read
    std::size_t segment_left_ = 0;
    std::size_t after_end_ = 0;  // bytes after the end record
    uint16_t start_address_ = 0;
    std::string problem_;
};

// ---- tapes

inline constexpr uint8_t tape_leader_byte = 0x01;
inline constexpr std::size_t tape_leader_length = 16;
inline constexpr uint8_t tape_sync_first = 0x3C;
inline constexpr uint8_t tape_sync_second = 0x5A;
inline constexpr uint8_t tape_block_header = 0x00;
inline constexpr uint8_t tape_block_data = 0x01;
inline constexpr uint8_t tape_block_end = 0xFF;
inline constexpr std::size_t tape_block_payload_max = 254;
inline constexpr std::size_t tape_header_payload_length = 13;

uint8_t tape_checksum(ByteView payload);

// Appends one block (leader, sync, type, length, payload, checksum).
// The payload is at most 254 bytes.
void append_tape_block(Bytes& tape, uint8_t type, ByteView payload);

// Appends a whole file: header block, data blocks of up to 254 bytes, end block.
void append_tape_file(Bytes& tape, const FileHeader& header, ByteView content);

struct TapeBlock {
    std::size_t offset = 0;  // of the first sync byte
    std::size_t leader = 0;  // $01 bytes just before the sync
    uint8_t type = 0;
    Bytes payload;
    uint8_t checksum = 0;
    bool checksum_ok = false;

    friend bool operator==(const TapeBlock&, const TapeBlock&) = default;
};

struct TapeFile {
    FileHeader header;
    Bytes content;                   // its data blocks' payloads (read_tape only)
    std::size_t content_length = 0;  // bytes in its data blocks
    int data_blocks = 0;
    bool complete = false;      // an end block was found
    bool checksums_ok = true;   // every block of the file verified

    friend bool operator==(const TapeFile&, const TapeFile&) = default;
};

struct TapeListing {
    std::vector<TapeBlock> blocks;
    std::vector<TapeFile> files;
    std::vector<std::string> problems;  // empty for a sound tape
};

// Gives a tape's bytes in order, a piece at each call; an empty piece marks
// the end. A piece stays valid until the next call.
using TapeSource = std::function<ByteView()>;

// What a tape holds, told as it is read. The TapeFile given carries no
// content: its payloads come through file_data.
class TapeVisitor {
public:
    virtual ~TapeVisitor() = default;
    virtual void block(const TapeBlock&) {}
    virtual void file_opened(const TapeFile&) {}  // a header block was read
    virtual void file_data(const TapeFile&, ByteView) {}
    // The file ended: by its end block, or without one (at a new header or
    // at the end of the tape).
    virtual void file_closed(const TapeFile&) {}
    virtual void problem(const std::string&) {}
    // Asked after each block: true stops the reading there.
    virtual bool done() const { return false; }
};

// Reads a tape from `source` block by block, checking leaders, checksums and
// the order of blocks; what is wrong goes to visitor.problem, in the order
// it is met. Only one block is held at a time, so a tape of any length is
// read in bounded memory.
void scan_tape(const TapeSource& source, TapeVisitor& visitor);

// The whole of a tape image in memory: every block, every file with its
// content, every problem. Never fails.
TapeListing read_tape(ByteView image);

// ---- disks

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

// ---- memo cartridges

inline constexpr std::size_t cartridge_bank_size = 16384;
inline constexpr std::size_t cartridge_size_max = 65536;
inline constexpr std::size_t cartridge_header_offset = 0x3FE0;
inline constexpr std::size_t cartridge_name_max = 24;
inline constexpr std::size_t cartridge_checksum_offset = 0x3FFC;
inline constexpr std::size_t cartridge_start_offset = 0x3FFE;
inline constexpr uint8_t cartridge_name_end = 0x04;

// The checksum of a bank 0 header: the 16-bit sum of $3FE0-$3FFB.
uint16_t cartridge_checksum(ByteView image);

// Writes the header into bank 0 of `image` (at least 16 KB). The name is at
// most 24 printable ASCII characters.
bool write_cartridge_header(std::span<uint8_t> image, std::string_view name, uint16_t start_address,
                            std::string& problem);

struct CartridgeHeader {
    std::string name;
    bool name_ended = false;  // a $04 or $00 within 25 bytes
    uint16_t checksum = 0;
    bool checksum_ok = false;
    uint16_t start_address = 0;
};

// Reads the header of an image; fails on an image shorter than 16 KB.
bool read_cartridge_header(ByteView image, CartridgeHeader& header, std::string& problem);

// ---- host files (for the tools and tests)

// The largest inputs the tools take into memory: anything larger is no
// valid image or payload and is refused before it is read.
inline constexpr std::size_t host_file_limit = 16u << 20;
inline constexpr std::size_t disk_image_limit = std::size_t{disk_units} * disk_face_size;
inline constexpr std::size_t memory_limit = 65536;  // a cartridge, a machine-code segment
// The most a face's data blocks hold.
inline constexpr std::size_t disk_content_limit = std::size_t{disk_blocks - 2} * disk_block_size;

// Reads a whole host file, refusing one larger than `limit` bytes (what it
// is said to be in the message: "the largest disk image").
bool read_host_file(const std::string& path, Bytes& bytes, std::string& problem,
                    std::size_t limit = host_file_limit, const char* what = "any file the tools read");
// A host file written anew as a whole or not at all: the bytes go to a new
// file beside it (kept in pieces of 64 KB on the way), which commit()
// flushes to the disk, then renames over it; on any failure, or when the
// writer is dropped without commit, the old file is left as it was and the
// new one removed. A failure while writing is kept and told by commit().
class HostFileWriter {
public:
    explicit HostFileWriter(const std::string& path);
    ~HostFileWriter();
    HostFileWriter(const HostFileWriter&) = delete;
    HostFileWriter& operator=(const HostFileWriter&) = delete;

    void write(ByteView bytes);
    bool commit(std::string& problem);
    void abandon();

private:
    bool put(const uint8_t* data, std::size_t size);

    std::string path_;
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool failed_ = false;
    std::string problem_;
    Bytes pending_;
};

// Writes a host file as a whole or not at all (a HostFileWriter).
bool write_host_file(const std::string& path, ByteView bytes, std::string& problem);
// Writes `path` anew as its old bytes (copied in pieces, whatever its size)
// followed by `bytes`, with the same all-or-nothing rule.
bool append_host_file(const std::string& path, ByteView bytes, std::string& problem);
// True when the two paths name the same existing file.
bool same_host_file(const std::string& a, const std::string& b);
