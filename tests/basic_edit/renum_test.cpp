// RENUM through bank 1's entry on the bare processor: every kind of line
// reference, the numbers that grow and shrink, and the failures that must
// leave the program as it was.
#include <iostream>

#include "bank1_harness.h"
#include "cpu6809/cpu.h"
#include "support/flat_memory.h"

namespace {

using Program = std::vector<std::pair<uint16_t, Bytes>>;

}  // namespace

// Drives B1_RENUM on small programs built from token bytes and checks both the listing and the
// stored bytes. Most tests store lines, call renum() and compare list(), program() or text() with
// what is expected; the last one keeps its own model of the numbers. A refusal is seen as carry
// set with the error code in B, and text() taken before and after shows that nothing moved.
class Renum : public Bank1 {
protected:
    // The program of every kind of reference, numbered 10, 20, ... 130.
    void every_reference()
    {
        const std::vector<Bytes> lines = {
            tok("GOTO") + txt(" ") + num(30),                                                   // 10
            tok("GOSUB") + num(10) + txt(":") + tok("RETURN"),                                 // 20
            tok("IF") + txt(" A ") + tok("THEN") + txt(" ") + num(20) + txt(" ") + tok("ELSE") + txt(" ") + num(10),  // 30
            tok("ON") + txt(" X ") + tok("GOTO") + txt(" ") + num(10) + txt(", ") + num(20) + txt(",") + num(30),  // 40
            tok("ON") + txt(" X ") + tok("GOSUB") + num(40) + txt(",") + num(50),              // 50
            tok("RESTORE") + txt(" ") + num(40) + txt(":") + tok("RUN") + txt(" ") + num(10),  // 60
            tok("RESUME") + txt(" ") + num(60) + txt(":") + tok("RESUME") + txt(" ") + num(0), // 70
            tok("ON") + txt(" ") + tok("ERROR") + txt(" ") + tok("GOTO") + txt(" ") + num(0),  // 80
            tok("IF") + txt(" ") + fn("ERL") + txt("=") + num(70) + txt(" ") + tok("THEN") + num(130),  // 90
            tok("LIST") + txt(" ") + num(10) + txt("-") + num(25) + txt(":") + tok("DELETE") + txt(" -") + num(30),  // 100
            tok("PRINT") + txt("\"GOTO 10\";") + num(10) + txt(":") + tok("REM") + txt(" GOTO 10"),  // 110
            tok("DATA") + txt(" 10,20:") + tok("GOTO") + num(120) + txt(":") + tok("PRINT") + num(30),  // 120
            tok("IF") + txt(" A ") + tok("THEN") + tok("PRINT") + txt(" ") + num(40) + txt(" ") + tok("ELSE") + flt("1E2"),  // 130
        };
        uint16_t n = 10;
        for (const auto& body : lines) {
            EXPECT_FALSE(store(n, body));
            n = static_cast<uint16_t>(n + 10);
        }
    }

    // The three values go in as the first new number, the first old number to change and the step,
    // in that order. True means that RENUM refused, so a success is written EXPECT_FALSE.
    bool renum(uint16_t first_new, uint16_t old, uint16_t step)
    {
        EXPECT_TRUE(call(sym("B1_RENUM"), first_new, old, step));
        return carry();
    }

    // Copies everything from the start of the program to the end of the arrays, so a comparison
    // also catches variables that were moved or overwritten.
    std::vector<uint8_t> text()
    {
        const uint16_t start = word(sym("TXTTAB")), end = word(sym("ARYEND"));
        return std::vector<uint8_t>(flat_memory.begin() + start, flat_memory.begin() + end);
    }
};

TEST_F(Renum, EveryReferenceFollowsAndGrowsToAWord)
{
    every_reference();
    EXPECT_FALSE(renum(1000, 0, 10));
    EXPECT_EQ(list(),
              "1000 GOTO 1020\r"
              "1010 GOSUB1000:RETURN\r"
              "1020 IF A THEN 1010 ELSE 1000\r"
              "1030 ON X GOTO 1000, 1010,1020\r"
              "1040 ON X GOSUB1030,1040\r"
              "1050 RESTORE 1030:RUN 1000\r"
              "1060 RESUME 1050:RESUME 0\r"
              "1070 ON ERROR GOTO 0\r"
              "1080 IF ERL=1060 THEN1120\r"
              "1090 LIST 1000-25:DELETE -1020\r"
              "1100 PRINT\"GOTO 10\";10:REM GOTO 10\r"
              "1110 DATA 10,20:GOTO1110:PRINT30\r"
              "1120 IF A THENPRINT 40 ELSE1E2\r");
    // The references are words now, the other constants still bytes.
    const auto lines = program();
    // The checks below index into the list, so a wrong count has to end the test here.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0].second, tok("GOTO") + txt(" ") + num(1020));
    // Both ends of a range are looked up separately: 10 becomes the word 1000, while 25 matches no
    // line and keeps its value and its byte form.
    EXPECT_EQ(lines[9].second, tok("LIST") + txt(" ") + num(1000) + txt("-") + num(25) + txt(":") + tok("DELETE") + txt(" -") + num(1020));
    EXPECT_EQ(lines[10].second, tok("PRINT") + txt("\"GOTO 10\";") + num(10) + txt(":") + tok("REM") + txt(" GOTO 10"));
}

TEST_F(Renum, PartOfTheProgramAndBackToBytes)
{
    every_reference();
    EXPECT_FALSE(renum(100, 60, 5));
    EXPECT_EQ(list(0, 105),
              "10 GOTO 30\r"
              "20 GOSUB10:RETURN\r"
              "30 IF A THEN 20 ELSE 10\r"
              "40 ON X GOTO 10, 20,30\r"
              "50 ON X GOSUB40,50\r"
              "100 RESTORE 40:RUN 10\r"
              "105 RESUME 100:RESUME 0\r");
    // Goes through 2000 to 14000 first, so that every reference to a line is a word before the
    // next call brings the numbers down to 1 to 13.
    EXPECT_FALSE(renum(2000, 0, 1000));
    EXPECT_FALSE(renum(1, 0, 1));
    EXPECT_EQ(list(), "1 GOTO 3\r2 GOSUB1:RETURN\r3 IF A THEN 2 ELSE 1\r4 ON X GOTO 1, 2,3\r5 ON X GOSUB4,5\r"
                      "6 RESTORE 4:RUN 1\r7 RESUME 6:RESUME 0\r8 ON ERROR GOTO 0\r9 IF ERL=7 THEN13\r"
                      "10 LIST 1-25:DELETE -3\r11 PRINT\"GOTO 10\";10:REM GOTO 10\r"
                      "12 DATA 10,20:GOTO12:PRINT30\r13 IF A THENPRINT 40 ELSE1E2\r");
    // Back to one-byte constants: the same bytes as typed that way.
    EXPECT_EQ(program()[0].second, tok("GOTO") + txt(" ") + num(3));
}

TEST_F(Renum, GrowingAndShrinkingInOneProgram)
{
    // References forward and back, growing to words, then shrinking back;
    // the rewrite must never overrun the text it has not read yet.
    EXPECT_FALSE(store(1, tok("GOTO") + num(2) + txt(",") + num(3) + txt(",") + num(4)));
    EXPECT_FALSE(store(2, tok("GOTO") + num(1)));
    EXPECT_FALSE(store(3, tok("END")));
    EXPECT_FALSE(store(4, tok("END")));
    EXPECT_FALSE(store(300, tok("GOTO") + num(400) + txt(",") + num(500) + num(600)));
    EXPECT_FALSE(store(400, tok("GOTO") + num(500)));
    EXPECT_FALSE(store(500, tok("GOTO") + num(600)));
    EXPECT_FALSE(store(600, tok("GOTO") + num(300) + txt(",") + num(1) + txt(",") + num(2)));
    EXPECT_FALSE(renum(250, 0, 10));
    EXPECT_EQ(list(), "250 GOTO260,270,280\r260 GOTO250\r270 END\r280 END\r"
                      "290 GOTO300,310600\r300 GOTO310\r310 GOTO320\r320 GOTO290,250,260\r");
    // Now the lines are 10 to 80 and every word reference shrinks to a byte; only the stray 600
    // remains a word.
    EXPECT_FALSE(renum(10, 0, 10));
    EXPECT_EQ(list(), "10 GOTO20,30,40\r20 GOTO10\r30 END\r40 END\r"
                      "50 GOTO60,70600\r60 GOTO70\r70 GOTO80\r80 GOTO50,10,20\r");
}

TEST_F(Renum, AMissingLineIsAnErrorAndChangesNothing)
{
    struct Case {
        Bytes body;
        bool fails;
    };
    const std::vector<Case> cases = {
        {tok("GOTO") + num(99), true},
        {tok("GOSUB") + num(999), true},
        {tok("ON") + txt("X") + tok("GOTO") + num(10) + txt(",") + num(11), true},
        {tok("IF") + txt("A") + tok("THEN") + num(5), true},
        {tok("IF") + txt("A") + tok("THEN") + num(10) + tok("ELSE") + num(12), true},
        {tok("RESTORE") + num(1), true},
        {tok("RUN") + num(2), true},
        {tok("RESUME") + num(3), true},
        {tok("GOTO") + num(0), true},  // line 0 does not exist
        // References that need not name a line.
        {tok("LIST") + num(11) + txt("-") + num(19), false},
        {tok("IF") + fn("ERL") + txt("<>") + num(15) + tok("THEN") + tok("END"), false},
        {tok("RESUME") + num(0), false},
        {tok("ON") + tok("ERROR") + tok("GOTO") + num(0), false},
        {tok("PRINT") + num(99), false},
    };
    for (const auto& c : cases) {
        // The framework runs SetUp once per test, so it is called again here to keep the lines of
        // one case out of the next.
        SetUp();
        EXPECT_FALSE(store(10, tok("END")));
        EXPECT_FALSE(store(20, c.body));
        // Variables above the program must stay where they are too.
        const uint16_t vartab = word(sym("VARTAB"));
        flat_memory[vartab] = 0x42;
        // Makes a variable area of one byte with an empty array area above it. This must come
        // before text() is taken, since text() reads up to ARYEND.
        set_word(sym("ARYTAB"), static_cast<uint16_t>(vartab + 1));
        set_word(sym("ARYEND"), static_cast<uint16_t>(vartab + 1));
        const auto before = text();
        const std::string listed = list();
        EXPECT_EQ(renum(1000, 0, 10), c.fails) << listed;
        if (c.fails) {
            EXPECT_EQ(cpu.B(), sym("E_UNDEFINED_LINE")) << listed;
            EXPECT_EQ(text(), before) << listed;
            EXPECT_EQ(word(sym("VARTAB")), vartab);
        } else {
            EXPECT_EQ(program()[1].first, 1010);
            // The marker is looked for at the current VARTAB and not at the saved address, so the
            // check follows the variables if the program changes length.
            EXPECT_EQ(flat_memory[word(sym("VARTAB"))], 0x42);
            EXPECT_EQ(word(sym("ARYEND")), word(sym("VARTAB")) + 1);
        }
    }
}

TEST_F(Renum, NumbersThatCannotBeGivenAreRefused)
{
    struct Case {
        uint16_t first_new, old, step;
    };
    // The lines are 10, 20 and 30. With 63990 and a step of 10 they would become 63990, 64000 and
    // 64010, and 63999 is the highest number allowed. With 65500 and a step of 100 the second
    // number is 65600, which is 64 in 16 bits, so a check made only after the addition could miss
    // it.
    const std::vector<Case> cases = {
        {100, 0, 0},        // a step of 0
        {64000, 0, 10},     // past the last line number
        {63990, 0, 10},     // the third line would be 64010
        {5, 20, 10},        // line 10 stays but would come after 5
        {10, 20, 10},       // line 10 stays and the first new one is 10 too
        {65500, 0, 100},    // wraps around
    };
    for (const auto& c : cases) {
        SetUp();
        for (uint16_t n : {10, 20, 30})
            EXPECT_FALSE(store(n, tok("GOTO") + num(n)));
        const auto before = text();
        EXPECT_TRUE(renum(c.first_new, c.old, c.step)) << c.first_new << "," << c.old << "," << c.step;
        EXPECT_EQ(cpu.B(), sym("E_ILLEGAL_FUNCTION"));
        EXPECT_EQ(text(), before);
    }
    SetUp();
    for (uint16_t n : {10, 20, 30})
        EXPECT_FALSE(store(n, tok("GOTO") + num(n)));
    EXPECT_FALSE(renum(63979, 0, 10));  // the last line gets 63999 exactly
    EXPECT_EQ(list(), "63979 GOTO63979\r63989 GOTO63989\r63999 GOTO63999\r");
}

TEST_F(Renum, OutOfMemoryChangesNothing)
{
    for (uint16_t n = 1; n <= 40; ++n)
        EXPECT_FALSE(store(n, tok("GOTO") + num(n)));
    // All references are below 256 at this point and become words from 1000 on, so each of the 40
    // must grow.
    const auto before = text();
    // Growing 40 references and the table of 40 numbers need about 120
    // bytes beyond what the stack leaves.
    stack_top = static_cast<uint16_t>(word(sym("ARYEND")) + 150);
    EXPECT_TRUE(renum(1000, 0, 10));
    EXPECT_EQ(cpu.B(), sym("E_OUT_OF_MEMORY"));
    EXPECT_EQ(text(), before);
    stack_top = 0xDF00;
    EXPECT_FALSE(renum(1000, 0, 10));
    EXPECT_EQ(program()[39], (std::pair<uint16_t, Bytes>{1390, tok("GOTO") + num(1390)}));
}

TEST_F(Renum, VariablesFollowTheProgram)
{
    every_reference();
    const uint16_t vartab = word(sym("VARTAB"));
    // The 20 values run from 1 to 58 and are all different, so a block copied to the wrong place
    // by even one byte is noticed.
    for (int i = 0; i < 20; ++i)
        flat_memory[vartab + i] = static_cast<uint8_t>(i * 3 + 1);
    // Splits the block into 12 bytes of variables and 8 of arrays. Both offsets from VARTAB must
    // survive the move.
    set_word(sym("ARYTAB"), static_cast<uint16_t>(vartab + 12));
    set_word(sym("ARYEND"), static_cast<uint16_t>(vartab + 20));
    EXPECT_FALSE(renum(1000, 0, 10));
    const uint16_t moved = word(sym("VARTAB"));
    EXPECT_GT(moved, vartab);
    EXPECT_EQ(word(sym("ARYTAB")), moved + 12);
    EXPECT_EQ(word(sym("ARYEND")), moved + 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(flat_memory[moved + i], i * 3 + 1);
    program();  // links and end marker checked
}

TEST_F(Renum, ALongProgramAgainstAModel)
{
    // 300 lines, each naming two others; renumbered twice, checked against
    // the numbers worked out here.
    constexpr unsigned count = 300;
    std::vector<unsigned> numbers(count);
    for (unsigned k = 0; k < count; ++k)
        numbers[k] = k + 1;
    // Reads numbers by reference, so after the model is updated the same function gives the body
    // expected from RENUM. For k = 1 it is GOTO 299:GOSUB 8 at first.
    auto body = [&](unsigned k) {
        return tok("GOTO") + num(numbers[count - 1 - k]) + txt(":") + tok("GOSUB") + num(numbers[(k * 7) % count]);
    };
    for (unsigned k = 0; k < count; ++k)
        ASSERT_FALSE(store(static_cast<uint16_t>(numbers[k]), body(k)));
    struct Pass {
        unsigned first_new, old, step;
    };
    for (const Pass p : {Pass{100, 50, 7}, Pass{10, 0, 200}, Pass{1, 0, 1}}) {
        for (unsigned k = 0, i = 0; k < count; ++k)
            if (numbers[k] >= p.old)
                numbers[k] = p.first_new + p.step * i++;
        ASSERT_FALSE(renum(static_cast<uint16_t>(p.first_new), static_cast<uint16_t>(p.old), static_cast<uint16_t>(p.step)));
        Program expected;
        for (unsigned k = 0; k < count; ++k)
            expected.emplace_back(numbers[k], body(k));
        EXPECT_EQ(program(), expected) << p.first_new << "," << p.old << "," << p.step;
        // At 1 MHz: about a second and a half for 300 lines and 600 references.
        EXPECT_LT(cycles, 2000000) << p.first_new << "," << p.old << "," << p.step;
        std::cout << "RENUM " << p.first_new << "," << p.old << "," << p.step << " of " << count << " lines: " << cycles << " cycles\n";
    }
}
