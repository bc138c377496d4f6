// Storing, replacing, deleting and listing program lines, through bank 1's
// entries on the bare processor.
#include <algorithm>
#include <sstream>

#include "bank1_harness.h"
#include "firmware/basic_keywords.h"
#include "cpu6809/cpu.h"
#include "support/flat_memory.h"

namespace {

using Program = std::vector<std::pair<uint16_t, Bytes>>;

}  // namespace

using ProgramText = Bank1;

TEST_F(ProgramText, LinesGoInOrderAndReplaceOrDelete)
{
    const Bytes a = tok("PRINT") + txt(" 1");
    const Bytes b = tok("GOTO") + num(10);
    const Bytes c = tok("END");
    EXPECT_FALSE(store(20, a));
    EXPECT_FALSE(store(10, b));
    EXPECT_FALSE(store(30, c));
    EXPECT_FALSE(store(15, a));
    EXPECT_EQ(program(), (Program{{10, b}, {15, a}, {20, a}, {30, c}}));
    // A longer and a shorter replacement.
    const Bytes longer = tok("PRINT") + txt(" \"a much longer line than before\"");
    EXPECT_FALSE(store(15, longer));
    EXPECT_FALSE(store(20, c));
    EXPECT_EQ(program(), (Program{{10, b}, {15, longer}, {20, c}, {30, c}}));
    // A number alone deletes; deleting a missing line changes nothing.
    EXPECT_FALSE(store(10, {}));
    EXPECT_FALSE(store(25, {}));
    EXPECT_FALSE(store(30, {}));
    EXPECT_EQ(program(), (Program{{15, longer}, {20, c}}));
    EXPECT_FALSE(store(0, c));
    EXPECT_FALSE(store(63999, b));
    EXPECT_EQ(program(), (Program{{0, c}, {15, longer}, {20, c}, {63999, b}}));
    EXPECT_EQ(word(sym("ARYTAB")), word(sym("VARTAB")));
    EXPECT_EQ(word(sym("ARYEND")), word(sym("VARTAB")));
}

TEST_F(ProgramText, AZeroByteInsideAConstantIsNotTheEndOfTheLine)
{
    // 256 is NUM_WORD 1 0; the float text holds no 0 but its value does.
    const Bytes body = tok("GOTO") + num(256) + txt(":") + tok("PRINT") + flt("1.50") + txt(";") + num(512);
    EXPECT_FALSE(store(5, body));
    EXPECT_FALSE(store(7, tok("END")));
    EXPECT_EQ(program(), (Program{{5, body}, {7, tok("END")}}));
    EXPECT_EQ(list(), "5 GOTO256:PRINT1.50;512\r7 END\r");
}

TEST_F(ProgramText, VariablesAndArraysMoveWithTheProgram)
{
    EXPECT_FALSE(store(10, tok("END")));
    // Pretend 6 bytes of variables and 4 of arrays sit above the program.
    const uint16_t vartab = word(sym("VARTAB"));
    for (int i = 0; i < 10; ++i)
        flat_memory[vartab + i] = static_cast<uint8_t>(0xA0 + i);
    set_word(sym("ARYTAB"), static_cast<uint16_t>(vartab + 6));
    set_word(sym("ARYEND"), static_cast<uint16_t>(vartab + 10));
    EXPECT_FALSE(store(5, tok("PRINT")));  // 6 bytes more
    const uint16_t moved = word(sym("VARTAB"));
    EXPECT_EQ(moved, vartab + 6);
    EXPECT_EQ(word(sym("ARYTAB")), moved + 6);
    EXPECT_EQ(word(sym("ARYEND")), moved + 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(flat_memory[moved + i], 0xA0 + i);
}

TEST_F(ProgramText, OutOfMemoryLeavesTheProgramAsItWas)
{
    EXPECT_FALSE(store(10, tok("PRINT") + txt(" \"old\"")));
    const Program before = program();
    // The stack comes down to just above the arrays.
    const uint16_t aryend = word(sym("ARYEND"));
    stack_top = static_cast<uint16_t>(aryend + 120);
    const Bytes big(60, 'X');
    EXPECT_TRUE(store(20, big));
    EXPECT_EQ(cpu.B(), sym("E_OUT_OF_MEMORY"));
    EXPECT_TRUE(store(10, big));  // a replacement that grows too much
    EXPECT_EQ(cpu.B(), sym("E_OUT_OF_MEMORY"));
    EXPECT_EQ(program(), before);
    // A small line still fits, and a line that shrinks always does.
    EXPECT_FALSE(store(20, tok("END")));
    EXPECT_FALSE(store(10, tok("END")));
    EXPECT_EQ(program(), (Program{{10, tok("END")}, {20, tok("END")}}));
}

TEST_F(ProgramText, ManyLinesInAnyOrder)
{
    Program expected;
    for (unsigned n = 0; n < 200; ++n) {
        const unsigned number = (n * 7919u) % 1000u;  // a permutation of 0..999 steps
        const Bytes body = tok("PRINT") + num(number);
        EXPECT_FALSE(store(static_cast<uint16_t>(number), body));
        expected.emplace_back(number, body);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(program(), expected);
}

TEST_F(ProgramText, ListShowsEveryKeywordInCapitals)
{
    using namespace basic_keywords;
    std::string expected;
    uint16_t line = 1;
    for (const Keyword& k : keywords) {
        if (k.kind != Kind::function) {
            // REM, ' and DATA make the rest raw: nothing follows them here.
            EXPECT_FALSE(store(line, txt("A") + Bytes{k.token} + txt(" B")));
            expected += std::to_string(line) + " A" + k.text + " B\r";
        } else {
            EXPECT_FALSE(store(line, txt("X=") + Bytes{token_prefix, k.token} + txt("(1)")));
            expected += std::to_string(line) + " X=" + k.text + "(1)\r";
        }
        ++line;
    }
    EXPECT_EQ(list(), expected);
}

TEST_F(ProgramText, ListKeepsTextRawInStringsRemarksAndData)
{
    struct Case {
        Bytes body;
        std::string shown;
    };
    // Inside strings, REM, ' and DATA the bytes stand for themselves, even
    // those that elsewhere start a constant or a token.
    const std::vector<Case> cases = {
        {tok("PRINT") + txt("\"A") + Bytes{0x01, 0x02} + txt("\";") + num(7), "PRINT\"A\x01\x02\";7"},
        {tok("REM") + txt(" x") + Bytes{0x03, 0x05} + txt(":y"), "REM x\x03\x05:y"},
        {tok("APOS") + txt("it's") + Bytes{0x01}, "'it's\x01"},
        {tok("DATA") + txt(" 1,\"a:b\",") + Bytes{0x02} + txt(":") + tok("PRINT") + num(9), "DATA 1,\"a:b\",\x02:PRINT9"},
        {txt("A$=\"") + Bytes{0x80, 0x88} + txt("\""), "A$=\"\x80\x88\""},
        {tok("IF") + txt("A") + tok("THEN") + num(65535) + tok("ELSE") + flt("1E3"), "IFATHEN65535ELSE1E3"},
        {txt("  ") + tok("PRINT") + txt("   ") + num(0) + txt("  "), "  PRINT   0  "},
        {tok("PRINT") + flt("&H1F") + txt(",") + flt(".5"), "PRINT&H1F,.5"},
    };
    uint16_t n = 100;
    std::string expected;
    for (const auto& c : cases) {
        EXPECT_FALSE(store(n, c.body));
        expected += std::to_string(n) + " " + c.shown + "\r";
        n = static_cast<uint16_t>(n + 10);
    }
    EXPECT_EQ(list(), expected);
}

TEST_F(ProgramText, ListRanges)
{
    for (uint16_t n : {10, 20, 30, 40})
        EXPECT_FALSE(store(n, tok("END")));
    struct Case {
        uint16_t first, last;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {0, 65535, "10 END\r20 END\r30 END\r40 END\r"},
        {20, 20, "20 END\r"},
        {15, 35, "20 END\r30 END\r"},
        {35, 65535, "40 END\r"},
        {0, 9, ""},
        {41, 65535, ""},
        {30, 20, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list(c.first, c.last), c.shown) << c.first << "-" << c.last;
}

TEST_F(ProgramText, StopEndsAListingAndSpacePausesIt)
{
    for (uint16_t n = 1; n <= 5; ++n)
        EXPECT_FALSE(store(n, tok("END")));
    keys = {static_cast<uint8_t>(sym("KEY_STOP"))};
    EXPECT_EQ(list(), "");
    EXPECT_TRUE(carry());
    // The space bar waits for the next key; STOP then ends.
    keys = {' ', static_cast<uint8_t>(sym("KEY_STOP"))};
    EXPECT_EQ(list(), "");
    EXPECT_TRUE(carry());
    keys = {' ', 'A'};
    EXPECT_EQ(list(), "1 END\r2 END\r3 END\r4 END\r5 END\r");
    EXPECT_FALSE(carry());
    // Other keys typed during the listing stay for the next line (RUN typed
    // ahead after LIST); STOP behind them still ends it, and goes with them.
    keys = {'R', 'U', 'N', '\r'};
    EXPECT_EQ(list(), "1 END\r2 END\r3 END\r4 END\r5 END\r");
    std::string left;
    while (flat_memory[sym("KEY_TAIL")] != flat_memory[sym("KEY_HEAD")]) {
        left += static_cast<char>(flat_memory[sym("KEY_BUF") + flat_memory[sym("KEY_TAIL")]]);
        flat_memory[sym("KEY_TAIL")] = static_cast<uint8_t>(flat_memory[sym("KEY_TAIL")] + 1);
    }
    EXPECT_EQ(left, "RUN\r");
    keys = {'R', static_cast<uint8_t>(sym("KEY_STOP")), 'L'};
    EXPECT_EQ(list(), "");
    EXPECT_TRUE(carry());
    EXPECT_EQ(flat_memory[sym("KEY_BUF") + flat_memory[sym("KEY_TAIL")]], 'L');
}

TEST_F(ProgramText, DeleteRanges)
{
    struct Case {
        uint16_t first, last;
        std::vector<uint16_t> left;  // empty range: error 5 and nothing deleted
        bool fails;
    };
    const std::vector<Case> cases = {
        {20, 30, {10, 40, 50}, false},
        {0, 65535, {}, false},
        {10, 10, {20, 30, 40, 50}, false},
        {15, 45, {10, 50}, false},
        {45, 65535, {10, 20, 30, 40}, false},
        {11, 19, {10, 20, 30, 40, 50}, true},
        {60, 70, {10, 20, 30, 40, 50}, true},
        {30, 20, {10, 20, 30, 40, 50}, true},
    };
    for (const auto& c : cases) {
        SetUp();
        for (uint16_t n : {10, 20, 30, 40, 50})
            EXPECT_FALSE(store(n, tok("PRINT") + num(n)));
        EXPECT_TRUE(call(sym("B1_DELETE"), c.first, c.last));
        EXPECT_EQ(carry(), c.fails) << c.first << "-" << c.last;
        if (c.fails) {
            EXPECT_EQ(cpu.B(), sym("E_ILLEGAL_FUNCTION"));
        }
        std::vector<uint16_t> left;
        for (const auto& line : program())
            left.push_back(line.first);
        EXPECT_EQ(left, c.left) << c.first << "-" << c.last;
    }
}

// B1_STORE with X = the place the last store gave: the same program as
// with X = 0, whatever the order, and lines in increasing order cost the
// same however long the program already is.
TEST_F(ProgramText, StoringFromTheLastPlaceGivesTheSameProgram)
{
    struct Step {
        unsigned number;
        unsigned value;  // the body is PRINT value; 0: the number alone (a deletion)
    };
    std::vector<Step> steps;
    for (unsigned n = 1; n <= 150; ++n) {
        steps.push_back({n * 10, n});
        if (n % 13 == 0)
            steps.push_back({n * 10 - 95, n + 1000});  // back among the earlier lines
        if (n % 17 == 0)
            steps.push_back({n * 10 - 30, n + 2000});  // an earlier line again
        if (n % 19 == 0)
            steps.push_back({n * 10 - 50, 0});  // an earlier line deleted
        if (n % 23 == 0)
            steps.push_back({n * 10, n + 3000});  // the line just stored again
        if (n % 29 == 0)
            steps.push_back({n * 10 + 5, 0});  // a line that is not there
    }
    const auto body_of = [](const Step& s) { return s.value ? tok("PRINT") + num(s.value) : Bytes{}; };

    for (const Step& s : steps)
        EXPECT_FALSE(store(static_cast<uint16_t>(s.number), body_of(s)));
    const Program from_start = program();
    ASSERT_GT(from_start.size(), 140u);

    SetUp();
    uint16_t place = 0;
    for (const Step& s : steps) {
        const Bytes body = body_of(s);
        uint16_t a = sym("KBUF");
        for (uint8_t b : body)
            flat_memory[a++] = b;
        flat_memory[a] = 0;
        ASSERT_TRUE(call(sym("B1_STORE"), static_cast<uint16_t>(s.number), place));
        ASSERT_FALSE(carry());
        place = cpu.X;
        // The place given: the line stored, or where the deleted one was.
        if (s.value) {
            EXPECT_EQ(word(place + 2), s.number);
        } else {
            EXPECT_TRUE(word(place) == 0 || word(place + 2) > s.number);
        }
    }
    EXPECT_EQ(program(), from_start);

    // Appending: the 10th and the 400th line take the same time.
    SetUp();
    place = 0;
    std::vector<long long> costs;
    for (uint16_t n = 1; n <= 400; ++n) {
        flat_memory[sym("KBUF")] = static_cast<uint8_t>(sym("TOK_END"));
        flat_memory[sym("KBUF") + 1] = 0;
        ASSERT_TRUE(call(sym("B1_STORE"), n, place));
        place = cpu.X;
        costs.push_back(cycles);
    }
    EXPECT_EQ(costs[399], costs[9]);
    // From the start, each line has the whole program to walk.
    ASSERT_TRUE(call(sym("B1_STORE"), 401, 0));
    EXPECT_GT(cycles, costs[9] + 400 * 10);
    EXPECT_EQ(program().size(), 401u);
}
