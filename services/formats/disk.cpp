/*
 * Formats disk faces and lists, reads, checks and changes the files on them, working on a face
 * held in memory. A directory entry gives a file's first block, and the allocation table then
 * leads from block to block until a value that marks the last one. Reading and checking share the
 * chain walk in file_chain, which rejects loops and bad links. Adding and deleting run check_face
 * first and rely on what it proved, so they write to the face only after every check has passed.
 * Nothing here touches a host file: the caller loads the face and stores it again.
 */
#include "services/formats/disk.h"

#include <algorithm>

namespace {

// Offsets use unit 0 because each function gets a single face, not the whole image: the table
// starts at (20 x 16 + 1) x 256 = 82176, the first entry one sector later at 82432.
constexpr long allocation_offset = sector_offset(0, disk_directory_track, disk_allocation_sector);
constexpr long directory_offset = sector_offset(0, disk_directory_track, disk_first_entry_sector);

// Blocks lie end to end, so this equals block x 2048: block 41 is track 20, sector 9, at 328 x 256
// = 83968. The block must be below 160.
long block_offset(int block)
{
    return sector_offset(0, block_track(block), block_first_sector(block));
}

}  // namespace

// The content depends on track and sector alone, so the same bytes serve every unit.
// disk_format_face writes these sectors to the open image one by one; formatted_face gathers them
// in memory.
void formatted_sector(int track, int sector, std::span<uint8_t, disk_sector_size> out)
{
    if (track != disk_directory_track) {
        std::fill(out.begin(), out.end(), disk_unformatted_byte);
        return;
    }
    // This fill does double duty: $FF means a free block in the allocation table and an unused
    // entry in the directory sectors.
    std::fill(out.begin(), out.end(), disk_directory_byte);
    if (sector == disk_allocation_sector) {
        // Byte 0 describes no block, which is why every table access in this code adds 1 to the
        // block number.
        out[0] = 0x00;
        // bytes 1..160 describe blocks 0..159: free but for track 20's two
        out[disk_directory_track * 2 + 1] = block_reserved;
        out[disk_directory_track * 2 + 2] = block_reserved;
        // Bytes past block 159 have no block behind them; left at $FF they would read as free.
        std::fill(out.begin() + disk_blocks + 1, out.end(), block_reserved);
    }
}

Bytes formatted_face()
{
    Bytes face(static_cast<std::size_t>(disk_face_size));
    for (int track = 0; track < disk_tracks; ++track)
        for (int sector = 1; sector <= disk_sectors_per_track; ++sector)
            formatted_sector(track, sector,
                             std::span<uint8_t, disk_sector_size>(face.data() + sector_offset(0, track, sector),
                                                                  disk_sector_size));
    return face;
}

namespace {

// Entries run on across sector borders, eight to a sector, so slot 8 opens sector 4. The caller
// must have checked the face's size and keep the slot in 0..111.
DirectoryEntry decode_entry(ByteView face, int slot)
{
    const uint8_t* p = face.data() + directory_offset + slot * disk_entry_size;
    DirectoryEntry entry;
    entry.slot = slot;
    std::copy_n(p, file_name_length, entry.header.name.begin());
    std::copy_n(p + 8, file_extension_length, entry.header.extension.begin());
    entry.header.file_type = p[11];
    entry.header.mode = p[12];
    entry.first_block = p[13];
    entry.last_sector_bytes = static_cast<uint16_t>(p[14] << 8 | p[15]);
    std::copy_n(p + 16, entry.comment.size(), entry.comment.begin());
    std::copy_n(p + 24, entry.date.size(), entry.date.begin());
    return entry;
}

void encode_entry(std::span<uint8_t> face, const DirectoryEntry& entry)
{
    uint8_t* p = face.data() + directory_offset + entry.slot * disk_entry_size;
    // Clears the whole entry first, so bytes 27-31 are zero whatever a deleted entry left there.
    std::fill_n(p, disk_entry_size, 0);
    std::copy_n(entry.header.name.data(), file_name_length, p);
    std::copy_n(entry.header.extension.data(), file_extension_length, p + 8);
    p[11] = entry.header.file_type;
    p[12] = entry.header.mode;
    p[13] = entry.first_block;
    p[14] = static_cast<uint8_t>(entry.last_sector_bytes >> 8);
    p[15] = static_cast<uint8_t>(entry.last_sector_bytes);
    std::copy_n(entry.comment.data(), entry.comment.size(), p + 16);
    std::copy(entry.date.begin(), entry.date.end(), p + 24);
}

bool face_size_ok(std::size_t size, std::string& problem)
{
    if (size == static_cast<std::size_t>(disk_face_size))
        return true;
    problem = "a face is 327680 bytes, not " + std::to_string(size);
    return false;
}

bool entry_in_use(ByteView face, int slot)
{
    const uint8_t first = face[directory_offset + slot * disk_entry_size];
    return first != entry_deleted && first != entry_unused;
}

bool same_name(const FileHeader& a, const FileHeader& b)
{
    return a.name == b.name && a.extension == b.extension;
}

// The chain of blocks of a file, and the sectors used in its last block.
bool file_chain(ByteView face, uint8_t first_block, std::vector<int>& chain, int& last_sectors, std::string& problem)
{
    // Each block may be visited once, which also bounds the walk at 160 steps on a damaged table.
    std::array<bool, disk_blocks> seen{};
    int block = first_block;
    chain.clear();
    for (;;) {
        // Only the entry's first block can trip this check, since links are followed only when
        // they are below 160.
        if (block >= disk_blocks) {
            problem = "the file's chain reaches block " + std::to_string(block) + ", past the face's 160";
            return false;
        }
        if (seen[block]) {
            problem = "the file's chain loops at block " + std::to_string(block);
            return false;
        }
        seen[block] = true;
        chain.push_back(block);
        const uint8_t link = face[allocation_offset + block + 1];
        if (link < disk_blocks) {
            block = link;
            continue;
        }
        // The value carries the sector count: $C3 means 3 sectors used. $C0 itself would mean none
        // and falls through to the bad values.
        if (link > block_last && link <= block_last + disk_block_sectors) {
            last_sectors = link - block_last;
            return true;
        }
        problem = "block " + std::to_string(block) + " of the file's chain is marked " +
                  (link == block_free ? std::string("free") : link == block_reserved ? std::string("reserved")
                                                                                        : "with the bad value " + std::to_string(link));
        return false;
    }
}

}  // namespace

// On a face of the wrong size `entries` keeps what it held; otherwise the result is in slot order.
bool list_directory(ByteView face, std::vector<DirectoryEntry>& entries, std::string& problem)
{
    if (!face_size_ok(face.size(), problem))
        return false;
    entries.clear();
    for (int slot = 0; slot < disk_entries; ++slot)
        if (entry_in_use(face, slot))
            entries.push_back(decode_entry(face, slot));
    return true;
}

bool read_disk_file(ByteView face, const DirectoryEntry& entry, Bytes& content, std::string& problem)
{
    if (!face_size_ok(face.size(), problem))
        return false;
    std::vector<int> chain;
    int last_sectors = 0;
    if (!file_chain(face, entry.first_block, chain, last_sectors, problem))
        return false;
    // Must be checked before the lengths below are computed: with at most 256 here, the last block
    // gives at most 7 x 256 + 256 = 2048 bytes and the copy stays inside the face.
    if (entry.last_sector_bytes > disk_sector_size) {
        problem = "the entry says " + std::to_string(entry.last_sector_bytes) + " bytes in the last sector";
        return false;
    }
    content.clear();
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const long start = block_offset(chain[i]);
        // Blocks before the last count in full. A last block with 3 sectors used and 10 bytes in
        // the final one adds 2 x 256 + 10 = 522 bytes.
        const long length = i + 1 < chain.size()
                                ? disk_block_size
                                : long{last_sectors - 1} * disk_sector_size + entry.last_sector_bytes;
        content.insert(content.end(), face.begin() + start, face.begin() + start + length);
    }
    return true;
}

// Name and extension must both match exactly; if two entries share them, the lower slot wins.
// `entry` is changed only when a file is found.
bool find_disk_file(ByteView face, const FileHeader& header, DirectoryEntry& entry, std::string& problem)
{
    std::vector<DirectoryEntry> entries;
    if (!list_directory(face, entries, problem))
        return false;
    for (const DirectoryEntry& e : entries)
        if (same_name(e.header, header)) {
            entry = e;
            return true;
        }
    problem = "no file " + file_name_text(header) + " on the face";
    return false;
}

int free_blocks(ByteView face)
{
    // The result has no way to report an error, so a face of the wrong size counts as having no
    // free block.
    if (face.size() != static_cast<std::size_t>(disk_face_size))
        return 0;
    int count = 0;
    for (int block = 0; block < disk_blocks; ++block)
        count += face[allocation_offset + block + 1] == block_free;
    return count;
}

namespace {

// Integer division maps blocks 40 and 41, the two halves of track 20, to the directory track.
bool directory_block(int block) { return block / 2 == disk_directory_track; }

}  // namespace

namespace {

// The faults of a face, in the order the checks meet them, at most `most`:
// the allocation table first, then each file's chain (after a fault in a
// file, the next file).
std::vector<std::string> collect_faults(ByteView face, std::size_t most)
{
    std::vector<std::string> faults;
    std::string problem;
    if (!face_size_ok(face.size(), problem)) {
        faults.push_back(problem);
        return faults;
    }
    // A pass adds at most one fault, so testing the count before each pass is enough to keep the
    // list within `most`.
    for (int block = 0; block < disk_blocks && faults.size() < most; ++block) {
        const uint8_t value = face[allocation_offset + block + 1];
        if (directory_block(block)) {
            if (value != block_reserved)
                faults.push_back("damaged image: the allocation table does not mark block " + std::to_string(block) +
                                 " of the directory track reserved");
            continue;
        }
        // What remains invalid is $A0-$C0 and $C9-$FD: neither a block number, a mark, nor a
        // last-block count of 1 to 8.
        const bool valid = value == block_free || value == block_reserved || value < disk_blocks ||
                           (value > block_last && value <= block_last + disk_block_sectors);
        if (!valid)
            faults.push_back("damaged image: the allocation table holds the bad value " + std::to_string(value) +
                             " for block " + std::to_string(block));
    }
    // Holds the slot of the file that claimed each block, -1 for none. A shared block is therefore
    // reported against the later slot, and the message names the earlier one.
    std::array<int, disk_blocks> owner{};
    owner.fill(-1);
    for (int slot = 0; slot < disk_entries && faults.size() < most; ++slot) {
        if (!entry_in_use(face, slot))
            continue;
        const DirectoryEntry entry = decode_entry(face, slot);
        const std::string name = file_name_text(entry.header);
        std::vector<int> chain;
        int last_sectors = 0;
        if (!file_chain(face, entry.first_block, chain, last_sectors, problem)) {
            faults.push_back("damaged image: " + name + ": " + problem);
            continue;
        }
        if (entry.last_sector_bytes > disk_sector_size) {
            faults.push_back("damaged image: " + name + ": the entry says " + std::to_string(entry.last_sector_bytes) +
                             " bytes in the last sector");
            continue;
        }
        for (int block : chain) {
            if (directory_block(block)) {
                faults.push_back("damaged image: " + name + " runs into the directory track (block " +
                                 std::to_string(block) + ")");
                break;
            }
            if (owner[static_cast<std::size_t>(block)] >= 0) {
                faults.push_back("damaged image: " + name + " shares block " + std::to_string(block) + " with " +
                                 file_name_text(decode_entry(face, owner[static_cast<std::size_t>(block)]).header));
                break;
            }
            owner[static_cast<std::size_t>(block)] = slot;
        }
    }
    return faults;
}

}  // namespace

bool check_face(ByteView face, std::string& problem)
{
    const std::vector<std::string> faults = collect_faults(face, 1);
    if (faults.empty())
        return true;
    problem = faults.front();
    return false;
}

// The limit never cuts the list: 160 table values and 112 entries give at most one fault each, 272
// in all.
std::vector<std::string> face_faults(ByteView face) { return collect_faults(face, disk_blocks + disk_entries); }

bool add_disk_file(std::span<uint8_t> face, DirectoryEntry entry, ByteView content, std::string& problem)
{
    // A damaged table could hand out a block that some file still uses, so the face must pass
    // before free blocks are chosen.
    if (!check_face(face, problem))
        return false;
    int slot = -1;
    // The scan goes on after a free slot is found, because a file of the same name may sit behind
    // a deleted entry.
    for (int s = 0; s < disk_entries; ++s) {
        if (entry_in_use(face, s)) {
            if (same_name(decode_entry(face, s).header, entry.header)) {
                problem = "the face already holds a file " + file_name_text(entry.header);
                return false;
            }
        } else if (slot < 0) {
            slot = s;
        }
    }
    if (slot < 0) {
        problem = "the directory is full (112 files)";
        return false;
    }
    // Rounds up to whole blocks: 2048 bytes need 1, 2049 need 2. An empty file still gets one, as
    // its entry must point at a block.
    const std::size_t needed = std::max<std::size_t>(1, (content.size() + disk_block_size - 1) / disk_block_size);
    std::vector<int> chain;
    // Takes the lowest free blocks first. When they run out, the chain's size is the number of
    // usable ones, which the message reports.
    for (int block = 0; block < disk_blocks && chain.size() < needed; ++block)
        if (face[allocation_offset + block + 1] == block_free && !directory_block(block))
            chain.push_back(block);
    if (chain.size() < needed) {
        problem = "not enough room: the file needs " + std::to_string(needed) + " blocks of 2048 bytes, " +
                  std::to_string(chain.size()) + " are free";
        return false;
    }
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const std::size_t start = i * disk_block_size;
        const std::size_t length = std::min<std::size_t>(disk_block_size, content.size() - start);
        uint8_t* out = face.data() + block_offset(chain[i]);
        std::copy_n(content.begin() + static_cast<long>(start), length, out);
        if (i + 1 < chain.size()) {
            face[allocation_offset + chain[i] + 1] = static_cast<uint8_t>(chain[i + 1]);
            continue;
        }
        // For a file of 2600 bytes the second block holds 552: 3 sectors, marked $C3, with 552 -
        // 512 = 40 bytes in the last. A full block gives 8 sectors and 256 bytes, not 0.
        const std::size_t sectors = std::max<std::size_t>(1, (length + disk_sector_size - 1) / disk_sector_size);
        // the unused tail of the last sector reads as zeros
        std::fill(out + length, out + sectors * disk_sector_size, 0);
        face[allocation_offset + chain[i] + 1] = static_cast<uint8_t>(block_last + sectors);
        entry.last_sector_bytes = static_cast<uint16_t>(length - (sectors - 1) * disk_sector_size);
    }
    entry.slot = slot;
    entry.first_block = static_cast<uint8_t>(chain.front());
    encode_entry(face, entry);
    return true;
}

bool delete_disk_file(std::span<uint8_t> face, const FileHeader& header, std::string& problem)
{
    DirectoryEntry entry;
    if (!check_face(face, problem) || !find_disk_file(face, header, entry, problem))
        return false;
    std::vector<int> chain;
    int last_sectors = 0;
    // The result needs no test: check_face has already walked this chain without a fault.
    file_chain(face, entry.first_block, chain, last_sectors, problem);
    for (int block : chain)
        if (face[allocation_offset + block + 1] != block_reserved)
            face[allocation_offset + block + 1] = block_free;
    // Changes just the first byte of the entry; the rest of it and the file's data stay on the
    // face until something overwrites them.
    face[directory_offset + entry.slot * disk_entry_size] = entry_deleted;
    problem.clear();
    return true;
}
