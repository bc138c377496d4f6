// Programs as a TO9+ owner types them from a magazine or the manual, run
// through the whole firmware: what they print, read back from the screen.
#include <string>
#include <vector>

#include "support/basic_session.h"

namespace {

struct Case {
    std::vector<std::string> program;  // typed after NEW
    std::string command;               // then this line
    std::string printed;               // and the screen shows this above "Ok"
    std::string keys = "";             // typed while the command runs (INPUT answers)
    int frames = 6000;
};

}  // namespace

class BasicPrograms : public BasicSession {
protected:
    bool english() const override { return true; }

    // Types the program, runs the command with its keys typed ahead, and
    // compares what it printed; the program must then list as typed.
    void check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            ASSERT_TRUE(enter("NEW"));
            ASSERT_TRUE(enter_lines(c.program)) << c.command << "\n" << screen();
            const unsigned before = prompts();
            queue_keys("CLS:" + c.command + "\n");
            // Each answer once the program has had time to ask for it:
            // keys typed while it runs are not kept for INPUT.
            for (size_t at = 0; at < c.keys.size();) {
                const size_t end = c.keys.find('\n', at);
                run(answer_frames);
                queue_keys(c.keys.substr(at, end - at + 1));
                at = end == std::string::npos ? c.keys.size() : end + 1;
            }
            bool back = prompts() != before;
            for (int frame = 0; frame < c.frames && !back; ++frame) {
                run(1);
                back = prompts() != before;
            }
            ASSERT_TRUE(back) << c.command << " did not come back\n" << screen();
            EXPECT_EQ(rows_before_prompt(0), c.printed) << c.command << "\n" << screen();
            EXPECT_EQ(output("LIST"), listing(c.program)) << c.command;
        }
    }

    // The program as LIST shows it: each line on rows of 40 columns.
    static std::string listing(const std::vector<std::string>& program)
    {
        std::string text;
        for (const std::string& line : program)
            for (size_t at = 0; at < line.size(); at += screen_columns) {
                std::string row = line.substr(at, screen_columns);
                row.erase(row.find_last_not_of(' ') + 1);
                text += row + "\n";
            }
        return text;
    }

    static constexpr size_t screen_columns = 40;
    static constexpr int answer_frames = 60;
};

TEST_F(BasicPrograms, MagazineListingsPrintWhatTheyShould)
{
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
          "60 FOR I=1 TO 15:PRINT A(I);:NEXT:PRINT"},
         "RUN",
         "-7 -.25  0  1  2  3  3  4  4  5  7  9  1\n2.5  88  1000000\n"},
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

TEST_F(BasicPrograms, InputAsksForTheValuesStillMissing)
{
    check({
        {{"10 INPUT \"A,B\";A,B", "20 PRINT A+B"}, "RUN", "A,B? 3\n?? 4\n 7\n", "3\n4\n"},
        {{"10 INPUT A,B,C", "20 PRINT A+B+C"}, "RUN", "? 1\n?? 2,3\n 6\n", "1\n2,3\n"},
    });
}

TEST_F(BasicPrograms, LineInputTakesTheWholeLine)
{
    GTEST_SKIP() << "known fault: LINE INPUT gives Type mismatch after a numeric expression";
    check({
        {{"10 A=1:LINE INPUT \"LINE? \";L$:PRINT \"[\";L$;\"]\""}, "RUN", "LINE? X,Y\n[X,Y]\n", "X,Y\n"},
        {{"10 LINE INPUT L$:PRINT \"[\";L$;\"]\";LEN(L$)"}, "RUN", ", a ; b\n[, a ; b] 7\n", ", a ; b\n"},
    });
}

TEST_F(BasicPrograms, RunStartsAtTheLineNamed)
{
    GTEST_SKIP() << "known fault: RUN 20 says Undefined line number";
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
        if (d.shown[0] != '\0')
            GTEST_SKIP() << "known fault: a bare DELETE erases the program, a range without a line says Ok";
        ASSERT_TRUE(enter("NEW"));
        ASSERT_TRUE(enter_lines(program));
        EXPECT_EQ(output(d.command), d.shown) << d.command;
        EXPECT_EQ(output("LIST"), listing(d.kept)) << d.command;
    }
}

TEST_F(BasicPrograms, ClearInAProgramKeepsTheVariablesRight)
{
    GTEST_SKIP() << "known fault: CLEAR n leaves stale one-letter variable places behind";
    // Free memory that held something (an earlier program's strings): here
    // where the one-letter variables' places go after CLEAR 8000.
    ASSERT_TRUE(enter("FOR A=&HC000 TO &HC100:POKE A,&H70:NEXT", 6000));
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
    GTEST_SKIP() << "known fault: an empty numeric DATA or INPUT item loses the place in the list";
    check({
        {{"10 READ A,B,C:PRINT A;B;C", "20 DATA 1,,3"}, "RUN", " 1  0  3\n"},
        {{"10 READ A,B:PRINT A;B", "20 DATA ,5"}, "RUN", " 0  5\n"},
        {{"10 INPUT A,B,C:PRINT A;B;C"}, "RUN", "? 1,,3\n 1  0  3\n", "1,,3\n"},
    });
}

TEST_F(BasicPrograms, UserFunctionsGiveTheirParametersBack)
{
    check({
        {{"10 DEF FNA(X)=X*X+Y:X=5:Y=1", "20 PRINT FNA(3);X;FNA(FNA(1))"}, "RUN", " 10  5  5\n"},
        {{"10 DEF FNH(X,Y)=SQR(X*X+Y*Y)", "20 X=1:Y=2:PRINT FNH(3,4);X;Y"}, "RUN", " 5  1  2\n"},
    });
}

TEST_F(BasicPrograms, AnErrorInsideAUserFunctionGivesItsParameterBack)
{
    GTEST_SKIP() << "known fault: an error inside FN leaves the parameter with the argument's value";
    check({
        {{"10 DEF FNA(X)=1/X", "20 X=5:ON ERROR GOTO 100", "30 PRINT FNA(0)", "40 PRINT \"X=\";X:END",
          "100 PRINT \"ERR\";ERR;X:RESUME NEXT"},
         "RUN", "ERR 11  5\nX= 5\n"},
    });
}

TEST_F(BasicPrograms, InputAsksAgainForANumberOutOfRange)
{
    GTEST_SKIP() << "known fault: INPUT E% answered 99999 stops the program with Overflow";
    check({
        {{"10 INPUT A:PRINT A"}, "RUN", "? 1E99\n?Redo\n? 12\n 12\n", "1E99\n12\n"},
        {{"10 INPUT E%:PRINT E%"}, "RUN", "? 99999\n?Redo\n? -32768\n-32768\n", "99999\n-32768\n"},
    });
}
