// Strings and the machine functions through the real firmware: lines typed
// into BASIC on the headless machine, the screen read back.
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/basic_session.h"

namespace {

constexpr uint16_t strbot = 0x6848, strfree = 0x684A;

std::string printed(const std::string& text) { return text + "\n"; }

}  // namespace

// The error messages, by number.
const std::map<int, std::string> messages = {
    {5, "Illegal function call"}, {6, "Overflow"},          {7, "Out of memory"},
    {13, "Type mismatch"},        {14, "Out of string space"}, {15, "String too long"},
    {16, "String formula too complex"},
};

class BasicStrings : public BasicSession {
protected:
    bool english() const override { return true; }

    // Runs a statement that must fail: the error number ERR gives after
    // it, once its message has been checked.
    int error_number(const std::string& statement)
    {
        std::string shown = output(statement);
        std::string err = output("PRINT ERR");
        int number = err.empty() ? -1 : std::atoi(err.c_str());
        auto message = messages.find(number);
        EXPECT_TRUE(message != messages.end() && shown == message->second + "\n")
            << statement << " printed " << shown;
        return number;
    }
};

TEST_F(BasicStrings, StringExpressionsPrintTheirText)
{
    ASSERT_TRUE(enter("A$=\"HELLO WORLD\":B$=\"\""));
    struct Case {
        const char* expression;
        const char* shown;
    };
    const Case cases[] = {
        {"LEFT$(A$,5)", "HELLO"},
        {"RIGHT$(A$,5)", "WORLD"},
        {"RIGHT$(A$,99)", "HELLO WORLD"},
        {"MID$(A$,7)", "WORLD"},
        {"MID$(A$,7,3)", "WOR"},
        {"\"[\"+MID$(A$,12)+\"]\"", "[]"},
        {"\"[\"+LEFT$(B$,3)+\"]\"", "[]"},
        {"LEN(A$)", " 11"},
        {"LEN(B$)", " 0"},
        {"ASC(\"A\")", " 65"},
        {"CHR$(72)+CHR$(73)", "HI"},
        {"STRING$(5,\"*\")", "*****"},
        {"STRING$(3,65)", "AAA"},
        {"\"A\"+SPACE$(3)+\"B\"", "A   B"},
        {"HEX$(255);HEX$(0);HEX$(-1);HEX$(4096)", "FF0FFFF1000"},
        {"STR$(42)+\"|\"", " 42|"},
        {"STR$(-1.5)+\"|\"", "-1.5|"},
        {"STR$(1E10)", " 1E+10"},
        {"INSTR(\"BANANA\",\"AN\");INSTR(3,\"BANANA\",\"AN\");INSTR(\"BANANA\",\"X\")", " 2  4  0"},
        {"INSTR(\"ABC\",\"\");INSTR(3,\"ABC\",\"\");INSTR(4,\"ABC\",\"\");INSTR(\"\",\"\")", " 1  3  0  0"},
        {"INSTR(7,\"BANANA\",\"A\");INSTR(\"AB\",\"ABC\")", " 0  0"},
        {"VAL(\"12\");VAL(\" -3.5\");VAL(\"1E3\");VAL(\"&HFF\")", " 12 -3.5  1000  255"},
        {"VAL(\"ABC\");VAL(\"\");VAL(\"+7X\");VAL(\".5\")", " 0  0  7  .5"},
        {"\"AB\"<\"ABC\";\"B\">\"AB\";\"a\">\"B\";\"X\"=\"X\";\"\"<\"A\"", "-1 -1 -1 -1 -1"},
        {"\"ABC\"<\"AB\";\"ABC\"=\"ABD\";\"A\"<>\"A\"", " 0  0  0"},
        {"LEFT$(MID$(A$+\"!\",7),3)+RIGHT$(A$+\"!\",2)", "WORD!"},
        {"DATE$", "05-03-24"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(output(std::string("PRINT ") + c.expression), printed(c.shown)) << c.expression;
}

// A string argument that is an array element stays right when a later
// argument creates a variable (which moves the arrays).
TEST_F(BasicStrings, ArrayElementArgumentsSurviveNewVariables)
{
    ASSERT_TRUE(enter("DIM A$(2):A$(1)=\"HELLO\":A$(2)=\"L\""));
    struct Case {
        const char* expression;
        const char* shown;
    };
    const Case cases[] = {
        {"LEFT$(A$(1),V1+2)", "HE"},
        {"RIGHT$(A$(1),V2+2)", "LO"},
        {"MID$(A$(1),V3+2,V4+3)", "ELL"},
        {"INSTR(A$(1),V1$+\"LL\")", " 3"},
        {"INSTR(V5+2,A$(1),V6$+\"L\")", " 3"},
        {"STRING$(V7+2,A$(2))", "LL"},
        // the left operand of + and of the relations too
        {"A$(1)+ZZ$+\"!\"", "HELLO!"},
        {"A$(1)+W1$+A$(2)", "HELLOL"},
        {"A$(1)<W2$+\"Z\"", "-1"},
        {"A$(2)=W3$+\"L\"", "-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(output(std::string("PRINT ") + c.expression), printed(c.shown)) << c.expression;
    EXPECT_EQ(output("PRINT A$(1);A$(2)"), printed("HELLOL"));
}

TEST_F(BasicStrings, BadArgumentsGiveTheirErrors)
{
    struct Case {
        const char* statement;
        int error;
    };
    const Case cases[] = {
        {"PRINT LEFT$(\"A\",-1)", 5},
        {"PRINT RIGHT$(\"A\",256)", 5},
        {"PRINT CHR$(256)", 5},
        {"PRINT MID$(\"ABC\",0)", 5},
        {"PRINT ASC(\"\")", 5},
        {"PRINT INSTR(0,\"A\",\"A\")", 5},
        {"PRINT STRING$(-1,\"A\")", 5},
        {"PRINT SPACE$(256)", 5},
        {"PRINT LEN(5)", 13},
        {"PRINT STR$(\"A\")", 13},
        {"PRINT \"A\"+1", 13},
        {"A$=5", 13},
        {"A=\"X\"", 13},
        {"PRINT STRING$(200,\"A\")+STRING$(56,\"B\")", 15},
        {"PRINT VAL(\"1E99\")", 6},
        {"POKE 70000,1", 5},
        {"POKE 1,256", 5},
    };
    for (const Case& c : cases) EXPECT_EQ(error_number(c.statement), c.error) << c.statement;
    EXPECT_EQ(output("PRINT \"STILL HERE\""), printed("STILL HERE"));
}

TEST_F(BasicStrings, MidStatementReplacesInPlace)
{
    ASSERT_TRUE(enter_lines({"10 A$=\"HELLO\"", "20 MID$(A$,2)=\"ipp\"", "30 PRINT A$", "40 B$=\"ABCDEFG\"",
                             "50 MID$(B$,3,1)=\"xyz\":PRINT B$", "60 MID$(B$,6)=\"123\":PRINT B$"}));
    EXPECT_EQ(output("RUN"), "HippO\nABxDEFG\nABxDE12\n");
    // The program's own "HELLO" was not written over.
    EXPECT_EQ(output("LIST 10"), "10 A$=\"HELLO\"\n");
    // An array element, with arguments that create new variables (which
    // moves the arrays) on the way.
    EXPECT_EQ(output("DIM E$(3):E$(2)=\"HELLO\":MID$(E$(2),ZQ+2,ZR+2)=\"ipp\":PRINT E$(2);E$(1);ZQ;ZR"),
              printed("HipLO 0  0"));
    EXPECT_EQ(error_number("A$=\"ABC\":MID$(A$,4)=\"X\""), 5);
    EXPECT_EQ(error_number("MID$(A$,1)=5"), 13);
    EXPECT_EQ(error_number("MID$(N,1)=\"X\""), 13);
    EXPECT_EQ(output("PRINT A$"), printed("ABC"));
}

// A loop that builds and drops strings until the area has been filled many
// times over, with strings held by simple variables, array elements and
// the program text checked afterwards.
TEST_F(BasicStrings, CollectionUnderPressureKeepsEveryHeldString)
{
    ASSERT_TRUE(enter_lines({
        "10 CLEAR 600:DIM A$(20):B$=\"LITERAL\":N=0",
        "20 FOR I=1 TO 1500",
        "30 A$(I MOD 21)=STR$(I)+\"-\"+STRING$(I MOD 7,\"*\")",
        "40 C$=C$+\"x\":IF LEN(C$)>40 THEN C$=\"\"",
        "50 N=N+LEN(A$(I MOD 21))",
        "60 NEXT",
        "70 FOR I=0 TO 20:J=1500-((1500-I) MOD 21)",
        "75 IF A$(I)<>STR$(J)+\"-\"+STRING$(J MOD 7,\"*\") THEN PRINT \"BAD\";I",
        "80 NEXT",
        "90 PRINT B$;LEN(C$);N",
    }));
    long long total = 0;
    for (int i = 1; i <= 1500; ++i) total += static_cast<long long>(std::to_string(i).size() + 2 + i % 7);
    // 1500 mod 41 = 24: C$ was emptied 36 times and holds 24 bytes.
    std::string expected = "LITERAL 24  " + std::to_string(total) + "\n";
    EXPECT_EQ(output("RUN", 60000), expected);
    // FRE("") is what the held strings leave of the 600 bytes.
    unsigned held = 0;
    // Element e holds the last value written to it: 1500 - (1500 - e) mod 21.
    for (int e = 0; e <= 20; ++e) {
        int i = 1500 - (1500 - e) % 21;
        held += static_cast<unsigned>(std::to_string(i).size() + 2 + i % 7 + 3);
    }
    held += 24 + 3;  // C$
    EXPECT_EQ(output("PRINT FRE(\"\")"), printed(" " + std::to_string(600 - held)));
    EXPECT_EQ(peek_word(strbot), 0xE000 - 600);
    EXPECT_EQ(peek_word(strfree), 0xE000 - held);
}

TEST_F(BasicStrings, OutOfStringSpaceOnlyWhenTrulyFull)
{
    ASSERT_TRUE(enter("CLEAR 300"));
    EXPECT_EQ(error_number("A$=STRING$(200,\"A\"):B$=STRING$(100,\"B\")"), 14);
    EXPECT_EQ(output("PRINT LEN(A$);FRE(\"\")"), printed(" 200  97"));
    // Dropping A$ makes room again.
    EXPECT_EQ(output("A$=\"\":B$=STRING$(100,\"B\"):PRINT LEN(B$)"), printed(" 100"));
    EXPECT_EQ(error_number("CLEAR 60000"), 7);
    EXPECT_EQ(output("PRINT FRE(\"\")"), printed(" 197"));
}

TEST_F(BasicStrings, StringFormulaTooComplex)
{
    std::string deep = "\"A\"";
    for (int i = 0; i < 12; ++i) deep = "\"A\"+(" + deep + ")";
    EXPECT_EQ(error_number("PRINT " + deep), 16);
    EXPECT_EQ(output("PRINT \"A\"+(\"B\"+(\"C\"))"), printed("ABC"));
}

// An error ends its statement and lets go of the temporary strings it
// held, typed again and again, in a program re-entered after it, and in an
// error handler. (Lines typed alone: a CLS before them would end a
// statement and let go of the temporaries itself.)
TEST_F(BasicStrings, ErrorsLetGoOfTheirTemporaryStrings)
{
    const auto answer = [this](const std::string& line) {
        EXPECT_TRUE(enter(line));
        const std::string rows = rows_before_prompt(0);
        const std::size_t last = rows.rfind('\n', rows.size() - 2);
        return rows.substr(last == std::string::npos ? 0 : last + 1);
    };
    const struct {
        const char* statement;
        const char* message;
    } failing[] = {
        {"PRINT \"A\"+1", "Type mismatch"},
        {"A%=\"X\"", "Type mismatch"},
        {"PRINT STR$(1)+(STR$(2)+(STR$(3)+LEFT$(\"X\",1/0)))", "Division by zero"},
    };
    for (const auto& f : failing) {
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ(answer(f.statement), printed(f.message)) << f.statement << " #" << i;
        EXPECT_EQ(answer("PRINT \"HELLO\""), printed("HELLO")) << f.statement;
    }
    ASSERT_TRUE(enter_lines({"10 PRINT \"A\"+LEFT$(\"B\",1)+1", "20 PRINT \"OK\""}));
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(answer("GOTO 10"), printed("Type mismatch in 10")) << i;
    EXPECT_EQ(answer("GOTO 20"), printed("OK"));
    // Error 16 taken by a handler that prints strings of its own.
    std::string deep = "STR$(12)";
    for (int i = 11; i >= 1; --i) deep = "STR$(" + std::to_string(i) + ")+(" + deep + ")";
    ASSERT_TRUE(enter("NEW"));
    ASSERT_TRUE(enter_lines({"10 ON ERROR GOTO 100", "20 B$=" + deep, "30 END",
                             "100 PRINT \"ERR\";ERR;STR$(ERL)+\"!\":RESUME 30"}));
    EXPECT_EQ(answer("RUN"), printed("ERR 16  20!"));
}

TEST_F(BasicStrings, MachineFunctions)
{
    EXPECT_EQ(output("POKE 30000,171:PRINT PEEK(30000)"), printed(" 171"));
    // A routine that spoils the interrupt mask, DP, Y and U: BASIC carries
    // on after it, and the timer still ticks.
    // ORCC #$50, LDA #0, TFR A,DP, LDY #0, LDU #0, RTS
    const int routine[] = {26, 80, 134, 0, 31, 139, 16, 142, 0, 0, 206, 0, 0, 57};
    std::string pokes;
    for (int i = 0; i < 14; ++i)
        pokes += (i ? ":POKE " : "POKE ") + std::to_string(30000 + i) + "," + std::to_string(routine[i]);
    ASSERT_TRUE(enter(pokes));
    EXPECT_EQ(output("EXEC 30000:PRINT \"BACK\""), printed("BACK"));
    EXPECT_EQ(output("EXEC 30000:T=TIMER:FOR I=1 TO 100:NEXT:PRINT TIMER<>T"), printed("-1"));
    EXPECT_EQ(output("A$=\"HI\":PRINT PEEK(VARPTR(A$))"), printed(" 2"));
    EXPECT_EQ(output("PRINT FRE(0)>28000"), printed("-1"));
    EXPECT_EQ(output("TIMER=1000:T=TIMER:PRINT T>=1000 AND T<1100"), printed("-1"));
    EXPECT_EQ(output("TIMER=65535:FOR I=1 TO 30000:IF TIMER=65535 THEN NEXT"), "");
    EXPECT_EQ(output("PRINT TIMER<100"), printed("-1"));
}

TEST_F(BasicStrings, KeysForInkeyAndInput)
{
    EXPECT_EQ(output("PRINT LEN(INKEY$)"), printed(" 0"));
    EXPECT_FALSE(enter("A$=INPUT$(3)", 50)) << "INPUT$ waits for its keys";
    queue_keys("XYZ");
    ASSERT_TRUE(wait_ready());
    EXPECT_EQ(output("PRINT A$"), printed("XYZ"));
    // A program waiting on INKEY$ gets each key once, in order.
    ASSERT_TRUE(enter_lines({"10 K$=INKEY$:IF K$=\"\" THEN 10", "20 PRINT K$;:IF K$<>\".\" THEN 10", "30 PRINT"}));
    EXPECT_FALSE(enter("CLS:RUN", 50)) << "the program waits for keys";
    queue_keys("AB.");
    ASSERT_TRUE(wait_ready());
    EXPECT_EQ(rows_before_prompt(), "AB.\n");
}

TEST_F(BasicStrings, StopBreaksInputAndContAsksAgain)
{
    ASSERT_TRUE(enter_lines({"10 A$=INPUT$(3)", "20 PRINT \"[\";A$;\"]\""}));
    ASSERT_FALSE(enter("CLS:RUN", 50)) << "INPUT$ waits for its keys";
    queue_keys("AB");
    run(10);
    press_stop();
    ASSERT_TRUE(wait_ready(200)) << screen();
    EXPECT_EQ(rows_before_prompt(), "Break in 10\n");
    EXPECT_EQ(output("PRINT LEN(A$)"), printed(" 0")) << "nothing was given to A$";
    // CONT runs line 10 again: three new keys, the two before STOP are dropped.
    ASSERT_FALSE(enter("CLS:CONT", 50)) << "INPUT$ waits again";
    queue_keys("XYZ");
    ASSERT_TRUE(wait_ready(200)) << screen();
    EXPECT_EQ(rows_before_prompt(), "[XYZ]\n");
    // In direct mode it breaks too, and there is nothing to continue.
    ASSERT_FALSE(enter("CLS:B$=INPUT$(1)", 50));
    press_stop();
    ASSERT_TRUE(wait_ready(200)) << screen();
    EXPECT_EQ(rows_before_prompt(), "Break\n");
    EXPECT_EQ(output("CONT"), printed("Can't continue"));
}

TEST_F(BasicStrings, StopInsideAFunctionGivesItsParameterBack)
{
    ASSERT_TRUE(enter_lines({"10 DEF FNL(N)=N*10+LEN(INPUT$(N))", "20 N=7:FOR I=1 TO 2:PRINT FNL(I);:NEXT:PRINT N"}));
    ASSERT_FALSE(enter("CLS:RUN", 50));
    queue_keys("Q");
    run(10);
    press_stop();
    ASSERT_TRUE(wait_ready(200)) << screen();
    EXPECT_EQ(rows_before_prompt(), " 11\nBreak in 20\n") << "FNL(1) took its key, FNL(2) was stopped";
    EXPECT_EQ(output("PRINT N;I"), printed(" 7  2"));
    // The loop goes on from the statement that was stopped.
    ASSERT_FALSE(enter("CLS:CONT", 50));
    queue_keys("RS");
    ASSERT_TRUE(wait_ready(200)) << screen();
    EXPECT_EQ(rows_before_prompt(), " 22  7\n");
}

TEST_F(BasicStrings, ProgramLiteralsArePointedToTypedOnesCopied)
{
    ASSERT_TRUE(enter_lines({
        "10 A$=\"LITERAL\":B$=A$+\"\"",
        "20 P=PEEK(VARPTR(A$)+1)*256+PEEK(VARPTR(A$)+2)",
        "30 Q=PEEK(VARPTR(B$)+1)*256+PEEK(VARPTR(B$)+2)",
        "40 S=PEEK(&H6848)*256+PEEK(&H6849)",
        "50 PRINT P<S;Q>=S;A$;B$",
    }));
    EXPECT_EQ(output("RUN"), printed("-1 -1 LITERALLITERAL"));
    // A line typed in direct mode is gone once it has run: its strings are
    // copied into the area.
    EXPECT_EQ(output("C$=\"TYPED\":P=PEEK(VARPTR(C$)+1)*256+PEEK(VARPTR(C$)+2):PRINT P>=S;C$"),
              printed("-1 TYPED"));
    EXPECT_EQ(output("PRINT C$"), printed("TYPED"));
}
