// The string area routines run directly on the 6809 core: allocation,
// temporaries, the garbage collector under hand-built tables, assignment,
// joining, comparing, taking parts.
#include <algorithm>
#include <random>

#include "string_routines.h"

using namespace basic_ram;

namespace {

// These match the numbers BASIC reports through ERR. A CallResult holds one of them in error when
// the routine raised it, and -1 when the routine came back normally.
constexpr int e_out_of_memory = 7;
constexpr int e_out_of_string_space = 14;
constexpr int e_string_too_long = 15;
constexpr int e_string_too_complex = 16;
constexpr uint8_t cc_carry = 0x01;

// Blocks are stacked downwards from memtop, so the bytes in use are the distance from strfree up
// to memtop: strfree at memtop - 8 means 8 bytes used.
uint16_t used(uint16_t strfree_value) { return static_cast<uint16_t>(memtop - strfree_value); }

}  // namespace

// Pins down the layout the arithmetic in the later tests counts on. A block is a two-byte header,
// the text and a closing length byte, so n bytes of text cost n + 3. "HELLO" takes 8: header at
// memtop - 8, text from memtop - 6, length at memtop - 1. A descriptor is three bytes, the length
// and then the address of the text.
TEST_F(StringRoutines, CopyInMakesOneBlockAndOneTemporary)
{
    layout("", 512);
    uint16_t d = temp_copy("HELLO");
    EXPECT_EQ(d, tempstr);
    // tempptr is the address of the next free slot, one three-byte descriptor further on.
    EXPECT_EQ(word(tempptr), tempstr + 3);
    EXPECT_EQ(described(d), "HELLO");
    EXPECT_EQ(word(strfree), memtop - 8);
    EXPECT_EQ(word(d + 1), memtop - 6);
    EXPECT_EQ(peek(memtop - 1), 5);
    EXPECT_TRUE(blocks_tile_area());
}

// The temporary still exists, with length 0, but no header or length byte is laid down for it, so
// strfree stays at memtop. Sums over held strings must therefore skip empty ones instead of
// counting 3 bytes.
TEST_F(StringRoutines, AnEmptyStringTakesNoRoom)
{
    layout("", 512);
    uint16_t d = temp_copy("");
    EXPECT_EQ(peek(d), 0);
    EXPECT_EQ(word(strfree), memtop);
}

TEST_F(StringRoutines, FreeingTheNewestTemporaryGivesItsRoomBack)
{
    layout("", 512);
    uint16_t a = temp_copy("FIRST");
    uint16_t b = temp_copy("SECOND");
    // The older one is not the newest: nothing happens to it.
    CallResult r = call("str_free", {a, 0, 0, 0});
    EXPECT_EQ(word(tempptr), tempstr + 6);
    // The length in B and the text's address in X are handed back even when nothing was released,
    // so the caller can still read the bytes.
    EXPECT_EQ(r.regs.D & 0xFF, 5);
    EXPECT_EQ(r.regs.X, word(a + 1));
    uint16_t before = word(strfree);
    r = call("str_free", {b, 0, 0, 0});
    EXPECT_EQ(word(tempptr), tempstr + 3);
    // "SECOND" is the lowest block, 6 + 3 = 9 bytes, so releasing it only has to raise strfree by
    // that much.
    EXPECT_EQ(word(strfree), before + 9);
    EXPECT_EQ(r.regs.D & 0xFF, 6);
    // The same call that did nothing before works now, because dropping the second temporary has
    // made this one the newest.
    r = call("str_free", {a, 0, 0, 0});
    EXPECT_EQ(word(tempptr), tempstr);
    EXPECT_EQ(word(strfree), memtop);
    EXPECT_TRUE(blocks_tile_area());
}

TEST_F(StringRoutines, AVariablesBlockIsNeverGivenBackByATemporary)
{
    layout("", 512);
    uint16_t v = add_variable("A", vt_string);
    uint16_t t = temp_copy("KEPT");
    ASSERT_EQ(call("str_assign", {v, 0, t, 0}).error, -1);
    // A temporary that describes the same bytes (as an evaluator might make
    // for A$) is dropped without freeing them.
    poke(tempstr, 4);
    // The slot is filled by hand with the length and address of A's own text, and tempptr is moved
    // past it so that it counts as the newest temporary.
    set_word(tempstr + 1, word(v + 1));
    set_word(tempptr, tempstr + 3);
    call("str_free", {tempstr, 0, 0, 0});
    // "KEPT" still takes its 4 + 3 bytes. Had the block been released, the next allocation would
    // have written over a string the variable still describes.
    EXPECT_EQ(word(strfree), memtop - 7);
    EXPECT_EQ(described(v), "KEPT");
}

TEST_F(StringRoutines, TheTenthTemporaryIsTheLast)
{
    layout("", 512);
    for (int i = 0; i < temp_count; ++i) temp_copy("T" + std::to_string(i));
    EXPECT_EQ(word(tempptr), tempstr + 3 * temp_count);
    // The registers are listed in the order X, Y, U, D, so this passes the address of the text in
    // X and its length in D. With the slots full the copy must fail, and the descriptors already
    // there must come through unchanged.
    put_bytes(scratch, "X");
    CallResult r = call("str_copy_in", {scratch, 0, 0, 1});
    EXPECT_EQ(r.error, e_string_too_complex);
    for (int i = 0; i < temp_count; ++i) EXPECT_EQ(described(tempstr + 3 * i), "T" + std::to_string(i));
}

TEST_F(StringRoutines, AllocationCollectsBeforeGivingUp)
{
    layout("", 100);
    uint16_t v = add_variable("A", vt_string);
    // 60 held bytes, then garbage until the area is nearly full.
    ASSERT_EQ(call("str_assign", {v, 0, temp_copy(std::string(60, 'k')), 0}).error, -1);
    temp_copy(std::string(30, 'g'));
    // Dropping the temporaries empties the slots but leaves strfree where it was, which is how
    // these tests make garbage: blocks in the area that no descriptor holds.
    call("str_drop_temps", {});
    EXPECT_EQ(word(strfree), memtop - 63 - 33);
    // 30 more bytes do not fit beside the garbage but do after collecting.
    CallResult r = call("str_alloc", {0, 0, 0, 30});
    EXPECT_EQ(r.error, -1);
    // The figure is the same as before the call for another reason: the 33 bytes of garbage are
    // gone and the new block of 30 + 3 has taken their place.
    EXPECT_EQ(word(strfree), memtop - 63 - 33);
    EXPECT_EQ(described(v), std::string(60, 'k'));
    EXPECT_EQ(word(v + 1), memtop - 61);
    // Now truly full: 35 bytes need 38, and collecting leaves 37.
    r = call("str_alloc", {0, 0, 0, 35});
    // The block from the previous call was given no descriptor, so it counts as garbage here. That
    // leaves 100 - 63 = 37 bytes, one too few, and the failed request must not harm the held
    // string.
    EXPECT_EQ(r.error, e_out_of_string_space);
    EXPECT_EQ(described(v), std::string(60, 'k'));
}

TEST_F(StringRoutines, AllocationKeepsTheRegistersItPromises)
{
    layout("", 512);
    // Only the low byte of D carries the size, here 16. X comes back with the address of the text,
    // not of the header: 16 bytes and the length byte below memtop give memtop - 17.
    CallResult r = call("str_alloc", {0, 0x1234, 0x5678, 0x0010});
    EXPECT_EQ(r.regs.Y, 0x1234);
    EXPECT_EQ(r.regs.U, 0x5678);
    EXPECT_EQ(r.regs.D & 0xFF, 0x10);
    EXPECT_EQ(r.regs.X, memtop - 17);
}

TEST_F(StringRoutines, AssignTakesOverCopiesOrPoints)
{
    layout("\"LITERAL\"", 512);
    uint16_t a = add_variable("A", vt_string);
    uint16_t b = add_variable("B", vt_string);
    uint16_t c = add_variable("C", vt_string);
    uint16_t d = add_variable("D", vt_string);

    // A fresh temporary: its bytes are taken as they are.
    uint16_t t = temp_copy("FRESH");
    // The address is noted before the assignment because the temporary's slot is released by it.
    // Finding the same address in A afterwards shows that the text was not copied.
    uint16_t bytes = word(t + 1);
    ASSERT_EQ(call("str_assign", {a, 0x4242, t, 0}).regs.Y, 0x4242);
    EXPECT_EQ(word(a + 1), bytes);
    EXPECT_EQ(word(tempptr), tempstr);
    EXPECT_EQ(word(bytes - 2), 1) << "the block is marked as a variable's";

    // Another variable's string: copied, so that no two own the same bytes.
    ASSERT_EQ(call("str_assign", {b, 0, a, 0}).error, -1);
    EXPECT_EQ(described(b), "FRESH");
    EXPECT_NE(word(b + 1), word(a + 1));

    // Bytes in the program text are pointed to.
    poke(scratch, 7);
    // The descriptor is built in scratch, so it is neither a variable's nor a temporary's, and the
    // choice rests on where the bytes lie. program + 1 skips the opening quote.
    set_word(scratch + 1, program + 1);
    call("str_assign", {c, 0, scratch, 0});
    EXPECT_EQ(word(c + 1), program + 1);
    EXPECT_EQ(described(c), "LITERAL");

    // Bytes anywhere else (a typed line) are copied into the area.
    put_bytes(kbuf, "TYPED");
    poke(scratch, 5);
    set_word(scratch + 1, kbuf);
    call("str_assign", {d, 0, scratch, 0});
    EXPECT_GE(word(d + 1), word(strfree));
    // Overwriting the line buffer stands for the next line being typed; D must not change with it.
    put_bytes(kbuf, "xxxxx");
    EXPECT_EQ(described(d), "TYPED");
    EXPECT_TRUE(blocks_tile_area());
}

// The area of 40 bytes holds 15 for A and 12 of garbage, leaving 13. The copy for B needs 15, so
// it fits only after a collection in the middle of the assignment. Two blocks of 15 remain, which
// gives memtop - 30.
TEST_F(StringRoutines, AssignCopiesEvenWhenTheCopyHasToCollect)
{
    layout("", 40);
    uint16_t a = add_variable("A", vt_string);
    uint16_t b = add_variable("B", vt_string);
    ASSERT_EQ(call("str_assign", {a, 0, temp_copy(std::string(12, 'a')), 0}).error, -1);
    temp_copy(std::string(9, 'g'));  // garbage between
    call("str_drop_temps", {});
    ASSERT_EQ(call("str_assign", {b, 0, a, 0}).error, -1);
    EXPECT_EQ(described(a), std::string(12, 'a'));
    EXPECT_EQ(described(b), std::string(12, 'a'));
    EXPECT_EQ(word(strfree), memtop - 30);
    EXPECT_TRUE(blocks_tile_area());
}

// The left operand goes in X and the right one in U. The cases cover an empty string on either
// side and on both, and 200 + 55 = 255, the longest text one length byte can describe.
TEST_F(StringRoutines, ConcatJoinsAndFreesItsOperands)
{
    struct Case {
        std::string left, right;
    };
    const Case cases[] = {{"AB", "CD"}, {"", "X"}, {"X", ""}, {"", ""}, {std::string(200, 'l'), std::string(55, 'r')}};
    for (const Case& c : cases) {
        layout("", 2000);
        uint16_t l = temp_copy(c.left);
        uint16_t r = temp_copy(c.right);
        CallResult res = call("str_concat", {l, 0x1111, r, 0});
        ASSERT_EQ(res.error, -1);
        // Both operand slots are released before the result gets its own, so an expression with
        // many joins does not use up the slots.
        EXPECT_EQ(res.regs.X, tempstr) << "the operands' temporaries are reused";
        EXPECT_EQ(word(tempptr), tempstr + 3);
        EXPECT_EQ(described(res.regs.X), c.left + c.right);
        EXPECT_EQ(res.regs.Y, 0x1111);
        EXPECT_TRUE(blocks_tile_area());
    }
}

// 200 + 56 = 256 is one more than a length byte can hold. The area has ample room, so the error
// comes from the length alone.
TEST_F(StringRoutines, ConcatPast255IsStringTooLong)
{
    layout("", 2000);
    uint16_t l = temp_copy(std::string(200, 'l'));
    uint16_t r = temp_copy(std::string(56, 'r'));
    EXPECT_EQ(call("str_concat", {l, 0, r, 0}).error, e_string_too_long);
}

TEST_F(StringRoutines, ConcatOfVariablesSurvivesACollection)
{
    layout("", 60);
    uint16_t a = add_variable("A", vt_string);
    uint16_t b = add_variable("B", vt_string);
    ASSERT_EQ(call("str_assign", {a, 0, temp_copy("0123456789"), 0}).error, -1);
    // This garbage lies between A's block and B's, so the collection during the join slides B's
    // text upwards. An address of B's text read before the allocation would be stale by the time
    // it is copied.
    temp_copy(std::string(15, 'g'));
    call("str_drop_temps", {});
    ASSERT_EQ(call("str_assign", {b, 0, temp_copy("abcdefghij"), 0}).error, -1);
    // 13 + 18 + 13 in use, 16 free: joining needs 23, so it collects.
    CallResult res = call("str_concat", {a, 0, b, 0});
    ASSERT_EQ(res.error, -1);
    EXPECT_EQ(described(res.regs.X), "0123456789abcdefghij");
    EXPECT_EQ(described(a), "0123456789");
    EXPECT_EQ(described(b), "abcdefghij");
    EXPECT_TRUE(blocks_tile_area());
}

// The sign of left against right comes back in A. Bytes compare as unsigned codes, so 0x80 is
// above "z" and "a" is above "B"; when one text is the start of the other, the shorter is less.
TEST_F(StringRoutines, CompareGoesByteByByteThenByLength)
{
    struct Case {
        std::string left, right;
        int sign;
    };
    const Case cases[] = {
        {"A", "B", -1},     {"B", "A", 1},       {"ABC", "ABC", 0}, {"AB", "ABC", -1}, {"ABC", "AB", 1},
        {"", "", 0},        {"", "A", -1},       {"A", "", 1},      {"a", "B", 1},     {"\x80", "z", 1},
        {"ZZ", "ZZZ", -1},  {"abd", "abc", 1},   {" ", "", 1},
    };
    for (const Case& c : cases) {
        layout("", 512);
        uint16_t l = temp_copy(c.left);
        uint16_t r = temp_copy(c.right);
        CallResult res = call("str_compare", {l, 0x2222, r, 0});
        int8_t a = static_cast<int8_t>(res.regs.D >> 8);
        EXPECT_EQ(a, c.sign) << '"' << c.left << "\" vs \"" << c.right << '"';
        // The flags must already match A on return, so that a caller can branch at once without
        // testing it again.
        EXPECT_EQ((res.cc & 0x04) != 0, c.sign == 0) << "Z from TSTA";
        EXPECT_EQ((res.cc & 0x08) != 0, c.sign < 0) << "N from TSTA";
        EXPECT_EQ(word(tempptr), tempstr) << "both operands freed";
        EXPECT_EQ(word(strfree), memtop);
        EXPECT_EQ(res.regs.Y, 0x2222);
    }
}

// A holds the offset, counted from 0, and B the count. Offsets of 128 and more matter because the
// 6809 takes an accumulator used as an index offset as signed: 200 would reach 56 bytes before the
// text instead of 200 into it.
TEST_F(StringRoutines, SubTakesBytesFromAnyOffset)
{
    layout("", 1000);
    std::string long_text;
    for (int i = 0; i < 255; ++i) long_text += static_cast<char>('!' + i % 90);
    struct Case {
        uint8_t offset, count;
    };
    const Case cases[] = {{0, 0}, {0, 5}, {3, 4}, {200, 55}, {254, 1}, {130, 100}};
    for (const Case& c : cases) {
        // Each case starts from an empty area and empty slots, so the result is expected in the
        // first slot once the source's temporary has been released.
        call("str_clear", {});
        uint16_t t = temp_copy(long_text);
        CallResult r = call("str_sub", {t, 0x3333, 0, static_cast<uint16_t>(c.offset << 8 | c.count)});
        ASSERT_EQ(r.error, -1);
        EXPECT_EQ(described(r.regs.X), long_text.substr(c.offset, c.count));
        EXPECT_EQ(r.regs.X, tempstr);
        EXPECT_EQ(word(tempptr), tempstr + 3);
        EXPECT_EQ(r.regs.Y, 0x3333);
    }
}

// A holds the byte and B the count. 0 and 255 are the ends of the range: a loop that tests its
// counter only after storing would go wrong on 0.
TEST_F(StringRoutines, FillRepeatsOneByte)
{
    layout("", 1000);
    for (int n : {0, 1, 17, 255}) {
        CallResult r = call("str_fill", {0, 0, 0, static_cast<uint16_t>('*' << 8 | n)});
        EXPECT_EQ(described(r.regs.X), std::string(static_cast<std::size_t>(n), '*'));
        call("str_drop_temps", {});
    }
}

// The wanted size goes in D. Success clears carry, moves strbot and puts strfree back at memtop,
// leaving the area empty. Refusal sets carry and returns the error number in B.
TEST_F(StringRoutines, SetSizeKeepsTheStackMargin)
{
    layout("", 512);
    uint16_t arrays_end = word(aryend);
    CallResult r = call("str_set_size", {0x7777, 0, 0, 1000});
    EXPECT_EQ(r.cc & cc_carry, 0);
    EXPECT_EQ(word(strbot), memtop - 1000);
    EXPECT_EQ(word(strfree), memtop);
    EXPECT_EQ(r.regs.X, 0x7777);
    // Right up to the margin and a stack of 256 bytes is allowed, one byte
    // more is not.
    uint16_t most = static_cast<uint16_t>(memtop - arrays_end - 64 - 256);
    r = call("str_set_size", {0, 0, 0, most});
    EXPECT_EQ(r.cc & cc_carry, 0);
    r = call("str_set_size", {0, 0, 0, static_cast<uint16_t>(most + 1)});
    EXPECT_EQ(r.cc & cc_carry, cc_carry);
    EXPECT_EQ(r.regs.D & 0xFF, e_out_of_memory);
    // The refused call must leave the limits from the last good one, not a half-made change.
    EXPECT_EQ(word(strbot), memtop - most);
    // The largest possible request checks that the limit test is not fooled by a 16-bit
    // subtraction wrapping round.
    r = call("str_set_size", {0, 0, 0, 0xFFFF});
    EXPECT_EQ(r.cc & cc_carry, cc_carry);
}

// Hand-built tables: strings held by simple variables (among numeric ones
// and a function), by elements of a two-dimensional array (among numeric
// arrays), by live temporaries, by two holders at once; literals in the
// program text; garbage between all of them.
TEST_F(StringRoutines, CollectionKeepsEveryHolderAndDropsTheRest)
{
    // program + 7 is the P of PROGRAM: the line number, the space, A$= and the opening quote take
    // seven characters. The literal after it is 12 bytes long.
    layout("10 A$=\"PROGRAM TEXT\"", 1500);
    uint16_t n1 = add_variable("N", vt_single);
    uint16_t s1 = add_variable("NAME", vt_string);
    uint16_t i1 = add_variable("I", vt_integer);
    add_variable("FNF", vt_function);
    uint16_t s2 = add_variable("S2", vt_string);
    uint16_t lit = add_variable("L", vt_string);
    uint16_t numbers = add_array("X", vt_single, {7});
    uint16_t grid = add_array("G", vt_string, {3, 4});
    uint16_t ints = add_array("K", vt_integer, {5});
    // Recognisable bytes go into the numeric variable so that the check at the end can tell
    // whether the collector took a number for a descriptor and changed it.
    for (int i = 0; i < 5; ++i) poke(n1 + i, static_cast<uint8_t>(0xE0 + i));
    set_word(i1, 0xDFF0);

    // This drops every temporary, not just its own, so the live temporaries of this test have to
    // be made after its last use.
    auto garbage = [](int n) {
        temp_copy(std::string(static_cast<std::size_t>(n), '#'));
        call("str_drop_temps", {});
    };
    // A failed ASSERT inside the lambda leaves only the lambda; the test itself goes on.
    auto assign = [](uint16_t to, const std::string& text) {
        ASSERT_EQ(call("str_assign", {to, 0, temp_copy(text), 0}).error, -1);
    };
    std::vector<std::pair<uint16_t, std::string>> expected;
    garbage(20);
    assign(s1, "first variable");
    for (int e = 0; e < 12; e += 1) {
        if (e % 3 == 1) continue;  // some elements stay empty
        // The gaps vary in size so that strings move by different distances: element 2 follows 14
        // % 23 + 1 = 15 bytes of garbage, element 3 follows 22.
        garbage(e * 7 % 23 + 1);
        assign(grid + 3 * e, "element " + std::to_string(e));
        expected.push_back({static_cast<uint16_t>(grid + 3 * e), "element " + std::to_string(e)});
    }
    garbage(50);
    assign(s2, "second variable");
    poke(lit, 12);
    set_word(lit + 1, program + 7);
    garbage(3);
    uint16_t t1 = temp_copy("a live temporary");
    // A second temporary holding the same bytes as the first.
    poke(tempstr + 3, peek(t1));
    // The descriptor is copied, not the text, so one block now has two holders. Moving tempptr
    // past the second slot makes it live; a collector that updated only one holder would leave the
    // other pointing at the old place.
    set_word(tempstr + 4, word(t1 + 1));
    set_word(tempptr, tempstr + 6);
    expected.push_back({s1, "first variable"});
    expected.push_back({s2, "second variable"});
    expected.push_back({lit, "PROGRAM TEXT"});
    expected.push_back({t1, "a live temporary"});
    expected.push_back({static_cast<uint16_t>(tempstr + 3), "a live temporary"});

    std::vector<uint8_t> numeric_before;
    // Seven singles of five bytes are 35 bytes, and five integers of two bytes are 10. They are
    // compared byte for byte after the collection.
    for (uint16_t a = numbers; a < numbers + 35; ++a) numeric_before.push_back(peek(a));
    for (uint16_t a = ints; a < ints + 10; ++a) numeric_before.push_back(peek(a));

    // Each held block counts its text and 3 bytes. The shared temporary counts once, and the
    // literal not at all since it lies in the program: 17 + 18 + 19 for these, and 97 for the
    // eight filled elements, 151 in all.
    unsigned held = (14 + 3) + (15 + 3) + (16 + 3);
    for (int e = 0; e < 12; ++e)
        if (e % 3 != 1) held += static_cast<unsigned>(("element " + std::to_string(e)).size() + 3);

    // Four different values show that the collector keeps X, Y, U and D, so it can run in the
    // middle of another routine's work.
    CallResult r = call("str_collect", {0x1234, 0x5678, 0x9ABC, 0xDEF0});
    EXPECT_EQ(r.regs.X, 0x1234);
    EXPECT_EQ(r.regs.Y, 0x5678);
    EXPECT_EQ(r.regs.U, 0x9ABC);
    EXPECT_EQ(r.regs.D, 0xDEF0);
    EXPECT_EQ(used(word(strfree)), held);
    EXPECT_TRUE(blocks_tile_area());
    for (auto& [d, text] : expected) EXPECT_EQ(described(d), text) << "descriptor at $" << std::hex << d;
    EXPECT_EQ(word(t1 + 1), word(tempstr + 4)) << "both holders follow the block";
    EXPECT_EQ(word(lit + 1), program + 7) << "program text is never moved";
    for (int e = 1; e < 12; e += 3) EXPECT_EQ(peek(grid + 3 * e), 0);
    // The strings keep their order: the first one held is at the top.
    EXPECT_EQ(word(s1 + 1), memtop - 15);
    std::vector<uint8_t> numeric_after;
    for (uint16_t a = numbers; a < numbers + 35; ++a) numeric_after.push_back(peek(a));
    for (uint16_t a = ints; a < ints + 10; ++a) numeric_after.push_back(peek(a));
    EXPECT_EQ(numeric_after, numeric_before);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(peek(n1 + i), 0xE0 + i);
    // A second collection finds nothing to do.
    uint16_t after = word(strfree);
    call("str_collect", {});
    EXPECT_EQ(word(strfree), after);
    for (auto& [d, text] : expected) EXPECT_EQ(described(d), text);
}

// Random programs of assignments, joins, parts and live temporaries over
// a small area, checked against a model after every step; the area fills
// and is collected many times over.
TEST_F(StringRoutines, CollectionUnderPressureAgreesWithAModel)
{
    // The fixed seed gives the same sequence on every run, so the step number in a failure message
    // can be reached again.
    std::mt19937 random(1234);
    layout("\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\"", 1200);
    std::vector<uint16_t> holders;
    // Integers alternate with the strings, so the collector has to step over entries of another
    // type. The variables come before the arrays because holders keeps plain addresses, and a new
    // variable would move arrays already there.
    for (int i = 0; i < 8; ++i) {
        add_variable("V" + std::to_string(i), vt_integer);
        holders.push_back(add_variable("S" + std::to_string(i), vt_string));
    }
    add_array("N", vt_single, {4});
    uint16_t first = add_array("A", vt_string, {6, 3});
    for (int i = 0; i < 18; ++i) holders.push_back(static_cast<uint16_t>(first + 3 * i));
    add_array("M", vt_string, {2});
    // M was added last and its two elements are the final six bytes before aryend, so the very end
    // of the array table is covered too.
    holders.push_back(static_cast<uint16_t>(word(aryend) - 6));
    holders.push_back(static_cast<uint16_t>(word(aryend) - 3));
    std::vector<std::string> model(holders.size());
    std::vector<std::string> temps;  // live temporaries, oldest first

    // The length runs from 0 to most inclusive, so empty strings turn up as well. The characters
    // are the printable codes 32 to 126.
    auto random_text = [&](int most) {
        std::string s;
        int n = static_cast<int>(random() % static_cast<unsigned>(most + 1));
        for (int i = 0; i < n; ++i) s += static_cast<char>(32 + random() % 95);
        return s;
    };
    long collections = 0;
    unsigned long allocated = 0;
    for (int step = 0; step < 3000; ++step) {
        std::size_t to = random() % holders.size();
        // Both picks can name the same holder, so assigning a variable to itself and joining or
        // cutting it into itself are covered too.
        std::size_t from = random() % holders.size();
        int what = static_cast<int>(random() % 7);
        uint16_t before = word(strfree);
        switch (what) {
        case 0:
        case 1: {  // a new string
            std::string s = random_text(40);
            ASSERT_EQ(call("str_assign", {holders[to], 0, temp_copy(s), 0}).error, -1);
            model[to] = s;
            allocated += s.size();
            break;
        }
        case 2: {  // one variable into another
            ASSERT_EQ(call("str_assign", {holders[to], 0, holders[from], 0}).error, -1);
            model[to] = model[from];
            break;
        }
        case 3: {  // two variables joined
            std::size_t other = random() % holders.size();
            // Joins of joins would otherwise keep growing. With this limit no held string passes
            // 60 bytes; a step that is skipped still goes through the checks below.
            if (model[from].size() + model[other].size() > 60) break;
            CallResult r = call("str_concat", {holders[from], 0, holders[other], 0});
            ASSERT_EQ(r.error, -1);
            std::string s = model[from] + model[other];
            // The result is taken from X, not from the first slot, because temporaries kept alive
            // by earlier steps may lie below it.
            ASSERT_EQ(call("str_assign", {holders[to], 0, r.regs.X, 0}).error, -1);
            model[to] = s;
            allocated += s.size();
            break;
        }
        case 4: {  // a part of a variable
            const std::string& src = model[from];
            // The offset stays inside the text and the count inside what follows it: for 10 bytes
            // and offset 7 the count is 0 to 3. An empty source is set apart because a remainder
            // by zero is undefined.
            uint8_t off = src.empty() ? 0 : static_cast<uint8_t>(random() % src.size());
            uint8_t cnt = static_cast<uint8_t>(src.empty() ? 0 : random() % (src.size() - off + 1));
            CallResult r = call("str_sub", {holders[from], 0, 0, static_cast<uint16_t>(off << 8 | cnt)});
            ASSERT_EQ(r.error, -1);
            // The part is copied out before the model is changed, since src refers to the model's
            // own entry and to may equal from.
            std::string s = src.substr(off, cnt);
            ASSERT_EQ(call("str_assign", {holders[to], 0, r.regs.X, 0}).error, -1);
            model[to] = s;
            break;
        }
        case 5: {  // the program's text
            // Offset 1 is the A after the opening quote, hence off - 1 in the model. The furthest
            // part, offset 20 with 5 bytes, is "TUVWX", still inside the literal.
            uint8_t off = static_cast<uint8_t>(1 + random() % 20);
            uint8_t cnt = static_cast<uint8_t>(random() % 6);
            poke(scratch + 40, cnt);
            set_word(scratch + 41, program + off);
            call("str_assign", {holders[to], 0, static_cast<uint16_t>(scratch + 40), 0});
            model[to] = std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ").substr(off - 1, cnt);
            break;
        }
        case 6: {  // a temporary kept alive over the next steps, or the newest dropped
            // At most three temporaries are kept, which leaves slots for the other steps. Only the
            // newest may be freed, so temps works as a stack: with two alive the one to drop is at
            // tempstr + 3.
            if (temps.size() < 3 && random() % 2) {
                std::string s = random_text(30);
                temp_copy(s);
                temps.push_back(s);
            } else if (!temps.empty()) {
                call("str_free", {static_cast<uint16_t>(tempstr + 3 * (temps.size() - 1)), 0, 0, 0});
                temps.pop_back();
            }
            break;
        }
        }
        // Adding strings lowers strfree, so a rise over one step means a collection. Kind 6 is
        // left out because freeing the newest temporary raises it too. A collection whose gain is
        // used up within the step is not seen, so the count is a lower bound.
        if (word(strfree) > before && what != 6) ++collections;
        ASSERT_EQ(word(tempptr), tempstr + 3 * temps.size()) << "step " << step;
        for (std::size_t i = 0; i < holders.size(); ++i)
            ASSERT_EQ(described(holders[i]), model[i]) << "holder " << i << " after step " << step;
        for (std::size_t i = 0; i < temps.size(); ++i)
            ASSERT_EQ(described(static_cast<uint16_t>(tempstr + 3 * i)), temps[i]) << "step " << step;
        ASSERT_TRUE(blocks_tile_area()) << "step " << step;
        if (step % 500 == 499) {
            call("str_collect", {});
            unsigned held = 0;
            for (std::size_t i = 0; i < holders.size(); ++i) {
                uint16_t at = word(holders[i] + 1);
                // Strings that point into the program text take no room in the area, so only those
                // whose address lies between strbot and memtop are added up.
                if (!model[i].empty() && at >= word(strbot) && at < memtop)
                    held += static_cast<unsigned>(model[i].size() + 3);
            }
            for (const std::string& t : temps)
                if (!t.empty()) held += static_cast<unsigned>(t.size() + 3);
            EXPECT_EQ(used(word(strfree)), held) << "nothing but the held strings after collecting";
        }
    }
    EXPECT_GT(collections, 50) << "the area was collected many times over";
    // Counting only the text of new and joined strings, more than twenty times the size of the
    // area has been asked for, which is possible only if room is reclaimed again and again.
    EXPECT_GT(allocated, 20u * 1200u);
}

// A collection that moves 200 held strings among as much garbage, with 300
// array elements to look through, takes a fifth of a second at most (one
// that searched the tables once per string would take seconds).
TEST_F(StringRoutines, CollectionIsLinear)
{
    // The 200 pairs of garbage and held string take 200 * 46 = 9200 bytes, so nothing is collected
    // while building and the whole work falls in the measured call.
    layout("", 12000);
    uint16_t first = add_array("A", vt_string, {300});
    for (int i = 0; i < 200; ++i) {
        temp_copy(std::string(20, 'g'));
        call("str_drop_temps", {});
        // 7 and 300 have no common factor, so the 200 strings land in 200 different elements, and
        // their order in the array differs from their order in memory.
        uint16_t e = static_cast<uint16_t>(first + 3 * (i * 7 % 300));
        ASSERT_EQ(call("str_assign", {e, 0, temp_copy(std::string(20, static_cast<char>('a' + i % 26))), 0}).error,
                  -1);
    }
    CallResult r = call("str_collect", {});
    EXPECT_EQ(used(word(strfree)), 200 * 23);
    EXPECT_LT(r.cycles, 200'000);
    // The figure goes into the test report, so a slowdown can be seen before it reaches the limit.
    RecordProperty("collect_cycles", static_cast<int>(r.cycles));
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(described(static_cast<uint16_t>(first + 3 * (i * 7 % 300))),
                  std::string(20, static_cast<char>('a' + i % 26)));
}

// The longest strings (blocks of 258 bytes) and the shortest ones move
// intact, whatever the sizes of the garbage between them.
TEST_F(StringRoutines, CollectionMovesLongestAndShortestStrings)
{
    // Held strings take 788 bytes and garbage 774, so both fit in 2000 and the blocks stay put
    // until the explicit collection.
    layout("", 2000);
    std::vector<std::pair<uint16_t, std::string>> held;
    const int sizes[] = {255, 1, 254, 2, 255, 3};
    for (int i = 0; i < 6; ++i) {
        temp_copy(std::string(static_cast<std::size_t>(1 + i * 50), '#'));
        call("str_drop_temps", {});
        std::string text;
        // The letters step by 7 and start at a different one in each string, so a byte that is
        // shifted or comes from a neighbour shows up.
        for (int k = 0; k < sizes[i]; ++k) text += static_cast<char>('A' + (k * 7 + i) % 26);
        uint16_t v = add_variable("V" + std::to_string(i), vt_string);
        ASSERT_EQ(call("str_assign", {v, 0, temp_copy(text), 0}).error, -1);
        held.push_back({v, text});
    }
    call("str_collect", {});
    unsigned used_bytes = 0;
    for (auto& [v, text] : held) {
        EXPECT_EQ(described(v), text);
        used_bytes += static_cast<unsigned>(text.size() + 3);
    }
    EXPECT_EQ(used(word(strfree)), used_bytes);
    EXPECT_TRUE(blocks_tile_area());
}

// str_hold: an array element's descriptor is replaced by a temporary for
// the same bytes; any other descriptor is kept. The element keeps its
// bytes through a collection and when the temporary is freed.
TEST_F(StringRoutines, HoldGivesArrayElementsATemporary)
{
    // From the top down the area gets SIMPLE, 33 bytes of garbage and ELEMENT, so collecting must
    // move the element's text.
    layout("", 500);
    uint16_t v = add_variable("V", vt_string);
    uint16_t first = add_array("A", vt_string, {3});
    ASSERT_EQ(call("str_assign", {v, 0, temp_copy("SIMPLE"), 0}).error, -1);
    temp_copy(std::string(30, 'g'));  // garbage above the element's string
    call("str_drop_temps", {});
    uint16_t element = static_cast<uint16_t>(first + 3);
    ASSERT_EQ(call("str_assign", {element, 0, temp_copy("ELEMENT"), 0}).error, -1);

    CallResult r = call("str_hold", {v, 0x1111, 0x2222, 0x3344});
    EXPECT_EQ(r.regs.X, v) << "a simple variable stays where it is";
    EXPECT_EQ(word(tempptr), tempstr);
    // A new variable moves the arrays, which makes an element's descriptor address stale, while a
    // temporary's slot stays where it is. The registers are kept so the call can be put in the
    // middle of an evaluation.
    r = call("str_hold", {element, 0x1111, 0x2222, 0x3344});
    EXPECT_EQ(r.regs.X, tempstr);
    EXPECT_EQ(r.regs.Y, 0x1111);
    EXPECT_EQ(r.regs.U, 0x2222);
    EXPECT_EQ(r.regs.D, 0x3344);
    EXPECT_EQ(described(tempstr), "ELEMENT");
    EXPECT_EQ(word(tempstr + 1), word(element + 1));
    // Holding twice must not use a second slot, so tempptr stays one descriptor past the start.
    r = call("str_hold", {tempstr, 0, 0, 0});
    EXPECT_EQ(r.regs.X, tempstr) << "a temporary is kept";
    EXPECT_EQ(word(tempptr), tempstr + 3);

    // The text slides up over the garbage, and the element and the temporary must both be given
    // its new address.
    call("str_collect", {});
    EXPECT_EQ(described(tempstr), "ELEMENT");
    EXPECT_EQ(described(element), "ELEMENT");
    EXPECT_EQ(word(tempstr + 1), word(element + 1));
    uint16_t low = word(strfree);
    EXPECT_EQ(word(element + 1), low + 2) << "the element's string is the lowest";
    // The temporary is the newest and its text is the lowest block, the very case in which room is
    // normally returned. Here the element still owns the bytes, so only the slot may go.
    call("str_free", {tempstr, 0, 0, 0});
    EXPECT_EQ(word(tempptr), tempstr);
    EXPECT_EQ(word(strfree), low) << "the element's room is not given back";
    EXPECT_EQ(described(element), "ELEMENT");
}
