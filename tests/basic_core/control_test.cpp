/*
 * Types small BASIC programs, runs them and compares everything RUN prints with the expected text.
 * Both tests are tables of cases handed to check(), which clears the old program, enters the lines
 * and runs them, one case after another. The first table covers loops, branches, subroutines,
 * data, arrays and user functions that work; the second covers the messages the same statements
 * give when they are misused.
 */
#include <string>
#include <vector>

#include "support/basic_session.h"

// Programs typed in, run, and what they print.
class BasicControl : public BasicSession {
protected:
    bool english() const override { return true; }

    // The first line also labels the case in failure messages, so `lines` must not be empty.
    // `printed` holds the whole output, with its newlines and any error message.
    struct Case {
        std::vector<std::string> lines;
        std::string printed;
    };

    // A line that cannot be entered ends the whole table, since ASSERT returns from here. A wrong
    // output is recorded and the next case still runs.
    void check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            ASSERT_TRUE(enter("NEW"));
            ASSERT_TRUE(enter_lines(c.lines)) << c.lines.front() << "\n" << screen();
            EXPECT_EQ(output("RUN", 6000), c.printed) << c.lines.front() << "\n" << screen();
        }
    }
};

TEST_F(BasicControl, StructuresRunAsWritten)
{
    // A number prints with a space or minus before it and a space after it. That last space is not
    // expected at the end of a row, as in " 1  2  3", but shows when text follows, as in " 0  1  2
    // E".
    check({
        {{"10 FOR I=1 TO 3:PRINT I;:NEXT I"}, " 1  2  3\n"},
        {{"10 FOR I=3 TO 1 STEP -1:PRINT I;:NEXT"}, " 3  2  1\n"},
        {{"10 FOR I=0 TO 1 STEP .5:PRINT I;:NEXT"}, " 0  .5  1\n"},
        {{"10 FOR I=1 TO 2:FOR J=1 TO 2:PRINT I*10+J;:NEXT J,I"}, " 11  12  21  22\n"},
        {{"10 FOR I%=1 TO 3:PRINT I%;:NEXT"}, " 1  2  3\n"},
        {{"10 FOR I=1.5 TO 3:PRINT I;:NEXT"}, " 1.5  2.5\n"},
        {{"10 FOR I=1 TO 10:PRINT I;:I=I+3:NEXT"}, " 1  5  9\n"},
        {{"10 FOR I=-3 TO -1:PRINT I;:NEXT"}, "-3 -2 -1\n"},
        {{"10 FOR I=32765 TO 32767:NEXT:PRINT I"}, " 32768\n"},
        {{"10 FOR I=32766 TO 40000 STEP 2:J=J+1:IF J>3 THEN 30", "20 NEXT", "30 PRINT I"}, " 32772\n"},
        {{"10 FOR I=1 TO 3:FOR I=1 TO 2:PRINT I;:NEXT:NEXT"}, " 1  2\nNEXT without FOR in 10\n"},
        {{"10 M=5:DIM M(3):M(2)=M:M(3)=M(2)+1:PRINT M(2);M(3);M"}, " 5  6  5\n"},
        {{"10 GOSUB 100:PRINT \"B\";:END", "100 PRINT \"A\";:RETURN"}, "AB\n"},
        {{"10 GOSUB 20:PRINT 3;:END", "20 GOSUB 30:PRINT 2;:RETURN", "30 PRINT 1;:RETURN"}, " 1  2  3\n"},
        {{"10 I=0", "20 WHILE I<3:PRINT I;:I=I+1:WEND", "30 PRINT \"E\""}, " 0  1  2 E\n"},
        {{"10 WHILE 0", "20 PRINT \"NO\"", "30 WEND:PRINT \"YES\""}, "YES\n"},
        {{"10 I=0:WHILE I<2:J=0:WHILE J<2:PRINT I;J;:J=J+1:WEND:I=I+1:WEND"}, " 0  0  0  1  1  0  1  1\n"},
        {{"10 IF 1 THEN PRINT \"T\" ELSE PRINT \"F\"", "20 IF 0 THEN PRINT \"T\" ELSE PRINT \"F\""}, "T\nF\n"},
        {{"10 IF 1<2 THEN 30", "20 PRINT \"NO\"", "30 PRINT \"YES\""}, "YES\n"},
        {{"10 IF 0 GOTO 30 ELSE 40", "30 PRINT \"NO\"", "40 PRINT \"YES\""}, "YES\n"},
        {{"10 IF 1 THEN IF 0 THEN PRINT 1 ELSE PRINT 2"}, " 2\n"},
        {{"10 A=2:ON A GOTO 20,30,40", "20 PRINT 1:END", "30 PRINT 2:END", "40 PRINT 3"}, " 2\n"},
        {{"10 ON 3 GOSUB 100,200,300:PRINT \"R\";:ON 9 GOSUB 100:END", "100 PRINT 1;:RETURN", "200 PRINT 2;:RETURN",
          "300 PRINT 3;:RETURN"},
         " 3 R\n"},
        {{"10 GOTO 30", "20 PRINT \"NO\"", "30 PRINT \"YES\""}, "YES\n"},
        {{"10 DATA 1,\"A,B\", C D ,-2.5", "20 READ A,B$,C$,D:PRINT A;B$;C$;D"}, " 1 A,BC D-2.5\n"},
        {{"10 READ A:RESTORE:READ B:PRINT A;B", "20 DATA 7,8"}, " 7  7\n"},
        {{"10 RESTORE 30:READ A:PRINT A", "20 DATA 1", "30 DATA 2"}, " 2\n"},
        {{"10 DEF FNA(X)=X*X+1", "20 DEF FNB(X,Y)=X-Y", "30 X=5:PRINT FNA(3);FNB(7,2);X"}, " 10  5  5\n"},
        {{"10 DEF FNP=3", "20 PRINT FNP*2"}, " 6\n"},
        {{"10 A=1:B=2:SWAP A,B:PRINT A;B", "20 A$=\"X\":B$=\"Y\":SWAP A$,B$:PRINT A$;B$"}, " 2  1\nYX\n"},
        {{"10 DIM A(3,4):A(2,3)=7:A(3,4)=9:PRINT A(2,3);A(3,4);A(0,0)"}, " 7  9  0\n"},
        {{"10 B(10)=5:PRINT B(10)+B(0)"}, " 5\n"},
        {{"10 DIM S$(2):S$(1)=\"HI\":PRINT S$(1);LEN(S$(2))"}, "HI 0\n"},
        {{"10 DEFINT I-K:I=7/2:PRINT I", "20 DEFSTR S:S=\"T\":PRINT S"}, " 3\nT\n"},
        {{"10 A%=-5.7:PRINT A%"}, "-5\n"},
        {{"10 ALPHA1=1:ALPHA2=2:PRINT ALPHA1;ALPHA2"}, " 1  2\n"},
        {{"10 PRINT 1:END:PRINT 2"}, " 1\n"},
        {{"10 PRINT \"A\",\"B\",\"C\""}, "A            B            C\n"},
        {{"10 PRINT TAB(5);\"X\";SPC(2);\"Y\""}, "     X  Y\n"},
        {{"10 ERASE A", "20 DIM A(2):ERASE A:DIM A(5):A(5)=1:PRINT A(5)"}, "Illegal function call in 10\n"},
        {{"10 DIM A(2):ERASE A:DIM A(5):A(5)=1:PRINT A(5)"}, " 1\n"},
    });
}

TEST_F(BasicControl, StructureErrors)
{
    check({
        {{"10 NEXT"}, "NEXT without FOR in 10\n"},
        {{"10 FOR I=1 TO 2:NEXT J"}, "NEXT without FOR in 10\n"},
        {{"10 RETURN"}, "RETURN without GOSUB in 10\n"},
        {{"10 WEND"}, "WEND without WHILE in 10\n"},
        {{"10 WHILE 0", "20 PRINT 1"}, "WHILE without WEND in 10\n"},
        {{"10 GOTO 99"}, "Undefined line number in 10\n"},
        {{"10 GOSUB 99"}, "Undefined line number in 10\n"},
        {{"10 READ A"}, "Out of DATA in 10\n"},
        {{"10 DATA X", "20 READ A"}, "Syntax error in 10\n"},
        {{"10 DIM A(5):DIM A(5)"}, "Duplicate definition in 10\n"},
        {{"10 A(11)=1"}, "Subscript out of range in 10\n"},
        {{"10 DIM A(2,2):A(1)=1"}, "Subscript out of range in 10\n"},
        {{"10 PRINT FNQ(1)"}, "Undefined user function in 10\n"},
        {{"10 A$=1"}, "Type mismatch in 10\n"},
        {{"10 ERROR 200"}, "Unprintable error in 10\n"},
        {{"10 RESUME"}, "RESUME without error in 10\n"},
        {{"10 ON ERROR GOTO 30", "20 ERROR 5", "30 PRINT \"H\""}, "H\nNo RESUME in 30\n"},
    });
}
