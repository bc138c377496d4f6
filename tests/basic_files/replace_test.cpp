// Replacing a disk file from BASIC (SAVE over a program, SAVE ,A over a
// tokenized one, OPEN "O" over a data file) is all or nothing: the disk
// image is looked at after every sector the disk service moves while the
// new file is written, and at each of those moments it holds the old file
// or the new one, whole; the machine stopped dead at random moments and
// started again loads one of the two. A disk without room for both gives
// Disk full and keeps the old file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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

// The disk service's position in the image: it moves with every sector read
// or written, which is when the image may have changed.
long disk_position = -1;
bool disk_moved()
{
    const long now = disk_file ? std::ftell(disk_file) : -1;
    if (now == disk_position)
        return false;
    disk_position = now;
    return true;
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

    // The content of the file `name` on the image, or a failure naming what
    // is wrong with the face or the file.
    static ::testing::AssertionResult file_of(const Bytes& face, const std::string& name, Bytes& content)
    {
        std::string problem;
        FileHeader header;
        DirectoryEntry entry;
        if (!check_face(face, problem))
            return ::testing::AssertionFailure() << "damaged face: " << problem;
        if (!parse_file_name(name, header, problem) || !find_disk_file(face, header, entry, problem) ||
            !read_disk_file(face, entry, content, problem))
            return ::testing::AssertionFailure() << name << ": " << problem;
        std::vector<DirectoryEntry> entries;
        list_directory(face, entries, problem);
        int same = 0;
        for (const DirectoryEntry& e : entries)
            same += file_name_text(e.header) == file_name_text(header);
        if (same != 1)
            return ::testing::AssertionFailure() << name << " is in the directory " << same << " times";
        return ::testing::AssertionSuccess();
    }

    // Runs `statement`, which replaces `name` on the image `before` (holding
    // `old_content`) with `new_content`: after every move of the disk
    // service the image holds one of the two. The number of moves.
    int watch_replacement(const Bytes& before, const std::string& statement, const std::string& name,
                          const Bytes& old_content, const Bytes& new_content)
    {
        use_image(before);
        const unsigned asked = prompts();
        queue_keys(statement + "\n");
        disk_position = -1;
        int moves = 0;
        bool new_seen = false;
        while (headless_run_until(disk_moved, 600)) {
            ++moves;
            Bytes content;
            const Bytes now = image();
            EXPECT_TRUE(file_of(now, name, content)) << statement << " after move " << moves;
            const bool is_old = content == old_content, is_new = content == new_content;
            EXPECT_TRUE(is_old || is_new) << statement << " after move " << moves << ": " << content.size() << " bytes";
            EXPECT_FALSE(new_seen && is_old) << statement << ": the old file came back after move " << moves;
            new_seen = new_seen || is_new;
            if (::testing::Test::HasFailure())
                break;
        }
        EXPECT_NE(prompts(), asked) << screen();
        return moves;
    }

    // Stops the machine dead after `moves` moves of the disk service while
    // `statement` replaces the file, powers it on again and loads it with
    // `load`: the program in memory is one of the two (as saved tokenized).
    void kill_and_load(const Bytes& before, const std::string& statement, int moves, const std::string& load,
                       const Bytes& old_program, const Bytes& new_program)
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
        type("0", 0);
        bool started = false;
        for (int frame = 0; frame < 400 && !started; ++frame) {
            run(1);
            started = prompts() == 1 && screen_row(2) == "Ok";
        }
        ASSERT_TRUE(started) << screen();
        use_image(killed);
        ASSERT_TRUE(enter(load, 6000));
        EXPECT_EQ(rows_before_prompt(0).find("rror"), std::string::npos) << screen();
        Bytes loaded;
        for (uint16_t at = peek_word(txttab); at < peek_word(vartab); ++at)
            loaded.push_back(peek(at));
        EXPECT_TRUE(loaded == old_program || loaded == new_program)
            << statement << " stopped after move " << moves << ": " << loaded.size() << " bytes loaded";
    }

    static constexpr uint16_t txttab = 0x6840, vartab = 0x6842;

};

}  // namespace

TEST_F(ReplacedFiles, SavingOverAProgramLeavesTheOldOrTheNewWhole)
{
    std::mt19937 random(20);
    const auto old_program = program(70, "OLD"), new_program = program(85, "NEW");
    use_image(formatted_face());
    ASSERT_TRUE(enter_lines(old_program));
    ASSERT_TRUE(enter("SAVE \"X\""));
    ASSERT_TRUE(enter("SAVE \"X.TXT\",A"));
    const Bytes with_old = image();
    Bytes old_tokens, old_text;
    ASSERT_TRUE(file_of(with_old, "X.BAS", old_tokens));
    ASSERT_TRUE(file_of(with_old, "X.TXT", old_text));
    ASSERT_GT(old_tokens.size(), 5000u);
    // What the new program is as a file: saved once under other names.
    ASSERT_TRUE(enter("NEW"));
    ASSERT_TRUE(enter_lines(new_program));
    ASSERT_TRUE(enter("SAVE \"Y\""));
    ASSERT_TRUE(enter("SAVE \"Y.TXT\",A"));
    Bytes new_tokens, new_text;
    ASSERT_TRUE(file_of(image(), "Y.BAS", new_tokens));
    ASSERT_TRUE(file_of(image(), "Y.TXT", new_text));
    const struct {
        const char* statement;
        const char* name;
        const Bytes& old_content;
        const Bytes& new_content;
        const char* load;
    } cases[] = {
        {"SAVE \"X\"", "X.BAS", old_tokens, new_tokens, "LOAD \"X\""},
        {"SAVE \"X.TXT\",A", "X.TXT", old_text, new_text, "LOAD \"X.TXT\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        const int moves = watch_replacement(with_old, c.statement, c.name, c.old_content, c.new_content);
        Bytes content;
        ASSERT_TRUE(file_of(image(), c.name, content));
        EXPECT_EQ(content, c.new_content);
        // The old blocks are free again: the image has as many free blocks as
        // it had with the new file saved alone.
        EXPECT_EQ(free_blocks(image()) - free_blocks(with_old),
                  static_cast<int>((c.old_content.size() + 2047) / 2048) - static_cast<int>((c.new_content.size() + 2047) / 2048));
        ASSERT_GT(moves, 20);
        for (int kill = 0; kill < 3; ++kill) {
            ASSERT_TRUE(enter("NEW"));
            ASSERT_TRUE(enter_lines(new_program));
            kill_and_load(with_old, c.statement, std::uniform_int_distribution<int>(1, moves - 1)(random), c.load,
                          old_tokens, new_tokens);
        }
        ASSERT_TRUE(enter("NEW"));
        ASSERT_TRUE(enter_lines(new_program));
    }
}

TEST_F(ReplacedFiles, OpeningADataFileToWriteLeavesTheOldOrTheNewWhole)
{
    const std::vector<std::string> writer = {
        "10 OPEN \"O\",#1,\"SCORES\"",
        "20 FOR I=1 TO N:PRINT #1,\"LINE\";I;STRING$(40,W$):NEXT",
        "30 CLOSE #1",
    };
    use_image(formatted_face());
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
    const int moves = watch_replacement(with_old, "RUN", "SCORES.DAT", old_content, new_content);
    EXPECT_GT(moves, 20);
    // Stopped with STOP halfway, the file is still the old one; it is the
    // new one once the program goes on and closes it.
    use_image(with_old);
    ASSERT_TRUE(enter("20 FOR I=1 TO N:PRINT #1,\"LINE\";I;STRING$(40,W$):IF I=70 THEN STOP"));
    ASSERT_TRUE(enter("22 NEXT"));
    ASSERT_TRUE(enter("RUN", 6000));
    Bytes content;
    ASSERT_TRUE(file_of(image(), "SCORES.DAT", content));
    EXPECT_EQ(content, old_content);
    ASSERT_TRUE(enter("CONT", 6000));
    ASSERT_TRUE(file_of(image(), "SCORES.DAT", content));
    EXPECT_EQ(content, new_content);
}

TEST_F(ReplacedFiles, WithoutRoomForBothTheOldFileStays)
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
