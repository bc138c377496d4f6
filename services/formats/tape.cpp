/*
 * Writes files as tape blocks and reads them back from a stream that may come in pieces of any
 * size. The scan looks for a sync pair, reads the block behind it, and tells the visitor of faults
 * and file events first, then of the block itself. A fault is reported and reading goes on, except
 * that a block cut short by the end of the tape stops it. The in-memory reader runs the same scan
 * over the whole image as one piece, with a visitor that keeps what it is told.
 */
#include "services/formats/tape.h"

#include <algorithm>
#include <array>

uint8_t tape_checksum(ByteView payload)
{
    // by index: an unoptimised build would step a span's iterators
    unsigned sum = 0;
    const uint8_t* bytes = payload.data();
    const std::size_t size = payload.size();
    for (std::size_t i = 0; i < size; ++i)
        sum += bytes[i];
    // Only the low 8 bits count, so the negated total cut to a byte brings the sum to 0: $01 $02
    // add up to 3 and give $FD. An empty payload gives 0.
    return static_cast<uint8_t>(-sum);
}

// `payload` must not be a view of `tape` itself: the first insert may move the vector's storage
// and leave the view dangling.
void append_tape_block(Bytes& tape, uint8_t type, ByteView payload)
{
    tape.insert(tape.end(), tape_leader_length, tape_leader_byte);
    tape.push_back(tape_sync_first);
    tape.push_back(tape_sync_second);
    tape.push_back(type);
    // 254 + 2 = 256 wraps to 0, the length byte of a full block; an empty payload gives 2.
    tape.push_back(static_cast<uint8_t>(payload.size() + 2));
    tape.insert(tape.end(), payload.begin(), payload.end());
    tape.push_back(tape_checksum(payload));
}

void append_tape_file(Bytes& tape, const FileHeader& header, ByteView content)
{
    std::array<uint8_t, tape_header_payload_length> head{};
    std::copy_n(header.name.data(), file_name_length, head.data());
    std::copy_n(header.extension.data(), file_extension_length, head.data() + file_name_length);
    // The name fills bytes 0 to 7 and the extension 8 to 10, so the type comes at 11.
    head[11] = header.file_type;
    head[12] = header.mode;
    append_tape_block(tape, tape_block_header, head);
    // 600 bytes of content make blocks of 254, 254 and 92; empty content makes none, leaving just
    // the header and end blocks.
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
    // Only a reference is kept, so the source must outlive the cursor.
    explicit TapeCursor(const TapeSource& source) : source_(source) {}

    // What is left of the current piece, the next piece when it is used up:
    // empty at the end of the tape.
    ByteView rest()
    {
        // Once the source has given an empty piece it is not called again. Fetching a piece ends
        // the life of the one before, so a view from an earlier rest() must not be used
        // afterwards.
        while (index_ == piece_.size() && !ended_) {
            piece_ = source_();
            index_ = 0;
            ended_ = piece_.empty();
        }
        return piece_.subspan(index_);
    }

    // `count` must not exceed what rest() last gave: nothing is checked here, and rest() tests for
    // the end of a piece by equality.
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
        out.clear();
        while (out.size() < count) {
            const ByteView left = rest();
            if (left.empty())
                return false;
            // A payload may span pieces: of 254 bytes wanted with 100 left in this piece, 100 are
            // taken now and 154 on later turns.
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

void scan_tape(const TapeSource& source, TapeVisitor& visitor)
{
    TapeCursor cursor(source);
    bool in_file = false;
    TapeFile file;
    // Clears `file` after the visitor has seen it, so that counts and checksum state do not carry
    // over into the next file.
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
        // These live outside the loop over pieces, so a leader or a sync pair split between two
        // pieces is still recognised.
        std::size_t run = 0;         // $01 bytes ending with the last byte read
        std::size_t run_before = 0;  // the same, ending just before it
        bool only_leader = true;
        bool have_last = false;
        uint8_t last = 0;
        bool found = false;
        for (ByteView left = cursor.rest(); !found && !left.empty(); left = cursor.rest()) {
            const uint8_t* bytes = left.data();
            const std::size_t size = left.size();
            std::size_t i = 0;
            for (; i < size; ++i) {
                const uint8_t byte = bytes[i];
                // Tested before the counters move on: at $3C, run_before took the count of $01
                // bytes and run fell to 0, so at $5A run_before still holds the leader's length.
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
            // On a match i is already past $5A, so the type byte comes next; otherwise the whole
            // piece is used up.
            cursor.advance(i);
        }
        // Leader bytes alone, or nothing at all, after the last block are a normal end and are not
        // reported.
        if (!found) {
            if (!only_leader)
                visitor.problem(std::to_string(cursor.position() - at) + " bytes after the last block (offset " +
                                std::to_string(at) + ")");
            break;
        }
        const std::size_t sync = cursor.position() - 2;
        const std::size_t leader = run_before;
        // Whatever lies between the end of the last block and the leader is stray: with at = 100,
        // sync = 130 and a leader of 16, that is 14 bytes.
        if (sync - leader > at)
            visitor.problem(std::to_string(sync - leader - at) + " stray bytes before the block at offset " +
                            std::to_string(sync));
        if (leader < tape_leader_length)
            visitor.problem("the block at offset " + std::to_string(sync) + " has a leader of " + std::to_string(leader) +
                            " bytes (at least 16 expected)");
        uint8_t length = 0;
        if (!cursor.next(block.type) || !cursor.next(length)) {
            visitor.problem("the block at offset " + std::to_string(sync) + " is cut short");
            break;
        }
        block.offset = sync;
        block.leader = leader;
        // Must be caught before 2 is subtracted below, which would wrap to a huge size. The search
        // for a sync pair resumes right after the length byte, and the visitor gets no block.
        if (length == 1) {
            visitor.problem("the block at offset " + std::to_string(sync) + " has the impossible length byte 1");
            continue;
        }
        const std::size_t payload_length = length == 0 ? tape_block_payload_max : std::size_t{length} - 2u;
        // The payload may be partly filled here, so the visitor is not given this block.
        if (!cursor.take(payload_length, block.payload) || !cursor.next(block.checksum)) {
            visitor.problem("the block at offset " + std::to_string(sync) + " is cut short");
            break;
        }
        block.checksum_ok = block.checksum == tape_checksum(block.payload);
        if (!block.checksum_ok)
            visitor.problem("bad checksum in the block at offset " + std::to_string(sync));

        switch (block.type) {
        case tape_block_header:
            // Done before the new header's length is checked: even a header that is too short ends
            // the open file, and data blocks after it then count as having none.
            if (in_file)
                close_file(false);
            if (block.payload.size() < tape_header_payload_length) {
                visitor.problem("the header block at offset " + std::to_string(sync) + " is too short");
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
                visitor.problem("a data block without a header at offset " + std::to_string(sync));
                break;
            }
            // Updated before the visitor is called, so the totals it sees include this block.
            file.content_length += block.payload.size();
            ++file.data_blocks;
            file.checksums_ok = file.checksums_ok && block.checksum_ok;
            // The view is into `block`, which the next turn overwrites: a visitor that wants the
            // bytes later must copy them.
            visitor.file_data(file, block.payload);
            break;
        case tape_block_end:
            if (!in_file) {
                visitor.problem("an end block without a header at offset " + std::to_string(sync));
                break;
            }
            if (!block.payload.empty())
                visitor.problem("the end block at offset " + std::to_string(sync) + " carries a payload");
            file.checksums_ok = file.checksums_ok && block.checksum_ok;
            close_file(true);
            break;
        default:
            visitor.problem("unknown block type " + std::to_string(block.type) + " at offset " + std::to_string(sync));
            break;
        }
        // Blocks with a bad checksum, an unknown type or no header also arrive here, since the
        // breaks above leave only the switch.
        visitor.block(block);
        // Stopping here gives no file_closed for a file still open; only the end of the tape or a
        // cut block leads to the closing below.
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
    void file_data(const TapeFile&, ByteView payload) override
    {
        content_.insert(content_.end(), payload.begin(), payload.end());
    }
    void file_closed(const TapeFile& file) override
    {
        listing_.files.push_back(file);
        // The scan leaves `content` empty, so the gathered payloads are put in here; moving them
        // avoids a second copy of the file.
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
            // The first call gives the whole image and the next an empty piece, which marks the
            // end; an empty image ends at once.
            const ByteView piece = given ? ByteView{} : image;
            given = true;
            return piece;
        },
        collector);
    return listing;
}
