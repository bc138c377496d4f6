/*
 * Checks how byte images of machine code, tape, disk and cartridge are built, read and refused.
 * Most tests build an image with the library, then compare it with bytes written out by hand, read
 * it back, or damage it at a known offset and look at the result. The two stream readers, for
 * machine code and for tape, are fed the same image in pieces of several sizes and must agree with
 * the call that takes the image whole. Content comes from seeded generators, so a failing case can
 * be repeated exactly. The offsets used to damage images are worked out from the block and record
 * sizes, so a change of layout means recalculating them.
 */
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "services/formats/cartridge.h"
#include "services/formats/disk.h"
#include "services/formats/machine_code.h"
#include "services/formats/tape.h"

namespace {

// The same length and seed give the same bytes again, so a test can call this a second time for
// the expected content instead of keeping a copy. Only the low eight bits of each random number
// are used.
Bytes random_bytes(std::size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(n);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Type and mode are set after the parse, so nothing the parser puts there can replace them. A name
// the parser refuses is recorded as a failure but does not stop the test, and the header is still
// returned.
FileHeader header_named(const char* name, uint8_t type = file_type_machine_code, uint8_t mode = file_mode_binary)
{
    FileHeader header;
    std::string problem;
    EXPECT_TRUE(parse_file_name(name, header, problem)) << problem;
    header.file_type = type;
    header.mode = mode;
    return header;
}

// A block as the writer makes it begins with 16 of these bytes. The offsets worked out in the tape
// tests count them, as in 16 + 4 + 13 + 1 = 34 bytes for a whole header block.
Bytes leader() { return Bytes(16, 0x01); }

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ---- file names

TEST(FileNames, AreUpperCasedAndPadded)
{
    // The name and extension columns are compared only when ok is true; for refused names they are
    // just fillers.
    struct Case {
        const char* text;
        bool ok;
        const char* name;
        const char* extension;
    } const cases[] = {
        {"game.bin", true, "GAME    ", "BIN"}, {"ABCDEFGH.XYZ", true, "ABCDEFGH", "XYZ"}, {"A", true, "A       ", "   "},
        {"a.b", true, "A       ", "B  "},      {"x1.", true, "X1      ", "   "},         {"ABCDEFGHI.B", false, "", ""},
        {".BIN", false, "", ""},               {"A.BINS", false, "", ""},             {"", false, "", ""},
        {"MY GAME.BIN", false, "", ""},        {"A.B.C", false, "", ""},              {"A\x01.BIN", false, "", ""},
        {"A\xE9.BIN", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FileHeader header;
        std::string problem;
        EXPECT_EQ(parse_file_name(c.text, header, problem), c.ok);
        // A refused name must come with a reason. The header is not looked at then, since its
        // content after a failure is not part of what is tested.
        if (!c.ok) {
            EXPECT_FALSE(problem.empty());
            continue;
        }
        // The string is built from the whole field, so the padding blanks count in the comparison:
        // "a.b" has to give "A" with seven blanks and "B" with two.
        EXPECT_EQ(std::string(header.name.begin(), header.name.end()), c.name);
        EXPECT_EQ(std::string(header.extension.begin(), header.extension.end()), c.extension);
    }
    // Turning a header back into text drops the padding, and the dot too when the extension is
    // blank, so "x" comes back as "X" and not as "X.".
    EXPECT_EQ(file_name_text(header_named("game.bin")), "GAME.BIN");
    EXPECT_EQ(file_name_text(header_named("x")), "X");
}

// A new file gets only a name BASIC can give (':' ends a device there, '"'
// the string); a file already on a medium, named elsewhere, can still be
// found by its name, whatever printable characters it holds.
TEST(FileNames, NewFilesTakeNamesBasicCanGiveAndFilesThereAreFoundByAny)
{
    for (const char* text : {"a:b.c", "0:X", "A\"B", "X.B:", "X.\""}) {
        SCOPED_TRACE(text);
        FileHeader header;
        std::string problem;
        EXPECT_FALSE(parse_file_name(text, header, problem));
        // The wording is pinned as well as the refusal: the message has to list the characters
        // that are allowed, so a change to the allowed set must change this text too.
        EXPECT_NE(problem.find("holds only letters, digits and ! # $ % & ' ( ) * + , - / ; < = > ? @ [ \\ ] ^ _ ` "
                               "{ | } ~ (no space, '\"', '.' or ':')"),
                  std::string::npos)
            << problem;
        EXPECT_TRUE(parse_file_name(text, header, problem, FileNameUse::existing_file)) << problem;
    }
    FileHeader header;
    std::string problem;
    // Looking up an existing file still upper-cases the name and splits it at the dot; only the
    // set of accepted characters is wider.
    ASSERT_TRUE(parse_file_name("a:b.c", header, problem, FileNameUse::existing_file));
    EXPECT_EQ(file_name_text(header), "A:B.C");
    // A space is refused in both uses, because blanks are the padding of a name. The message is
    // the shorter one that belongs to existing files.
    EXPECT_FALSE(parse_file_name("a b", header, problem, FileNameUse::existing_file));
    EXPECT_NE(problem.find("(no space or '.')"), std::string::npos) << problem;
}

// ---- machine code

TEST(MachineCode, IsWrittenAsSegmentsAndAnEndRecord)
{
    MachineCode code;
    code.segments = {{0x1234, {1, 2, 3}}, {0xA000, {0xFF}}};
    code.start_address = 0x1236;
    // A segment record is 0x00, the length, the load address and the bytes; the end record is
    // 0xFF, a zero length and the start address. Words are high byte first, so three bytes at
    // 0x1234 become 00 00 03 12 34 01 02 03.
    EXPECT_EQ(build_machine_code(code), (Bytes{0x00, 0x00, 0x03, 0x12, 0x34, 1, 2, 3, 0x00, 0x00, 0x01, 0xA0, 0x00,
                                               0xFF, 0xFF, 0x00, 0x00, 0x12, 0x36}));
}

TEST(MachineCode, RoundTripsAndSplitsLongSegments)
{
    MachineCode code;
    // The length field has 16 bits, so 70000 bytes need two records, of 65535 and 4465 bytes. The
    // empty segment at 0x4000 writes no record, which is why three segments come back: two pieces
    // of the first and the single byte at 0xFFFF.
    code.segments = {{0x0000, random_bytes(70000, 1)}, {0x4000, {}}, {0xFFFF, {0x42}}};
    code.start_address = 0xBEEF;
    const Bytes content = build_machine_code(code);
    MachineCode back;
    std::string problem;
    ASSERT_TRUE(parse_machine_code(content, back, problem)) << problem;
    ASSERT_EQ(back.segments.size(), 3u);
    EXPECT_EQ(back.segments[0].load_address, 0x0000);
    EXPECT_EQ(back.segments[0].bytes.size(), 65535u);
    EXPECT_EQ(back.segments[1].load_address, 0xFFFF);  // 65535 further on, wrapped
    EXPECT_EQ(back.segments[1].bytes.size(), 70000u - 65535u);
    // The split may change the number of segments but not the data, so the two pieces put end to
    // end must equal the original 70000 bytes.
    Bytes rejoined = back.segments[0].bytes;
    rejoined.insert(rejoined.end(), back.segments[1].bytes.begin(), back.segments[1].bytes.end());
    EXPECT_EQ(rejoined, code.segments[0].bytes);
    EXPECT_EQ(back.segments[2].bytes, Bytes{0x42});
    EXPECT_EQ(back.start_address, 0xBEEF);
}

TEST(MachineCode, DamagedContentIsRefusedWithAReason)
{
    const Bytes cases[] = {
        {},
        {0x00, 0x00, 0x05, 0x10, 0x00, 1, 2},                  // segment runs past the end
        {0x00, 0x00, 0x01, 0x10, 0x00, 1},                     // no end record
        {0x01, 0x00, 0x01, 0x10, 0x00, 1, 0xFF, 0, 0, 0, 0},   // bad record type
        {0xFF, 0x00, 0x01, 0x10, 0x00},                        // end record with a length
        {0xFF, 0x00, 0x00, 0x10, 0x00, 0x00},                  // bytes after the end
        {0xFF, 0x00, 0x00, 0x10},                              // end record cut short
    };
    for (const Bytes& content : cases) {
        // Both results are made anew for each case, so a message left by an earlier case cannot
        // satisfy the check for a reason.
        MachineCode code;
        std::string problem;
        EXPECT_FALSE(parse_machine_code(content, code, problem));
        EXPECT_FALSE(problem.empty());
    }
}

// Keeps the segments a reader tells, in pieces.
class SegmentKeeper : public MachineCodeReader {
public:
    MachineCode code;

protected:
    // Called once at the start of a segment, before its bytes. It opens an empty segment that
    // later calls of segment_bytes add to, and notes the announced length for their check.
    void segment(uint16_t load_address, uint16_t length) override
    {
        code.segments.push_back({load_address, {}});
        expected_.push_back(length);
    }
    void segment_bytes(ByteView bytes) override
    {
        // Bytes told before any segment would make back() undefined, so the fatal form is used: it
        // leaves this function at once.
        ASSERT_FALSE(code.segments.empty());
        Bytes& out = code.segments.back().bytes;
        out.insert(out.end(), bytes.begin(), bytes.end());
        // The sum may stay below the announced length, because content can be cut short within a
        // segment, but it may never pass it.
        EXPECT_LE(out.size(), expected_.back());
    }

private:
    // The announced lengths, one for each entry of code.segments and in the same order.
    std::vector<std::size_t> expected_;
};

TEST(MachineCode, FaultsAreNamedWithTheirPlace)
{
    // The byte number in a message is where the faulty record starts, not where the content ends.
    // In the last case a segment record fills bytes 0 to 5 and the end record breaks off after
    // four bytes, so the place is 6.
    const struct {
        Bytes content;
        const char* problem;
    } cases[] = {
        {{}, "machine code cut short at byte 0 (no end record)"},
        {{0x00, 0x00, 0x05, 0x10, 0x00, 1, 2}, "a segment of the machine code runs past its end (byte 0)"},
        {{0x00, 0x00, 0x01, 0x10, 0x00, 1}, "machine code cut short at byte 6 (no end record)"},
        {{0x00, 0x00, 0x00, 0x10, 0x00, 0x01, 0x00, 0x01, 0x10, 0x00, 1, 0xFF, 0, 0, 0, 0},
         "bad record type in the machine code at byte 5"},
        {{0xFF, 0x00, 0x01, 0x10, 0x00}, "the end record of the machine code has a length that is not zero"},
        {{0xFF, 0x00, 0x00, 0x10, 0x00, 0x00, 0x07}, "2 bytes after the end record of the machine code"},
        {{0x00, 0x00, 0x01, 0x10, 0x00, 1, 0xFF, 0x00, 0x00, 0x10}, "machine code cut short at byte 6 (no end record)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        MachineCode code;
        std::string problem;
        EXPECT_FALSE(parse_machine_code(c.content, code, problem));
        EXPECT_EQ(problem, c.problem);
    }
}

TEST(MachineCode, PiecesOfAnySizeReadAsTheWholeContent)
{
    MachineCode code;
    code.segments = {{0x1000, random_bytes(700, 11)}, {0x8000, random_bytes(3, 12)}, {0xFFFE, random_bytes(4, 13)}};
    code.start_address = 0x1234;
    const Bytes good = build_machine_code(code);
    std::vector<Bytes> contents;
    // The loop includes good.size() itself, so contents[good.size()] is the uncut image and each
    // lower index is a truncation to that many bytes. The three contents added below follow
    // directly after it, and the check of whole_ok relies on these positions.
    for (std::size_t cut = 0; cut <= good.size(); ++cut)
        contents.emplace_back(good.begin(), good.begin() + static_cast<long>(cut));
    contents.push_back(joined({good, {0x00, 0x01}}));
    contents.push_back(joined({{0x00, 0x00, 0x00, 0x20, 0x00}, good}));  // a segment of no bytes first
    Bytes bad_type = good;
    // The first segment record takes 5 bytes of head and 700 of data, so index 705 is the type
    // byte of the second record.
    bad_type[705] = 0x07;
    contents.push_back(bad_type);
    for (std::size_t c = 0; c < contents.size(); ++c) {
        MachineCode whole;
        std::string whole_problem;
        const bool whole_ok = parse_machine_code(contents[c], whole, whole_problem);
        // Just two contents are valid: the uncut one and, two places later, the one with an empty
        // segment in front. The one between has two bytes too many, and the last has the bad
        // record type.
        EXPECT_EQ(whole_ok, c == good.size() || c == good.size() + 2) << c;
        // A record head has 5 bytes. Pieces of 1, 2 and 4 split it, 5 fits it exactly, 6 runs over
        // into the data, and 255 leaves a long segment spread over several pieces.
        for (std::size_t piece : {1u, 2u, 4u, 5u, 6u, 255u}) {
            SCOPED_TRACE("content " + std::to_string(c) + " in pieces of " + std::to_string(piece));
            SegmentKeeper keeper;
            // Empty content never reaches feed, so finish alone has to report the missing end
            // record. The last piece is shortened to what is left, as subspan must not go past the
            // end.
            for (std::size_t at = 0; at < contents[c].size(); at += piece)
                keeper.feed(ByteView(contents[c]).subspan(at, std::min(piece, contents[c].size() - at)));
            uint16_t start = 0;
            std::string problem;
            ASSERT_EQ(keeper.finish(start, problem), whole_ok);
            EXPECT_EQ(problem, whole_problem);
            // For refused content only the verdict and the message have to agree; the segments
            // told before the fault are not compared.
            if (!whole_ok)
                continue;
            EXPECT_EQ(start, whole.start_address);
            ASSERT_EQ(keeper.code.segments.size(), whole.segments.size());
            for (std::size_t i = 0; i < whole.segments.size(); ++i) {
                EXPECT_EQ(keeper.code.segments[i].load_address, whole.segments[i].load_address);
                EXPECT_EQ(keeper.code.segments[i].bytes, whole.segments[i].bytes);
            }
        }
    }
}

// ---- tapes

TEST(TapeBlocks, HaveLeaderSyncTypeLengthPayloadAndChecksum)
{
    Bytes tape;
    append_tape_block(tape, tape_block_data, Bytes{0x01, 0x02, 0x03});
    // The length byte counts the payload plus 2, so 3 bytes give 0x05. The checksum brings the
    // payload's sum to zero modulo 256: 1 + 2 + 3 = 6, and 0x100 - 6 = 0xFA. Type and length are
    // not part of the sum.
    EXPECT_EQ(tape, joined({leader(), {0x3C, 0x5A, 0x01, 0x05, 0x01, 0x02, 0x03, 0xFA}}));
    tape.clear();
    append_tape_block(tape, tape_block_end, {});
    EXPECT_EQ(tape, joined({leader(), {0x3C, 0x5A, 0xFF, 0x02, 0x00}}));
    // A sum of 0x100 is zero in eight bits, so its checksum is zero too.
    EXPECT_EQ(tape_checksum(Bytes{0x80, 0x80}), 0x00);
    EXPECT_EQ(tape_checksum(Bytes{0xFF}), 0x01);
}

TEST(TapeBlocks, AFullBlockOf254BytesHasLengthByteZero)
{
    Bytes tape;
    const Bytes payload = random_bytes(254, 2);
    append_tape_block(tape, tape_block_data, payload);
    ASSERT_EQ(tape.size(), 16u + 4 + 254 + 1);
    // Index 19 follows 16 leader bytes, two sync bytes and the type. 254 + 2 is 256, which the
    // byte holds as 0, so a reader has to take 0 as the longest block and not as an empty one.
    EXPECT_EQ(tape[19], 0x00);
    const TapeListing listing = read_tape(tape);
    ASSERT_EQ(listing.blocks.size(), 1u);
    EXPECT_EQ(listing.blocks[0].payload, payload);
    EXPECT_TRUE(listing.blocks[0].checksum_ok);
}

TEST(TapeFiles, HeaderBlockHoldsNameExtensionTypeAndMode)
{
    Bytes tape;
    append_tape_file(tape, header_named("hello.bas", file_type_basic, file_mode_text), Bytes{'1', '0'});
    // Eight bytes of name, three of extension, then type and mode make 13 bytes, hence the length
    // byte 15 in the expected block.
    const Bytes header_payload = {'H', 'E', 'L', 'L', 'O', ' ', ' ', ' ', 'B', 'A', 'S', 0x00, 0xFF};
    const Bytes expected = joined({leader(), {0x3C, 0x5A, 0x00, 15}, header_payload, {tape_checksum(header_payload)},
                                   leader(), {0x3C, 0x5A, 0x01, 4, '1', '0', tape_checksum(Bytes{'1', '0'})},
                                   leader(), {0x3C, 0x5A, 0xFF, 2, 0x00}});
    EXPECT_EQ(tape, expected);
}

TEST(TapeFiles, RoundTripForContentSizesAroundBlockBoundaries)
{
    // A data block carries up to 254 bytes, so the sizes lie at and next to one and two full
    // blocks. An empty file has no data block at all, only a header and an end block.
    for (std::size_t size : {0u, 1u, 253u, 254u, 255u, 508u, 509u, 5000u}) {
        SCOPED_TRACE(size);
        Bytes tape;
        const Bytes content = random_bytes(size, static_cast<uint32_t>(size));
        append_tape_file(tape, header_named("first.dat", file_type_data), content);
        // A second file follows directly, so reading one byte too many or too few at the end of
        // the first would show up here.
        append_tape_file(tape, header_named("second"), Bytes{7});
        const TapeListing listing = read_tape(tape);
        EXPECT_TRUE(listing.problems.empty());
        ASSERT_EQ(listing.files.size(), 2u);
        EXPECT_EQ(listing.files[0].content, content);
        // This is a division rounded up: 254 bytes give 507 / 254 = 1 block, 255 give 508 / 254 =
        // 2, and 0 gives 0.
        EXPECT_EQ(listing.files[0].data_blocks, static_cast<int>((size + 253) / 254));
        EXPECT_EQ(file_name_text(listing.files[0].header), "FIRST.DAT");
        EXPECT_EQ(listing.files[0].header.file_type, file_type_data);
        EXPECT_TRUE(listing.files[0].complete);
        EXPECT_TRUE(listing.files[0].checksums_ok);
        EXPECT_EQ(listing.files[1].content, Bytes{7});
        // The first file adds its header and end block to its data blocks; the second has a
        // header, one data block and an end.
        EXPECT_EQ(listing.blocks.size(), listing.files[0].data_blocks + 2u + 3u);
    }
}

TEST(TapeFiles, ProblemsAreFoundAndReported)
{
    Bytes good;
    append_tape_file(good, header_named("a.bin"), random_bytes(300, 3));

    Bytes bad_checksum = good;
    // The header block takes 34 bytes and the next leader and block head 20 more, so this is
    // payload byte 10 of the data block, at index 64. Flipping one bit always changes an eight-bit
    // sum.
    bad_checksum[16 + 4 + 13 + 1 + 16 + 4 + 10] ^= 0x40;  // a byte of the first data block
    // Six of the 16 leader bytes remain. That is reported, yet the file behind it is still read in
    // full.
    Bytes short_leader(good.begin() + 10, good.end());
    Bytes stray = joined({{0x12, 0x34}, good});
    Bytes data_first;
    append_tape_block(data_first, tape_block_data, Bytes{1, 2});
    data_first.insert(data_first.end(), good.begin(), good.end());
    // An end block has no payload, so it is 16 + 4 + 1 = 21 bytes long; removing these leaves a
    // file that is never closed properly.
    Bytes no_end(good.begin(), good.end() - 21);
    // The length byte counts 2 more than the payload, so 1 is below the smallest possible value.
    // The reader has to find the good file after it.
    Bytes length_one = joined({leader(), {0x3C, 0x5A, 0x01, 0x01}, good});
    Bytes unknown_type;
    append_tape_block(unknown_type, 0x42, Bytes{1});
    Bytes trailing = joined({good, {0x99}});

    struct Case {
        const char* what;
        // This is a reference on purpose: the loop recognises the tape with the unknown type by
        // its data pointer, which a copy would not share.
        const Bytes& tape;
        bool file_ok;
    } const cases[] = {
        {"bad checksum", bad_checksum, false}, {"short leader", short_leader, true},
        {"stray bytes", stray, true},          {"data before a header", data_first, true},
        {"no end block", no_end, false},       {"length byte 1", length_one, true},
        {"unknown type", unknown_type, true},  {"trailing byte", trailing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TapeListing listing = read_tape(c.tape);
        EXPECT_FALSE(listing.problems.empty());
        // This tape holds one block of an unknown type and no file, so there is nothing more to
        // look at than the problem.
        if (c.tape.data() == unknown_type.data())
            continue;
        ASSERT_FALSE(listing.files.empty());
        const TapeFile& file = listing.files.back();
        EXPECT_EQ(file.complete && file.checksums_ok, c.file_ok);
    }
    // The undamaged tape gives no problem, so the reports above come from the damage and not from
    // the tape they started with.
    EXPECT_TRUE(read_tape(good).problems.empty());
}

TEST(TapeFiles, EveryTruncationAndRandomImagesAreReadWithoutHarm)
{
    Bytes good;
    append_tape_file(good, header_named("a.bin"), random_bytes(600, 4));
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        const TapeListing listing = read_tape(ByteView(good.data(), cut));
        // A cut inside the first leader leaves just a leader: nothing wrong.
        if (cut > 16) {
            EXPECT_FALSE(listing.problems.empty()) << cut;
        }
        // The last byte of the tape belongs to the end block, so even the longest cut must not
        // leave a file marked complete.
        for (const TapeFile& file : listing.files)
            EXPECT_FALSE(file.complete) << cut;
    }
    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i) {
        // The length can be 0. The loop below therefore tests k + 1 < size, since size - 1 would
        // wrap round for an empty image.
        Bytes bytes = random_bytes(random() % 600, static_cast<uint32_t>(i));
        // Sprinkle sync patterns so that blocks are found.
        for (std::size_t k = 0; k + 1 < bytes.size(); k += 1 + random() % 40) {
            bytes[k] = 0x3C;
            bytes[k + 1] = 0x5A;
        }
        const TapeListing listing = read_tape(bytes);
        // A block's offset is that of its first sync byte, and 4 bytes of sync, type and length
        // come before the payload. No block may claim payload that lies beyond the image.
        for (const TapeBlock& block : listing.blocks)
            EXPECT_LE(block.offset + 4 + block.payload.size(), bytes.size());
    }
}

// Keeps what a scan tells, as read_tape does, and checks that each file's
// payloads add up to its length.
class Collector : public TapeVisitor {
public:
    void block(const TapeBlock& block) override { listing.blocks.push_back(block); }
    // A file starts with length 0, and the content gathered for the one before is dropped here, so
    // files cannot run into each other.
    void file_opened(const TapeFile& file) override
    {
        EXPECT_EQ(file.content_length, 0u);
        content.clear();
    }
    void file_data(const TapeFile& file, ByteView payload) override
    {
        content.insert(content.end(), payload.begin(), payload.end());
        // The length already includes this payload when the call comes, so the bytes are added
        // first and compared afterwards.
        EXPECT_EQ(file.content_length, content.size());
    }
    void file_closed(const TapeFile& file) override
    {
        // A scan hands out the payloads but does not keep them in the file. The content gathered
        // here is put into the stored copy, so that it compares equal to the file read_tape gives.
        EXPECT_TRUE(file.content.empty());
        EXPECT_EQ(file.content_length, content.size());
        listing.files.push_back(file);
        listing.files.back().content = content;
    }
    void problem(const std::string& text) override { listing.problems.push_back(text); }
    // With the default of 0 the scan is never stopped and reads to the end of the source.
    bool done() const override { return stop_after_files > 0 && listing.files.size() >= stop_after_files; }

    TapeListing listing;
    Bytes content;
    std::size_t stop_after_files = 0;
};

// Gives `image` in pieces of `piece` bytes, counting what it gave.
TapeSource pieces_of(ByteView image, std::size_t piece, std::size_t& given)
{
    given = 0;
    // The source refers to the caller's counter and to bytes it does not own, so both must outlive
    // it. Once the image is used up, each further call returns an empty view.
    return [image, piece, &given]() {
        const ByteView next = image.subspan(given, std::min(piece, image.size() - given));
        given += next.size();
        return next;
    };
}

TEST(TapeStream, PiecesOfAnySizeReadAsTheWholeImage)
{
    Bytes good;
    append_tape_file(good, header_named("a.bin"), random_bytes(600, 6));
    append_tape_file(good, header_named("b.dat", file_type_data), random_bytes(254, 7));
    std::vector<Bytes> tapes;
    for (std::size_t cut = 0; cut <= good.size(); cut += 7)
        tapes.emplace_back(good.begin(), good.begin() + static_cast<long>(cut));
    // Each fault has a place of its own: two stray bytes in front, a block with length byte 1
    // followed by one stray byte, and two bytes at the end that look like the start of a leader
    // and a sync.
    Bytes damaged = joined({{0x55, 0x3C}, good, leader(), {0x3C, 0x5A, 0x01, 0x01, 0x3C}, good, {0x01, 0x3C}});
    // With two bytes in front, the first data block starts at offset 52 and its payload covers 56
    // to 309, so this flips a bit of the payload and spoils the checksum but not the block
    // structure.
    damaged[300] ^= 0x08;
    tapes.push_back(damaged);
    std::mt19937 random(8);
    for (int i = 0; i < 200; ++i) {
        Bytes bytes = random_bytes(random() % 900, static_cast<uint32_t>(i + 100));
        for (std::size_t k = 0; k + 1 < bytes.size(); k += 1 + random() % 60) {
            bytes[k] = 0x3C;
            bytes[k + 1] = 0x5A;
            // About half of the sync patterns get a known block type as well, so that files are
            // opened and continued and not just unknown blocks found. The bound keeps a byte for
            // the length behind the type.
            if (k + 3 < bytes.size() && random() % 2)
                bytes[k + 2] = static_cast<uint8_t>(random() % 2 ? tape_block_header : tape_block_data);
        }
        tapes.push_back(bytes);
    }
    for (std::size_t t = 0; t < tapes.size(); ++t) {
        const TapeListing whole = read_tape(tapes[t]);
        // 17 is one more than a leader, 275 is a full data block with its leader, and 4096 is
        // longer than any tape here, so that one comes in a single piece.
        for (std::size_t piece : {1u, 2u, 3u, 17u, 275u, 4096u}) {
            SCOPED_TRACE("tape " + std::to_string(t) + " in pieces of " + std::to_string(piece));
            Collector collector;
            std::size_t given = 0;
            scan_tape(pieces_of(tapes[t], piece, given), collector);
            EXPECT_EQ(collector.listing.blocks, whole.blocks);
            EXPECT_EQ(collector.listing.files, whole.files);
            EXPECT_EQ(collector.listing.problems, whole.problems);
        }
    }
    // The damaged tape: what each fault reads as.
    const TapeListing listing = read_tape(damaged);
    // The good part is 1048 bytes long, so the impossible block is at 2 + 1048 + 16 = 1066. Its
    // four bytes, the stray byte and a leader put the next block at 1066 + 5 + 16 = 1087.
    const std::vector<std::string> expected = {
        "2 stray bytes before the block at offset 18",
        "bad checksum in the block at offset 52",
        "the block at offset " + std::to_string(2 + good.size() + 16) + " has the impossible length byte 1",
        "1 stray bytes before the block at offset " + std::to_string(2 + good.size() + 16 + 5 + 16),
        "2 bytes after the last block (offset " + std::to_string(damaged.size() - 2) + ")",
    };
    EXPECT_EQ(listing.problems, expected);
    // The good part holds two files and is there twice. Only the first file has the bad checksum,
    // and its 600 bytes are still delivered in full.
    ASSERT_EQ(listing.files.size(), 4u);
    EXPECT_FALSE(listing.files[0].checksums_ok);
    EXPECT_EQ(listing.files[0].content_length, 600u);
    EXPECT_EQ(listing.files[0].content.size(), 600u);
}

TEST(TapeStream, AVisitorStopsTheReadingAfterTheBlockItWaitedFor)
{
    Bytes first;
    append_tape_file(first, header_named("a.bin"), random_bytes(300, 9));
    // The repeated file and the stray last byte are there to be missed: reading on would add
    // blocks and a problem to the listing.
    Bytes tape = joined({first, first, {0x42}});
    for (std::size_t piece : {1u, 100u}) {
        SCOPED_TRACE(piece);
        Collector collector;
        collector.stop_after_files = 1;
        std::size_t given = 0;
        scan_tape(pieces_of(tape, piece, given), collector);
        ASSERT_EQ(collector.listing.files.size(), 1u);
        EXPECT_TRUE(collector.listing.files[0].complete);
        EXPECT_EQ(collector.listing.blocks.size(), 4u);
        EXPECT_TRUE(collector.listing.problems.empty());
        // nothing past the first file's end block was asked for but the rest of a piece
        EXPECT_GE(given, first.size());
        // The first file is 397 bytes long. Pieces of 1 must stop at exactly 397, and pieces of
        // 100 at 400.
        EXPECT_LT(given, first.size() + piece);
    }
}

// ---- disks

Bytes expected_formatted_face()
{
    // A face is 80 tracks of 16 sectors of 256 bytes. Track 20 starts at 20 * 4096 = 81920 and is
    // filled with 0xFF before the table in its second sector is written over it.
    Bytes bytes(327680, 0xE5);
    std::fill(bytes.begin() + 81920, bytes.begin() + 81920 + 4096, 0xFF);
    uint8_t* table = bytes.data() + 82176;
    // Byte 0 is not an entry; block n has its entry at n + 1. A track holds two blocks, so entries
    // 41 and 42 are track 20 itself and are reserved, as are those from 161 on, past the last
    // block, 159.
    table[0] = 0x00;
    for (int i = 1; i <= 40; ++i) table[i] = 0xFF;
    table[41] = table[42] = 0xFE;
    for (int i = 43; i <= 160; ++i) table[i] = 0xFF;
    for (int i = 161; i <= 255; ++i) table[i] = 0xFE;
    return bytes;
}

constexpr std::size_t table_offset = 82176;
// The sector after the table. The directory runs from here to the end of track 20, in entries of
// 32 bytes.
constexpr std::size_t directory_offset = 82432;

TEST(DiskFaces, AFormattedFaceHasTheFormatLayout)
{
    EXPECT_EQ(formatted_face(), expected_formatted_face());
    // The arguments are face, track and sector; faces and tracks count from 0 but sectors from 1,
    // so sector 2 of track 20 is at 81920 + 256.
    EXPECT_EQ(sector_offset(1, 0, 1), 327680);
    EXPECT_EQ(sector_offset(0, 20, 2), 82176);
    EXPECT_EQ(sector_offset(3, 79, 16), 4 * 327680 - 256);
    // Of the 160 blocks, the two of track 20 are reserved, which leaves 158.
    EXPECT_EQ(free_blocks(formatted_face()), 158);
    std::vector<DirectoryEntry> entries;
    std::string problem;
    ASSERT_TRUE(list_directory(formatted_face(), entries, problem));
    EXPECT_TRUE(entries.empty());
}

TEST(DiskFaces, AFileTakesBlocksChainedInTheAllocationTable)
{
    Bytes face = formatted_face();
    DirectoryEntry entry;
    entry.header = header_named("prog.bin");
    entry.comment = {'D', 'E', 'M', 'O', ' ', ' ', ' ', ' '};
    entry.date = {5, 3, 24};
    const Bytes content = random_bytes(3000, 6);
    std::string problem;
    ASSERT_TRUE(add_disk_file(face, entry, content, problem)) << problem;

    // Blocks 0 and 1: track 0, sectors 1-8 then 9-16; the last uses 4
    // sectors, 184 bytes of the fourth.
    EXPECT_EQ(face[table_offset + 1], 0x01);
    EXPECT_EQ(face[table_offset + 2], 0xC4);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), face.begin()));
    // The 3000 bytes end within the twelfth sector, which is filled up with zeros to 3072. The
    // four sectors of the block that are not used keep the format's fill byte.
    EXPECT_TRUE(std::all_of(face.begin() + 3000, face.begin() + 3072, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(face.begin() + 3072, face.begin() + 4096, [](uint8_t b) { return b == 0xE5; }));
    const Bytes entry_bytes(face.begin() + directory_offset, face.begin() + directory_offset + 32);
    // After name and extension come type, mode, first block, the number of bytes in the last
    // sector as two bytes with the high one first (0, 184), comment, date and five zeros.
    EXPECT_EQ(entry_bytes, (Bytes{'P', 'R', 'O', 'G', ' ', ' ', ' ', ' ', 'B', 'I', 'N', 0x02, 0x00, 0x00, 0x00, 184,
                                  'D', 'E', 'M', 'O', ' ', ' ', ' ', ' ', 5, 3, 24, 0, 0, 0, 0, 0}));
    // The next slot still has its fill byte, so adding one file writes one entry only.
    EXPECT_EQ(face[directory_offset + 32], 0xFF);
    EXPECT_EQ(free_blocks(face), 156);

    std::vector<DirectoryEntry> entries;
    ASSERT_TRUE(list_directory(face, entries, problem));
    ASSERT_EQ(entries.size(), 1u);
    Bytes back;
    ASSERT_TRUE(read_disk_file(face, entries[0], back, problem)) << problem;
    EXPECT_EQ(back, content);
    EXPECT_EQ(entries[0].comment, entry.comment);
    EXPECT_EQ(entries[0].date, entry.date);
}

TEST(DiskFaces, FilesOfEverySizeRoundTrip)
{
    Bytes face = formatted_face();
    const std::size_t sizes[] = {0, 1, 255, 256, 257, 2047, 2048, 2049, 40000, 100000};
    std::string problem;
    for (std::size_t size : sizes) {
        DirectoryEntry entry;
        entry.header = header_named(("f" + std::to_string(size)).c_str());
        ASSERT_TRUE(add_disk_file(face, entry, random_bytes(size, static_cast<uint32_t>(size)), problem)) << problem;
    }
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        DirectoryEntry entry;
        ASSERT_TRUE(find_disk_file(face, header_named(("f" + std::to_string(size)).c_str()), entry, problem));
        Bytes back;
        ASSERT_TRUE(read_disk_file(face, entry, back, problem)) << problem;
        EXPECT_EQ(back, random_bytes(size, static_cast<uint32_t>(size)));
        // A full last sector counts as 256 and not 0: 256 bytes give 255 % 256 + 1 = 256, and 257
        // give 1. Size 0 is taken apart, because size - 1 would wrap round.
        const uint16_t expected_last = size == 0 ? 0 : static_cast<uint16_t>((size - 1) % 256 + 1);
        EXPECT_EQ(entry.last_sector_bytes, expected_last);
    }
    // No file touches track 20.
    const Bytes formatted = formatted_face();
    EXPECT_TRUE(std::equal(face.begin() + 81920, face.begin() + 82176, formatted.begin() + 81920));
    // The table entries past the last block must stay reserved, whatever was allocated.
    EXPECT_TRUE(std::equal(face.begin() + 82176 + 161, face.begin() + 82432, formatted.begin() + 82176 + 161));
}

TEST(DiskFaces, AddingRefusesDuplicatesAFullDirectoryAndAFullFace)
{
    Bytes face = formatted_face();
    std::string problem;
    DirectoryEntry entry;
    entry.header = header_named("a.bin");
    ASSERT_TRUE(add_disk_file(face, entry, Bytes{1}, problem));
    // A refused add must leave the face exactly as it was, with no blocks taken and no entry
    // begun, so the whole image is compared.
    const Bytes before = face;
    EXPECT_FALSE(add_disk_file(face, entry, Bytes{2}, problem));
    EXPECT_EQ(face, before);

    // 157 free blocks of 2048 bytes: one byte more does not fit.
    entry.header = header_named("big");
    EXPECT_FALSE(add_disk_file(face, entry, Bytes(157 * 2048 + 1), problem));
    EXPECT_EQ(face, before);
    EXPECT_TRUE(add_disk_file(face, entry, Bytes(157 * 2048), problem)) << problem;
    EXPECT_EQ(free_blocks(face), 0);

    Bytes many = formatted_face();
    // The directory has 14 sectors of eight entries, so 112 files fill it.
    for (int i = 0; i < 112; ++i) {
        entry.header = header_named(("n" + std::to_string(i)).c_str());
        ASSERT_TRUE(add_disk_file(many, entry, {}, problem)) << i << problem;
    }
    entry.header = header_named("last");
    EXPECT_FALSE(add_disk_file(many, entry, {}, problem));
    EXPECT_NE(problem.find("full"), std::string::npos);
    Bytes not_a_face(1000);
    EXPECT_FALSE(add_disk_file(not_a_face, entry, {}, problem));
}

TEST(DiskFaces, DeletingFreesTheBlocksAndMarksTheEntry)
{
    Bytes face = formatted_face();
    std::string problem;
    DirectoryEntry entry;
    entry.header = header_named("a.bin");
    ASSERT_TRUE(add_disk_file(face, entry, Bytes(5000, 1), problem));
    entry.header = header_named("b.bin");
    ASSERT_TRUE(add_disk_file(face, entry, Bytes(10, 2), problem));
    ASSERT_TRUE(delete_disk_file(face, header_named("a.bin"), problem));
    // A deleted entry starts with 0x00, unlike the 0xFF of a slot not used so far. The listing has
    // to skip it and still go on to b.bin behind it.
    EXPECT_EQ(face[directory_offset], 0x00);
    EXPECT_EQ(face[table_offset + 1], 0xFF);
    EXPECT_EQ(face[table_offset + 2], 0xFF);
    EXPECT_EQ(face[table_offset + 3], 0xFF);
    EXPECT_EQ(free_blocks(face), 157);
    std::vector<DirectoryEntry> entries;
    ASSERT_TRUE(list_directory(face, entries, problem));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(file_name_text(entries[0].header), "B.BIN");
    EXPECT_FALSE(delete_disk_file(face, header_named("a.bin"), problem));
    // The freed slot and blocks are used again.
    entry.header = header_named("c.bin");
    ASSERT_TRUE(add_disk_file(face, entry, Bytes(3, 3), problem));
    // The entry is filled in again from the face, so slot and first block are what was stored and
    // not values left from the add.
    ASSERT_TRUE(find_disk_file(face, header_named("c.bin"), entry, problem));
    EXPECT_EQ(entry.slot, 0);
    EXPECT_EQ(entry.first_block, 0);
}

TEST(DiskFaces, BrokenChainsAreReportedNotFollowed)
{
    Bytes good = formatted_face();
    std::string problem;
    DirectoryEntry entry;
    entry.header = header_named("a.bin");
    ASSERT_TRUE(add_disk_file(good, entry, Bytes(5000, 1), problem));  // blocks 0 -> 1 -> 2 ($C2)
    // Each case replaces one byte of a good face. Table offsets 2 and 3 are the entries of blocks
    // 1 and 2; in the directory entry, byte 13 is the first block and byte 14 the high byte of the
    // last sector's length.
    struct Case {
        const char* what;
        std::size_t offset;
        uint8_t value;
    } const cases[] = {
        {"loop", table_offset + 2, 0x00},        {"free block", table_offset + 2, 0xFF},
        {"reserved block", table_offset + 2, 0xFE}, {"past the face", table_offset + 2, 0xA0},
        {"nine sectors", table_offset + 3, 0xC9}, {"no sector", table_offset + 3, 0xC0},
        {"first block past the face", directory_offset + 13, 200},
        {"last sector over 256 bytes", directory_offset + 14, 0x02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes face = good;
        face[c.offset] = c.value;
        std::vector<DirectoryEntry> entries;
        // Listing does not follow the chains, so it still succeeds on a damaged face; the fault
        // comes up when the file is read.
        ASSERT_TRUE(list_directory(face, entries, problem));
        ASSERT_EQ(entries.size(), 1u);
        Bytes content;
        // The message is emptied first, so that the check below sees one written by this read.
        problem.clear();
        EXPECT_FALSE(read_disk_file(face, entries[0], content, problem));
        EXPECT_FALSE(problem.empty());
    }
}

TEST(DiskFaces, RandomFacesAreReadWithoutHarm)
{
    std::mt19937 random(7);
    std::string problem;
    for (int i = 0; i < 200; ++i) {
        Bytes face = formatted_face();
        // Random directory and allocation table.
        for (std::size_t k = table_offset; k < table_offset + 256 * 15; ++k)
            if (random() % 4 == 0)
                face[k] = static_cast<uint8_t>(random());
        std::vector<DirectoryEntry> entries;
        ASSERT_TRUE(list_directory(face, entries, problem));
        for (const DirectoryEntry& entry : entries) {
            Bytes content;
            if (read_disk_file(face, entry, content, problem)) {
                // A chain can use each of the 160 blocks once at most, so a longer result would
                // mean that a loop had been followed.
                EXPECT_LE(content.size(), 160u * 2048u);
            }
        }
        DirectoryEntry entry;
        entry.header = header_named("new.bin");
        // Both results are ignored, as a random face may be full or hold no such file. What counts
        // is that neither call changes the size of the image.
        add_disk_file(face, entry, Bytes(3000, 9), problem);
        delete_disk_file(face, entry.header, problem);
        EXPECT_EQ(face.size(), 327680u);
    }
}

// ---- cartridges

TEST(CartridgeHeaders, HoldNameChecksumAndStartAddress)
{
    Bytes image(16384, 0xFF);
    std::string problem;
    ASSERT_TRUE(write_cartridge_header(image, "AB", 0x1234, problem)) << problem;
    // The header is the last 32 bytes of the 16384: the name, an end mark 0x04, zeros up to byte
    // 28, then the checksum and the start address, both high byte first.
    Bytes header(image.begin() + 0x3FE0, image.end());
    Bytes expected(32, 0x00);
    expected[0] = 'A';
    expected[1] = 'B';
    expected[2] = 0x04;
    // 65 + 66 + 4 = 135, so the checksum bytes are 0x00 and 0x87.
    const unsigned sum = 'A' + 'B' + 0x04;
    expected[28] = static_cast<uint8_t>(sum >> 8);
    expected[29] = static_cast<uint8_t>(sum);
    expected[30] = 0x12;
    expected[31] = 0x34;
    EXPECT_EQ(header, expected);
    EXPECT_TRUE(std::all_of(image.begin(), image.begin() + 0x3FE0, [](uint8_t b) { return b == 0xFF; }));

    CartridgeHeader read;
    ASSERT_TRUE(read_cartridge_header(image, read, problem));
    EXPECT_EQ(read.name, "AB");
    EXPECT_TRUE(read.name_ended);
    EXPECT_TRUE(read.checksum_ok);
    EXPECT_EQ(read.start_address, 0x1234);

    // One changed letter makes the sum 136 where 135 is stored. Reading still succeeds, and the
    // mismatch shows in checksum_ok alone.
    image[0x3FE1] = 'C';
    ASSERT_TRUE(read_cartridge_header(image, read, problem));
    EXPECT_FALSE(read.checksum_ok);
}

TEST(CartridgeHeaders, ChecksumIsASixteenBitSum)
{
    Bytes image(16384, 0x00);
    std::string problem;
    ASSERT_TRUE(write_cartridge_header(image, std::string(24, '~'), 0, problem));
    // The longest name, 24 characters, gives 3028, which would not fit in eight bits.
    EXPECT_EQ(cartridge_checksum(image), 24 * 0x7E + 0x04);
    // The sum covers the 28 bytes before the checksum, so the fill stops at 0x3FFC, short of
    // checksum and start address.
    std::fill(image.begin() + 0x3FE0, image.begin() + 0x3FFC, 0xFF);
    EXPECT_EQ(cartridge_checksum(image), (28 * 0xFF) & 0xFFFF);
}

TEST(CartridgeHeaders, BadNamesAndSmallImagesAreRefused)
{
    std::string problem;
    Bytes image(16384);
    EXPECT_FALSE(write_cartridge_header(image, std::string(25, 'A'), 0, problem));
    EXPECT_FALSE(write_cartridge_header(image, "A\nB", 0, problem));
    // One byte less than a full image is already refused, both for writing and for reading.
    Bytes small(16383);
    EXPECT_FALSE(write_cartridge_header(small, "A", 0, problem));
    CartridgeHeader header;
    EXPECT_FALSE(read_cartridge_header(small, header, problem));
    // A name without its end is reported.
    std::fill(image.begin() + 0x3FE0, image.end(), 'X');
    ASSERT_TRUE(read_cartridge_header(image, header, problem));
    EXPECT_FALSE(header.name_ended);
    // Without an end mark the reader stops after 25 characters: the 24 a name may have and the
    // place where the mark should be at the latest.
    EXPECT_EQ(header.name.size(), 25u);
}

}  // namespace
