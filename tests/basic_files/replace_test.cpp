// Writing a disk file from BASIC is all or nothing, for a new file as for
// one that replaces a file of the same name (SAVE over a program, SAVE ,A
// over a tokenized one, SAVEM, OPEN "O" over a data file; the same with no
// file of that name before): the disk image is looked at after every sector
// the disk service moves while the file is written, and at each of those
// moments it holds the old file (or, for a new one, no file of that name) or
// the new one, whole; the machine stopped dead at random moments and started
// again loads one of the two, and the blocks such a stop leaves are free
// again at the next file written. A disk without room for both gives Disk
// full and keeps the old file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "machine/reset.h"
#include "services/disk.h"
#include "services/formats/disk.h"
#include "services/formats/names.h"
#include "shell/audio.h"
#include "shell/settings.h"
#include "host_files.h"
#include "support/basic_session.h"
#include "tools/headless/headless.h"
#include "tools/headless/screen_text.h"

namespace {

// A program of about `lines` lines of 80 characters: some 5 KB for 60.
std::vector<std::string> program(int lines, const std::string& word)
{
    std::vector<std::string> text;
    for (int n = 1; n <= lines; ++n)
        text.push_back(std::to_string(n * 10) + " PRINT \"" + word + " " + std::to_string(n) + "\";" +
                       std::string(60, static_cast<char>('A' + n % 26)));
    return text;
}

// The disk service's position in the image moves with every sector it
// reads or writes, which is when the image may have changed; a sector
// written where the last one was read (a directory sector read, changed
// and written back) leaves it where it was, so the sector before it is
// looked at too, in the image mapped into memory (the service's writes
// show there at once).
long disk_position = -1;
const uint8_t* mapped_image = nullptr;
std::size_t mapped_size = 0;
std::array<uint8_t, 256> sector_before{};
bool disk_moved()
{
    const long now = disk_file ? std::ftell(disk_file) : -1;
    const bool inside = mapped_image && now >= 256 && static_cast<std::size_t>(now) <= mapped_size;
    const uint8_t* before = inside ? mapped_image + now - 256 : nullptr;
    if (now == disk_position && (!before || std::equal(sector_before.begin(), sector_before.end(), before)))
        return false;
    disk_position = now;
    if (before)
        std::copy_n(before, sector_before.size(), sector_before.begin());
    return true;
}

void unmap_image()
{
    if (mapped_image)
        munmap(const_cast<uint8_t*>(mapped_image), mapped_size);
    mapped_image = nullptr;
    mapped_size = 0;
}

void map_image(const std::filesystem::path& path)
{
    unmap_image();
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << path;
    struct stat status {};
    fstat(fd, &status);
    void* at = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(at, MAP_FAILED) << path;
    mapped_image = static_cast<const uint8_t*>(at);
    mapped_size = static_cast<std::size_t>(status.st_size);
}

class ReplacedFiles : public BasicSession {
protected:
    bool english() const override { return true; }
    void SetUp() override
    {
        BasicSession::SetUp();
        settings.disk_write_protect = 0;
    }
    void TearDown() override
    {
        unmap_image();
        {
            EmulationLock lock;
            open_disk("none");
        }
        settings = Settings{};
        BasicSession::TearDown();
    }

    void use_image(const Bytes& image)
    {
        put_file(media("d.fd"), image);
        map_image(media("d.fd"));
        EmulationLock lock;
        open_disk("d.fd");
    }
    Bytes image()
    {
        {
            EmulationLock lock;
            if (disk_file)
                std::fflush(disk_file);
        }
        return file_bytes(media("d.fd"));
    }

    // Whether the image holds a file `name` and its content, or a failure
    // naming what is wrong with the face or the file (named twice, a chain
    // that cannot be read).
    static ::testing::AssertionResult file_state(const Bytes& face, const std::string& name, bool& present,
                                                 Bytes& content)
    {
        std::string problem;
        FileHeader header;
        if (!check_face(face, problem))
            return ::testing::AssertionFailure() << "damaged face: " << problem;
        std::vector<DirectoryEntry> entries;
        if (!parse_file_name(name, header, problem) || !list_directory(face, entries, problem))
            return ::testing::AssertionFailure() << name << ": " << problem;
        int same = 0;
        for (const DirectoryEntry& e : entries)
            if (file_name_text(e.header) == file_name_text(header)) {
                ++same;
                if (!read_disk_file(face, e, content, problem))
                    return ::testing::AssertionFailure() << name << ": " << problem;
            }
        if (same > 1)
            return ::testing::AssertionFailure() << name << " is in the directory " << same << " times";
        present = same == 1;
        return ::testing::AssertionSuccess();
    }
    // The content of the file `name` on the image, or a failure naming what
    // is wrong with the face or the file, or that it is not there.
    static ::testing::AssertionResult file_of(const Bytes& face, const std::string& name, Bytes& content)
    {
        bool present = false;
        ::testing::AssertionResult state = file_state(face, name, present, content);
        if (state && !present)
            return ::testing::AssertionFailure() << "no file " << name;
        return state;
    }
    static int blocks_of(std::size_t bytes) { return std::max(1, static_cast<int>((bytes + 2047) / 2048)); }

    // Runs `statement`, which writes `name` on the image `before` as
    // `new_content`, over a file holding `old_content` (none of that name
    // when it is null): after every move of the disk service the image holds
    // the old file (no file) or the new one, whole, and once the new one,
    // never the old again. The number of moves.
    int watch_writing(const Bytes& before, const std::string& statement, const std::string& name,
                      const Bytes* old_content, const Bytes& new_content)
    {
        use_image(before);
        const unsigned asked = prompts();
        queue_keys(statement + "\n");
        disk_position = -1;
        int moves = 0;
        bool new_seen = false;
        while (headless_run_until(disk_moved, 600)) {
            ++moves;
            bool present = false;
            Bytes content;
            const Bytes now = image();
            const ::testing::AssertionResult readable = file_state(now, name, present, content);
            EXPECT_TRUE(readable) << statement << " after move " << moves;
            const bool is_old = old_content ? present && content == *old_content : !present;
            const bool is_new = present && content == new_content;
            EXPECT_TRUE(is_old || is_new) << statement << " after move " << moves << ": "
                                          << (present ? std::to_string(content.size()) + " bytes" : "no file");
            EXPECT_FALSE(new_seen && is_old) << statement << ": the old file came back after move " << moves;
            if (!readable || !(is_old || is_new) || (new_seen && is_old))
                break;
            new_seen = new_seen || is_new;
        }
        EXPECT_NE(prompts(), asked) << screen();
        EXPECT_TRUE(new_seen) << statement;
        return moves;
    }

    // Stops the machine dead after `moves` moves of the disk service while
    // `statement` writes the program file `name` on `before` (over
    // `old_program`, or as a new file when it is null), powers it on again
    // and loads it with `load`: the program in memory is one of the two (as
    // saved tokenized), or, for a new file, LOAD finds none. Then a SAVE of
    // another file leaves no block lost: the face has as many free blocks
    // as its files leave.
    void kill_and_load(const Bytes& before, const std::string& statement, int moves, const std::string& name,
                       const std::string& load, const Bytes* old_program, const Bytes& new_program)
    {
        use_image(before);
        queue_keys(statement + "\n");
        disk_position = -1;
        for (int i = 0; i < moves; ++i)
            ASSERT_TRUE(headless_run_until(disk_moved, 600));
        const Bytes killed = image();
        {
            EmulationLock lock;
            open_disk("none");
            power_on();
        }
        run(50);
        start_basic();
        if (HasFatalFailure())
            return;
        use_image(killed);
        ASSERT_TRUE(enter(load, 6000));
        const std::string said = rows_before_prompt(0);
        Bytes loaded;
        for (uint16_t at = peek_word(txttab); at < peek_word(vartab); ++at)
            loaded.push_back(peek(at));
        // (the power-on speaks French)
        if (!old_program && said.find("Fichier introuvable") != std::string::npos) {
            EXPECT_EQ(loaded.size(), 2u) << "the empty program of a power-on";
        } else {
            EXPECT_EQ(said.find("rror"), std::string::npos) << screen();
            EXPECT_TRUE((old_program && loaded == *old_program) || loaded == new_program) << said
                << statement << " stopped after move " << moves << ": " << loaded.size() << " bytes loaded";
        }
        ASSERT_TRUE(enter("SAVE \"OTHER\""));
        const Bytes after = image();
        Bytes other, old_file, now_file;
        bool was_there = false, present = false;
        ASSERT_TRUE(file_of(after, "OTHER.BAS", other));
        ASSERT_TRUE(file_state(before, name, was_there, old_file));
        ASSERT_TRUE(file_state(after, name, present, now_file));
        EXPECT_EQ(free_blocks(after), free_blocks(before) + (was_there ? blocks_of(old_file.size()) : 0) -
                                          (present ? blocks_of(now_file.size()) : 0) - blocks_of(other.size()))
            << statement << " stopped after move " << moves << ": blocks lost";
    }

    static constexpr uint16_t txttab = 0x6840, vartab = 0x6842;

};

}  // namespace

TEST_F(ReplacedFiles, SavingAProgramLeavesNoFileTheOldOrTheNewWhole)
{
    std::mt19937 random(20);
    const auto old_program = program(70, "OLD"), new_program = program(85, "NEW");
    use_image(formatted_face());
    ASSERT_TRUE(enter_lines(old_program));
    ASSERT_TRUE(enter("SAVE \"X\""));
    ASSERT_TRUE(enter("SAVE \"X.TXT\",A"));
    ASSERT_TRUE(enter("SAVEM \"X\",&H7000,&H7FFF,&H7000"));
    const Bytes with_old = image();
    Bytes old_tokens, old_text, old_code;
    ASSERT_TRUE(file_of(with_old, "X.BAS", old_tokens));
    ASSERT_TRUE(file_of(with_old, "X.TXT", old_text));
    ASSERT_TRUE(file_of(with_old, "X.BIN", old_code));
    ASSERT_GT(old_tokens.size(), 5000u);
    // What the new program is as a file: saved once under other names.
    ASSERT_TRUE(enter("NEW"));
    ASSERT_TRUE(enter_lines(new_program));
    ASSERT_TRUE(enter("SAVE \"Y\""));
    ASSERT_TRUE(enter("SAVE \"Y.TXT\",A"));
    ASSERT_TRUE(enter("SAVEM \"Y\",&H7000,&H7FFF,&H7000"));
    Bytes new_tokens, new_text, new_code;
    ASSERT_TRUE(file_of(image(), "Y.BAS", new_tokens));
    ASSERT_TRUE(file_of(image(), "Y.TXT", new_text));
    ASSERT_TRUE(file_of(image(), "Y.BIN", new_code));
    ASSERT_NE(old_code, new_code);
    // The same files written where none of their names is: a face with
    // another file on it, so that the new one does not take the first entry
    // and blocks.
    Bytes without = formatted_face();
    {
        DirectoryEntry first;
        std::string problem;
        ASSERT_TRUE(parse_file_name("FIRST.DAT", first.header, problem));
        first.header.file_type = file_type_data;
        ASSERT_TRUE(add_disk_file(without, first, Bytes(3000, 'F'), problem)) << problem;
    }
    const struct {
        const char* statement;
        const char* name;
        const Bytes* old_content;  // null: a new file
        const Bytes& new_content;
        const char* load;  // a program to load back after a kill, or null
    } cases[] = {
        {"SAVE \"X\"", "X.BAS", &old_tokens, new_tokens, "LOAD \"X\""},
        {"SAVE \"X.TXT\",A", "X.TXT", &old_text, new_text, "LOAD \"X.TXT\""},
        {"SAVEM \"X\",&H7000,&H7FFF,&H7000", "X.BIN", &old_code, new_code, nullptr},
        {"SAVE \"X\"", "X.BAS", nullptr, new_tokens, "LOAD \"X\""},
        {"SAVE \"X.TXT\",A", "X.TXT", nullptr, new_text, "LOAD \"X.TXT\""},
        {"SAVEM \"X\",&H7000,&H7FFF,&H7000", "X.BIN", nullptr, new_code, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.statement) + (c.old_content ? " over the old file" : " as a new file"));
        const Bytes& before = c.old_content ? with_old : without;
        const int moves = watch_writing(before, c.statement, c.name, c.old_content, c.new_content);
        Bytes content;
        ASSERT_TRUE(file_of(image(), c.name, content));
        EXPECT_EQ(content, c.new_content);
        // The old blocks are free again: the image has as many free blocks as
        // it had with the new file saved alone.
        EXPECT_EQ(free_blocks(image()) - free_blocks(before),
                  (c.old_content ? blocks_of(c.old_content->size()) : 0) - blocks_of(c.new_content.size()));
        ASSERT_GT(moves, 20);
        if (!c.load)
            continue;
        for (int kill = 0; kill < 3; ++kill) {
            ASSERT_TRUE(enter("NEW"));
            ASSERT_TRUE(enter_lines(new_program));
            kill_and_load(before, c.statement, std::uniform_int_distribution<int>(1, moves - 1)(random), c.name,
                          c.load, c.old_content ? &old_tokens : nullptr, new_tokens);
        }
        ASSERT_TRUE(enter("NEW"));
        ASSERT_TRUE(enter_lines(new_program));
    }
}

TEST_F(ReplacedFiles, OpeningADataFileToWriteLeavesNoFileTheOldOrTheNewWhole)
{
    const std::vector<std::string> writer = {
        "10 OPEN \"O\",#1,\"SCORES\"",
        "20 FOR I=1 TO N:PRINT #1,\"LINE\";I;STRING$(40,W$):NEXT",
        "30 CLOSE #1",
    };
    const Bytes empty = formatted_face();
    use_image(empty);
    ASSERT_TRUE(enter_lines(writer));
    ASSERT_TRUE(enter("5 N=120:W$=\"O\""));
    ASSERT_TRUE(enter("RUN", 6000));
    const Bytes with_old = image();
    Bytes old_content;
    ASSERT_TRUE(file_of(with_old, "SCORES.DAT", old_content));
    ASSERT_TRUE(enter("5 N=150:W$=\"N\""));
    ASSERT_TRUE(enter("RUN", 6000));
    Bytes new_content;
    ASSERT_TRUE(file_of(image(), "SCORES.DAT", new_content));
    ASSERT_NE(new_content, old_content);
    for (const Bytes* old : std::initializer_list<const Bytes*>{&old_content, nullptr}) {
        SCOPED_TRACE(old ? "over the old file" : "as a new file");
        const Bytes& before = old ? with_old : empty;
        EXPECT_GT(watch_writing(before, "RUN", "SCORES.DAT", old, new_content), 20);
        // Stopped with STOP halfway, the disk still holds the old file (or
        // none); it is the new one once the program goes on and closes it.
        use_image(before);
        ASSERT_TRUE(enter("20 FOR I=1 TO N:PRINT #1,\"LINE\";I;STRING$(40,W$):IF I=70 THEN STOP"));
        ASSERT_TRUE(enter("22 NEXT"));
        ASSERT_TRUE(enter("RUN", 6000));
        bool present = false;
        Bytes content;
        ASSERT_TRUE(file_state(image(), "SCORES.DAT", present, content));
        EXPECT_EQ(present, old != nullptr);
        if (old) {
            EXPECT_EQ(content, *old);
        }
        ASSERT_TRUE(enter("CONT", 6000));
        ASSERT_TRUE(file_of(image(), "SCORES.DAT", content));
        EXPECT_EQ(content, new_content);
        ASSERT_TRUE(enter("20 FOR I=1 TO N:PRINT #1,\"LINE\";I;STRING$(40,W$):NEXT"));
        ASSERT_TRUE(enter("22"));
    }
}

// Blocks that no entry names are freed when a file is written, but never
// those of a file still being written on another channel, and none on a
// face where a chain is damaged (what follows the damage is left as it is).
TEST_F(ReplacedFiles, BlocksNoFileHoldsAreFreedButNotThoseOfFilesBeingWritten)
{
    const std::size_t fat = std::size_t(sector_offset(0, 20, 2));
    Bytes face = formatted_face();
    // Blocks 10 and 11 a chain that no entry names, as a stop leaves it.
    face[fat + 1 + 10] = 11;
    face[fat + 1 + 11] = 0xC3;
    use_image(face);
    const int lost = free_blocks(face);
    ASSERT_TRUE(enter_lines({"10 OPEN \"O\",#1,\"LONG\"", "20 FOR I=1 TO 300:PRINT #1,I;STRING$(30,\"L\"):NEXT",
                             "30 SAVE \"SHORT\"", "40 FOR I=301 TO 400:PRINT #1,I;STRING$(30,\"L\"):NEXT",
                             "50 CLOSE #1"}));
    ASSERT_TRUE(enter("RUN", 6000));
    EXPECT_EQ(rows_before_prompt(0).find("rror"), std::string::npos) << screen();
    Bytes content, program_file;
    ASSERT_TRUE(file_of(image(), "LONG.DAT", content));
    std::string expected;
    for (int i = 1; i <= 400; ++i)
        expected += " " + std::to_string(i) + " " + std::string(30, 'L') + "\r";
    EXPECT_EQ(std::string(content.begin(), content.end()), expected);
    ASSERT_TRUE(file_of(image(), "SHORT.BAS", program_file));
    EXPECT_EQ(free_blocks(image()), lost + 2 - blocks_of(content.size()) - blocks_of(program_file.size()));
    // A face with a damaged file: the blocks no entry names stay taken.
    face = formatted_face();
    DirectoryEntry bad;
    std::string problem;
    ASSERT_TRUE(parse_file_name("BAD.DAT", bad.header, problem));
    bad.header.file_type = file_type_data;
    ASSERT_TRUE(add_disk_file(face, bad, Bytes(5000, 'B'), problem)) << problem;  // blocks 0, 1, 2
    face[fat + 1 + 1] = 0;                                                        // a loop
    face[fat + 1 + 10] = 0xC1;
    use_image(face);
    ASSERT_TRUE(enter("SAVE \"SHORT\""));
    const Bytes after = image();
    EXPECT_EQ(after[fat + 1 + 10], 0xC1);
    EXPECT_EQ(after[fat + 1 + 1], 0);
}

TEST_F(ReplacedFiles, WithoutRoomForBothTheOldFileStaysAndANewProgramLeavesNone)
{
    // A face with the old program and one more file that leaves 2 blocks.
    Bytes face = formatted_face();
    use_image(face);
    ASSERT_TRUE(enter_lines(program(60, "OLD")));
    ASSERT_TRUE(enter("SAVE \"X\""));
    face = image();
    Bytes old_content;
    ASSERT_TRUE(file_of(face, "X.BAS", old_content));
    DirectoryEntry filler;
    std::string problem;
    ASSERT_TRUE(parse_file_name("FILLER.DAT", filler.header, problem));
    filler.header.file_type = file_type_data;
    const int spare = 2;
    ASSERT_TRUE(add_disk_file(face, filler, Bytes(std::size_t(free_blocks(face) - spare) * 2048, 0x55), problem)) << problem;
    ASSERT_EQ(free_blocks(face), spare);
    use_image(face);
    ASSERT_TRUE(enter("NEW"));
    ASSERT_TRUE(enter_lines(program(60, "NEW")));
    EXPECT_EQ(output("SAVE \"X\""), "Disk full\n");
    Bytes content;
    ASSERT_TRUE(file_of(image(), "X.BAS", content));
    EXPECT_EQ(content, old_content);
    EXPECT_EQ(free_blocks(image()), spare);
    // A new program that does not fit leaves no part of itself.
    EXPECT_EQ(output("SAVE \"Y\""), "Disk full\n");
    bool present = true;
    ASSERT_TRUE(file_state(image(), "Y.BAS", present, content));
    EXPECT_FALSE(present);
    EXPECT_EQ(free_blocks(image()), spare);
    // The same for a data file written with PRINT #.
    ASSERT_TRUE(enter("NEW"));
    ASSERT_TRUE(enter_lines({"10 ON ERROR GOTO 100", "20 OPEN \"O\",#1,\"X.BAS\"",
                             "30 FOR I=1 TO 200:PRINT #1,STRING$(60,\"Z\"):NEXT", "40 CLOSE #1:END",
                             "100 PRINT \"ERR\";ERR:CLOSE #1:END"}));
    EXPECT_EQ(output("RUN", 6000), "ERR 61\n");
    ASSERT_TRUE(file_of(image(), "X.BAS", content));
    EXPECT_EQ(content, old_content);
    EXPECT_EQ(free_blocks(image()), spare);
}
