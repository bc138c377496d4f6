// Encoding of the instructions: every addressing mode and operand form.
#include <gtest/gtest.h>

#include "asm_test_util.h"

namespace {

// One row of the table: a statement and its complete encoding, with the page prefix where there is
// one.
struct EncodeCase {
    const char* source;  // assembled at $1000 after "SETDP $20"
    std::vector<uint8_t> bytes;
};

class Encode : public ::testing::TestWithParam<EncodeCase> {};

// The fixed origin gives PC-relative operands and branches known distances, and SETDP $20 makes
// $20xx addresses direct. Neither directive writes a byte, so the statement's code starts at
// $1000.
TEST_P(Encode, GivesTheBytes) {
    const EncodeCase& c = GetParam();
    std::string source = " ORG $1000\n SETDP $20\n" + std::string(c.source) + "\n";
    auto r = assemble_snippet(source);
    ASSERT_TRUE(r->ok()) << join_errors(*r);
    EXPECT_EQ(written_from(*r, 0x1000), c.bytes) << c.source;
}

// A plain offset from -16 to 15 fits in the post-byte: -1,Y is $20 | $1F = $3F, while 16 needs
// another byte. Indirect forms have no such short offset, so [0,X] still carries a zero byte. A
// PCR offset counts from the end of the instruction, whose length depends on the offset size:
// $1082 - $1003 = $7F fits the three-byte form, but $1083 would need $80, so it takes four bytes
// and becomes $1083 - $1004 = $7F. Register lists form a bit mask, so the order in which they are
// written does not matter.
const EncodeCase encode_cases[] = {
    // Inherent, on the three pages.
    {" NOP", {0x12}},
    {" SWI", {0x3F}},
    {" SWI2", {0x10, 0x3F}},
    {" swi3", {0x11, 0x3F}},
    {" RTI", {0x3B}},
    {" ASLA", {0x48}},
    {" LSLB", {0x58}},
    {" SEX", {0x1D}},
    // Immediate 8 and 16 bits.
    {" LDA #$12", {0x86, 0x12}},
    {" LDA #-1", {0x86, 0xFF}},
    {" LDB #'A'", {0xC6, 0x41}},
    {" LDX #$6000", {0x8E, 0x60, 0x00}},
    {" LDY #$1234", {0x10, 0x8E, 0x12, 0x34}},
    {" LDS #-2", {0x10, 0xCE, 0xFF, 0xFE}},
    {" CMPU #$FFFF", {0x11, 0x83, 0xFF, 0xFF}},
    {" CMPS #0", {0x11, 0x8C, 0x00, 0x00}},
    {" ANDCC #$AF", {0x1C, 0xAF}},
    {" ORCC #$50", {0x1A, 0x50}},
    {" CWAI #$EF", {0x3C, 0xEF}},
    // Direct: forced with < or /, or through SETDP.
    {" LDA <$12", {0x96, 0x12}},
    {" LDA /$12", {0x96, 0x12}},
    {" LDA $2012", {0x96, 0x12}},
    {" LDA <$2034", {0x96, 0x34}},
    {" CMPD $2012", {0x10, 0x93, 0x12}},
    {" NEG <$FF", {0x00, 0xFF}},
    {" JMP <$10", {0x0E, 0x10}},
    // Extended: outside the direct page, or forced with >.
    {" LDA $1234", {0xB6, 0x12, 0x34}},
    {" LDA >$2012", {0xB6, 0x20, 0x12}},
    {" LDA $0012", {0xB6, 0x00, 0x12}},
    {" STS $FFFE", {0x10, 0xFF, 0xFF, 0xFE}},
    {" JSR $E000", {0xBD, 0xE0, 0x00}},
    {" CLR $E7C3", {0x7F, 0xE7, 0xC3}},
    // Indexed: register forms.
    {" LDA ,X", {0xA6, 0x84}},
    {" LDA ,Y+", {0xA6, 0xA0}},
    {" LDA ,U++", {0xA6, 0xC1}},
    {" LDA ,-S", {0xA6, 0xE2}},
    {" LDA ,--X", {0xA6, 0x83}},
    {" LDA B,Y", {0xA6, 0xA5}},
    {" LDA A,U", {0xA6, 0xC6}},
    {" LDA D,S", {0xA6, 0xEB}},
    {" lda d,s", {0xA6, 0xEB}},
    // Offsets: shortest form, or forced.
    {" LDA 0,X", {0xA6, 0x00}},
    {" LDA $0F,X", {0xA6, 0x0F}},
    {" LDA -$10,X", {0xA6, 0x10}},
    {" LDA -$01,Y", {0xA6, 0x3F}},
    {" LDA 16,X", {0xA6, 0x88, 0x10}},
    {" LDA -17,X", {0xA6, 0x88, 0xEF}},
    {" LDA 127,U", {0xA6, 0xC8, 0x7F}},
    {" LDA -128,S", {0xA6, 0xE8, 0x80}},
    {" LDA 128,X", {0xA6, 0x89, 0x00, 0x80}},
    {" LDA $FFF0,X", {0xA6, 0x89, 0xFF, 0xF0}},
    {" LDA <1,X", {0xA6, 0x88, 0x01}},
    {" LDA >1,X", {0xA6, 0x89, 0x00, 0x01}},
    // Indirect.
    {" LDA [,X]", {0xA6, 0x94}},
    {" LDA [,Y++]", {0xA6, 0xB1}},
    {" LDA [,--S]", {0xA6, 0xF3}},
    {" LDA [B,X]", {0xA6, 0x95}},
    {" LDA [A,X]", {0xA6, 0x96}},
    {" LDA [D,U]", {0xA6, 0xDB}},
    {" LDA [0,X]", {0xA6, 0x98, 0x00}},
    {" LDA [$10,X]", {0xA6, 0x98, 0x10}},
    {" LDA [$1234,Y]", {0xA6, 0xB9, 0x12, 0x34}},
    {" LDA [$1234]", {0xA6, 0x9F, 0x12, 0x34}},
    {" JMP [$FFFE]", {0x6E, 0x9F, 0xFF, 0xFE}},
    // PC-relative: the operand is the target.
    {" LEAX *,PCR", {0x30, 0x8C, 0xFD}},
    {" LEAX $1083,PCR", {0x30, 0x8D, 0x00, 0x7F}},
    {" LEAX $1082,PCR", {0x30, 0x8C, 0x7F}},
    {" LEAX $1083+1,PC", {0x30, 0x8D, 0x00, 0x80}},
    {" LEAX $0F84,PCR", {0x30, 0x8C, 0x81}},
    {" LEAX $0F83,PCR", {0x30, 0x8C, 0x80}},
    {" LEAX $0F82,PCR", {0x30, 0x8D, 0xFF, 0x7E}},
    {" LEAX >*,PCR", {0x30, 0x8D, 0xFF, 0xFC}},
    {" LDA [*,PCR]", {0xA6, 0x9C, 0xFD}},
    {" LDY [$2000,PCR]", {0x10, 0xAE, 0x9D, 0x0F, 0xFB}},
    {" LDA $0000,PCR", {0xA6, 0x8D, 0xEF, 0xFC}},
    // The 16-bit page prefixes with indexed operands.
    {" STY 2,X", {0x10, 0xAF, 0x02}},
    {" CMPS [,U]", {0x11, 0xAC, 0xD4}},
    // Relative branches.
    {" BRA *", {0x20, 0xFE}},
    {" BSR *+2", {0x8D, 0x00}},
    {" BRN *", {0x21, 0xFE}},
    {" BHS *+$81", {0x24, 0x7F}},
    {" BLO *-$7E", {0x25, 0x80}},
    {" LBRA *", {0x16, 0xFF, 0xFD}},
    {" LBSR $2000", {0x17, 0x0F, 0xFD}},
    {" LBEQ $1014", {0x10, 0x27, 0x00, 0x10}},
    {" LBRN *", {0x10, 0x21, 0xFF, 0xFC}},
    {" LBLO $0000", {0x10, 0x25, 0xEF, 0xFC}},
    // Register pairs and lists.
    {" TFR A,B", {0x1F, 0x89}},
    {" EXG X,Y", {0x1E, 0x12}},
    {" TFR S,PC", {0x1F, 0x45}},
    {" tfr cc,dp", {0x1F, 0xAB}},
    {" TFR D,U", {0x1F, 0x03}},
    {" PSHS U,Y,X,B,A", {0x34, 0x76}},
    {" PULS A,B,X,Y,U", {0x35, 0x76}},
    {" PSHS PC,U,Y,X,DP,B,A,CC", {0x34, 0xFF}},
    {" PULU CC,A,B,DP,X,Y,S,PC", {0x37, 0xFF}},
    {" PSHU D,X", {0x36, 0x16}},
    {" PSHS", {0x34, 0x00}},
};

// The prefix makes this suite Assembler/Encode in test filters; the plain tests below are in the
// suite Encode.
INSTANTIATE_TEST_SUITE_P(Assembler, Encode, ::testing::ValuesIn(encode_cases));

// The offset is taken modulo 64K: the next instruction is at $FFF2, and $0010 - $FFF2 gives $1E,
// which is in reach.
TEST(Encode, BranchesReachBothWaysAcrossTheWrap) {
    // At $FFF0 a short branch to $0010 wraps forwards.
    auto r = assemble_snippet(" ORG $FFF0\n BRA $0010\n");
    ASSERT_TRUE(r->ok()) << join_errors(*r);
    EXPECT_EQ(r->memory[0xFFF0], 0x20);
    EXPECT_EQ(r->memory[0xFFF1], 0x1E);
}

// Sizes and labels depend on each other. With the short forms LDA and LDB take two bytes each and
// LEAX three, so after is $2007 and data is $2008. That makes the direct byte $08 and the PCR
// offset $2008 - $2007 = 1. A form left long would move both labels and change these bytes.
TEST(Encode, ForwardReferencesTakeTheShortFormOnceKnown) {
    // A forward label in the direct page and a forward small offset both
    // end up in the short forms, and the labels after them follow.
    auto r = assemble_snippet(
        " ORG $2000\n SETDP $20\n LDA data\n LDB small,X\n LEAX data,PCR\nafter NOP\ndata FCB 1\nsmall EQU 3\n");
    ASSERT_TRUE(r->ok()) << join_errors(*r);
    EXPECT_EQ(written_from(*r, 0x2000),
              (std::vector<uint8_t>{0x96, 0x08, 0xE6, 0x03, 0x30, 0x8C, 0x01, 0x12, 0x01}));
    EXPECT_EQ(r->symbols.at("after"), 0x2007);
    EXPECT_EQ(r->symbols.at("data"), 0x2008);
}

// Checks the code against its own symbol table instead of fixed bytes, since lengthening one LEAX
// moves all the labels behind it.
TEST(Encode, CodeSizeDependingOnLaterLabelsSettles) {
    // A chain of forward branches, each choosing between 8- and 16-bit
    // PCR offsets: the result must agree with the labels it defines.
    std::string source = " ORG $4000\n";
    // The distance to a label depends on the sizes of the later LEAX instructions. If those are
    // all short, the one for l22 has 3 + 17*6 + 22 = 127 bytes to cross, the very edge of an 8-bit
    // offset, and the one for l21 has 132.
    for (int i = 0; i < 40; ++i) source += " LEAX l" + std::to_string(i) + ",PCR\n FILL 0,3\n";
    for (int i = 0; i < 40; ++i) source += "l" + std::to_string(i) + " NOP\n";
    auto r = assemble_snippet(source);
    ASSERT_TRUE(r->ok()) << join_errors(*r);
    // Walks the code by the size each instruction really has, so a wrong size makes the next
    // opcode check fail.
    uint16_t pc = 0x4000;
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(r->memory[pc], 0x30);
        uint8_t post = r->memory[pc + 1];
        int32_t target = r->symbols.at("l" + std::to_string(i));
        // $8C is the PCR post-byte with an 8-bit offset and $8D the one with 16 bits. The signed
        // casts matter because offsets can be negative.
        if (post == 0x8C) {
            int8_t off = static_cast<int8_t>(r->memory[pc + 2]);
            EXPECT_EQ(pc + 3 + off, target);
            pc += 3;
        } else {
            ASSERT_EQ(post, 0x8D);
            int16_t off = static_cast<int16_t>(r->memory[pc + 2] << 8 | r->memory[pc + 3]);
            EXPECT_EQ(pc + 4 + off, target);
            // The distance is measured from pc + 3, where a short form would end, with the labels
            // where they now stand.
            EXPECT_FALSE(target - (pc + 3) <= 127) << "long form where the short one reaches";
            pc += 4;
        }
        // Steps over the three FILL bytes to the next LEAX.
        pc += 3;
    }
}

}  // namespace
