/*
 * Converts between raw bytes and the file names, machine code, tapes, disk faces and cartridge
 * headers they hold, and reads and writes host files. Machine code and tapes are decoded as
 * streams: the decoder takes pieces of any size and reports through virtual calls, which small
 * collector classes gather into whole results. The disk functions work on one face in memory,
 * where a directory entry leads to a chain of blocks in the allocation table. A tape scan reports
 * faults and carries on where it can. Host output goes to a temporary file that replaces the
 * target on commit.
 */
#include "services/media_formats.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Used in messages for offsets, sizes and single byte values; the largest 64-bit number has 20
// digits, so it fits with its end mark.
std::string number_text(std::size_t offset)
{
    char text[32];
    std::snprintf(text, sizeof text, "%zu", offset);
    return text;
}

// Space pads stored names and the dot separates the extension, so neither can be part of a name.
// Where char is signed, bytes from 128 up are negative and fail the first test; where it is
// unsigned, they fail the second.
bool name_character_allowed(char c)
{
    return c > ' ' && c < 127 && c != '.';
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr long allocation_offset = sector_offset(0, disk_directory_track, disk_allocation_sector);
constexpr long directory_offset = sector_offset(0, disk_directory_track, disk_first_entry_sector);

// A block's sectors lie one after the other, so this single offset is enough to copy a whole
// block.
long block_offset(int block)
{
    return sector_offset(0, block_track(block), block_first_sector(block));
}

// Copies exactly `length` characters and looks for no end mark: the text must already be that
// long, as the space-filled fields of FileHeader are.
void write_padded(uint8_t* out, std::size_t length, const char* text)
{
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<uint8_t>(text[i]);
}

}  // namespace

// ---- file names

bool parse_file_name(std::string_view text, FileHeader& header, std::string& problem)
{
    // The last dot splits the text, so "A.B.C" gives the name "A.B", which the character check
    // below refuses. Without a dot, substr(0, npos) is the whole text and the extension is empty.
    const std::size_t dot = text.rfind('.');
    const std::string_view name = text.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    if (name.empty() || name.size() > file_name_length) {
        problem = "a file name has 1 to 8 characters before the dot: \"" + std::string(text) + "\"";
        return false;
    }
    if (extension.size() > file_extension_length) {
        problem = "a file extension has at most 3 characters: \"" + std::string(text) + "\"";
        return false;
    }
    for (char c : name)
        if (!name_character_allowed(c)) {
            problem = "a file name holds printable characters other than space and dot: \"" + std::string(text) + "\"";
            return false;
        }
    for (char c : extension)
        if (!name_character_allowed(c)) {
            problem = "a file extension holds printable characters other than space and dot: \"" + std::string(text) + "\"";
            return false;
        }
    // The header is first touched here, after all the checks, so a refused name leaves it
    // unchanged. "prog.bas" is stored as PROG and four spaces, then BAS.
    header.name.fill(' ');
    header.extension.fill(' ');
    // Bounded by both sizes (checked above), which also keeps GCC's
    // overflow analysis quiet at -O3.
    for (std::size_t i = 0; i < name.size() && i < header.name.size(); ++i)
        header.name[i] = upper(name[i]);
    for (std::size_t i = 0; i < extension.size() && i < header.extension.size(); ++i)
        header.extension[i] = upper(extension[i]);
    return true;
}

// Makes stored bytes readable, whatever they hold: control codes and bytes from 127 up show as
// '?', trailing spaces go, and the dot appears only when there is an extension.
std::string file_name_text(const FileHeader& header)
{
    auto trimmed = [](const char* p, std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(p[i]);
            s += c >= ' ' && c < 127 ? static_cast<char>(c) : '?';
        }
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    };
    std::string text = trimmed(header.name.data(), header.name.size());
    const std::string extension = trimmed(header.extension.data(), header.extension.size());
    if (!extension.empty())
        text += "." + extension;
    return text;
}

// ---- machine-code files

Bytes build_machine_code(const MachineCode& code)
{
    Bytes out;
    for (const CodeSegment& segment : code.segments) {
        std::size_t done = 0;
        while (done < segment.bytes.size()) {
            // A record's length field has 16 bits, so a longer segment is split: 65536 bytes
            // loading at $0000 become a record of 65535 bytes and one of a single byte at $FFFF. A
            // segment without bytes gives no record.
            const std::size_t length = std::min<std::size_t>(segment.bytes.size() - done, 0xFFFF);
            const uint16_t address = static_cast<uint16_t>(segment.load_address + done);
            out.push_back(0x00);
            out.push_back(static_cast<uint8_t>(length >> 8));
            out.push_back(static_cast<uint8_t>(length));
            out.push_back(static_cast<uint8_t>(address >> 8));
            out.push_back(static_cast<uint8_t>(address));
            out.insert(out.end(), segment.bytes.begin() + static_cast<long>(done),
                       segment.bytes.begin() + static_cast<long>(done + length));
            done += length;
        }
    }
    // The end record has the same five-byte shape as a segment's: kind $FF, length zero, then the
    // start address in place of a load address.
    out.push_back(0xFF);
    out.push_back(0x00);
    out.push_back(0x00);
    out.push_back(static_cast<uint8_t>(code.start_address >> 8));
    out.push_back(static_cast<uint8_t>(code.start_address));
    return out;
}

// Puts the reader into a state that feed() leaves at once, so the first fault met while feeding is
// the one finish() reports.
void MachineCodeReader::fail(std::string problem)
{
    part_ = Part::fault;
    problem_ = std::move(problem);
}

// Runs a state machine over the bytes. All it needs between calls is kept in members, so the input
// may be cut anywhere, even inside a record. at_ counts the bytes taken over all calls, and
// record_at_ holds where the current record began, for the messages.
void MachineCodeReader::feed(ByteView bytes)
{
    const uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        switch (part_) {
        case Part::fault:
            return;
        case Part::after_end:
            // Bytes behind the end record are only counted here; finish() turns them into a fault
            // once the total is known.
            after_end_ += left;
            at_ += left;
            return;
        case Part::segment: {
            const std::size_t part = std::min(left, segment_left_);
            segment_bytes(ByteView(data, part));
            data += part;
            left -= part;
            at_ += part;
            segment_left_ -= part;
            if (segment_left_ == 0) {
                part_ = Part::record;
                record_at_ = at_;
            }
            break;
        }
        case Part::record: {
            const std::size_t part = std::min(left, record_length - record_filled_);
            std::copy_n(data, part, record_.begin() + static_cast<long>(record_filled_));
            data += part;
            left -= part;
            at_ += part;
            record_filled_ += part;
            if (record_filled_ < record_length)
                break;
            record_filled_ = 0;
            const uint8_t kind = record_[0];
            const uint16_t length = static_cast<uint16_t>(record_[1] << 8 | record_[2]);
            const uint16_t address = static_cast<uint16_t>(record_[3] << 8 | record_[4]);
            if (kind == 0xFF) {
                if (length != 0) {
                    fail("the end record of the machine code has a length that is not zero");
                    return;
                }
                start_address_ = address;
                part_ = Part::after_end;
            } else if (kind != 0x00) {
                fail("bad record type in the machine code at byte " + number_text(record_at_));
                return;
            } else {
                segment(address, length);
                segment_left_ = length;
                // An empty segment goes straight on to the next record. If the input stopped in
                // the segment state with nothing left to come, finish() would report an
                // overrunning segment instead of a missing end record.
                if (length > 0)
                    part_ = Part::segment;
                else
                    record_at_ = at_;
            }
            break;
        }
        }
    }
}

// To be called once all bytes are fed. Success needs an end record with nothing behind it;
// otherwise the state in which the input stopped picks the message. start_address is written only
// on success.
bool MachineCodeReader::finish(uint16_t& start_address, std::string& problem)
{
    switch (part_) {
    case Part::fault:
        break;
    case Part::record:
        fail("machine code cut short at byte " + number_text(record_at_) + " (no end record)");
        break;
    case Part::segment:
        fail("a segment of the machine code runs past its end (byte " + number_text(record_at_) + ")");
        break;
    case Part::after_end:
        if (after_end_ == 0) {
            start_address = start_address_;
            return true;
        }
        fail(number_text(after_end_) + " bytes after the end record of the machine code");
        break;
    }
    problem = problem_;
    return false;
}

namespace {

// Keeps the segments and their bytes.
class MachineCodeCollector : public MachineCodeReader {
public:
    explicit MachineCodeCollector(MachineCode& code) : code_(code) {}

protected:
    // feed() announces a segment before it passes any of its bytes, so segment_bytes() can append
    // to the last one in the list, in as many pieces as arrive.
    void segment(uint16_t load_address, uint16_t length) override
    {
        code_.segments.push_back({load_address, {}});
        code_.segments.back().bytes.reserve(length);
    }
    void segment_bytes(ByteView bytes) override
    {
        Bytes& out = code_.segments.back().bytes;
        out.insert(out.end(), bytes.begin(), bytes.end());
    }

private:
    MachineCode& code_;
};

}  // namespace

bool parse_machine_code(ByteView content, MachineCode& code, std::string& problem)
{
    // Drops what the caller had in `code`. After a failure it holds the segments read before the
    // fault.
    code = MachineCode{};
    MachineCodeCollector collector(code);
    collector.feed(content);
    return collector.finish(code.start_address, problem);
}

// ---- tapes

uint8_t tape_checksum(ByteView payload)
{
    // by index: an unoptimised build would step a span's iterators
    unsigned sum = 0;
    const uint8_t* bytes = payload.data();
    const std::size_t size = payload.size();
    for (std::size_t i = 0; i < size; ++i)
        sum += bytes[i];
    // The negated sum makes payload and checksum add up to 0 modulo 256: bytes $10 and $20 sum to
    // $30 and give $D0.
    return static_cast<uint8_t>(-sum);
}

// The payload must not be longer than tape_block_payload_max: nothing here splits it, and the
// length byte could not express it.
void append_tape_block(Bytes& tape, uint8_t type, ByteView payload)
{
    tape.insert(tape.end(), tape_leader_length, tape_leader_byte);
    tape.push_back(tape_sync_first);
    tape.push_back(tape_sync_second);
    tape.push_back(type);
    // The length byte is the payload size plus 2: an empty payload gives 2, and 254 bytes give
    // 256, which is stored as 0. scan_tape() reverses both cases.
    tape.push_back(static_cast<uint8_t>(payload.size() + 2));
    tape.insert(tape.end(), payload.begin(), payload.end());
    tape.push_back(tape_checksum(payload));
}

// Writes a header block, the content cut into data blocks, and an end block. Every data block but
// the last is full, and empty content gives none at all.
void append_tape_file(Bytes& tape, const FileHeader& header, ByteView content)
{
    std::array<uint8_t, tape_header_payload_length> head{};
    write_padded(head.data(), file_name_length, header.name.data());
    write_padded(head.data() + file_name_length, file_extension_length, header.extension.data());
    head[11] = header.file_type;
    head[12] = header.mode;
    append_tape_block(tape, tape_block_header, head);
    for (std::size_t done = 0; done < content.size(); done += tape_block_payload_max)
        append_tape_block(tape, tape_block_data,
                          content.subspan(done, std::min(tape_block_payload_max, content.size() - done)));
    append_tape_block(tape, tape_block_end, {});
}

namespace {

// The tape's bytes from the source's pieces, with the offset of the next
// one; a whole payload is taken from a piece at once.
class TapeCursor {
public:
    // Keeps a reference, so the source must live as long as the cursor. Each piece it returns must
    // stay valid until the next one is asked for.
    explicit TapeCursor(const TapeSource& source) : source_(source) {}

    // What is left of the current piece, the next piece when it is used up:
    // empty at the end of the tape.
    ByteView rest()
    {
        // The source is asked again only when the current piece is used up. An empty piece marks
        // the end and is remembered, so no call follows it.
        while (index_ == piece_.size() && !ended_) {
            piece_ = source_();
            index_ = 0;
            ended_ = piece_.empty();
        }
        return piece_.subspan(index_);
    }

    // `count` must not exceed what rest() returned, or index_ would pass the end of the piece.
    // position_ runs on over all pieces and supplies the offsets in messages.
    void advance(std::size_t count)
    {
        index_ += count;
        position_ += count;
    }

    bool next(uint8_t& byte)
    {
        const ByteView left = rest();
        if (left.empty())
            return false;
        byte = left[0];
        advance(1);
        return true;
    }

    // Reads `count` bytes into `out`: false when the tape ends first.
    bool take(std::size_t count, Bytes& out)
    {
        // A payload may straddle pieces: of 100 bytes with 30 left in this piece, 30 are taken now
        // and the other 70 from what follows. On failure `out` holds the part that was there.
        out.clear();
        while (out.size() < count) {
            const ByteView left = rest();
            if (left.empty())
                return false;
            const std::size_t part = std::min(left.size(), count - out.size());
            out.insert(out.end(), left.begin(), left.begin() + static_cast<long>(part));
            advance(part);
        }
        return true;
    }

    std::size_t position() const { return position_; }

private:
    const TapeSource& source_;
    ByteView piece_;
    std::size_t index_ = 0;
    std::size_t position_ = 0;
    bool ended_ = false;
};

}  // namespace

// Finds one block after another and tells the visitor of files, blocks and faults. After a damaged
// block the search goes on behind the last byte read, but a tape that ends inside a block ends the
// scan. For one block, the file calls come before block().
void scan_tape(const TapeSource& source, TapeVisitor& visitor)
{
    TapeCursor cursor(source);
    bool in_file = false;
    TapeFile file;
    // Reports the open file and resets the state for the next one. An end block completes a file;
    // a new header or the end of the tape closes it as incomplete.
    auto close_file = [&](bool complete) {
        file.complete = complete;
        if (!complete)
            visitor.problem("file " + file_name_text(file.header) + " has no end block");
        visitor.file_closed(file);
        file = TapeFile{};
        in_file = false;
    };

    TapeBlock block;
    for (;;) {
        // The next sync pair, counting the $01 bytes that lead to it.
        const std::size_t at = cursor.position();
        std::size_t run = 0;         // $01 bytes ending with the last byte read
        std::size_t run_before = 0;  // the same, ending just before it
        bool only_leader = true;
        // `last` and the counters live outside the loop over pieces, so a sync pair split between
        // two pieces is still found.
        bool have_last = false;
        uint8_t last = 0;
        bool found = false;
        for (ByteView left = cursor.rest(); !found && !left.empty(); left = cursor.rest()) {
            const uint8_t* bytes = left.data();
            const std::size_t size = left.size();
            std::size_t i = 0;
            for (; i < size; ++i) {
                const uint8_t byte = bytes[i];
                // The counters stay as the first sync byte left them, so run_before is the length
                // of the leader: with sixteen $01 bytes ahead of the pair it is 16.
                if (have_last && last == tape_sync_first && byte == tape_sync_second) {
                    found = true;
                    ++i;
                    break;
                }
                run_before = run;
                run = byte == tape_leader_byte ? run + 1 : 0;
                only_leader = only_leader && byte == tape_leader_byte;
                last = byte;
                have_last = true;
            }
            cursor.advance(i);
        }
        // The tape ended without another pair. Nothing at all, or only $01 bytes, is a normal end;
        // anything else is reported.
        if (!found) {
            if (!only_leader)
                visitor.problem(number_text(cursor.position() - at) + " bytes after the last block (offset " +
                                number_text(at) + ")");
            break;
        }
        // Starting at offset 0, 3 stray bytes, 16 leader bytes and the pair put the cursor at 21.
        // Then sync is 19, and 19 - 16 - 0 = 3 stray bytes are reported.
        const std::size_t sync = cursor.position() - 2;
        const std::size_t leader = run_before;
        if (sync - leader > at)
            visitor.problem(number_text(sync - leader - at) + " stray bytes before the block at offset " +
                            number_text(sync));
        if (leader < tape_leader_length)
            visitor.problem("the block at offset " + number_text(sync) + " has a leader of " + number_text(leader) +
                            " bytes (at least 16 expected)");
        uint8_t length = 0;
        if (!cursor.next(block.type) || !cursor.next(length)) {
            visitor.problem("the block at offset " + number_text(sync) + " is cut short");
            break;
        }
        block.offset = sync;
        block.leader = leader;
        // The length byte is the payload size plus 2, with 0 for a full payload, so 1 fits no
        // block. The search resumes behind it, without a call to block() or done().
        if (length == 1) {
            visitor.problem("the block at offset " + number_text(sync) + " has the impossible length byte 1");
            continue;
        }
        const std::size_t payload_length = length == 0 ? tape_block_payload_max : std::size_t{length} - 2u;
        if (!cursor.take(payload_length, block.payload) || !cursor.next(block.checksum)) {
            visitor.problem("the block at offset " + number_text(sync) + " is cut short");
            break;
        }
        // A wrong checksum does not drop the block: its payload is still used, and the file's
        // checksums_ok turns false.
        block.checksum_ok = block.checksum == tape_checksum(block.payload);
        if (!block.checksum_ok)
            visitor.problem("bad checksum in the block at offset " + number_text(sync));

        switch (block.type) {
        case tape_block_header:
            if (in_file)
                close_file(false);
            // Guards the fixed offsets read below. No file is open after this, so data blocks that
            // follow are reported as having no header.
            if (block.payload.size() < tape_header_payload_length) {
                visitor.problem("the header block at offset " + number_text(sync) + " is too short");
                break;
            }
            in_file = true;
            std::copy_n(block.payload.begin(), file_name_length, file.header.name.begin());
            std::copy_n(block.payload.begin() + file_name_length, file_extension_length, file.header.extension.begin());
            file.header.file_type = block.payload[11];
            file.header.mode = block.payload[12];
            file.checksums_ok = block.checksum_ok;
            visitor.file_opened(file);
            break;
        case tape_block_data:
            if (!in_file) {
                visitor.problem("a data block without a header at offset " + number_text(sync));
                break;
            }
            file.content_length += block.payload.size();
            ++file.data_blocks;
            file.checksums_ok = file.checksums_ok && block.checksum_ok;
            visitor.file_data(file, block.payload);
            break;
        case tape_block_end:
            if (!in_file) {
                visitor.problem("an end block without a header at offset " + number_text(sync));
                break;
            }
            if (!block.payload.empty())
                visitor.problem("the end block at offset " + number_text(sync) + " carries a payload");
            file.checksums_ok = file.checksums_ok && block.checksum_ok;
            close_file(true);
            break;
        default:
            visitor.problem("unknown block type " + number_text(block.type) + " at offset " + number_text(sync));
            break;
        }
        visitor.block(block);
        // The visitor can stop the scan only here, after a whole block. A file still open then
        // gets no file_closed() call.
        if (visitor.done())
            return;
    }
    if (in_file)
        close_file(false);
}

namespace {

// Keeps all that a scan tells.
class TapeCollector : public TapeVisitor {
public:
    explicit TapeCollector(TapeListing& listing) : listing_(listing) {}
    void block(const TapeBlock& block) override { listing_.blocks.push_back(block); }
    void file_opened(const TapeFile&) override { content_.clear(); }
    // The view points into storage that the scan reuses for the next block, so the bytes have to
    // be copied.
    void file_data(const TapeFile&, ByteView payload) override
    {
        content_.insert(content_.end(), payload.begin(), payload.end());
    }
    void file_closed(const TapeFile& file) override
    {
        // scan_tape() does not fill `content`, so the bytes gathered since file_opened() are moved
        // into the listed copy.
        listing_.files.push_back(file);
        listing_.files.back().content = std::move(content_);
        content_ = Bytes{};
    }
    void problem(const std::string& text) override { listing_.problems.push_back(text); }

private:
    TapeListing& listing_;
    Bytes content_;
};

}  // namespace

TapeListing read_tape(ByteView image)
{
    TapeListing listing;
    TapeCollector collector(listing);
    bool given = false;
    scan_tape(
        [&]() {
            const ByteView piece = given ? ByteView{} : image;
            given = true;
            return piece;
        },
        collector);
    return listing;
}

// ---- disks

void formatted_sector(int track, int sector, std::span<uint8_t, disk_sector_size> out)
{
    if (track != disk_directory_track) {
        std::fill(out.begin(), out.end(), disk_unformatted_byte);
        return;
    }
    std::fill(out.begin(), out.end(), disk_directory_byte);
    if (sector == disk_allocation_sector) {
        out[0] = 0x00;
        // bytes 1..160 describe blocks 0..159: free but for track 20's two
        out[disk_directory_track * 2 + 1] = block_reserved;
        // Block b is described by byte b + 1, so track 20's blocks 40 and 41 have bytes 41 and 42.
        out[disk_directory_track * 2 + 2] = block_reserved;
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

// Unpacks one slot by fixed offsets, without looking at its state: the face's size must have been
// checked, and callers ask entry_in_use() first.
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
    // Clears what an earlier file left in the slot, including bytes that no field below covers.
    std::fill_n(p, disk_entry_size, 0);
    write_padded(p, file_name_length, entry.header.name.data());
    write_padded(p + 8, file_extension_length, entry.header.extension.data());
    p[11] = entry.header.file_type;
    p[12] = entry.header.mode;
    p[13] = entry.first_block;
    p[14] = static_cast<uint8_t>(entry.last_sector_bytes >> 8);
    p[15] = static_cast<uint8_t>(entry.last_sector_bytes);
    write_padded(p + 16, entry.comment.size(), entry.comment.data());
    std::copy(entry.date.begin(), entry.date.end(), p + 24);
}

// Offsets into the face are computed without further bounds checks, so this test has to pass
// before the directory or the table is read.
bool face_size_ok(std::size_t size, std::string& problem)
{
    if (size == static_cast<std::size_t>(disk_face_size))
        return true;
    problem = "a face is 327680 bytes, not " + number_text(size);
    return false;
}

// The first byte of the name doubles as the slot's state, which is why deleting a file changes
// just that byte of its entry.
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
    // A block may appear once in a chain, so a loop is caught after 160 steps at the latest.
    std::array<bool, disk_blocks> seen{};
    int block = first_block;
    chain.clear();
    for (;;) {
        if (block >= disk_blocks) {
            problem = "the file's chain reaches block " + number_text(block) + ", past the face's 160";
            return false;
        }
        if (seen[block]) {
            problem = "the file's chain loops at block " + number_text(block);
            return false;
        }
        seen[block] = true;
        chain.push_back(block);
        // A value below 160 names the next block; block_last + n ends the chain and says that n
        // sectors of this block are used. If block 5 holds 6 and block 6 holds block_last + 3, the
        // chain is 5, 6 and last_sectors is 3.
        const uint8_t link = face[allocation_offset + block + 1];
        if (link < disk_blocks) {
            block = link;
            continue;
        }
        // block_last alone is not an end mark, so last_sectors is at least 1 and the length
        // computed in read_disk_file() cannot go negative.
        if (link > block_last && link <= block_last + disk_block_sectors) {
            last_sectors = link - block_last;
            return true;
        }
        problem = "block " + number_text(block) + " of the file's chain is marked " +
                  (link == block_free ? std::string("free") : link == block_reserved ? std::string("reserved")
                                                                                        : "with the bad value " + number_text(link));
        return false;
    }
}

}  // namespace

bool list_directory(ByteView face, std::vector<DirectoryEntry>& entries, std::string& problem)
{
    if (!face_size_ok(face.size(), problem))
        return false;
    entries.clear();
    // Goes through all slots without stopping at an unused one, so files behind a gap are listed
    // too.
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
    // Equality is allowed because a full last sector is stored as its whole size. A larger value
    // would read past the sectors the chain claims.
    if (entry.last_sector_bytes > disk_sector_size) {
        problem = "the entry says " + number_text(entry.last_sector_bytes) + " bytes in the last sector";
        return false;
    }
    content.clear();
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const long start = block_offset(chain[i]);
        // Blocks before the last are full. In the last one, all used sectors but the final one are
        // full: 3 sectors used and 10 bytes in the final one give two whole sectors plus 10 bytes.
        const long length = i + 1 < chain.size()
                                ? disk_block_size
                                : long{last_sectors - 1} * disk_sector_size + entry.last_sector_bytes;
        content.insert(content.end(), face.begin() + start, face.begin() + start + length);
    }
    return true;
}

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

// A face of the wrong size has no table to read and gives 0, the same answer as a full face.
int free_blocks(ByteView face)
{
    if (face.size() != static_cast<std::size_t>(disk_face_size))
        return 0;
    int count = 0;
    for (int block = 0; block < disk_blocks; ++block)
        count += face[allocation_offset + block + 1] == block_free;
    return count;
}

namespace {

// A track holds two blocks: 40 / 2 and 41 / 2 are both 20, the directory track.
bool directory_block(int block) { return block / 2 == disk_directory_track; }

}  // namespace

// Establishes what adding and deleting rely on: the table holds only known values, every file's
// chain ends properly, and no block belongs to two files or to both a file and the directory. The
// first fault ends the check. Blocks marked as used that no file owns are accepted.
bool check_face(ByteView face, std::string& problem)
{
    if (!face_size_ok(face.size(), problem))
        return false;
    for (int block = 0; block < disk_blocks; ++block) {
        const uint8_t value = face[allocation_offset + block + 1];
        if (directory_block(block)) {
            if (value != block_reserved) {
                problem = "damaged image: the allocation table does not mark block " + number_text(block) +
                          " of the directory track reserved";
                return false;
            }
            continue;
        }
        const bool valid = value == block_free || value == block_reserved || value < disk_blocks ||
                           (value > block_last && value <= block_last + disk_block_sectors);
        if (!valid) {
            problem = "damaged image: the allocation table holds the bad value " + number_text(value) +
                      " for block " + number_text(block);
            return false;
        }
    }
    // The slot whose file holds each block, for naming both files in the message. Slot 0 is a real
    // owner, so -1 stands for none.
    std::array<int, disk_blocks> owner{};
    owner.fill(-1);
    for (int slot = 0; slot < disk_entries; ++slot) {
        if (!entry_in_use(face, slot))
            continue;
        const DirectoryEntry entry = decode_entry(face, slot);
        const std::string name = file_name_text(entry.header);
        std::vector<int> chain;
        int last_sectors = 0;
        if (!file_chain(face, entry.first_block, chain, last_sectors, problem)) {
            problem = "damaged image: " + name + ": " + problem;
            return false;
        }
        if (entry.last_sector_bytes > disk_sector_size) {
            problem = "damaged image: " + name + ": the entry says " + number_text(entry.last_sector_bytes) +
                      " bytes in the last sector";
            return false;
        }
        for (int block : chain) {
            if (directory_block(block)) {
                problem = "damaged image: " + name + " runs into the directory track (block " + number_text(block) + ")";
                return false;
            }
            if (owner[static_cast<std::size_t>(block)] >= 0) {
                problem = "damaged image: " + name + " shares block " + number_text(block) + " with " +
                          file_name_text(decode_entry(face, owner[static_cast<std::size_t>(block)]).header);
                return false;
            }
            owner[static_cast<std::size_t>(block)] = slot;
        }
    }
    return true;
}

// Everything that can fail is settled before the first write, so a false result leaves the face
// unchanged. `entry` is a copy whose slot, first block and last sector size are set here, whatever
// the caller put there.
bool add_disk_file(std::span<uint8_t> face, DirectoryEntry entry, ByteView content, std::string& problem)
{
    if (!check_face(face, problem))
        return false;
    int slot = -1;
    // One pass finds both a duplicate name and the first slot that can be used. It must not stop
    // at that slot, because the duplicate may come later.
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
    // Rounds up: 5000 bytes need (5000 + 2047) / 2048 = 3 blocks. An empty file still gets one,
    // since its entry has to name a first block.
    const std::size_t needed = std::max<std::size_t>(1, (content.size() + disk_block_size - 1) / disk_block_size);
    std::vector<int> chain;
    // Takes the lowest free blocks, which need not be adjacent since the chain links them.
    for (int block = 0; block < disk_blocks && chain.size() < needed; ++block)
        if (face[allocation_offset + block + 1] == block_free && !directory_block(block))
            chain.push_back(block);
    if (chain.size() < needed) {
        problem = "not enough room: the file needs " + number_text(needed) + " blocks of 2048 bytes, " +
                  number_text(chain.size()) + " are free";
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
        // At least 1, so that the mark stays above block_last. Data filling exactly two sectors
        // gives 2 here and a last_sector_bytes of one whole sector, not 0; an empty file gives 1
        // and 0.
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
    // The whole face is checked first: if two files shared a block, freeing it here would take it
    // from the other one.
    if (!check_face(face, problem) || !find_disk_file(face, header, entry, problem))
        return false;
    std::vector<int> chain;
    int last_sectors = 0;
    // The result is not looked at because check_face() has just walked this same chain with
    // success.
    file_chain(face, entry.first_block, chain, last_sectors, problem);
    for (int block : chain)
        if (face[allocation_offset + block + 1] != block_reserved)
            face[allocation_offset + block + 1] = block_free;
    // The file's data stays in its blocks until another file takes them; only the table and this
    // byte change.
    face[directory_offset + entry.slot * disk_entry_size] = entry_deleted;
    problem.clear();
    return true;
}

// ---- memo cartridges

uint16_t cartridge_checksum(ByteView image)
{
    // Adds the bytes from the header's start up to, but not including, the stored checksum, and
    // keeps the low 16 bits. An image that ends sooner is summed as far as it goes.
    unsigned sum = 0;
    for (std::size_t i = cartridge_header_offset; i < cartridge_checksum_offset && i < image.size(); ++i)
        sum += image[i];
    return static_cast<uint16_t>(sum);
}

bool write_cartridge_header(std::span<uint8_t> image, std::string_view name, uint16_t start_address,
                            std::string& problem)
{
    if (image.size() < cartridge_bank_size) {
        problem = "a cartridge image holds at least its 16384-byte bank 0";
        return false;
    }
    if (name.size() > cartridge_name_max) {
        problem = "a cartridge name has at most 24 characters";
        return false;
    }
    for (char c : name)
        if (c < ' ' || c > '~') {
            problem = "a cartridge name holds printable ASCII characters only";
            return false;
        }
    // The zeros, the name and its end byte must be in place before the sum is taken; otherwise
    // bytes of an earlier name would count in it.
    std::fill(image.begin() + cartridge_header_offset, image.begin() + cartridge_checksum_offset, 0);
    std::copy(name.begin(), name.end(), image.begin() + cartridge_header_offset);
    image[cartridge_header_offset + name.size()] = cartridge_name_end;
    const uint16_t sum = cartridge_checksum(image);
    image[cartridge_checksum_offset] = static_cast<uint8_t>(sum >> 8);
    image[cartridge_checksum_offset + 1] = static_cast<uint8_t>(sum);
    image[cartridge_start_offset] = static_cast<uint8_t>(start_address >> 8);
    image[cartridge_start_offset + 1] = static_cast<uint8_t>(start_address);
    return true;
}

bool read_cartridge_header(ByteView image, CartridgeHeader& header, std::string& problem)
{
    if (image.size() < cartridge_bank_size) {
        problem = "the image is shorter than its 16384-byte bank 0 (" + number_text(image.size()) + " bytes)";
        return false;
    }
    header = CartridgeHeader{};
    // One step more than the longest name, so that the end byte behind 24 characters is seen. If
    // there is none, name_ended stays false and the name holds 25 characters.
    for (std::size_t i = 0; i <= cartridge_name_max; ++i) {
        const uint8_t c = image[cartridge_header_offset + i];
        if (c == cartridge_name_end || c == 0x00) {
            header.name_ended = true;
            break;
        }
        header.name += static_cast<char>(c);
    }
    header.checksum = static_cast<uint16_t>(image[cartridge_checksum_offset] << 8 | image[cartridge_checksum_offset + 1]);
    // A mismatch is not a failure; the caller learns of it from this flag.
    header.checksum_ok = header.checksum == cartridge_checksum(image);
    header.start_address = static_cast<uint16_t>(image[cartridge_start_offset] << 8 | image[cartridge_start_offset + 1]);
    return true;
}

// ---- host files

bool read_host_file(const std::string& path, Bytes& bytes, std::string& problem, std::size_t limit, const char* what)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        problem = "cannot open " + path;
        return false;
    }
    struct stat status {};
    // A regular file's size is known beforehand, so one that is too large is refused before
    // anything is read. Exactly `limit` bytes are allowed.
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<unsigned long long>(status.st_size) > limit) {
        std::fclose(file);
        problem = path + " is " + number_text(static_cast<std::size_t>(status.st_size)) + " bytes, more than " +
                  what + " (" + number_text(limit) + " bytes)";
        return false;
    }
    bytes.clear();
    uint8_t chunk[65536];
    std::size_t got;
    bool too_long = false;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // a pipe or a device has no size to check beforehand
        if (bytes.size() + got > limit) {
            too_long = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // fread returns 0 for the end and for an error alike, so the stream is asked which it was,
    // before fclose ends it.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (too_long) {
        problem = path + " holds more than " + what + " (" + number_text(limit) + " bytes)";
        bytes.clear();
        return false;
    }
    if (failed) {
        problem = "cannot read " + path;
        return false;
    }
    return true;
}

namespace {

constexpr std::size_t host_write_piece = 65536;

}  // namespace

HostFileWriter::HostFileWriter(const std::string& path) : path_(path)
{
    // Beside the real file when the path is a link, so that the rename
    // replaces the file and keeps the link.
    std::error_code error;
    std::filesystem::path target(path);
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, error)))
        target = std::filesystem::canonical(target, error);
    else
        error.clear();  // a path that does not exist yet is made
    if (error) {
        failed_ = true;
        problem_ = "cannot write " + path + ": " + error.message();
        return;
    }
    target_ = target.string();
    // The temporary file lies in the target's folder because a rename cannot cross file systems.
    // "a.fd" gives the pattern ".a.fd.XXXXXX", and mkstemp replaces the X's in temporary_ itself.
    const std::string stem = "." + target.filename().string() + ".XXXXXX";
    temporary_ = target.parent_path().empty() ? stem : (target.parent_path() / stem).string();
    fd_ = mkstemp(temporary_.data());
    if (fd_ < 0) {
        failed_ = true;
        problem_ = "cannot create a file beside " + path;
        return;
    }
    // The new file keeps the old one's permissions, or gets the usual ones.
    struct stat old {};
    if (stat(target_.c_str(), &old) == 0) {
        fchmod(fd_, old.st_mode & 07777);
    } else {
        // umask() tells the current mask only by setting a new one, so it is set to 0 and put back
        // at once.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd_, 0666 & ~mask);
    }
    pending_.reserve(host_write_piece);
}

// A writer destroyed without a commit removes its temporary file and leaves the target as it was;
// after a successful commit nothing is left to undo.
HostFileWriter::~HostFileWriter() { abandon(); }

// The system may take fewer bytes than offered, so the rest is offered again until all are gone.
bool HostFileWriter::put(const uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A failure is kept for commit() to report, and later calls then do nothing, so callers can write
// piece after piece without checking.
void HostFileWriter::write(ByteView bytes)
{
    if (failed_ || fd_ < 0)
        return;
    // Held bytes go out before new ones, which keeps the order. With 60000 held, 10000 more would
    // exceed 65536: the 60000 are written and the 10000 held. A piece of 65536 or more is written
    // directly.
    if (pending_.size() + bytes.size() > host_write_piece) {
        failed_ = !put(pending_.data(), pending_.size());
        pending_.clear();
        if (!failed_ && bytes.size() >= host_write_piece) {
            failed_ = !put(bytes.data(), bytes.size());
            bytes = {};
        }
        if (failed_) {
            problem_ = "cannot write " + path_;
            return;
        }
    }
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

bool HostFileWriter::commit(std::string& problem)
{
    if (fd_ >= 0 && !failed_) {
        bool written = put(pending_.data(), pending_.size());
        // The data has to reach the disk before the rename; otherwise a crash could leave the
        // target's name on an incomplete file.
        written = written && fsync(fd_) == 0;
        // close stands first in the expression so that it runs even after a failed write.
        // Resetting fd_ keeps abandon() from closing it again.
        written = (close(fd_) == 0) && written;
        fd_ = -1;
        // The rename puts the complete file in place in one step. Clearing the temporary name then
        // tells abandon() that there is nothing to remove.
        if (written && std::rename(temporary_.c_str(), target_.c_str()) == 0) {
            temporary_.clear();
            return true;
        }
        failed_ = true;
        problem_ = "cannot write " + path_;
    }
    abandon();
    problem = problem_;
    return false;
}

void HostFileWriter::abandon()
{
    // Makes later write() calls do nothing and commit() fail, while an earlier message is kept. An
    // empty temporary_ means the file was already committed or removed.
    if (!failed_ && !temporary_.empty()) {
        failed_ = true;
        problem_ = "cannot write " + path_;
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        std::remove(temporary_.c_str());
        temporary_.clear();
    }
    pending_ = Bytes{};
}

bool write_host_file(const std::string& path, ByteView bytes, std::string& problem)
{
    HostFileWriter writer(path);
    writer.write(bytes);
    return writer.commit(problem);
}

bool append_host_file(const std::string& path, ByteView bytes, std::string& problem)
{
    // The old content is copied into the writer's temporary file and the new bytes follow it, so a
    // failure at any step leaves the original whole. The file must already exist.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        problem = "cannot open " + path;
        return false;
    }
    HostFileWriter writer(path);
    std::array<uint8_t, host_write_piece> chunk;
    std::size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
        writer.write(ByteView(chunk.data(), got));
    const bool read_failed = std::ferror(file) != 0;
    std::fclose(file);
    // A read error ends the loop just as the end of the file does; without this test a shortened
    // copy would replace the original.
    if (read_failed) {
        writer.abandon();
        problem = "cannot write " + path;
        return false;
    }
    writer.write(bytes);
    return writer.commit(problem);
}

// Compares the files themselves, not the spelling of the paths, so a link and its target count as
// the same. A path that cannot be examined gives false.
bool same_host_file(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}
