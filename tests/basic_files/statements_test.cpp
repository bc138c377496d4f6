// BASIC's file statements typed into the whole machine: programs saved and
// loaded on disk and tape across a power-on, listings made on the host with
// the media tools, data files, each device error, damaged media, and a
// program stopped while it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/reset.h"
#include "services/disk.h"
#include "services/formats/disk.h"
#include "services/formats/machine_code.h"
#include "services/formats/tape.h"
#include "services/printer.h"
#include "services/tape.h"
#include "shell/audio.h"
#include "shell/settings.h"
#include "host_files.h"
#include "support/basic_session.h"
#include "tools/headless/screen_text.h"

namespace {

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A program that uses numbers of each stored form, strings, REM and DATA.
const std::vector<std::string> program = {
    "10 REM KAVREL: files test",
    "20 DATA 3,\"ONE, TWO\",300",
    "30 READ A,B$,C:PRINT A*2;B$;C+1",
    "40 FOR I=1 TO 3:PRINT I;:NEXT I:PRINT",
    "50 PRINT 1.5E3;\"END\"",
};
// As the screen shows it (rows without their trailing spaces).
const char* const program_output = " 6 ONE, TWO 301\n 1  2  3\n 1500 END\n";

class FileStatements : public BasicSession {
protected:
    void SetUp() override
    {
        BasicSession::SetUp();
        // The settings are global, so both write protections are cleared here and not left to what
        // ran before; the SAVE tests need writable media.
        settings.tape_write_protect = 0;
        settings.disk_write_protect = 0;
    }
    void TearDown() override
    {
        {
            // The media are closed in an inner block so that the lock is released before the base
            // class tears the session down.
            EmulationLock lock;
            open_tape("none");
            open_disk("none");
        }
        // Puts back the defaults, so that a test that ends early with disk_write_protect set does
        // not pass it on to the next one.
        settings = Settings{};
        BasicSession::TearDown();
    }

    // Replaces the whole disk: whatever an earlier step saved in d.fd is gone. The image must be
    // written before open_disk is called on it.
    void use_disk(const Bytes& image)
    {
        put_file(media("d.fd"), image);
        EmulationLock lock;
        open_disk("d.fd");
    }
    // An empty image is allowed and serves as a blank tape to record on.
    void use_tape(const Bytes& image)
    {
        put_file(media("t.k7"), image);
        EmulationLock lock;
        open_tape("t.k7");
    }
    // Opens the same file again without rewriting it, so what was recorded stays and the next read
    // starts from the beginning. Needed between writing a tape and reading it back.
    void rewind_tape()
    {
        EmulationLock lock;
        open_tape("t.k7");
    }

    // Switches the machine off and on, and starts BASIC again.
    void power_cycle()
    {
        {
            EmulationLock lock;
            power_on();
        }
        run(50);
        start_basic();
    }

    // What LIST shows.
    std::string listing() { return output("LIST"); }

    // ERR after `statement` as the program's line 20 (ON ERROR catches it).
    int error_of(const std::string& statement)
    {
        EXPECT_TRUE(enter("NEW"));
        EXPECT_TRUE(enter_lines({"10 ON ERROR GOTO 90", "20 " + statement, "30 PRINT \"NONE\":END",
                                 "90 PRINT \"ERR\";ERR:END"}));
        const std::string shown = output("RUN");
        const std::size_t at = shown.find("ERR");
        if (at == std::string::npos)
            return 0;
        // Skips the three letters; atoi then passes over the space BASIC prints before a positive
        // number, so "ERR 53" gives 53.
        return std::atoi(shown.c_str() + at + 3);
    }
};

TEST_F(FileStatements, ProgramsSavedOnDiskAndTapeComeBackAfterAPowerOn)
{
    struct Case {
        const char* save;
        const char* load;
        bool ascii;
    };
    // Each medium is tried with a tokenized and an ASCII save. The second load leaves out the
    // drive, so it relies on the default device, and the last gives no file name at all, which
    // works with the tape's one file.
    const Case cases[] = {
        {"SAVE \"0:PROG\"", "LOAD \"0:PROG\"", false},
        {"SAVE \"0:PROG.TXT\",A", "LOAD \"PROG.TXT\"", true},
        {"SAVE \"CASS:PROG\"", "LOAD \"CASS:PROG\"", false},
        {"SAVE \"CASS:LIST\",A", "LOAD \"CASS:\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save);
        // Fresh media for each case, so that a load can find only the file this case saved.
        use_disk(formatted_face());
        use_tape({});
        ASSERT_TRUE(enter("NEW"));
        ASSERT_TRUE(enter_lines(program));
        const std::string listed = listing();
        // Checks the reference listing itself; otherwise two equally broken listings would compare
        // equal below.
        ASSERT_NE(listed.find("20 DATA 3,\"ONE, TWO\",300"), std::string::npos) << listed;
        ASSERT_TRUE(enter(c.save));
        // The first letter is left out so that both "Error" and "error" match.
        EXPECT_EQ(rows_before_prompt(0).find("rror"), std::string::npos) << screen();
        power_cycle();
        {
            // Opening the media again also puts the tape back at its start, where the file to load
            // begins.
            EmulationLock lock;
            open_disk("d.fd");
            open_tape("t.k7");
        }
        // The second argument is a limit in frames: 6000 is two emulated minutes at 50 frames a
        // second, room for a tape load.
        ASSERT_TRUE(enter(c.load, 6000)) << screen();
        EXPECT_EQ(listing(), listed);
        EXPECT_EQ(output("RUN"), program_output);
        // Only the "0:PROG.TXT" case goes on to the check of the bytes on the disk.
        if (!c.ascii || std::string(c.save).find("0:") == std::string::npos)
            continue;
        // On the disk the listing is type 0, mode $FF, with CR line ends.
        const Bytes disk = file_bytes(media("d.fd"));
        FileHeader header;
        DirectoryEntry entry;
        Bytes content;
        std::string problem;
        // The calls run in order and stop at the first that fails, so `problem` tells which step
        // went wrong.
        ASSERT_TRUE(parse_file_name("PROG.TXT", header, problem) && find_disk_file(disk, header, entry, problem) &&
                    read_disk_file(disk, entry, content, problem))
            << problem;
        EXPECT_EQ(entry.header.file_type, file_type_basic);
        EXPECT_EQ(entry.header.mode, file_mode_text);
        std::string text;
        for (const std::string& line : program)
            text += line + "\r";
        EXPECT_EQ(content, text_bytes(text));
    }
}

TEST_F(FileStatements, AListingMadeOnTheHostLoadsRunsAndMerges)
{
    // The two host files mix LF and CR LF line ends on purpose: the tools must turn both into what
    // BASIC loads.
    put_file("game.txt", text_bytes("10 PRINT \"HOST\";\n20 FOR I=1 TO 2:PRINT I;:NEXT\r\n30 PRINT\n"));
    put_file("extra.txt", text_bytes("25 PRINT \"MERGED\";\n30 PRINT \"!\"\n"));
    put_file(media("d.fd"), formatted_face());
    const std::string disk = media("d.fd").string();
    ASSERT_EQ(run_tool("kavrel-fd", "add " + disk + " --name GAME.BAS --listing game.txt"), 0);
    ASSERT_EQ(run_tool("kavrel-fd", "add " + disk + " --name EXTRA.BAS --listing extra.txt"), 0);
    const std::string tape = media("t.k7").string();
    ASSERT_EQ(run_tool("kavrel-k7", "make " + tape + " --name GAME.BAS --listing game.txt"), 0);
    {
        // The media are opened only now, after the tools have finished writing them.
        EmulationLock lock;
        open_disk("d.fd");
        open_tape("t.k7");
    }
    ASSERT_TRUE(enter("LOAD \"GAME\""));
    EXPECT_EQ(output("RUN"), "HOST 1  2\n");
    ASSERT_TRUE(enter("MERGE \"EXTRA\""));
    EXPECT_EQ(output("RUN"), "HOST 1  2 MERGED!\n");
    EXPECT_EQ(listing(),
              "10 PRINT \"HOST\";\n20 FOR I=1 TO 2:PRINT I;:NEXT\n25 PRINT \"MERGED\";\n30 PRINT \"!\"\n");
    ASSERT_TRUE(enter("NEW"));
    // RUN with a file name loads and starts in one statement, so the screen may show more than the
    // program's output; the text is searched for, not compared whole.
    ASSERT_TRUE(enter("RUN \"CASS:GAME\"", 6000));
    EXPECT_NE(rows_before_prompt(0).find("HOST 1  2"), std::string::npos) << screen();
    // A tokenized program cannot be merged.
    ASSERT_TRUE(enter("SAVE \"TOKENS\""));
    EXPECT_EQ(error_of("MERGE \"TOKENS\""), 54);
}

TEST_F(FileStatements, DataFilesWrittenWithPrintAndWriteReadBackWithInputAndEof)
{
    for (const char* device : {"0:", "CASS:"}) {
        SCOPED_TRACE(device);
        use_disk(formatted_face());
        use_tape({});
        // Wraps the name in BASIC's quotes: for the first device, "0:SCORES".
        const std::string name = std::string("\"") + device + "SCORES\"";
        ASSERT_TRUE(enter("NEW"));
        ASSERT_TRUE(enter_lines({
            "10 OPEN \"O\",#1," + name,
            "20 FOR I=1 TO 3:WRITE #1,\"P\"+CHR$(48+I),I*100,-I/4:NEXT",
            "30 PRINT #1,\"A LINE, WITH A COMMA\"",
            "35 PRINT #1,USING \"##.##\";3.14159",
            "40 CLOSE #1",
        }));
        ASSERT_TRUE(enter("RUN"));
        // The tape has to be read from its start. In the disk round this changes nothing that is
        // read.
        rewind_tape();
        ASSERT_TRUE(enter("NEW"));
        ASSERT_TRUE(enter_lines({
            "10 OPEN \"I\",#2," + name,
            "20 FOR I=1 TO 3:INPUT #2,N$,S,T:PRINT N$;S;T:NEXT",
            "30 LINE INPUT #2,L$:PRINT L$",
            "40 LINE INPUT #2,U$:PRINT U$:PRINT EOF(2):CLOSE",
        }));
        // For I=1, WRITE stores "P1",100,-.25 and INPUT splits it again at the commas. LINE INPUT
        // takes the next line whole, comma included, and after the last line EOF gives -1, BASIC's
        // true.
        EXPECT_EQ(output("RUN"), "P1 100 -.25\nP2 200 -.5\nP3 300 -.75\nA LINE, WITH A COMMA\n 3.14\n-1\n");
    }
    // The disk file holds WRITE's text (the disk of the first round).
    ASSERT_TRUE(enter("NEW"));
    // The tape round above put a new blank disk in place, so the file is written once more before
    // its bytes are examined.
    use_disk(formatted_face());
    ASSERT_TRUE(enter_lines({"10 OPEN \"O\",#1,\"SCORES\"",
                             "20 FOR I=1 TO 3:WRITE #1,\"P\"+CHR$(48+I),I*100,-I/4:NEXT",
                             "30 PRINT #1,\"A LINE, WITH A COMMA\"", "35 PRINT #1,USING \"##.##\";3.14159",
                             "40 CLOSE #1"}));
    ASSERT_TRUE(enter("RUN"));
    const Bytes disk = file_bytes(media("d.fd"));
    FileHeader header;
    DirectoryEntry entry;
    Bytes content;
    std::string problem;
    // The program opened SCORES without a suffix; the file is looked up as SCORES.DAT, the one
    // OPEN must supply.
    ASSERT_TRUE(parse_file_name("SCORES.DAT", header, problem) && find_disk_file(disk, header, entry, problem) &&
                read_disk_file(disk, entry, content, problem))
        << problem;
    EXPECT_EQ(entry.header.file_type, file_type_data);
    // WRITE quotes strings and puts no spaces around numbers. PRINT USING "##.##" keeps its width
    // of five, hence the space before 3.14.
    EXPECT_EQ(content, text_bytes("\"P1\",100,-.25\r\"P2\",200,-.5\r\"P3\",300,-.75\rA LINE, WITH A COMMA\r 3.14\r"));
}

TEST_F(FileStatements, DeviceFailuresAreBasicErrorsAndTheProgramIsKept)
{
    use_disk(formatted_face());
    struct Case {
        const char* statement;
        int error;
    };
    const Case cases[] = {
        {"OPEN \"I\",#1,\"NONE\"", 53},        {"LOAD \"NONE\"", 53},
        {"OPEN \"O\",#5,\"X\"", 52},           {"PRINT #3,1", 52},
        {"OPEN \"X\",#1,\"X\"", 54},           {"OPEN \"O\",#1,\"A.B.C\"", 64},
        {"SAVE \"123456789\"", 64},          {"OPEN \"A\",#1,\"CASS:X\"", 54},
        {"OPEN \"O\",#1,\"X\":OPEN \"O\",#1,\"Y\"", 55},
        {"OPEN \"O\",#1,\"X\":INPUT #1,A", 54},
        {"OPEN \"O\",#1,\"E\":CLOSE:OPEN \"I\",#1,\"E\":INPUT #1,A", 62},
        {"OPEN \"O\",#1,\"D\":PRINT #1,1:CLOSE:LOAD \"D.DAT\"", 54},
        {"KILL \"NONE\"", 53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(error_of(c.statement), c.error);
        // A case can stop with #1 still open, as the double OPEN does; closing it gives the next
        // case a free file number.
        EXPECT_TRUE(enter("CLOSE"));
    }
    // No disk, a write-protected one, a full one.
    {
        EmulationLock lock;
        open_disk("none");
    }
    EXPECT_EQ(error_of("SAVE \"X\""), 71);
    EXPECT_EQ(error_of("DIR"), 71);
    use_disk(formatted_face());
    settings.disk_write_protect = 1;
    EXPECT_EQ(error_of("SAVE \"X\""), 70);
    // Cleared before the full disk is tried, which must fail for lack of room and not for
    // protection.
    settings.disk_write_protect = 0;
    Bytes full = formatted_face();
    // The table starts one byte into this sector: the entry of block b is at fat + 1 + b.
    const std::size_t fat = std::size_t(sector_offset(0, 20, 2));
    // Overwrites the entries of blocks 0 to 159, so that SAVE finds no block free.
    for (int b = 0; b < 160; ++b)
        full[fat + 1 + std::size_t(b)] = 0xFE;
    use_disk(full);
    EXPECT_EQ(error_of("SAVE \"X\""), 61);
    // After each, the program typed is still there.
    EXPECT_NE(listing().find("90 PRINT \"ERR\";ERR:END"), std::string::npos);
    // And in direct mode, a LOAD that fails leaves the program as it was.
    use_disk(formatted_face());
    ASSERT_TRUE(enter("NEW"));
    ASSERT_TRUE(enter_lines(program));
    // `enter` succeeds once the prompt is back, even after an error message; the RUN that follows
    // shows whether the program survived.
    ASSERT_TRUE(enter("LOAD \"NONE\""));
    EXPECT_EQ(output("RUN"), program_output);
}

TEST_F(FileStatements, DamagedMediaGiveDeviceErrorsAndKeepTheProgram)
{
    // A disk program whose chain loops, a tape program with a bad block.
    Bytes face = formatted_face();
    DirectoryEntry entry;
    std::string problem;
    parse_file_name("BAD.BAS", entry.header, problem);
    entry.header.file_type = file_type_basic;
    entry.header.mode = file_mode_text;
    Bytes long_listing;
    // 199 lines, numbered 10 to 1990, about 6.8 KB: long enough for the disk chain to use block 1
    // and for the tape file to span more than ten blocks.
    for (int line = 10; line < 2000; line += 10) {
        const std::string text = std::to_string(line) + " PRINT \"A LINE OF THE LISTING\"\r";
        long_listing.insert(long_listing.end(), text.begin(), text.end());
    }
    ASSERT_TRUE(add_disk_file(face, entry, long_listing, problem)) << problem;
    const std::size_t fat = std::size_t(sector_offset(0, 20, 2));
    // Following the chain now gives 0, 1, 0, 1 and so on without an end, so the reader has to
    // notice the loop by itself.
    face[fat + 1 + 1] = 0;  // block 1 goes back to block 0
    use_disk(face);
    Bytes tape;
    FileHeader header;
    parse_file_name("BAD.BAS", header, problem);
    header.file_type = file_type_basic;
    header.mode = file_mode_text;
    append_tape_file(tape, header, long_listing);
    const std::vector<TapeBlock> blocks = read_tape(tape).blocks;
    // Guards the use of blocks[8] below, well inside the file.
    ASSERT_GT(blocks.size(), 10u);
    // XOR with a value other than zero is certain to change the byte, whatever it held.
    tape[blocks[8].offset + 20] ^= 0x5A;  // a byte of a data block's payload
    use_tape(tape);
    for (const char* statement : {"LOAD \"BAD\"", "LOAD \"CASS:BAD\"", "MERGE \"BAD\""}) {
        SCOPED_TRACE(statement);
        rewind_tape();
        EXPECT_EQ(error_of(statement), 57);
        EXPECT_NE(listing().find("90 PRINT \"ERR\";ERR:END"), std::string::npos);
    }
}

// A tape error resets the machine; BASIC started again from the start
// screen finds the program as it was, its variables cleared, and says so.
// A power-on, NEW or a program whose chain is damaged start empty.
TEST_F(FileStatements, TheProgramSurvivesAReset)
{
    settings.tape_write_protect = 1;
    use_tape({});
    const auto start_basic = [this]() {
        type("0", 0);
        bool started = false;
        for (int frame = 0; frame < 400 && !started; ++frame) {
            run(1);
            started = prompts() == 1 && screen().find("Ok") != std::string::npos;
        }
        EXPECT_TRUE(started) << screen();
    };
    ASSERT_TRUE(enter_lines(program));
    ASSERT_TRUE(enter("A=5"));
    const std::string listed = listing();
    queue_keys("SAVE \"CASS:X\"\n");
    for (int frame = 0; frame < 400 && screen().find("0  BASIC") == std::string::npos; ++frame)
        run(1);
    ASSERT_NE(screen().find("0  BASIC"), std::string::npos) << screen();  // the start screen
    start_basic();
    EXPECT_NE(screen().find("Programme conserv"), std::string::npos) << screen();
    EXPECT_EQ(listing(), listed);
    EXPECT_EQ(output("PRINT A;FRE(\"\")"), " 0  512\n");
    EXPECT_EQ(output("RUN"), program_output);
    // BYE and back: the same. A chain that runs backwards is not a program,
    // nor one NEW emptied: BASIC starts empty, without the line.
    const struct {
        const char* before;
        bool kept;
    } restarts[] = {{"A=1", true}, {"POKE &H7000,0:POKE &H7001,1", false}, {"NEW", false}};
    for (const auto& r : restarts) {
        SCOPED_TRACE(r.before);
        ASSERT_TRUE(enter("NEW"));
        ASSERT_TRUE(enter_lines(program));
        ASSERT_TRUE(enter(r.before));
        queue_keys("BYE\n");
        run(20);
        start_basic();
        EXPECT_EQ(screen().find("Programme conserv") != std::string::npos, r.kept) << screen();
        EXPECT_EQ(listing(), r.kept ? listed : "");
    }
    // Power-on: empty.
    ASSERT_TRUE(enter_lines(program));
    power_cycle();
    EXPECT_EQ(listing(), "");
}

// KILL of a file whose chain is damaged (it runs into the directory track,
// loops, or meets a free block) is refused with Device I/O error and frees
// nothing, as the media tools refuse it; a whole file next to it still goes.
TEST_F(FileStatements, KillRefusesADamagedChain)
{
    const std::size_t fat = std::size_t(sector_offset(0, 20, 2));
    const struct {
        const char* damage;
        uint8_t next;  // what block 1 of the file (its second) leads to
    } cases[] = {{"into the directory track", 40}, {"a loop", 0}, {"a free block", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        Bytes face = formatted_face();
        std::string problem;
        DirectoryEntry bad, good;
        parse_file_name("BAD.DAT", bad.header, problem);
        parse_file_name("GOOD.DAT", good.header, problem);
        bad.header.file_type = good.header.file_type = file_type_data;
        ASSERT_TRUE(add_disk_file(face, bad, Bytes(5000, 'B'), problem)) << problem;  // blocks 0, 1, 2
        ASSERT_TRUE(add_disk_file(face, good, Bytes(100, 'G'), problem)) << problem;  // block 3
        face[fat + 1 + 1] = c.next;
        use_disk(face);
        const Bytes before = file_bytes(media("d.fd"));
        EXPECT_EQ(error_of("KILL \"BAD.DAT\""), 57);
        EXPECT_EQ(file_bytes(media("d.fd")), before);
        EXPECT_EQ(error_of("KILL \"GOOD.DAT\""), 0);
        const Bytes after = file_bytes(media("d.fd"));
        EXPECT_EQ(free_blocks(after), free_blocks(before) + 1);
        EXPECT_EQ(after[fat + 1 + 40], block_reserved);
        EXPECT_EQ(after[fat + 1 + 41], block_reserved);
    }
}

// A program stopped while it writes a new file leaves no part of it on the
// disk (the file is named at its CLOSE): the CLOSE, NEW or END that comes
// next closes it whole. One stopped while it appends to a file leaves that
// file readable as it stands.
TEST_F(FileStatements, AProgramStoppedWhileWritingLeavesAReadableFile)
{
    for (const char* after : {"CLOSE", "NEW", "", "APPEND"}) {
        SCOPED_TRACE(after);
        use_disk(formatted_face());
        ASSERT_TRUE(enter("NEW"));
        const bool append = std::string(after) == "APPEND";
        if (append) {
            ASSERT_TRUE(enter("OPEN \"O\",#1,\"LOG\":CLOSE"));
        }
        ASSERT_TRUE(enter_lines({append ? "10 OPEN \"A\",#1,\"LOG\"" : "10 OPEN \"O\",#1,\"LOG\"",
                                 "20 I=I+1:PRINT #1,I:GOTO 20"}));
        queue_keys("RUN\n");
        run(150);
        press_stop();
        ASSERT_TRUE(wait_ready());
        if (!*after) {
            FileHeader header;
            DirectoryEntry entry;
            std::string problem;
            ASSERT_TRUE(parse_file_name("LOG.DAT", header, problem));
            EXPECT_FALSE(find_disk_file(file_bytes(media("d.fd")), header, entry, problem))
                << "a new file is named only when it is closed";
            ASSERT_TRUE(enter("END"));  // (which closes every file)
        } else if (!append) {
            ASSERT_TRUE(enter(after));
        }
        // The file on the disk: every line a number, counting up from 1.
        const Bytes disk = file_bytes(media("d.fd"));
        FileHeader header;
        DirectoryEntry entry;
        Bytes content;
        std::string problem;
        ASSERT_TRUE(parse_file_name("LOG.DAT", header, problem) && find_disk_file(disk, header, entry, problem) &&
                    read_disk_file(disk, entry, content, problem))
            << problem;
        ASSERT_GT(content.size(), 300u);
        std::string text(content.begin(), content.end());
        int expected = 1;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\r', at);
            ASSERT_NE(end, std::string::npos) << "a line without its end";
            EXPECT_EQ(std::atoi(text.c_str() + at), expected) << at;
            ++expected;
            at = end + 1;
        }
        // Read back by BASIC as well.
        ASSERT_TRUE(enter("CLOSE"));
        ASSERT_TRUE(enter("NEW"));
        ASSERT_TRUE(enter_lines({"10 OPEN \"I\",#1,\"LOG\"", "20 WHILE NOT EOF(1):INPUT #1,N:C=C+1:WEND",
                                 "30 PRINT C;N"}));
        EXPECT_EQ(output("RUN", 20000),
                  " " + std::to_string(expected - 1) + "  " + std::to_string(expected - 1) + "\n");
    }
}

TEST_F(FileStatements, DirKillDeviceAndMachineCode)
{
    use_disk(formatted_face());
    use_tape({});
    ASSERT_TRUE(enter_lines({"10 PRINT 1"}));
    ASSERT_TRUE(enter("SAVE \"ONE\""));
    ASSERT_TRUE(enter("SAVE \"TWO\",A"));
    std::string shown = output("DIR");
    EXPECT_NE(shown.find("ONE     .BAS"), std::string::npos) << shown;
    EXPECT_NE(shown.find("TWO     .BAS"), std::string::npos) << shown;
    ASSERT_TRUE(enter("KILL \"ONE\""));
    shown = output("DIR 0");
    EXPECT_EQ(shown.find("ONE"), std::string::npos) << shown;
    // The default device.
    ASSERT_TRUE(enter("DEVICE \"CASS:\""));
    ASSERT_TRUE(enter("SAVE \"ONT\""));
    EXPECT_EQ(read_tape(file_bytes(media("t.k7"))).files.size(), 1u);
    ASSERT_TRUE(enter("DEVICE \"0:\""));
    EXPECT_EQ(error_of("DEVICE \"LPRT:\""), 64);
    // SAVEM and LOADM, with an offset, and the monitor's format on the disk.
    ASSERT_TRUE(enter("FOR I=0 TO 99:POKE &HB000+I,I*3 AND 255:NEXT"));
    ASSERT_TRUE(enter("SAVEM \"CODE\",&HB000,&HB063,&HB010"));
    ASSERT_TRUE(enter("LOADM \"CODE\",&H1000"));
    EXPECT_EQ(output("PRINT PEEK(&HC005);PEEK(&HC063)"), " 15  41\n");
    const Bytes disk = file_bytes(media("d.fd"));
    FileHeader header;
    DirectoryEntry entry;
    Bytes content;
    std::string problem;
    ASSERT_TRUE(parse_file_name("CODE.BIN", header, problem) && find_disk_file(disk, header, entry, problem) &&
                read_disk_file(disk, entry, content, problem))
        << problem;
    MachineCode code;
    ASSERT_TRUE(parse_machine_code(content, code, problem)) << problem;
    ASSERT_EQ(code.segments.size(), 1u);
    EXPECT_EQ(code.segments[0].load_address, 0xB000);
    EXPECT_EQ(code.segments[0].bytes.size(), 100u);
    EXPECT_EQ(code.start_address, 0xB010);
    EXPECT_EQ(error_of("LOADM \"CODE\",&HB000"), 5);  // would reach past $DFFF
    // The room for machine code, $6500-$65FF, which BASIC and its files
    // leave alone.
    ASSERT_TRUE(enter("LOADM \"CODE\",&HB500"));  // $B000 + $B500: $6500
    ASSERT_TRUE(enter("SAVE \"P\":SAVE \"P\",A:LOAD \"P\":DIR"));
    EXPECT_EQ(output("PRINT PEEK(&H6505);PEEK(&H6563)"), " 15  41\n");
    EXPECT_EQ(error_of("LOADM \"CODE\",&HB5C0"), 5);  // would reach past $65FF
    // LOADM ,R calls the start address: LDA #$42, STA $B200, RTS.
    ASSERT_TRUE(enter("POKE &HB100,&H86:POKE &HB101,&H42:POKE &HB102,&HB7:POKE &HB103,&HB2:POKE &HB104,0:POKE &HB105,&H39"));
    ASSERT_TRUE(enter("SAVEM \"CASS:RUNME\",&HB100,&HB105,&HB100"));
    ASSERT_TRUE(enter("POKE &HB200,0:FOR I=0 TO 5:POKE &HB100+I,0:NEXT"));
    rewind_tape();
    ASSERT_TRUE(enter("LOADM \"CASS:RUNME\",R"));
    EXPECT_EQ(output("PRINT PEEK(&HB200);PEEK(&HB105)"), " 66  57\n");
}

// A file opened on the printer prints what PRINT # and WRITE # give, each
// line ended by CR LF as LPRINT ends it.
TEST_F(FileStatements, ThePrinterIsAFileToWrite)
{
    close_printer_file();
    // (array elements among the items: their subscripts use the statements' scratch)
    ASSERT_TRUE(enter("DIM Q(2,2):Q(1,2)=5:OPEN \"O\",#1,\"LPRT:\":PRINT #1,\"HELLO\";2;Q(1,2);Q(2,1)"));
    ASSERT_TRUE(enter("WRITE #1,\"A\",Q(1,2)+1:CLOSE #1"));
    close_printer_file();
    std::ifstream in(folder / "kavrel-printer.txt", std::ios::binary);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(printed, "HELLO 2  5  0 \r\n\"A\",6\r\n");
    EXPECT_EQ(error_of("OPEN \"I\",#1,\"LPRT:\""), 54);
    // A program goes to the printer with LLIST only: SAVE there is refused,
    // the program kept and nothing printed.
    for (const char* save : {"SAVE \"LPRT:X\"", "SAVE \"LPRT:X\",A", "LOAD \"LPRT:X\""})
        EXPECT_EQ(error_of(save), 54) << save;
    ASSERT_TRUE(enter("NEW"));
    ASSERT_TRUE(enter("10 PRINT \"KEPT\""));
    ASSERT_TRUE(enter("SAVE \"LPRT:X\""));
    EXPECT_EQ(listing(), "10 PRINT \"KEPT\"\n");
    close_printer_file();
    std::ifstream again(folder / "kavrel-printer.txt", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), printed);
}

// Text files of every line end (CR as the firmware writes them, CR LF from
// another system, LF): each ends one line for LINE INPUT #, INPUT # and
// EOF, on disk and tape, with and without an end after the last line; a
// listing with LF line ends loads line by line; the sample disk's README
// reads to its end.
TEST_F(FileStatements, TextFilesOfEveryLineEndReadLineByLine)
{
    // Each read from the start of its medium (a tape file is read once).
    const struct {
        const char* program;
        const char* printed;
    } reads[] = {
        {"20 WHILE NOT EOF(1):LINE INPUT #1,L$:PRINT \"[\";L$;\"]\";:WEND:CLOSE #1", "[ONE][][TWO,2][THREE]\n"},
        {"20 INPUT #1,A$,B$,C,D$:PRINT A$;\"|\";B$;\"|\";C;\"|\";D$;EOF(1):CLOSE #1", "ONE|TWO| 2 |THREE-1\n"},
    };
    for (const char* end : {"\r", "\r\n", "\n"}) {
        for (const bool last_end : {true, false}) {
            const std::string e = end;
            put_file("notes.txt", text_bytes("ONE" + e + e + "TWO,2" + e + "THREE" + (last_end ? e : "")));
            put_file(media("d.fd"), formatted_face());
            ASSERT_EQ(run_tool("kavrel-fd", "add " + media("d.fd").string() + " --name NOTES.TXT --raw notes.txt --mode text"), 0);
            ASSERT_EQ(run_tool("kavrel-k7", "make " + media("t.k7").string() + " --name NOTES.TXT --raw notes.txt --mode text"), 0);
            for (const char* device : {"0:", "CASS:"}) {
                for (const auto& read : reads) {
                    SCOPED_TRACE(std::string(device) + (last_end ? " ended " : " unended ") +
                                 (e == "\r" ? "CR" : e == "\n" ? "LF" : "CR LF") + ": " + read.program);
                    {
                        EmulationLock lock;
                        open_disk("d.fd");
                        open_tape("t.k7");
                    }
                    ASSERT_TRUE(enter("NEW"));
                    ASSERT_TRUE(enter_lines({std::string("10 OPEN \"I\",#1,\"") + device + "NOTES.TXT\"", read.program}));
                    EXPECT_EQ(output("RUN", 6000), read.printed);
                }
            }
        }
    }
    put_file("lf.txt", text_bytes("10 PRINT \"A\";\n20 PRINT \"B\"\n"));
    put_file(media("d.fd"), formatted_face());
    ASSERT_EQ(run_tool("kavrel-fd", "add " + media("d.fd").string() + " --name LF.BAS --raw lf.txt --type basic --mode text"), 0);
    std::filesystem::copy_file(std::filesystem::path(KAVREL_BINARY_DIR) / "software" / "paint.fd", media("s.fd"));
    {
        EmulationLock lock;
        open_disk("d.fd");
    }
    ASSERT_TRUE(enter("LOAD \"LF\""));
    EXPECT_EQ(listing(), "10 PRINT \"A\";\n20 PRINT \"B\"\n");
    EXPECT_EQ(output("RUN"), "AB\n");
    {
        EmulationLock lock;
        open_disk("s.fd");
    }
    ASSERT_TRUE(enter("NEW"));
    ASSERT_TRUE(enter_lines({"10 OPEN \"I\",#1,\"README.TXT\"", "20 WHILE NOT EOF(1):LINE INPUT #1,L$:N=N+1:WEND",
                             "30 CLOSE #1:PRINT N;L$"}));
    EXPECT_EQ(output("RUN", 6000), " 18 Both load at $A000 and start there.\n");
}

// The BASIC programs of the sample disk and tape load, draw and play, wait
// for a key, and end without an error.
TEST_F(FileStatements, TheSampleProgramsLoadAndRun)
{
    const std::filesystem::path samples = std::filesystem::path(KAVREL_BINARY_DIR) / "software";
    // copy_file throws if the target exists, so this must come before anything creates d.fd or
    // t.k7.
    std::filesystem::copy_file(samples / "paint.fd", media("d.fd"));
    std::filesystem::copy_file(samples / "snake.k7", media("t.k7"));
    {
        EmulationLock lock;
        open_disk("d.fd");
        open_tape("t.k7");
    }
    for (const char* load : {"LOAD \"DEMO\"", "LOAD \"CASS:SPIRAL\""}) {
        SCOPED_TRACE(load);
        ASSERT_TRUE(enter(load, 6000));
        EXPECT_EQ(rows_before_prompt(0).find("rr"), std::string::npos) << screen();
        queue_keys("RUN\n");
        int frames = 0;
        const char* const waiting = "Une touche pour finir";
        // Looks at the screen every 10 frames, for at most one emulated minute. The program waits
        // for a key at this text, so the prompt cannot serve as the signal.
        while (frames < 3000 && screen().find(waiting) == std::string::npos) {
            run(10);
            frames += 10;
        }
        ASSERT_LT(frames, 3000) << screen();
        // The picture: most rows hold drawing, not text.
        const std::string shown = screen();
        EXPECT_GT(std::count(shown.begin(), shown.end(), '?'), 300) << shown;
        queue_keys(" ");
        ASSERT_TRUE(wait_ready(500));
        // Ok on the top row means that the screen was cleared and no error message came before the
        // prompt.
        EXPECT_EQ(screen_row(0), "Ok");
    }
}

}  // namespace
