// The opcode table against the processor's opcode map.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "cpu6809/opcode_table.h"

namespace {

// Checks the 6809 opcode table from two sides: loops over whole pages test which opcodes are
// defined and which modes the rows share, while a parameterised test compares chosen entries by
// name, mode and cycles. The pages lie end to end, so an opcode after prefix 0x10 has index 0x100
// plus its second byte, and one after 0x11 has 0x200 plus it. An entry stores an index into
// mnemonic_table, which this helper resolves; index 0 marks an undefined opcode. The tests only
// read the tables, so they can run in any order.
std::string name_of(int index) { return mnemonic_table[opcode_table[index].mnemonic]; }

TEST(OpcodeTable, UndefinedOpcodesOfPageZeroAreTheTrapsAndThePrefixes) {
    // 0x10 and 0x11 belong here because they select the other two pages and are no instructions by
    // themselves.
    const std::set<int> undefined = {0x02, 0x05, 0x0B, 0x14, 0x15, 0x18, 0x1B, 0x38, 0x3E, 0x41, 0x42, 0x45,
                                     0x4B, 0x4E, 0x51, 0x52, 0x55, 0x5B, 0x5E, 0x61, 0x62, 0x65, 0x6B, 0x71,
                                     0x72, 0x75, 0x7B, 0x87, 0x8F, 0xC7, 0xCD, 0xCF, 0x10, 0x11};
    for (int op = 0; op < 256; ++op) {
        // Names the opcode when a check in the loop fails; it prints in decimal, so 0x8F shows as
        // 143.
        SCOPED_TRACE(op);
        // Comparing two truth values catches both a missing instruction and an entry that should
        // be empty.
        EXPECT_EQ(opcode_table[op].mnemonic == 0, undefined.count(op) == 1);
    }
}

TEST(OpcodeTable, DefinedSecondBytesOfThePrefixedPages) {
    std::set<int> page1 = {0x3F, 0x83, 0x8C, 0x8E, 0x93, 0x9C, 0x9E, 0x9F, 0xA3, 0xAC, 0xAE, 0xAF, 0xB3,
                           0xBC, 0xBE, 0xBF, 0xCE, 0xDE, 0xDF, 0xEE, 0xEF, 0xFE, 0xFF};
    // The long conditional branches. 0x20 stays out because LBRA has its own opcode on page zero,
    // 0x16.
    for (int op = 0x21; op <= 0x2F; ++op) page1.insert(op);
    const std::set<int> page2 = {0x3F, 0x83, 0x8C, 0x93, 0x9C, 0xA3, 0xAC, 0xB3, 0xBC};
    for (int op = 0; op < 256; ++op) {
        SCOPED_TRACE(op);
        EXPECT_EQ(opcode_table[0x100 + op].mnemonic != 0, page1.count(op) == 1);
        EXPECT_EQ(opcode_table[0x200 + op].mnemonic != 0, page2.count(op) == 1);
    }
}

TEST(OpcodeTable, UndefinedEntriesAreEmpty) {
    for (const OpcodeEntry& e : opcode_table) {
        if (e.mnemonic != 0) continue;
        EXPECT_EQ(e.mode, MODE_UNDEFINED);
        EXPECT_EQ(e.cycles, 0);
    }
}

TEST(OpcodeTable, EveryMnemonicIsUsedAndSpelledOnce) {
    std::set<int> used;
    // Undefined entries put index 0 into the set too, so mnemonic_count has to include the
    // placeholder at 0.
    for (const OpcodeEntry& e : opcode_table) used.insert(e.mnemonic);
    EXPECT_EQ(used.size(), static_cast<std::size_t>(mnemonic_count));
    // Holding std::string makes the set compare spellings; a set of char pointers could miss two
    // equal names stored apart.
    std::set<std::string> names(mnemonic_table.begin(), mnemonic_table.end());
    EXPECT_EQ(names.size(), static_cast<std::size_t>(mnemonic_count));
    for (const char* n : mnemonic_table) EXPECT_LE(std::string(n).size(), 5u);
}

struct EntryCase {
    // Page times 0x100 plus the opcode byte: 0x18E is the byte pair 10 8E.
    int index;
    const char* name;
    int mode;
    int cycles;
};

class Entries : public ::testing::TestWithParam<EntryCase> {};

TEST_P(Entries, Match) {
    const EntryCase& c = GetParam();
    // name_of returns a std::string, so this compares characters and not pointers.
    EXPECT_EQ(name_of(c.index), c.name);
    EXPECT_EQ(opcode_table[c.index].mode, c.mode);
    EXPECT_EQ(opcode_table[c.index].cycles, c.cycles);
}

// Cycle counts of prefixed entries include the prefix byte: LDX immediate (0x8E) takes 3, LDY
// immediate (0x18E) takes 4.
const EntryCase entry_cases[] = {
    {0x00, "NEG", MODE_DIRECT, 6},          {0x01, "BRN", MODE_RELATIVE8, 3},
    {0x0E, "JMP", MODE_DIRECT, 3},          {0x08, "ASL", MODE_DIRECT, 6},
    {0x12, "NOP", MODE_INHERENT, 2},        {0x13, "SYNC", MODE_INHERENT, 4},
    {0x16, "LBRA", MODE_RELATIVE16, 5},     {0x17, "LBSR", MODE_RELATIVE16, 9},
    {0x19, "DAA", MODE_INHERENT, 2},        {0x1A, "ORCC", MODE_IMMEDIATE8, 3},
    {0x1C, "ANDCC", MODE_IMMEDIATE8, 3},    {0x1D, "SEX", MODE_INHERENT, 2},
    {0x1E, "EXG", MODE_REGISTER_PAIR, 8},   {0x1F, "TFR", MODE_REGISTER_PAIR, 6},
    {0x24, "BCC", MODE_RELATIVE8, 3},       {0x25, "BCS", MODE_RELATIVE8, 3},
    {0x2F, "BLE", MODE_RELATIVE8, 3},       {0x30, "LEAX", MODE_INDEXED, 4},
    {0x33, "LEAU", MODE_INDEXED, 4},        {0x34, "PSHS", MODE_PSHS, 5},
    {0x35, "PULS", MODE_PULS, 5},           {0x36, "PSHU", MODE_PSHU, 5},
    {0x37, "PULU", MODE_PULU, 5},           {0x39, "RTS", MODE_INHERENT, 5},
    {0x3A, "ABX", MODE_INHERENT, 3},        {0x3B, "RTI", MODE_INHERENT, 167},
    {0x3C, "CWAI", MODE_IMMEDIATE8, 20},    {0x3D, "MUL", MODE_INHERENT, 11},
    {0x3F, "SWI", MODE_INHERENT, 19},       {0x48, "ASLA", MODE_INHERENT, 2},
    {0x5F, "CLRB", MODE_INHERENT, 2},       {0x6E, "JMP", MODE_INDEXED, 3},
    {0x6F, "CLR", MODE_INDEXED, 6},         {0x7E, "JMP", MODE_EXTENDED, 4},
    {0x7D, "TST", MODE_EXTENDED, 7},        {0x83, "SUBD", MODE_IMMEDIATE16, 4},
    {0x8C, "CMPX", MODE_IMMEDIATE16, 4},    {0x8D, "BSR", MODE_RELATIVE8, 7},
    {0x8E, "LDX", MODE_IMMEDIATE16, 3},     {0x97, "STA", MODE_DIRECT, 4},
    {0x9D, "JSR", MODE_DIRECT, 7},          {0x9F, "STX", MODE_DIRECT, 5},
    {0xA3, "SUBD", MODE_INDEXED, 6},        {0xAC, "CMPX", MODE_INDEXED, 4},
    {0xAD, "JSR", MODE_INDEXED, 7},         {0xAE, "LDX", MODE_INDEXED, 5},
    {0xB3, "SUBD", MODE_EXTENDED, 7},       {0xBC, "CMPX", MODE_EXTENDED, 7},
    {0xBD, "JSR", MODE_EXTENDED, 8},        {0xBF, "STX", MODE_EXTENDED, 6},
    {0xC3, "ADDD", MODE_IMMEDIATE16, 4},    {0xCC, "LDD", MODE_IMMEDIATE16, 3},
    {0xCE, "LDU", MODE_IMMEDIATE16, 3},     {0xD3, "ADDD", MODE_DIRECT, 6},
    {0xDD, "STD", MODE_DIRECT, 5},          {0xE7, "STB", MODE_INDEXED, 4},
    {0xED, "STD", MODE_INDEXED, 5},         {0xF3, "ADDD", MODE_EXTENDED, 7},
    {0xFF, "STU", MODE_EXTENDED, 6},        {0xB0, "SUBA", MODE_EXTENDED, 5},
    {0x121, "LBRN", MODE_RELATIVE16, 65},  {0x124, "LBCC", MODE_RELATIVE16, 65},
    {0x12F, "LBLE", MODE_RELATIVE16, 65},   {0x13F, "SWI2", MODE_INHERENT, 20},
    {0x183, "CMPD", MODE_IMMEDIATE16, 5},   {0x18C, "CMPY", MODE_IMMEDIATE16, 5},
    {0x18E, "LDY", MODE_IMMEDIATE16, 4},    {0x193, "CMPD", MODE_DIRECT, 7},
    {0x19F, "STY", MODE_DIRECT, 6},         {0x1AC, "CMPY", MODE_INDEXED, 7},
    {0x1AE, "LDY", MODE_INDEXED, 6},        {0x1B3, "CMPD", MODE_EXTENDED, 8},
    {0x1BF, "STY", MODE_EXTENDED, 7},       {0x1CE, "LDS", MODE_IMMEDIATE16, 4},
    {0x1DE, "LDS", MODE_DIRECT, 6},         {0x1EF, "STS", MODE_INDEXED, 6},
    {0x1FE, "LDS", MODE_EXTENDED, 7},       {0x23F, "SWI3", MODE_INHERENT, 20},
    {0x283, "CMPU", MODE_IMMEDIATE16, 5},   {0x28C, "CMPS", MODE_IMMEDIATE16, 5},
    {0x293, "CMPU", MODE_DIRECT, 7},        {0x2AC, "CMPS", MODE_INDEXED, 7},
    {0x2B3, "CMPU", MODE_EXTENDED, 8},      {0x2BC, "CMPS", MODE_EXTENDED, 8},
};

// Each array element becomes a test of its own, so a new row needs no other change.
INSTANTIATE_TEST_SUITE_P(OpcodeTable, Entries, ::testing::ValuesIn(entry_cases));

TEST(OpcodeTable, RowsShareTheirModes) {
    // Rows $8x-$Fx: immediate, direct, indexed, extended, in that order.
    const int modes[4] = {MODE_IMMEDIATE8, MODE_DIRECT, MODE_INDEXED, MODE_EXTENDED};
    for (int row = 8; row < 16; ++row) {
        for (int n = 0; n < 16; ++n) {
            const OpcodeEntry& e = opcode_table[row * 16 + n];
            // BSR (0x8D) sits in the immediate row but takes a relative operand; without this skip
            // it would be expected to be MODE_IMMEDIATE16.
            if (e.mnemonic == 0 || e.mode == MODE_RELATIVE8) continue;
            // The four modes repeat from row 0xC on: 0xE & 3 is 2, indexed, just as for row 0xA.
            int expected = modes[row & 3];
            // Columns 3 and 0xC upwards work on 16-bit registers, so 0x83 and 0xCC carry a
            // two-byte operand. Only the immediate mode differs by operand size.
            if (expected == MODE_IMMEDIATE8 && (n == 3 || n >= 0xC)) expected = MODE_IMMEDIATE16;
            EXPECT_EQ(e.mode, expected) << std::hex << row * 16 + n;
        }
    }
}

TEST(OpcodeTable, RegisterNames) {
    // The comma is part of each stored name. The index is the register code from a half of the
    // EXG/TFR post byte.
    EXPECT_STREQ(transfer_register_names[0], "D,");
    EXPECT_STREQ(transfer_register_names[5], "PC,");
    EXPECT_STREQ(transfer_register_names[10], "CC,");
    EXPECT_STREQ(transfer_register_names[11], "DP,");
    // Codes that stand for no register still need a printable entry, since a post byte can hold
    // any value from 0 to 15 in each half.
    for (int i : {6, 7, 12, 13, 14, 15}) EXPECT_STREQ(transfer_register_names[i], "?,");
    // Index 1 belongs to bit 6 of the push/pull post byte and index 7 to bit 0. Bit 6 means the
    // other stack pointer, hence U for PSHS and S for PSHU.
    EXPECT_STREQ(s_stack_register_names[1], "U,");
    EXPECT_STREQ(u_stack_register_names[1], "S,");
    EXPECT_STREQ(s_stack_register_names[7], "CC,");
}

}  // namespace
