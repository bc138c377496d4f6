// Programs as a TO9+ owner types them from a magazine or the manual, run
// through the whole firmware: what they print, read back from the screen.
#include <string>
#include <vector>

#include "support/basic_session.h"

namespace {

// Types BASIC programs into the machine, runs them and compares the text left on the screen. Most
// tests hand a table of these cases to check(), which enters the program after NEW, runs the
// command, feeds the answers, waits for the prompt and then lists the program to see that it is
// unchanged. Tests that edit or renumber a program call enter_lines() and output() themselves.
// Expected text must match exactly, including the spaces around numbers, the echo of typed answers
// and the row breaks at 40 columns. Cases in one table run in the same session.
struct Case {
    std::vector<std::string> program;  // typed after NEW
    std::string command;               // then this line
    std::string printed;               // and the screen shows this above "Ok"
    std::string keys = "";             // typed while the command runs (INPUT answers)
    int frames = 6000;
};

}  // namespace

// Holds the two helpers the tests share: check() drives the machine, and listing() predicts what
// LIST will show for given source lines.
class BasicPrograms : public BasicSession {
protected:
    // The expected messages in these tests are the English ones; the French class below overrides
    // this and reuses check().
    bool english() const override { return true; }

    // Types the program, runs the command with its keys typed ahead, and
    // compares what it printed; the program must then list as typed.
    void check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            // NEW removes the previous case's program, whose lines would otherwise mix with this
            // one's. A failed ASSERT here ends check() and skips the remaining cases, but the
            // calling test goes on after it.
            ASSERT_TRUE(enter("NEW"));
            ASSERT_TRUE(enter_lines(c.program)) << c.command << "\n" << screen();
            // The count must be read before the command is queued: a change in it is the sign that
            // the command has finished.
            const unsigned before = prompts();
            // CLS stands on the same line as the command, so the screen holds nothing but what the
            // command prints when rows_before_prompt(0) reads it.
            queue_keys("CLS:" + c.command + "\n");
            // Each answer once the program has had time to ask for it:
            // keys typed while it runs are not kept for INPUT.
            for (size_t at = 0; at < c.keys.size();) {
                // Sends one answer per pass, newline included. For "3\n4\n" the first pass finds
                // end = 1, sends "3\n" and moves to 2; the second sends "4\n" and reaches the end.
                // Answers must end with a newline, which is also what enters them.
                const size_t end = c.keys.find('\n', at);
                run(answer_frames);
                queue_keys(c.keys.substr(at, end - at + 1));
                at = end == std::string::npos ? c.keys.size() : end + 1;
            }
            // The program may have finished during the waits between answers; the loop below then
            // runs no further frames.
            bool back = prompts() != before;
            // Stepping one frame at a time stops the wait as soon as the prompt returns, so
            // c.frames is an upper limit and not a fixed delay. The frames spent on answers are
            // not counted in it.
            for (int frame = 0; frame < c.frames && !back; ++frame) {
                run(1);
                back = prompts() != before;
            }
            ASSERT_TRUE(back) << c.command << " did not come back\n" << screen();
            EXPECT_EQ(rows_before_prompt(0), c.printed) << c.command << "\n" << screen();
            // Running must not damage the stored program, even when it stopped with an error.
            EXPECT_EQ(output("LIST"), listing(c.program)) << c.command;
        }
    }

    // The program as LIST shows it: each line on rows of 40 columns.
    static std::string listing(const std::vector<std::string>& program)
    {
        std::string text;
        for (const std::string& line : program) {
            // A line of 45 characters gives a row of 40 and a row of 5; one of 80 gives two full
            // rows and then an empty one.
            for (size_t at = 0; at < line.size(); at += screen_columns) {
                std::string row = line.substr(at, screen_columns);
                // Spaces at the end of a row cannot be told from blank screen. For a row of spaces
                // alone find_last_not_of gives npos, npos + 1 wraps to 0, and the whole row is
                // erased.
                row.erase(row.find_last_not_of(' ') + 1);
                text += row + "\n";
            }
            // A line that fills its last row leaves the cursor at the start of
            // the next one: the line break then leaves that row empty.
            if (!line.empty() && line.size() % screen_columns == 0)
                text += "\n";
        }
        return text;
    }

    static constexpr size_t screen_columns = 40;
    // Frames to let the program reach its INPUT before each answer is typed.
    static constexpr int answer_frames = 60;
};

TEST_F(BasicPrograms, MagazineListingsPrintWhatTheyShould)
{
    // Some numbers depend on each other. In the sieve, the largest prime is 47 and its loop still
    // sets F(2209) once, hence the DIM of 2600. In the string program, A$ is cut from 51
    // characters to 42 at I = 51 and then every 9 steps, last at 294; six more characters give the
    // 48 printed.
    check({
        // The sieve of Eratosthenes; the inner loop runs once even when
        // its start is past its end, as in the BASICs of the time.
        {{"10 DIM F(2600)", "20 FOR I=2 TO 50", "30 IF F(I) THEN 60", "40 PRINT I;",
          "50 FOR J=I*I TO 50 STEP I:F(J)=1:NEXT", "60 NEXT I"},
         "RUN",
         " 2  3  5  7  11  13  17  19  23  29  31\n 37  41  43  47\n"},
        // A bubble sort of numbers read from DATA.
        {{"10 DIM A(15):FOR I=1 TO 15:READ A(I):NEXT", "20 DATA 5,3,9,1,-7,12.5,0,3,88,2,1E6",
          "25 DATA -0.25,4,4,7", "30 FOR I=1 TO 14:FOR J=1 TO 15-I",
          "40 IF A(J)>A(J+1) THEN SWAP A(J),A(J+1)", "50 NEXT J,I",
          "60 FOR I=1 TO 8:PRINT A(I);:NEXT:PRINT", "70 FOR I=9 TO 15:PRINT A(I);:NEXT:PRINT"},
         "RUN",
         "-7 -.25  0  1  2  3  3  4\n 4  5  7  9  12.5  88  1000000\n"},
        // Strings built in loops: the string area fills and is collected.
        {{"10 A$=\"\":FOR I=1 TO 300:A$=A$+CHR$(65+I MOD 26)", "20 IF LEN(A$)>50 THEN A$=MID$(A$,10)",
          "30 NEXT:PRINT LEN(A$);LEFT$(A$,10)", "40 B$=\"THE QUICK BROWN FOX\":P=INSTR(B$,\" \")",
          "50 PRINT P;LEFT$(B$,P-1)", "60 FOR I=LEN(B$) TO 1 STEP -1:R$=R$+MID$(B$,I,1)", "70 NEXT:PRINT R$"},
         "RUN",
         " 48 TUVWXYZABC\n 4 THE\nXOF NWORB KCIUQ EHT\n"},
        // Nested subroutines, WHILE loops, ON GOSUB falling through.
        {{"10 FOR I=1 TO 3:GOSUB 100:NEXT", "20 I=0:WHILE I<3:I=I+1:J=0", "25 WHILE J<2:J=J+1:PRINT I*10+J;:WEND",
          "27 WEND:PRINT", "30 FOR K=1 TO 4:ON K GOSUB 200,210,220:NEXT:PRINT", "40 ON 2 GOTO 50,60",
          "50 PRINT \"BAD\"", "60 RESTORE 80:READ A,B$:PRINT A;B$:RESTORE:READ X:PRINT X", "70 DATA 7",
          "80 DATA 3.5,\"HI, THERE\"", "90 DEF FNA(X)=X*X+1:DEF FNB(X,Y)=FNA(X)+Y", "95 PRINT FNA(3);FNB(2,10):END",
          "100 FOR J=1 TO I:PRINT J;:NEXT:PRINT:RETURN", "200 PRINT \"A\";:RETURN", "210 PRINT \"B\";:RETURN",
          "220 PRINT \"C\";:RETURN"},
         "RUN",
         " 1\n 1  2\n 1  2  3\n 11  12  21  22  31  32\nABC\n 3.5 HI, THERE\n 7\n 10  15\n"},
        // Errors caught and resumed.
        {{"10 ON ERROR GOTO 100", "20 A=1/0:PRINT \"AFTER\"", "30 B=SQR(-1):PRINT \"NEXT OK\"", "40 ERROR 200",
          "50 PRINT \"END\":END", "100 PRINT \"ERR\";ERR;\"LINE\";ERL", "110 IF ERL=20 THEN RESUME NEXT",
          "120 IF ERL=30 THEN RESUME 40", "130 RESUME NEXT"},
         "RUN",
         "ERR 11 LINE 20\nAFTER\nERR 5 LINE 30\nERR 200 LINE 40\nEND\n"},
    });
}

TEST_F(BasicPrograms, InputTakesTypedAnswers)
{
    // The expected text includes the answers as echoed. In the second case the 5 of "4,5" is
    // dropped, and the sum is 3 + 4.
    check({
        {{"10 INPUT \"NAME\";N$", "20 INPUT \"AGE\";A", "30 PRINT N$;A+1"},
         "RUN",
         "NAME? JEAN\nAGE? 41\nJEAN 42\n",
         "JEAN\n41\n"},
        // A wrong answer is asked for again, a surplus is ignored.
        {{"10 INPUT A", "20 INPUT B", "30 PRINT A+B"},
         "RUN",
         "? X\n?Redo\n? 3\n? 4,5\n?Extra ignored\n 7\n",
         "X\n3\n4,5\n"},
        {{"10 INPUT \"A,B\";A,B:INPUT C$,D$", "20 PRINT A+B;C$;D$"},
         "RUN",
         "A,B? 3,4\n? UN, DEUX\n 7 UNDEUX\n",
         "3,4\nUN, DEUX\n"},
    });
}

// The answer is what was typed after the prompt, whatever it begins with.
TEST_F(BasicPrograms, AnAnswerThatBeginsLikeThePromptIsKeptWhole)
{
    check({
        {{"10 INPUT \"A\",Q$:PRINT \"[\";Q$;\"]\""}, "RUN", "AAPPLE\n[APPLE]\n", "APPLE\n"},
        {{"10 LINE INPUT \"ABC\";L$:PRINT \"[\";L$;\"]\""}, "RUN", "ABCABCXYZ\n[ABCXYZ]\n", "ABCXYZ\n"},
        {{"10 INPUT \"7\",N:PRINT N"}, "RUN", "777\n 77\n", "77\n"},
        {{"10 INPUT Q$:PRINT \"[\";Q$;\"]\""}, "RUN", "? ? X\n[? X]\n", "? X\n"},
        {{"10 INPUT \"N\";A,B:PRINT A+B"}, "RUN", "N? N\n?Redo\nN? 1\n?? ?? 2\n?Redo\nN? 1,2\n 3\n",
         "N\n1\n?? 2\n1,2\n"},
    });
}

TEST_F(BasicPrograms, InputAsksForTheValuesStillMissing)
{
    check({
        {{"10 INPUT \"A,B\";A,B", "20 PRINT A+B"}, "RUN", "A,B? 3\n?? 4\n 7\n", "3\n4\n"},
        {{"10 INPUT A,B,C", "20 PRINT A+B+C"}, "RUN", "? 1\n?? 2,3\n 6\n", "1\n2,3\n"},
    });
}

// A bad value throws away the ones already accepted, so the retry must supply the full list. In
// the first case 1 is given up and the sum is 3 + 4.
TEST_F(BasicPrograms, ARedoStartsAgainFromTheStatementsOwnPrompt)
{
    const std::string p29 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123";  // the longest prompt found again in the line
    check({
        {{"10 INPUT A,B", "20 PRINT A+B"}, "RUN", "? 1\n?? X\n?Redo\n? 3,4\n 7\n", "1\nX\n3,4\n"},
        {{"10 INPUT \"N\";A,B$,C", "20 PRINT A;B$;C"}, "RUN", "N? 1,HI\n?? X\n?Redo\nN? 2,YO,3\n 2 YO 3\n",
         "1,HI\nX\n2,YO,3\n"},
        {{"10 INPUT \"N=\",A,B:PRINT A*B"}, "RUN", "N=2\n?? Q\n?Redo\nN=3,4\n 12\n", "2\nQ\n3,4\n"},
        // A second redo, and one after "??" twice.
        {{"10 INPUT \"N\";A,B,C:PRINT A+B+C"}, "RUN", "N? 1\n?? 2\n?? Z\n?Redo\nN? Y\n?Redo\nN? 1,2,3\n 6\n",
         "1\n2\nZ\nY\n1,2,3\n"},
        // An array element as the variable, after the longest prompt kept.
        {{"10 INPUT \"" + p29 + "\";A(1),B(2):PRINT A(1)-B(2)"}, "RUN",
         p29 + "? 9\n?? X\n?Redo\n" + p29 + "? 9,5\n 4\n", "9\nX\n9,5\n"},
        {{"10 INPUT \"" + p29 + "\";A(1):PRINT A(1)"}, "RUN", p29 + "? X\n?Redo\n" + p29 + "? 5\n 5\n", "X\n5\n"},
    });
}

TEST_F(BasicPrograms, LineInputTakesTheWholeLine)
{
    // No question mark is added, and commas, semicolons and a leading comma stay in the string: ",
    // a ; b" is 7 characters long.
    check({
        {{"10 A=1:LINE INPUT \"LINE? \";L$:PRINT \"[\";L$;\"]\""}, "RUN", "LINE? X,Y\n[X,Y]\n", "X,Y\n"},
        {{"10 LINE INPUT L$:PRINT \"[\";L$;\"]\";LEN(L$)"}, "RUN", ", a ; b\n[, a ; b] 7\n", ", a ; b\n"},
    });
}

TEST_F(BasicPrograms, RunStartsAtTheLineNamed)
{
    check({
        {{"10 PRINT \"TEN\"", "20 PRINT \"TWENTY\"", "30 PRINT \"THIRTY\""}, "RUN 20", "TWENTY\nTHIRTY\n"},
        {{"10 A=5", "20 PRINT A"}, "RUN 20", " 0\n"},
        {{"10 PRINT 1"}, "RUN 15", "Undefined line number\n"},
    });
}

TEST_F(BasicPrograms, BadProgramsStopWithTheirLineAndStayListed)
{
    check({
        {{"10 GOSUB 10"}, "RUN", "Out of memory in 10\n"},
        {{"10 DEF FNR(X)=FNR(X)+1", "20 PRINT FNR(1)"}, "RUN", "Out of memory in 20\n"},
        {{"10 FOR I=1 TO 10", "20 GOSUB 100", "30 NEXT", "100 FOR J=1 TO 2:GOTO 20"}, "RUN",
         "Out of memory in 100\n"},
        {{"10 DIM Z(20000)"}, "RUN", "Out of memory in 10\n"},
        {{"10 DIM Y(100,100)"}, "RUN", "Out of memory in 10\n"},
        {{"10 CLEAR 30000"}, "RUN", "Out of memory in 10\n"},
        {{"10 A=1E38*10"}, "RUN", "Overflow in 10\n"},
        {{"10 A%=40000"}, "RUN", "Overflow in 10\n"},
        {{"10 A$=STRING$(200,65)+STRING$(56,66)"}, "RUN", "String too long in 10\n"},
        {{"10 PRINT ((((((((((((((((((((((((((((((((((((((((1))))))))))))))))))))))))))))))))))))))))"},
         "RUN", " 1\n"},
        {{"10 )(*&^%$#@!"}, "RUN", "Syntax error in 10\n"},
        {{"10 PRINT \"A\"", "20 IF THEN 10"}, "RUN", "A\nSyntax error in 20\n"},
        {{"10 X=SQR(-1)"}, "RUN", "Illegal function call in 10\n"},
        {{"10 PLAY \"O9\""}, "RUN", "Illegal function call in 10\n"},
        {{"10 COLOR 16"}, "RUN", "Illegal function call in 10\n"},
        {{"10 LINE(0,0)-(8192,0)"}, "RUN", "Illegal function call in 10\n"},
        {{"10 DIM A#(3)"}, "RUN", "Advanced feature in 10\n"},
    });
    // BASIC goes on after them all.
    EXPECT_EQ(output("PRINT 2+2"), " 4\n");
}

TEST_F(BasicPrograms, DeleteTakesTheLinesNamedOnly)
{
    const std::vector<std::string> program = {"10 PRINT 1", "20 PRINT 2", "30 PRINT 3"};
    struct Deletion {
        const char* command;
        const char* shown;
        std::vector<std::string> kept;
    };
    const Deletion deletions[] = {
        {"DELETE 20", "", {"10 PRINT 1", "30 PRINT 3"}},
        {"DELETE 10-20", "", {"30 PRINT 3"}},
        {"DELETE -20", "", {"30 PRINT 3"}},
        {"DELETE 20-", "", {"10 PRINT 1"}},
        {"DELETE 15-25", "", {"10 PRINT 1", "30 PRINT 3"}},
        {"DELETE 25", "Illegal function call\n", program},
        {"DELETE 30-10", "Illegal function call\n", program},
        {"DELETE", "Illegal function call\n", program},
    };
    for (const Deletion& d : deletions) {
        // A deletion changes the program, so it is typed afresh for each command.
        ASSERT_TRUE(enter("NEW"));
        ASSERT_TRUE(enter_lines(program));
        EXPECT_EQ(output(d.command), d.shown) << d.command;
        EXPECT_EQ(output("LIST"), listing(d.kept)) << d.command;
    }
}

TEST_F(BasicPrograms, ClearInAProgramKeepsTheVariablesRight)
{
    // Free memory that held something (an earlier program's strings): here
    // where the one-letter variables' places go after CLEAR 8000.
    ASSERT_TRUE(enter("FOR A=&HC000 TO &HC100:POKE A,&H70:NEXT", 6000));
    // Bytes of &H70 are not zero, so a variable looked up in the wrong place would show a wrong
    // value. The second CLEAR wipes T, which prints 0 instead of 5, and FRE(\"\") gives the full
    // 700 bytes of string space.
    check({
        {{"10 CLEAR 8000:A=1:B$=\"X\":T=5:PRINT A;B$;T"}, "RUN", " 1 X 5\n"},
        {{"10 CLEAR 9000:DIM S$(40):T=5:PRINT T;Z", "20 CLEAR 700:Z=2:PRINT T;Z;FRE(\"\")"}, "RUN",
         " 5  0\n 0  2  700\n"},
    });
}

TEST_F(BasicPrograms, DataItemsAsTyped)
{
    check({
        {{"10 READ D$,E$:PRINT \"[\";D$;\"][\";E$;\"]\"", "30 DATA  \"  X  \" ,  Y Z"}, "RUN", "[  X  ][Y Z]\n"},
        {{"10 READ A,B:PRINT A;B", "20 DATA 1 ,", "30 DATA -2"}, "RUN", " 1  0\n"},
        {{"10 READ A$,B$,C$:PRINT A$;B$;C$", "20 DATA 1,,3"}, "RUN", "13\n"},
        {{"10 READ F,G$:PRINT F;G$", "50 DATA &H10,\"A:B\""}, "RUN", " 16 A:B\n"},
        {{"10 READ H:PRINT H", "90 DATA 1E3 : PRINT \"SEEN\""}, "RUN", " 1000\nSEEN\n"},
    });
}

TEST_F(BasicPrograms, EmptyNumericItemsReadAsZero)
{
    check({
        {{"10 READ A,B,C:PRINT A;B;C", "20 DATA 1,,3"}, "RUN", " 1  0  3\n"},
        {{"10 READ A,B:PRINT A;B", "20 DATA ,5"}, "RUN", " 0  5\n"},
        {{"10 INPUT A,B,C:PRINT A;B;C"}, "RUN", "? 1,,3\n 1  0  3\n", "1,,3\n"},
    });
}

TEST_F(BasicPrograms, UserFunctionsGiveTheirParametersBack)
{
    // The variable X must keep its 5 after FNA has used X as its parameter. The nested call checks
    // the same one level down: with Y = 1, FNA(1) is 2 and FNA(2) is 5.
    check({
        {{"10 DEF FNA(X)=X*X+Y:X=5:Y=1", "20 PRINT FNA(3);X;FNA(FNA(1))"}, "RUN", " 10  5  5\n"},
        {{"10 DEF FNH(X,Y)=SQR(X*X+Y*Y)", "20 X=1:Y=2:PRINT FNH(3,4);X;Y"}, "RUN", " 5  1  2\n"},
    });
}

// A function named with % is an integer function (its value loses its
// fraction toward 0, as A%=7.5 does), distinct from the same name without
// it; one named with $ gives a string.
TEST_F(BasicPrograms, UserFunctionsHaveTheTypeOfTheirName)
{
    check({
        {{"10 DEF FNI%(X)=X*2.5:PRINT FNI%(3);FNI%(-3)"}, "RUN", " 7 -7\n"},
        {{"10 DEF FNI%(X)=X*2.5", "20 DEF FNI(X)=X+.5", "30 PRINT FNI(3);FNI%(3);FNI!(3)"}, "RUN", " 3.5  7  3.5\n"},
        {{"10 DEF FNJ%(X)=X+40000", "20 PRINT FNJ%(1)"}, "RUN", "Overflow in 20\n"},
        {{"10 DEF FNJ(X)=X+40000", "20 PRINT FNJ(1):PRINT FNJ%(1)"}, "RUN", " 40001\nUndefined user function in 20\n"},
        {{"10 DEFINT K:DEF FNK(X)=X/4", "20 PRINT FNK(7);FNK%(7)"}, "RUN", " 1  1\n"},
        {{"10 DEF FNS$(A)=\"<\"+STR$(A)+\">\":DEF FNS(A)=-A", "20 PRINT FNS$(1);FNS(2)"}, "RUN", "< 1>-2\n"},
    });
}

TEST_F(BasicPrograms, AnErrorInsideAUserFunctionGivesItsParameterBack)
{
    // FNA(0) fails while X stands for 0. The handler must already see X as 5, because after an
    // error the function does not reach its normal end.
    check({
        {{"10 DEF FNA(X)=1/X", "20 X=5:ON ERROR GOTO 100", "30 PRINT FNA(0)", "40 PRINT \"X=\";X:END",
          "100 PRINT \"ERR\";ERR;X:RESUME NEXT"},
         "RUN", "ERR 11  5\nX= 5\n"},
    });
}

TEST_F(BasicPrograms, InputAsksAgainForANumberOutOfRange)
{
    // A number too large for its variable counts as a wrong answer and is asked for again, instead
    // of stopping the program with Overflow. -32768, the lowest integer, is accepted.
    check({
        {{"10 INPUT A:PRINT A"}, "RUN", "? 1E99\n?Redo\n? 12\n 12\n", "1E99\n12\n"},
        {{"10 INPUT E%:PRINT E%"}, "RUN", "? 99999\n?Redo\n? -32768\n-32768\n", "99999\n-32768\n"},
    });
}

TEST_F(BasicPrograms, NumbersPrintAsTheBasicsOfTheTimeDid)
{
    // Numbers show at most nine digits: 999999999 prints in full, while 2^31 = 2147483648 needs
    // ten and goes to exponent form. Small ones stay plain while nine digits suffice, so .01 is
    // plain but .0099 becomes 9.9E-03. Integer division and MOD cut towards zero: -7\2 is -3 and
    // -7 MOD 3 is -1. In PRINT USING, a number too wide for its field is printed in full after a
    // percent sign.
    check({
        {{"10 PRINT 1,2,3,4", "20 PRINT 1;-2;3.5;-.25;1E9;999999999"}, "RUN",
         " 1            2            3\n 4\n 1 -2  3.5 -.25  1E+09  999999999\n"},
        {{"10 PRINT 123456789.4;.01;.0099;1/3", "20 PRINT 2/3;1E-10;-1.5E-3;1E38"}, "RUN",
         " 123456789  .01  9.9E-03  .333333333\n .666666667  1E-10 -1.5E-03  1E+38\n"},
        {{"10 PRINT 2^31;2^32;10^9", "20 PRINT 10^8;100000000.5;123456789.5", "30 PRINT -0.0123456789"}, "RUN",
         " 2.14748365E+09  4.2949673E+09  1E+09\n 100000000  100000001  123456790\n-.0123456789\n"},
        {{"10 PRINT 1E9-1;.1+.2;1-1E-9;SQR(2)", "20 PRINT PI;\"[\";STR$(.5);STR$(-1E-20);\"]\""}, "RUN",
         " 999999999  .3  .999999999  1.41421356\n 3.14159265 [ .5-1E-20]\n"},
        {{"10 PRINT 5 MOD 3;-7 MOD 3;7\\2;-7\\2;2^-1;NOT 5;5 AND 3;5 OR 3;5 XOR 3"}, "RUN",
         " 2 -1  3 -3  .5 -6  1  7  6\n"},
        {{"10 PRINT \"A\";TAB(10);\"B\";SPC(3);\"C\";TAB(2);\"D\"", "20 PRINT \"ABC\";:PRINT POS(0)"}, "RUN",
         "A         B   C\n  D\nABC 3\n"},
        {{"10 PRINT USING \"###.##\";3.14159;-2.5;1000", "20 PRINT USING \"**$#,###.##\";1234.5",
          "30 PRINT USING \"+###\";5;-5;0", "40 PRINT USING \"$$##.##\";1.5;-1.5", "50 PRINT USING \"#.##^^^^\";12345"},
         "RUN", "  3.14 -2.50%1000.00\n**$1,234.50\n  +5  -5  +0\n  $1.50 -$1.50\n .12E+05\n"},
    });
}

// K ends at 1001 in the first case because a FOR loop steps once past its limit. In the third, A
// is 1000/2*3+4-5 = 1499. The longer ones get 3000 frames instead of the default 6000, so a much
// slower interpreter fails too.
TEST_F(BasicPrograms, TheBenchmarksPrintTheirResults)
{
    // The PCW benchmarks end with these values (the times are the benchmark's business).
    check({
        {{"10 FOR K=1 TO 1000", "20 NEXT K", "30 PRINT K"}, "RUN", " 1001\n"},
        {{"10 K=0", "20 K=K+1", "30 A=K/K*K+K-K", "40 IF K<1000 THEN 20", "50 PRINT K;A"}, "RUN", " 1000  1000\n"},
        {{"10 K=0:DIM M(5)", "20 K=K+1", "30 A=K/2*3+4-5", "35 GOSUB 90", "36 FOR L=1 TO 5:M(L)=A:NEXT L",
          "40 IF K<1000 THEN 20", "50 PRINT K;A;M(5):END", "90 RETURN"},
         "RUN", " 1000  1499  1499\n", "", 3000},
        {{"10 K=0", "20 K=K+1", "30 A=K^2:B=LOG(K):C=SIN(K)", "40 IF K<1000 THEN 20", "50 PRINT K;A;B;C"}, "RUN",
         " 1000  1000000  6.90775528  .82687954\n", "", 3000},
    });
}

TEST_F(BasicPrograms, DrawingsReadBackPointByPoint)
{
    // The points are read into variables before CLS, since printing would draw over the picture.
    // The circle has radius 60 about (160,100): (160,41) is 59 above the centre and painted,
    // (160,39) is 61 above and still 0. POINT outside the screen gives -1. In the second case both
    // points lie in the block from 16 to 23, which shares its colour, so the later 2 replaces the
    // 1.
    check({
        {{"10 SCREEN 7,0,0:CLS", "20 BOX(20,20)-(300,180),3:CIRCLE(160,100),60,1", "30 PAINT(160,100),1",
          "40 LINE(10,10)-(100,50),2,BF:PSET(5,150),4", "50 A=POINT(160,100):B=POINT(20,100):C=POINT(50,30)",
          "60 D=POINT(5,150):E=POINT(400,5):F=POINT(160,39):G=POINT(160,41)", "70 CLS:PRINT A;B;C;D;E;F;G"},
         "RUN", " 1  3  2  4 -1  0  1\n"},
        {{"10 CLS:PSET(17,50),1:PSET(21,50),2", "20 A=POINT(17,50):B=POINT(21,50):CLS:PRINT A;B"}, "RUN", " 2  2\n"},
        {{"10 SCREEN 7,4:CLS:PSET(0,0):LINE -(100,50)", "20 A=POINT(100,50):B=POINT(50,25):C=POINT(50,27)",
          "30 CLS:PRINT A;B;C"},
         "RUN", " 7  7  4\n"},
    });
}

// The first tune has seven notes of 24 x 5 x 4 = 480 ms, or 24 ticks each: 168 in all, and up to
// 175 with one extra tick per note. The single note of 96 x 10 x 4 = 3840 ms takes 192. In the
// third case the note takes 48 ticks and the pause 12.
TEST_F(BasicPrograms, PlayTakesTheTimeItsNotesLast)
{
    // A note of length L lasts L x T x 4 ms: TIMER counts fiftieths of a
    // second and catches up after each note (a tick at most per note).
    check({
        {{"10 T=TIMER:PLAY \"T5L24O3DOREMIFASOLASI\"", "20 D=TIMER-T:PRINT D>=168 AND D<=175"}, "RUN", "-1\n", "",
         600},
        {{"10 T=TIMER:PLAY \"T10L96DO\"", "20 D=TIMER-T:PRINT D>=192 AND D<=193"}, "RUN", "-1\n", "", 600},
        {{"10 T=TIMER:PLAY \"t5 la48 p12\"", "20 D=TIMER-T:PRINT D>=60 AND D<=62"}, "RUN", "-1\n", "", 600},
        {{"10 PLAY \"DO\":PLAY \"O9\""}, "RUN", "Illegal function call in 10\n", "", 600},
    });
}

TEST_F(BasicPrograms, RenumFollowsEveryReference)
{
    // Covers the statements that name lines, along with numbers that must stay: the 1 in DATA is a
    // value, and the 0 in RESUME 0 and ON ERROR GOTO 0 is not a line. The 2 compared with ERL does
    // follow the change.
    const std::vector<std::string> program = {
        "1 ON ERROR GOTO 9", "2 IF A THEN 3 ELSE 4", "3 GOSUB 7:GOTO 5", "4 ON A GOSUB 7,8:RESTORE 8",
        "5 IF ERL=2 THEN RESUME 6 ELSE RESUME NEXT", "6 RUN 1", "7 RETURN", "8 DATA 1:LIST 1-3:DELETE 7",
        "9 RESUME 0:ON ERROR GOTO 0"};
    ASSERT_TRUE(enter_lines(program));
    // New numbers start at 1000 and go up by 1000; the middle argument is left out, and the whole
    // program is renumbered.
    EXPECT_EQ(output("RENUM 1000,,1000"), "");
    EXPECT_EQ(output("LIST"),
              listing({"1000 ON ERROR GOTO 9000", "2000 IF A THEN 3000 ELSE 4000", "3000 GOSUB 7000:GOTO 5000",
                       "4000 ON A GOSUB 7000,8000:RESTORE 8000", "5000 IF ERL=2000 THEN RESUME 6000 ELSE RESUME NEXT",
                       "6000 RUN 1000", "7000 RETURN", "8000 DATA 1:LIST 1000-3000:DELETE 7000",
                       "9000 RESUME 0:ON ERROR GOTO 0"}));
}

// The same in French: the messages follow the firmware's language.
class BasicProgramsFrench : public BasicPrograms {
protected:
    bool english() const override { return false; }
    // The accented letters as the screen's font holds them.
    const std::string e_acute = "\x80", e_circumflex = "\x88";
};

TEST_F(BasicProgramsFrench, MessagesAreFrench)
{
    // The accents are single bytes of the screen's font, so they are joined in from the constants
    // above instead of being typed as ordinary accented text.
    check({
        {{"10 PRINT 1/0"}, "RUN", "Division par z" + e_acute + "ro en 10\n"},
        {{"10 STOP"}, "RUN", "Arr" + e_circumflex + "t en 10\n"},
        {{"10 GOTO 50"}, "RUN", "Ligne inexistante en 10\n"},
        {{"10 INPUT A", "20 PRINT A"}, "RUN", "? X\n?Recommencez\n? 7\n 7\n", "X\n7\n"},
    });
    EXPECT_EQ(output("CONT"), "Impossible de continuer\n");
}

TEST_F(BasicPrograms, ANumberThatDoesNotFitStartsANewRow)
{
    // A number moves to a new row when its sign and digits do not fit; the space after it is not
    // counted. After 33 characters, " 12345" and its space fill the 40 columns; after 34, "-12345"
    // fills them alone. After 35 the number would need column 41 and moves down. A filled row
    // leaves an empty one behind, hence the double line breaks.
    check({
        {{"10 PRINT 2^31;2^32;10^9;10^8"}, "RUN", " 2.14748365E+09  4.2949673E+09  1E+09\n 100000000\n"},
        {{"10 PRINT 1E9-1;.1+.2;1-1E-9;SQR(2);PI"}, "RUN", " 999999999  .3  .999999999  1.41421356\n 3.14159265\n"},
        {{"10 PRINT \"123456789012345678901234567890123\";12345"}, "RUN",
         "123456789012345678901234567890123 12345\n\n"},
        {{"10 PRINT \"1234567890123456789012345678901234\";-12345"}, "RUN",
         "1234567890123456789012345678901234-12345\n\n"},
        {{"10 PRINT \"12345678901234567890123456789012345\";12345"}, "RUN",
         "12345678901234567890123456789012345\n 12345\n"},
    });
}

TEST_F(BasicPrograms, ALineTooBigStoredIsRefusedAndTheOldOneKept)
{
    auto halves = [](int count) {
        std::string line = "30 C=.5";
        for (int i = 1; i < count; ++i)
            line += "+.5";
        return line;
    };
    ASSERT_TRUE(enter(halves(30)));
    EXPECT_EQ(output("RUN"), "");
    EXPECT_EQ(output("PRINT C"), " 15\n");
    // 45 constants of 9 bytes each do not fit in the 384 bytes of a stored line.
    EXPECT_TRUE(enter(halves(45)));
    // The refusal has to be read from the screen, because enter() succeeds here too: the prompt
    // comes back after the message.
    EXPECT_NE(screen().find("Line buffer overflow\nOk"), std::string::npos) << screen();
    // The refused line has the same number as the stored one, so LIST shows that the old text was
    // not removed before the new one was found too big.
    EXPECT_EQ(output("LIST"), listing({halves(30)}));
}

TEST_F(BasicPrograms, ALongPromptShowsInOrder)
{
    const std::string prompt = "THIS IS A VERY LONG PROMPT OF MORE THAN FORTY CHARACTERS";
    // These 39 characters and the question mark fill the row exactly, so the space after the
    // question mark opens the next row and the answer starts in its second column.
    const std::string edge = "PROMPT THAT ENDS AT THE EDGE OF ROW ONE";
    // Its first row (ending in a space, which the screen does not show) and the rest.
    const std::string rows = "THIS IS A VERY LONG PROMPT OF MORE THAN\nFORTY CHARACTERS";
    // The rows must come out in order both on the first showing and after a redo, and the answer
    // must be read without any of the prompt in it: the text between brackets is just what was
    // typed.
    check({
        {{"10 INPUT \"" + prompt + "\";A:PRINT A*2"}, "RUN", rows + "? 21\n 42\n", "21\n"},
        {{"10 INPUT \"" + edge + "\";B$:PRINT \"[\";B$;\"]\""}, "RUN", edge + "?\n XY\n[XY]\n", "XY\n"},
        {{"10 LINE INPUT \"" + prompt + "\";C$:PRINT \"[\";C$;\"]\""}, "RUN", rows + "Q\n[Q]\n", "Q\n"},
        // A redo shows the whole prompt again.
        {{"10 INPUT \"" + prompt + "\";A:PRINT A"}, "RUN", rows + "? X\n?Redo\n" + rows + "? 7\n 7\n", "X\n7\n"},
        {{"10 INPUT \"" + prompt + "\";A,B:PRINT A+B"}, "RUN", rows + "? 1\n?? X\n?Redo\n" + rows + "? 2,3\n 5\n",
         "1\nX\n2,3\n"},
    });
}
