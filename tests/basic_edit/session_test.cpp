// KAVREL BASIC's program editing on the whole machine, typed as a user
// would: lines stored, replaced and deleted, LIST, RENUM, DELETE, a listed
// line changed on the screen, PRINT USING and the error messages in both
// languages.
#include <string>
#include <vector>

#include "machine/memory_map.h"
#include "shell/audio.h"
#include "support/basic_session.h"

namespace {

constexpr uint16_t lang_msg = 0x685D;
constexpr int columns = 40;

// A listing as the screen shows it: lines longer than a row go on in the
// rows below.
std::string on_screen(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) {
        for (std::size_t at = 0; at < line.size() || at == 0; at += columns) {
            std::string row = line.substr(at, columns);
            row.erase(row.find_last_not_of(' ') + 1);
            text += row + "\n";
            if (line.empty())
                break;
        }
    }
    return text;
}

}  // namespace

class Editing : public BasicSession {
protected:
    std::string listing(const std::string& command = "LIST") { return output(command); }

    static void set_language(int lang)
    {
        EmulationLock lock;
        machine_write(lang_msg, static_cast<uint8_t>(lang));
    }
};

TEST_F(Editing, TypedLinesAreListedInOrderWithKeywordsInCapitals)
{
    ASSERT_TRUE(enter_lines({
        "30 end",
        "10 fori=1to3:?i;:next",
        "20 if a$=\"x\" then 10 else print \"goto\";:rem   keep  this",
        "15 data 1, \"a:b\" ,x: x=&h1f+1.50E2",
        "25 a=1",
    }));
    EXPECT_EQ(listing(), on_screen({
                             "10 FORI=1TO3:PRINTI;:NEXT",
                             "15 DATA 1, \"a:b\" ,x: X=&h1f+1.50E2",
                             "20 IF A$=\"x\" THEN 10 ELSE PRINT \"goto\";:REM   keep  this",
                             "25 A=1",
                             "30 END",
                         }));
    // A number alone deletes its line; a line typed again replaces it.
    ASSERT_TRUE(enter_lines({"25", "30 stop", "5 cls"}));
    EXPECT_EQ(listing(), on_screen({
                             "5 CLS",
                             "10 FORI=1TO3:PRINTI;:NEXT",
                             "15 DATA 1, \"a:b\" ,x: X=&h1f+1.50E2",
                             "20 IF A$=\"x\" THEN 10 ELSE PRINT \"goto\";:REM   keep  this",
                             "30 STOP",
                         }));
    EXPECT_EQ(listing("LIST 10-20"), on_screen({
                                         "10 FORI=1TO3:PRINTI;:NEXT",
                                         "15 DATA 1, \"a:b\" ,x: X=&h1f+1.50E2",
                                         "20 IF A$=\"x\" THEN 10 ELSE PRINT \"goto\";:REM   keep  this",
                                     }));
}

TEST_F(Editing, RenumFollowsEveryReference)
{
    ASSERT_TRUE(enter_lines({
        "1 on x goto 2,3:gosub 3",
        "2 if a then 1 else 3",
        "3 restore 2:resume 0",
    }));
    ASSERT_TRUE(enter("RENUM 1000,,500"));
    EXPECT_EQ(listing(), on_screen({
                             "1000 ON X GOTO 1500,2000:GOSUB 2000",
                             "1500 IF A THEN 1000 ELSE 2000",
                             "2000 RESTORE 1500:RESUME 0",
                         }));
    // A GOTO to a line that is not there: the error, and nothing changes.
    set_language(1);
    ASSERT_TRUE(enter("1700 goto 1234"));
    EXPECT_EQ(output("RENUM"), "Undefined line number\n");
    EXPECT_EQ(listing(), on_screen({
                             "1000 ON X GOTO 1500,2000:GOSUB 2000",
                             "1500 IF A THEN 1000 ELSE 2000",
                             "1700 GOTO 1234",
                             "2000 RESTORE 1500:RESUME 0",
                         }));
    ASSERT_TRUE(enter("DELETE 1600-1800"));
    ASSERT_TRUE(enter("RENUM"));
    EXPECT_EQ(listing(), on_screen({
                             "10 ON X GOTO 20,30:GOSUB 30",
                             "20 IF A THEN 10 ELSE 30",
                             "30 RESTORE 20:RESUME 0",
                         }));
}

TEST_F(Editing, DeleteRanges)
{
    ASSERT_TRUE(enter_lines({"10 rem a", "20 rem b", "30 rem c", "40 rem d", "50 rem e"}));
    ASSERT_TRUE(enter("DELETE 20-40"));
    EXPECT_EQ(listing(), "10 REM a\n50 REM e\n");
    ASSERT_TRUE(enter("DELETE 50"));
    EXPECT_EQ(listing(), "10 REM a\n");
}

TEST_F(Editing, AListedLineChangedOnTheScreenReplacesTheStoredOne)
{
    ASSERT_TRUE(enter_lines({"10 print \"hello\"", "20 goto 10"}));
    ASSERT_FALSE(listing().empty());
    // The screen: row 0 line 10, row 1 line 20, row 2 "Ok", the cursor on
    // row 3. Up to line 10, along to the h, "HELLO" typed over "hello".
    queue_keys(std::string("\x0b\x0b\x0b") + std::string(10, '\x09') + "HELLO\n");
    ASSERT_TRUE(wait_ready());
    // Line 20 under the cursor now: EFF takes its 1 away, ENT stores it.
    queue_keys(std::string(8, '\x09') + "\x1d\n");
    ASSERT_TRUE(wait_ready());
    EXPECT_EQ(listing(), "10 PRINT \"HELLO\"\n20 GOTO 0\n");
}

TEST_F(Editing, AutoNumbersTheLinesTyped)
{
    ASSERT_TRUE(enter("AUTO 100,5"));
    ASSERT_TRUE(enter("a=1"));
    ASSERT_TRUE(enter("b=2"));
    press_stop();
    ASSERT_TRUE(wait_ready());
    EXPECT_EQ(listing(), "100 A=1\n105 B=2\n");
}

TEST_F(Editing, PrintUsing)
{
    struct Case {
        const char* statement;
        const char* shown;
    };
    const Case cases[] = {
        {"PRINT USING \"##.##\";1.5;-2;123.456", " 1.50-2.00%123.46\n"},
        {"PRINT USING \"Total: #,###.## F\";1234.5", "Total: 1,234.50 F\n"},
        {"PRINT USING \"**$##.##\";3.75", "***$3.75\n"},
        {"PRINT USING \"+#.##^^^^\";12345", "+1.23E+04\n"},
        {"PRINT USING \"!-&-\\  \\|\";\"abc\";\"def\";\"ghijk\"", "a-def-ghij|\n"},
        {"PRINT USING \"##\";1;2;3", " 1 2 3\n"},
        {"A$=\"[&]\":PRINT USING A$;\"x\";", "[x]\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(output(c.statement), c.shown) << c.statement;
    set_language(1);
    EXPECT_EQ(output("PRINT USING \"##\";\"x\""), "Type mismatch\n");
    EXPECT_EQ(output("PRINT USING \"abc\";1"), "abc\nIllegal function call\n");
}

TEST_F(Editing, ErrorMessagesInBothLanguages)
{
    ASSERT_TRUE(enter("10 x=1/0"));
    set_language(1);
    EXPECT_EQ(output("RUN"), "Division by zero in 10\n");
    EXPECT_EQ(output("GOTO 99"), "Undefined line number\n");
    EXPECT_EQ(output("ERROR 200"), "Unprintable error\n");
    set_language(0);
    EXPECT_EQ(output("RUN"), "Division par z\x80ro en 10\n");
    EXPECT_EQ(output("NEXT"), "NEXT sans FOR\n");
    EXPECT_EQ(output("ERROR 200"), "Erreur inconnue\n");
}

TEST_F(Editing, AListedLineLongerThanARowIsEditedWhole)
{
    const std::string line = "10 PRINT \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\";\"0123456789\";1";
    ASSERT_TRUE(enter(line));
    ASSERT_TRUE(enter("20 END"));
    EXPECT_EQ(listing(), on_screen({line, "20 END"}));
    // Rows: 0-1 line 10, 2 line 20, 3 "Ok", the cursor on 4. Up into the
    // second row of line 10, the last digit 1 changed to 7, ENT.
    queue_keys(std::string("\x0b\x0b\x0b") + std::string(11, '\x09') + "7\n");
    ASSERT_TRUE(wait_ready());
    std::string changed = line;
    changed.back() = '7';
    EXPECT_EQ(listing(), on_screen({changed, "20 END"}));
}

TEST_F(Editing, StopEndsAListing)
{
    std::vector<std::string> lines;
    for (int n = 1; n <= 200; ++n)
        lines.push_back(std::to_string(n) + " REM " + std::string(30, 'x'));
    ASSERT_TRUE(enter_lines(lines));
    set_language(1);
    queue_keys("LIST\n");
    run(20);  // some lines listed, not all
    press_stop();
    ASSERT_TRUE(wait_ready());
    const std::string all = rows_before_prompt();
    const std::size_t command = all.rfind("LIST\n");
    ASSERT_NE(command, std::string::npos) << all;
    const std::string shown = all.substr(command);
    EXPECT_NE(shown.find("1 REM"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\nBreak\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("200 REM"), std::string::npos) << shown;
}
