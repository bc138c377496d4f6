/*
 * Runs single BASIC lines in an emulated session and compares the text left on the screen, error
 * messages included, then checks that BYE leaves BASIC.
 */
#include <string>
#include <utility>
#include <vector>

#include "support/basic_session.h"

// The console statements and functions, each line run after a CLS.
class BasicConsole : public BasicSession {
protected:
    // The error texts expected below are the English ones.
    bool english() const override { return true; }
};

TEST_F(BasicConsole, StatementsAndFunctions)
{
    // Columns count from 0: after LOCATE 5,2 the number 2 prints as three characters, so POS(0)
    // gives 5+3=8. A TAB to a column already passed starts a new row, as TAB(1) does after B.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"PRINT USING \"##.##\";3.14159;2.5", " 3.14 2.50\n"},
        {"PRINT USING \"!\";\"HELLO\"", "H\n"},
        // A format without a field is printed once, then refused.
        {"PRINT USING \"ABC\";1", "ABC\nIllegal function call\n"},
        {"PRINT USING \"AB#\";1;2", "AB1AB2\n"},
        {"PRINT 1;:PRINT 2", " 1  2\n"},
        {"PRINT \"A\";TAB(3);\"B\";TAB(1);\"C\"", "A  B\n C\n"},
        {"PRINT \"1234567890123456789012345678\",\"X\"", "1234567890123456789012345678\nX\n"},
        {"LOCATE 5,2:PRINT CSRLIN;POS(0)", "\n\n      2  8\n"},
        {"PRINT POS(0);:PRINT POS(0)", " 0  3\n"},
        {"RANDOMIZE 5:A=RND(1):RANDOMIZE 5:PRINT A=RND(1);RND(0)=RND(0)", "-1 -1\n"},
        {"A=RND(1):PRINT A>=0 AND A<1", "-1\n"},
        {"PRINT 1E9;123456789;.01;.001;-.5", " 1E+09  123456789  .01  1E-03 -.5\n"},
        {"A$=\"HI\":B$=A$+\"!\":PRINT B$;LEN(B$)", "HI! 3\n"},
        {"CLEAR 2000:PRINT FRE(\"\")", " 2000\n"},
        {"LOCATE 40,0", "Illegal function call\n"},
        {"COLOR 16", "Illegal function call\n"},
    };
    // The cases share one session, so variables and CLEAR carry over to later lines.
    for (const auto& [line, printed] : cases)
        EXPECT_EQ(output(line), printed) << line << "\n" << screen();
}

TEST_F(BasicConsole, ByeGoesBackToTheStartScreen)
{
    // The result goes unchecked, since BYE does not return to BASIC's prompt.
    enter("BYE", 100);
    run(50);
    EXPECT_NE(find_row("0  BASIC"), -1) << screen();
}
