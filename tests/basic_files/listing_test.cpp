// LOAD and MERGE of long ASCII listings on a disk: the program they leave is
// byte for byte the one the same lines typed in give (lines out of order,
// given again, deleted), a bad line stops them with its error as typing it
// would, and the time they take grows with the listing's length only.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "services/disk.h"
#include "services/formats/disk.h"
#include "shell/audio.h"
#include "support/basic_session.h"

namespace {

constexpr uint16_t txttab = 0x6840;
constexpr uint16_t vartab = 0x6842;
constexpr int load_frames = 50 * 120;  // two emulated minutes: far more than a load may take

// Line n of a program of every kind of line: keywords in both cases,
// constants of each stored form, strings, REM, DATA, '?' for PRINT.
std::string body(unsigned n)
{
    static const char* const bodies[] = {
        "PRINT \"HELLO, WORLD\";A$;B",
        "FOR I=1 TO 100:A(I)=I*2+SIN(I)/3.5:NEXT I",
        "IF X>10 THEN GOSUB 1000 ELSE X=X+1",
        "REM a remark: kept as typed, PRINT too",
        "DATA 1,2,\"THREE, FOUR\",5.5E3:READ Q",
        "A$=LEFT$(B$,3)+MID$(C$,2,1)+CHR$(65)+STRING$(3,\"*\")",
        "?\"X=\";x;tab(5);spc(2);int(rnd(1)*6)+1",
        "goto 12345:' lower case and a word constant",
        "ON K GOSUB 100,200,300:POKE &H6000,255",
        "  WHILE Z<65535:Z=Z*1.5+.25:WEND",
    };
    return bodies[n % (sizeof bodies / sizeof bodies[0])];
}

// The lines of a listing of about `count` lines: mostly in increasing
// order, some going back among earlier ones, some given again, some
// deleted (a number alone).
std::vector<std::string> program_lines(unsigned count)
{
    std::vector<std::string> lines;
    for (unsigned n = 1; lines.size() < count; ++n) {
        lines.push_back(std::to_string(n * 10) + " " + body(n));
        if (n % 11 == 0)
            lines.push_back(std::to_string(n * 10 - 75) + " " + body(n + 3));
        if (n % 13 == 0)
            lines.push_back(std::to_string(n * 10 - 40) + " PRINT \"AGAIN\";" + std::to_string(n));
        if (n % 17 == 0)
            lines.push_back(std::to_string(n * 10 - 20));
        if (n % 19 == 0)
            lines.push_back(std::to_string(n * 10) + " END");
    }
    return lines;
}

// The listing's text: CR line ends, some CR LF, and a blank line now and then.
std::string listing_text(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i] + (i % 7 == 0 ? "\r\n" : "\r");
        if (i % 23 == 0)
            text += "   \r";
    }
    return text;
}

class ListingLoad : public BasicSession {
protected:
    bool english() const override { return true; }
    void TearDown() override
    {
        {
            EmulationLock lock;
            open_disk("none");
        }
        BasicSession::TearDown();
    }

    // A disk holding each (name, text) as an ASCII listing.
    void use_disk(const std::vector<std::pair<std::string, std::string>>& files)
    {
        Bytes face = formatted_face();
        for (const auto& [name, text] : files) {
            DirectoryEntry entry;
            std::string problem;
            ASSERT_TRUE(parse_file_name(name, entry.header, problem)) << problem;
            entry.header.file_type = file_type_basic;
            entry.header.mode = file_mode_text;
            ASSERT_TRUE(add_disk_file(face, entry, Bytes(text.begin(), text.end()), problem)) << problem;
        }
        {
            std::ofstream out(media("d.fd"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(face.data()), static_cast<std::streamsize>(face.size()));
        }
        EmulationLock lock;
        open_disk("d.fd");
    }

    // The program's bytes, from TXTTAB to VARTAB.
    static Bytes program_bytes()
    {
        const uint16_t end = peek_word(vartab);
        Bytes bytes;
        for (uint16_t a = peek_word(txttab); a < end; ++a)
            bytes.push_back(peek(a));
        return bytes;
    }

    // The lines typed in after NEW: the program they give.
    Bytes typed(const std::vector<std::string>& lines)
    {
        EXPECT_TRUE(enter("NEW"));
        EXPECT_TRUE(enter_lines(lines));
        return program_bytes();
    }

    // Emulated seconds `statement` takes until BASIC is back for a line.
    double seconds(const std::string& statement)
    {
        const long long start = cycles();
        EXPECT_TRUE(enter(statement, load_frames)) << statement;
        return static_cast<double>(cycles() - start) / 1e6;
    }

    // The last row before the prompt.
    static std::string last_message()
    {
        std::string rows = rows_before_prompt();
        if (!rows.empty())
            rows.pop_back();
        return rows.substr(rows.rfind('\n') + 1);
    }
};

}  // namespace

TEST_F(ListingLoad, ALongListingLoadsAsTypedInTimeProportionalToItsLength)
{
    const std::vector<std::string> lines = program_lines(300);
    const std::vector<std::string> half(lines.begin(), lines.begin() + 150);
    use_disk({{"LONG.BAS", listing_text(lines)}, {"HALF.BAS", listing_text(half)}});

    const double full_time = seconds("LOAD \"LONG\"");
    const Bytes loaded = program_bytes();
    ASSERT_GT(loaded.size(), 8000u);
    const double half_time = seconds("LOAD \"HALF\"");
    const Bytes half_loaded = program_bytes();
    EXPECT_EQ(loaded, typed(lines));
    EXPECT_EQ(half_loaded, typed(half));
    // A few hundredths of a second a line, whatever the program's length.
    EXPECT_LT(full_time, 300 * 0.02) << full_time;
    EXPECT_LT(full_time, 2.3 * half_time) << full_time << " s, half " << half_time << " s";
    std::printf("LOAD of a %zu-line listing: %.2f s; of %zu lines: %.2f s (emulated)\n", lines.size(), full_time,
                half.size(), half_time);
}

TEST_F(ListingLoad, MergeJoinsAListingAsTypingItsLinesWould)
{
    const std::vector<std::string> lines = program_lines(200);
    use_disk({{"MORE.BAS", listing_text(lines)}});
    // A program with lines the listing replaces, deletes and goes around.
    const std::vector<std::string> before = {"5 REM first", "25 PRINT 25", "110 PRINT 110", "115 X=1",
                                             "40000 PRINT \"LAST\""};
    std::vector<std::string> all = before;
    all.insert(all.end(), lines.begin(), lines.end());
    const Bytes expected = typed(all);
    typed(before);
    ASSERT_TRUE(enter("MERGE \"MORE\"", load_frames));
    EXPECT_EQ(program_bytes(), expected);
}

TEST_F(ListingLoad, ABadLineStopsTheLoadWithItsErrorAndKeepsTheLinesBefore)
{
    struct Case {
        std::string bad;
        int error;  // as ERROR n shows it
    };
    const std::vector<Case> cases = {
        {"PRINT \"NO NUMBER\"", 2},
        {"64000 PRINT \"PAST THE LAST NUMBER\"", 2},
        {"70 PRINT " + std::string(250, '7'), 23},
        {"70 X=1E99", 6},
    };
    const std::vector<std::string> lines = program_lines(120);
    const std::vector<std::string> first(lines.begin(), lines.begin() + 60);
    const Bytes kept = typed(first);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad.substr(0, 40));
        std::vector<std::string> with_bad = first;
        with_bad.push_back(c.bad);
        with_bad.insert(with_bad.end(), lines.begin() + 60, lines.end());
        use_disk({{"BAD.BAS", listing_text(with_bad)}});
        ASSERT_TRUE(enter("ERROR " + std::to_string(c.error)));
        const std::string message = last_message();
        ASSERT_TRUE(!message.empty() && message != "Ok") << message;
        ASSERT_TRUE(enter("LOAD \"BAD\"", load_frames));
        EXPECT_EQ(last_message(), message);
        EXPECT_EQ(program_bytes(), kept);
    }
}
