/*
 * Checks how BASIC keeps a program and how a run is interrupted and resumed. Lines are typed,
 * replaced, deleted, renumbered and read back with LIST, while other tests stop a run with STOP,
 * the stop key, a wrong INPUT entry or an error and then go on. Tests that must act in the middle
 * of a run start it with a short limit, expect enter() to fail because no prompt has come back,
 * and then send keys and wait for the prompt.
 */
#include <string>
#include <vector>

#include "support/basic_session.h"

// The program as typed: lines stored, replaced, deleted and listed back;
// stopping and going on; the error handlers.
class BasicProgram : public BasicSession {
protected:
    bool english() const override { return true; }
};

TEST_F(BasicProgram, LinesAreStoredReplacedAndDeleted)
{
    ASSERT_TRUE(enter_lines({"20 PRINT \"B\"", "10 PRINT \"A\"", "30 PRINT \"C\""}));
    EXPECT_EQ(output("RUN"), "A\nB\nC\n");
    // A number with nothing after it deletes that line, and a number already in use replaces its
    // line.
    ASSERT_TRUE(enter_lines({"20 PRINT \"X\"", "30"}));
    EXPECT_EQ(output("RUN"), "A\nX\n");
    EXPECT_EQ(output("LIST"), "10 PRINT \"A\"\n20 PRINT \"X\"\n");
    ASSERT_TRUE(enter("NEW"));
    EXPECT_EQ(output("LIST"), "");
}

// Keywords and variable names come back in capitals and ? as PRINT, while strings, remarks, DATA
// items and the spelling of constants stay as typed. The colon in "3:4" is part of the DATA item;
// the one after the quotes ends the statement, so the print behind it is a keyword again.
TEST_F(BasicProgram, TokenizedLinesListAsTyped)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"10 fori=1to10:printi:next", "10 FORI=1TO10:PRINTI:NEXT"},
        {"10 for i=1 to 10 step 2", "10 FOR I=1 TO 10 STEP 2"},
        {"10 ?\"Hello, World\";a$", "10 PRINT\"Hello, World\";A$"},
        {"10 REM print this as typed", "10 REM print this as typed"},
        {"10 x=1 ' and goto here", "10 X=1 ' and goto here"},
        {"10 DATA 1, two , \"3:4\" :print", "10 DATA 1, two , \"3:4\" :PRINT"},
        {"10 a=1.50+007+&H1f+1e3", "10 A=1.50+007+&H1f+1e3"},
        {"10   if a then 100 else 200", "10 IF A THEN 100 ELSE 200"},
        {"10 x=sin(1)+left$(\"ab\",1)", "10 X=SIN(1)+LEFT$(\"ab\",1)"},
        {"10 boxf(1,2)-(3,4):input$(1)", "10 BOXF(1,2)-(3,4):INPUT$(1)"},
    };
    for (const auto& [typed, listed] : cases) {
        ASSERT_TRUE(enter("NEW"));
        ASSERT_TRUE(enter(typed));
        // A listing breaks after 39 characters. One break is put in here, which is enough for
        // listed lines of up to 78 characters.
        EXPECT_EQ(output("LIST"), listed.substr(0, 39) + (listed.size() > 39 ? "\n" + listed.substr(39) : "") + "\n")
            << typed;
    }
}

TEST_F(BasicProgram, StopAndCont)
{
    ASSERT_TRUE(enter_lines({"10 I=0", "20 I=I+1:IF I<5 THEN 20", "30 STOP", "40 PRINT \"ON\";I"}));
    EXPECT_EQ(output("RUN"), "Break in 30\n");
    EXPECT_EQ(output("PRINT I"), " 5\n");
    EXPECT_EQ(output("CONT"), "ON 5\n");
    // The program has run to its end, so there is no stopped place left to go on from.
    EXPECT_EQ(output("CONT"), "Can't continue\n");
}

// STOP falls inside a subroutine called from a loop, so each CONT needs both the return address
// and the loop to have survived the direct PRINT in between. The last CONT finds the loop finished
// and prints E.
TEST_F(BasicProgram, ContKeepsTheOpenLoopsAndSubroutines)
{
    ASSERT_TRUE(enter_lines({"10 FOR I=1 TO 3:GOSUB 100:NEXT:PRINT \"E\":END", "100 PRINT I;:STOP:RETURN"}));
    EXPECT_EQ(output("RUN"), " 1\nBreak in 100\n");
    EXPECT_EQ(output("PRINT I*10"), " 10\n");
    EXPECT_EQ(output("CONT"), " 2\nBreak in 100\n");
    EXPECT_EQ(output("CONT"), " 3\nBreak in 100\n");
    EXPECT_EQ(output("CONT"), "E\n");
}

TEST_F(BasicProgram, StopKeyBreaksARunningProgram)
{
    ASSERT_TRUE(enter_lines({"10 FOR I=1 TO 2", "20 J=J+1:GOTO 20", "30 NEXT", "40 PRINT \"END\""}));
    ASSERT_FALSE(enter("CLS:RUN", 100));
    press_stop();
    ASSERT_TRUE(wait_ready(200));
    EXPECT_EQ(rows_before_prompt(), "Break in 20\n");
    EXPECT_EQ(output("PRINT J>0"), "-1\n");
    // CONT goes on inside the loop; J is changed so that line 20 ends.
    ASSERT_TRUE(enter("20 NEXT"));
    // Entering a program line gives up the stopped position, so CONT is refused.
    EXPECT_EQ(output("CONT"), "Can't continue\n");
}

TEST_F(BasicProgram, StopKeyBreaksAnInput)
{
    ASSERT_TRUE(enter_lines({"10 INPUT A", "20 PRINT A*2"}));
    ASSERT_FALSE(enter("CLS:RUN", 50));
    press_stop();
    ASSERT_TRUE(wait_ready(200));
    EXPECT_EQ(rows_before_prompt(), "?\nBreak in 10\n");
    // CONT starts the interrupted INPUT again, and 21 then prints as 42.
    ASSERT_FALSE(enter("CONT", 50));
    queue_keys("21\n");
    ASSERT_TRUE(wait_ready(200));
    EXPECT_NE(screen().find(" 42"), std::string::npos) << screen();
}

// X is no number, so the prompt is shown again and the whole list must be retyped. The quotes keep
// the comma of "Q,R" inside B$, while LINE INPUT takes "a, b" whole and shows no prompt.
TEST_F(BasicProgram, InputAsksAgainOnAWrongEntry)
{
    ASSERT_TRUE(enter_lines({"10 INPUT \"N\";A,B$", "20 PRINT A;B$", "30 LINE INPUT L$:PRINT L$"}));
    ASSERT_FALSE(enter("CLS:RUN", 50));
    queue_keys("X\n");
    // Lets the program take the first entry and ask again before more keys are queued.
    run(30);
    queue_keys("12,\"Q,R\"\n");
    run(30);
    queue_keys("a, b\n");
    ASSERT_TRUE(wait_ready(300));
    EXPECT_EQ(rows_before_prompt(), "N? X\n?Redo\nN? 12,\"Q,R\"\n 12 Q,R\na, b\na, b\n");
}

TEST_F(BasicProgram, InputAsksForMissingItems)
{
    ASSERT_TRUE(enter_lines({"10 INPUT A,B", "20 PRINT A+B", "30 INPUT C", "40 PRINT C"}));
    ASSERT_FALSE(enter("CLS:RUN", 50));
    queue_keys("1\n");
    run(30);
    queue_keys("2\n");
    run(30);
    queue_keys("3,4\n");
    ASSERT_TRUE(wait_ready(300));
    EXPECT_EQ(rows_before_prompt(), "? 1\n?? 2\n 3\n? 3,4\n?Extra ignored\n 3\n");
}

// The subscripts hold commas of their own, which must not be taken for the commas between
// variables, also when the list is gone through again after the wrong entry.
TEST_F(BasicProgram, InputIntoArrayElements)
{
    ASSERT_TRUE(enter_lines({"10 DIM A(3,3),S$(2)", "20 INPUT A(1,2),S$(1),A(3,3)", "30 PRINT A(1,2);S$(1);A(3,3)"}));
    ASSERT_FALSE(enter("CLS:RUN", 50));
    queue_keys("X\n");
    run(30);
    queue_keys("5,HI,7\n");
    ASSERT_TRUE(wait_ready(300));
    EXPECT_EQ(rows_before_prompt(), "? X\n?Redo\n? 5,HI,7\n 5 HI 7\n");
}

TEST_F(BasicProgram, LineNumbersStopAt63999)
{
    ASSERT_TRUE(enter("63999 PRINT \"LAST\""));
    EXPECT_EQ(output("RUN"), "LAST\n");
    ASSERT_TRUE(enter("64000 PRINT \"NO\""));
    // 64000 is refused and not stored: the LIST below still shows one line.
    EXPECT_NE(screen().find("Syntax error"), std::string::npos) << screen();
    EXPECT_EQ(output("LIST"), "63999 PRINT \"LAST\"\n");
}

TEST_F(BasicProgram, ErrorHandlers)
{
    ASSERT_TRUE(enter_lines({"10 ON ERROR GOTO 100", "20 A=1/0", "30 PRINT \"NEXT\";ERR;ERL", "40 ERROR 11", "50 END",
                             "100 PRINT \"E\";ERR;ERL", "110 IF ERL=40 THEN RESUME 50", "120 RESUME NEXT"}));
    EXPECT_EQ(output("RUN"), "E 11  20\nNEXT 11  20\nE 11  40\n");
    // A plain RESUME repeats the failing statement: X is now 2, so 1/X gives .5. The bare 110 and
    // 120 remove the rest of the old handler.
    ASSERT_TRUE(enter_lines({"20 X=0", "30 A=1/X", "40 PRINT \"A\";A:END", "100 X=2:RESUME", "110", "120"}));
    EXPECT_EQ(output("RUN"), "A .5\n");
    // ON ERROR GOTO 0 inside the handler reports the pending error as if there were no handler,
    // with the line where it arose, 30.
    ASSERT_TRUE(enter_lines({"100 ON ERROR GOTO 0", "40 PRINT A"}));
    EXPECT_EQ(output("RUN"), "Division by zero in 30\n");
    EXPECT_EQ(output("PRINT ERR;ERL"), " 11  30\n");
}

TEST_F(BasicProgram, AnErrorLeavesTheProgramIntact)
{
    ASSERT_TRUE(enter_lines({"10 PRINT \"A\"", "20 PRINT 1/0", "30 PRINT \"C\""}));
    EXPECT_EQ(output("RUN"), "A\nDivision by zero in 20\n");
    EXPECT_EQ(output("LIST"), "10 PRINT \"A\"\n20 PRINT 1/0\n30 PRINT \"C\"\n");
    EXPECT_EQ(output("GOTO 30"), "C\n");
}

TEST_F(BasicProgram, TraceAndRenumber)
{
    ASSERT_TRUE(enter_lines({"10 GOTO 30", "20 PRINT 2", "30 PRINT 3"}));
    ASSERT_TRUE(enter("TRON"));
    EXPECT_EQ(output("RUN"), "[10][30] 3\n");
    ASSERT_TRUE(enter("TROFF"));
    // The new numbers start at 100 and go up by 5, so 10, 20 and 30 become 100, 105 and 110, and
    // the GOTO follows its target.
    ASSERT_TRUE(enter("RENUM 100,,5"));
    EXPECT_EQ(output("LIST"), "100 GOTO 110\n105 PRINT 2\n110 PRINT 3\n");
    ASSERT_TRUE(enter("DELETE 105"));
    EXPECT_EQ(output("LIST"), "100 GOTO 110\n110 PRINT 3\n");
}

TEST_F(BasicProgram, AutoNumbersTheLines)
{
    ASSERT_TRUE(enter("AUTO 100,5"));
    ASSERT_TRUE(enter("PRINT 1"));
    ASSERT_TRUE(enter("PRINT 2"));
    // The stop key leaves AUTO; the number offered next, 110, adds no line.
    press_stop();
    ASSERT_TRUE(wait_ready(100));
    EXPECT_EQ(output("LIST"), "100 PRINT 1\n105 PRINT 2\n");
}
