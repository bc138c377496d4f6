// The disassembler's text lines: columns, operands, cycles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu6809/cpu.h"
#include "debugger/disassembler.h"
#include "cpu6809/opcode_table.h"
#include "support/flat_memory.h"

namespace {

// One output line and the address of the instruction after it, which wraps: two bytes at $FFFE
// give $0000.
struct Listed {
    std::string text;
    uint16_t next;
};

// Copies the text into a string before the local buffer goes away.
Listed list_at(uint16_t address) {
    char line[64];
    uint16_t next = disassemble_instruction(address, line);
    return {line, next};
}

class Disassembler : public ::testing::Test {
  protected:
    // The fill gives a defined one-byte instruction wherever a test loads nothing, so a byte read
    // past the loaded ones has a known value.
    void SetUp() override { flat_memory_install(false, 0x12); }  // NOP everywhere
};

// The bytes may run on past the instruction; next then shows how many of them belong to it.
struct LineCase {
    uint16_t address;
    std::vector<uint8_t> bytes;
    const char* line;
    uint16_t next;
};

// The fixture base gives every case freshly filled memory, so no case sees bytes loaded by
// another.
class Lines : public Disassembler, public ::testing::WithParamInterface<LineCase> {};

TEST_P(Lines, ListAsExpected) {
    const LineCase& c = GetParam();
    uint16_t a = c.address;
    flat_memory_load(a, c.bytes);
    Listed l = list_at(c.address);
    EXPECT_EQ(l.text, c.line);
    EXPECT_EQ(l.next, c.next);
}

// Columns start at 0 for the address, 5 for the bytes, 16 for the mnemonic, 23 for the operand and
// 43 for the cycles. Branch and PCR operands show the target, counted from the next instruction:
// BNE with $80 at $2000 is $2002 - 128 = $1F82. Push lists run from the highest mask bit down and
// pull lists from the lowest up, which is the order the registers move in. Two counts with a slash
// mark instructions whose time depends on the processor's state.
const LineCase line_cases[] = {
    // The reference examples.
    {0xE000, {0x8E, 0x60, 0x00}, "E000 8E6000     LDX    #$6000              3", 0xE003},
    {0x1000, {0x34, 0x76}, "1000 3476       PSHS   U,Y,X,B,A           13", 0x1002},
    {0x1000, {0x35, 0x76}, "1000 3576       PULS   A,B,X,Y,U           13", 0x1002},
    {0xF000, {0x10, 0x27, 0x00, 0x10}, "F000 10270010   LBEQ   $F014               6/5", 0xF004},
    {0x1000, {0xA6, 0x9F, 0x12, 0x34}, "1000 A69F1234   LDA    [$1234]             9", 0x1004},
    {0x1000, {0x1F, 0x89}, "1000 1F89       TFR    A,B                 6", 0x1002},
    // Undefined opcodes take one byte.
    {0x2000, {0x87, 0x55}, "2000 87         ???                        ?", 0x2001},
    {0x2000, {0x10, 0x86, 0x55}, "2000 1086       ???                        ?", 0x2002},
    {0x2000, {0x11, 0x8E}, "2000 118E       ???                        ?", 0x2002},
    // A prefix before a prefix is listed alone.
    {0x2000, {0x10, 0x10, 0x8E}, "2000 10         ???                        ?", 0x2001},
    {0x2001, {0x10, 0x8E, 0x12, 0x34}, "2001 108E1234   LDY    #$1234              4", 0x2005},
    {0x2000, {0x11, 0x10, 0x3F}, "2000 11         ???                        ?", 0x2001},
    {0x2000, {0x11, 0x3F}, "2000 113F       SWI3                       20", 0x2002},
    // Each operand form.
    {0x2000, {0x12}, "2000 12         NOP                        2", 0x2001},
    {0x2000, {0x96, 0x05}, "2000 9605       LDA    /$05                4", 0x2002},
    {0x2000, {0x86, 0xFF}, "2000 86FF       LDA    #$FF                2", 0x2002},
    {0x2000, {0xCC, 0xAB, 0xCD}, "2000 CCABCD     LDD    #$ABCD              3", 0x2003},
    {0x2000, {0x20, 0xFE}, "2000 20FE       BRA    $2000               3", 0x2002},
    {0x2000, {0x26, 0x80}, "2000 2680       BNE    $1F82               3", 0x2002},
    {0x2000, {0x8D, 0x7F}, "2000 8D7F       BSR    $2081               7", 0x2002},
    {0x2000, {0x01, 0x10}, "2000 0110       BRN    $2012               3", 0x2002},
    {0x2000, {0x16, 0x80, 0x00}, "2000 168000     LBRA   $A003               5", 0x2003},
    {0x2000, {0x10, 0x21, 0xFF, 0xFC}, "2000 1021FFFC   LBRN   $2000               6/5", 0x2004},
    {0x2000, {0xB7, 0xE7, 0xC3}, "2000 B7E7C3     STA    $E7C3               5", 0x2003},
    {0x2000, {0x10, 0xFF, 0x60, 0x00}, "2000 10FF6000   STS    $6000               7", 0x2004},
    {0x2000, {0x1E, 0x12}, "2000 1E12       EXG    X,Y                 8", 0x2002},
    {0x2000, {0x1F, 0xAB}, "2000 1FAB       TFR    CC,DP               6", 0x2002},
    {0x2000, {0x1F, 0x67}, "2000 1F67       TFR    ?,?                 6", 0x2002},
    {0x2000, {0x1F, 0x5C}, "2000 1F5C       TFR    PC,?                6", 0x2002},
    {0x2000, {0x34, 0xFF}, "2000 34FF       PSHS   PC,U,Y,X,DP,B,A,CC  17", 0x2002},
    {0x2000, {0x35, 0xFF}, "2000 35FF       PULS   CC,A,B,DP,X,Y,U,PC  17", 0x2002},
    {0x2000, {0x36, 0xC1}, "2000 36C1       PSHU   PC,S,CC             10", 0x2002},
    {0x2000, {0x37, 0x48}, "2000 3748       PULU   DP,S                8", 0x2002},
    {0x2000, {0x34, 0x00}, "2000 3400       PSHS                       5", 0x2002},
    {0x2000, {0x3B}, "2000 3B         RTI                        16/7", 0x2001},
    {0x2000, {0x3C, 0xEF}, "2000 3CEF       CWAI   #$EF                20", 0x2002},
    {0x2000, {0x13}, "2000 13         SYNC                       4", 0x2001},
    {0x2000, {0xAC, 0x84}, "2000 AC84       CMPX   ,X                  4", 0x2002},
    {0x2000, {0xAD, 0x94}, "2000 AD94       JSR    [,X]                10", 0x2002},
    {0x2000, {0x30, 0x8D, 0x10, 0x00}, "2000 308D1000   LEAX   $3004,PCR           9", 0x2004},
    {0x2000, {0x31, 0x8C, 0x80}, "2000 318C80     LEAY   $1F83,PCR           5", 0x2003},
    {0x2000, {0xA6, 0x87}, "2000 A687       LDA    invalid             4", 0x2002},
    {0x2000, {0xA6, 0x90}, "2000 A690       LDA    invalid             7", 0x2002},
    {0x2000, {0x10, 0xAE, 0xF1}, "2000 10AEF1     LDY    [,S++]              12", 0x2003},
    {0x2000, {0x11, 0xA3, 0xC8, 0xF0}, "2000 11A3C8F0   CMPU   $F0,U               8", 0x2004},
    // Wrapping at the top of the address space.
    {0xFFFE, {0x20, 0x10}, "FFFE 2010       BRA    $0010               3", 0x0000},
    {0xFFFF, {0x8E, 0x00, 0x00}, "FFFF 8E0000     LDX    #$0000              3", 0x0002},
    {0xFFFD, {0x30, 0x8C, 0x7F}, "FFFD 308C7F     LEAX   $007F,PCR           5", 0x0000},
};

INSTANTIATE_TEST_SUITE_P(Disassembler, Lines, ::testing::ValuesIn(line_cases));

// Five bytes make ten digits, which fill columns 5 to 14 and leave one space before the mnemonic.
// The target is $3005 + $1234 = $4239, and the cycles are 6 for LDY plus 8 for the indirect form.
TEST_F(Disassembler, TheLongestBytesTextStillFitsItsColumn) {
    flat_memory_load(0x3000, {0x10, 0xAE, 0x9D, 0x12, 0x34});  // LDY [off16,PCR]: the longest bytes text
    Listed l = list_at(0x3000);
    EXPECT_EQ(l.text, "3000 10AE9D1234 LDY    [$4239,PCR]         14");
    EXPECT_EQ(l.next, 0x3005);
}

struct ReadCase {
    std::vector<uint8_t> bytes;      // at $4000
    std::vector<uint16_t> reads;     // addresses read through the hook, in order
};

class Reads : public Disassembler, public ::testing::WithParamInterface<ReadCase> {};

// Comparing the whole log checks order and count together, so a byte fetched twice, a byte too
// many or a read through a pointer operand fails the case.
TEST_P(Reads, GoThroughTheHookOnceForEachByteOfTheInstruction) {
    const ReadCase& c = GetParam();
    // Replaces the memory from SetUp with one that logs accesses. It has to come before the load,
    // which fills the bytes anew.
    flat_memory_install(true, 0x12);
    flat_memory_load(0x4000, c.bytes);
    char line[64];
    disassemble_instruction(0x4000, line);
    std::vector<MemoryAccess> expected;
    // The expected values are taken straight from the array, so building the list adds nothing to
    // the log.
    for (uint16_t a : c.reads) expected.push_back(logged_read(a, flat_memory[a]));
    EXPECT_EQ(flat_memory_log, expected) << line;
}

// The indirect case is the telling one: [$1234] reads its four instruction bytes but not the word
// at $1234, since listing must not touch the operand's memory.
const ReadCase read_cases[] = {
    {{0x12}, {0x4000}},
    {{0x86, 0x01}, {0x4000, 0x4001}},
    {{0x8E, 0x12, 0x34}, {0x4000, 0x4001, 0x4002}},
    {{0x10, 0x8E, 0x12, 0x34}, {0x4000, 0x4001, 0x4002, 0x4003}},
    {{0x10, 0x10}, {0x4000, 0x4001}},  // the second prefix is looked at, not taken
    {{0xA6, 0x9F, 0x12, 0x34}, {0x4000, 0x4001, 0x4002, 0x4003}},
    {{0xA6, 0x84}, {0x4000, 0x4001}},
    {{0x34, 0x76}, {0x4000, 0x4001}},
    {{0x87}, {0x4000}},
};

INSTANTIATE_TEST_SUITE_P(Disassembler, Reads, ::testing::ValuesIn(read_cases));

TEST_F(Disassembler, LeavesTheProcessorAlone) {
    cpu = CpuState{};
    cpu.PC = 0x1234;
    cpu.X = 0x4000;
    // LDA ,X+ would move X to $4001 and add cycles if it were executed, so it shows up any use of
    // the processor's own addressing code.
    flat_memory_load(0x4000, {0xA6, 0x80});
    char line[64];
    disassemble_instruction(0x4000, line);
    EXPECT_EQ(cpu.PC, 0x1234);
    EXPECT_EQ(cpu.X, 0x4000);
    EXPECT_EQ(cpu.extra_cycles, 0);
}

TEST_F(Disassembler, ConsecutiveLinesWalkTheCode) {
    // Nothing survives between lines except the returned address.
    flat_memory_load(0x5000, {0x34, 0x76, 0x86, 0x10, 0x10, 0x10, 0x8E, 0x00, 0x01, 0x3F});
    // The bytes are chosen to tempt a wrong split. The $10 at $5003 is the operand of LDA and no
    // prefix, the one at $5004 stands alone because another prefix follows, and the one at $5005
    // belongs to LDY.
    const char* expected[] = {
        "5000 3476       PSHS   U,Y,X,B,A           13",
        "5002 8610       LDA    #$10                2",
        "5004 10         ???                        ?",
        "5005 108E0001   LDY    #$0001              4",
        "5009 3F         SWI                        19",
    };
    uint16_t a = 0x5000;
    for (const char* e : expected) {
        Listed l = list_at(a);
        EXPECT_EQ(l.text, e);
        // Each line starts where the last one said it ended, so one wrong length shifts all the
        // lines after it.
        a = l.next;
    }
    EXPECT_EQ(a, 0x500A);
}

// Every indexed post-byte: text, bytes and extra cycles, on LDA (4 cycles)
// at $6000 with the bytes $12 $34 after the post-byte.
struct IndexedForm {
    const char* text;  // % stands for the register letter
    // Offset or address bytes after the post-byte, not counting the post-byte itself.
    int bytes;
    // Cycles added to the base count of the instruction.
    int extra;
};

// Indexed by the low five bits of a post-byte that has bit 7 set. The second half is the indirect
// forms, 3 cycles dearer than the same form in the first half. The last entry is the exception:
// its direct counterpart is invalid. PCR targets count from the end of the instruction: $6003 +
// $12 = $6015 and $6004 + $1234 = $7238.
const IndexedForm indexed_forms[32] = {
    {",%+", 0, 2},          {",%++", 0, 3},        {",-%", 0, 2},          {",--%", 0, 3},
    {",%", 0, 0},           {"B,%", 0, 1},         {"A,%", 0, 1},          {"invalid", 0, 0},
    {"$12,%", 1, 1},        {"$1234,%", 2, 4},     {"invalid", 0, 0},      {"D,%", 0, 4},
    {"$6015,PCR", 1, 1},    {"$7238,PCR", 2, 5},   {"invalid", 0, 0},      {"invalid", 0, 0},
    {"invalid", 0, 3},      {"[,%++]", 0, 6},      {"invalid", 0, 3},      {"[,--%]", 0, 6},
    {"[,%]", 0, 3},         {"[B,%]", 0, 4},       {"[A,%]", 0, 4},        {"invalid", 0, 3},
    {"[$12,%]", 1, 4},      {"[$1234,%]", 2, 7},   {"invalid", 0, 3},      {"[D,%]", 0, 7},
    {"[$6015,PCR]", 1, 4},  {"[$7238,PCR]", 2, 8}, {"invalid", 0, 3},      {"[$1234]", 2, 5},
};

// The low five bits as a signed number, so index 16 is -16 and index 31 is -1.
const char* five_bit_offsets[32] = {
    "$00", "$01", "$02", "$03", "$04", "$05", "$06", "$07", "$08", "$09", "$0A",
    "$0B", "$0C", "$0D", "$0E", "$0F", "-$10", "-$0F", "-$0E", "-$0D", "-$0C", "-$0B",
    "-$0A", "-$09", "-$08", "-$07", "-$06", "-$05", "-$04", "-$03", "-$02", "-$01",
};

TEST_F(Disassembler, EveryIndexedPostByte) {
    const char letters[4] = {'X', 'Y', 'U', 'S'};
    for (int post = 0; post < 256; ++post) {
        flat_memory_load(0x6000, {0xA6, static_cast<uint8_t>(post), 0x12, 0x34});
        Listed l = list_at(0x6000);
        std::string text;
        int bytes, extra;
        // Bits 5 and 6 pick the register. Forms without a % in their text ignore it, and so must
        // read the same for all four.
        char r = letters[(post >> 5) & 3];
        // With bit 7 clear the offset sits in the post-byte itself: $7F is offset -1 from S,
        // listed as -$01,S.
        if (post < 0x80) {
            text = std::string(five_bit_offsets[post & 0x1F]) + "," + r;
            bytes = 0;
            extra = 1;
        } else {
            const IndexedForm& f = indexed_forms[post & 0x1F];
            text = f.text;
            for (char& c : text)
                if (c == '%') c = r;
            bytes = f.bytes;
            extra = f.extra;
        }
        SCOPED_TRACE(post);
        // Stops before the substr calls below, which throw when they start past the end of a short
        // line. 44 characters leave room for one digit of cycles.
        ASSERT_GE(l.text.size(), 44u);
        EXPECT_EQ(l.text.substr(16, 7), "LDA    ");
        std::string operand = l.text.substr(23, 20);
        // Cuts the padding of the fixed-width column. For a blank operand the search gives npos,
        // and npos + 1 is 0, so the whole string is cleared.
        operand.erase(operand.find_last_not_of(' ') + 1);
        EXPECT_EQ(operand, text);
        EXPECT_EQ(l.text.substr(43), std::to_string(4 + extra));
        EXPECT_EQ(l.next, 0x6002 + bytes);
    }
}

TEST_F(Disassembler, UndefinedOpcodesOfEachPage) {
    // The table holds three pages of 256 entries, with the page in the high byte of the index and
    // a mnemonic of 0 for an undefined opcode.
    for (int index = 0; index < 768; ++index) {
        if (opcode_table[index].mnemonic != 0) continue;
        int page = index >> 8, op = index & 0xFF;
        if (page > 0 && (op == 0x10 || op == 0x11)) continue;  // listed as a lone prefix
        uint16_t at = 0x7000;
        if (page == 0) flat_memory_load(at, {static_cast<uint8_t>(op)});
        else flat_memory_load(at, {static_cast<uint8_t>(page == 1 ? 0x10 : 0x11), static_cast<uint8_t>(op)});
        // Plausible bytes after the opcode, which the listing must leave for the next line.
        flat_memory_load(at + 2, {0x8E, 0x00});
        // A page 0 prefix is listed as one byte only when another prefix follows. With a NOP there
        // instead, $10 $12 would be a two-byte undefined opcode of page 1.
        if (page == 0 && (op == 0x10 || op == 0x11)) flat_memory_load(at + 1, {0x10});
        Listed l = list_at(at);
        SCOPED_TRACE(index);
        // The 24 spaces span the rest of the mnemonic column and the empty operand column, which
        // puts the ? at column 43.
        EXPECT_EQ(l.text.substr(16), std::string("???") + std::string(24, ' ') + "?");
        EXPECT_EQ(l.next, at + (page == 0 ? 1 : 2));
    }
}

}  // namespace
