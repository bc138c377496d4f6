// Directives, expressions, labels, includes, errors and the result's views.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "asm_test_util.h"

namespace {

namespace fs = std::filesystem;

// One row of the table below. The source may hold several lines, and the bytes are those found
// from $3000 up to the first address that nothing was written to.
struct DataCase {
    const char* source;  // assembled after " ORG $3000"
    std::vector<uint8_t> bytes;
};

class Data : public ::testing::TestWithParam<DataCase> {};

// Assembly errors end the test before the bytes are compared, so a failing row prints the
// assembler's messages and not just a byte difference.
TEST_P(Data, GivesTheBytes) {
    const DataCase& c = GetParam();
    auto r = assemble_snippet(" ORG $3000\n" + std::string(c.source) + "\n");
    ASSERT_TRUE(r->ok()) << join_errors(*r);
    EXPECT_EQ(written_from(*r, 0x3000), c.bytes) << c.source;
}

// Operators group as in C: 1+2<<3 is (1+2)<<3 = 24, or $18, and 2+2=4&1 is (2+2=4)&1 = 1, where
// the other grouping would give 0. Division truncates toward zero, so -17/5 is -3. The star is the
// address where its statement starts: the FDB row gives $3000 although that word lands at $3004.
// The EQU chain resolves backwards: c = 1, b = 2, a = 3. In the RMB row buf is $3001, and its low
// byte goes to $3003, behind the gap, so the expected list ends after the first byte.
const DataCase data_cases[] = {
    {" FCB 1,2,$FF,-1", {1, 2, 0xFF, 0xFF}},
    {" FCB 'A','b,\"cd\"", {'A', 'b', 'c', 'd'}},
    {" FCB ';' ; a comment", {';'}},
    {" FDB $1234,-2,*", {0x12, 0x34, 0xFF, 0xFE, 0x30, 0x00}},
    {" FCC \"Hi; there\"", {'H', 'i', ';', ' ', 't', 'h', 'e', 'r', 'e'}},
    {" FCC /a\"b/", {'a', '"', 'b'}},
    {" FCC 'xy'", {'x', 'y'}},
    {" FCC \"ok\",13,0 ; end", {'o', 'k', 13, 0}},
    {" FILL $AA,3", {0xAA, 0xAA, 0xAA}},
    {" FILL 0,0\n FCB 7", {7}},
    // Expressions.
    {" FCB 2+3*4, (2+3)*4, 17/5, 17%5, -17/5", {14, 20, 3, 2, static_cast<uint8_t>(-3)}},
    {" FCB 1<<4|1, $F0>>4, $FF&$0F, $0F^$FF, ~0&$FF", {0x11, 0x0F, 0x0F, 0xF0, 0xFF}},
    {" FCB %1010, 0b11, 0x1F, 'A'+1, -(-3)", {10, 3, 0x1F, 'B', 3}},
    {" FCB HI($1234), LO($1234), hi(*), $1234>>8", {0x12, 0x34, 0x30, 0x12}},
    {" FDB 3*4-5+6/2", {0x00, 0x0A}},
    {" FDB 1+2<<3", {0x00, 0x18}},
    {" FDB 6&3|8^1", {0x00, 0x0B}},
    {" FCB 1<2, 2<1, 2<=2, 3>=4, 5>4, 1=1, 1==2, 1!=2, 1<>1, !0, !7", {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0}},
    {" FCB 1&&2, 1&&0, 0||3, 0||0, 1<<2<8, 2+2=4&1", {1, 0, 1, 0, 1, 1}},
    // Symbols.
    {"five EQU 5\nten = five*2\n FCB five,ten", {5, 10}},
    {" FCB later\nlater EQU 9", {9}},
    {"a EQU b+1\nb EQU c+1\nc EQU 1\n FCB a", {3}},
    // RMB skips without writing; a label on it is its start.
    {" FCB 1\nbuf RMB 2\n FCB buf&$FF", {1}},
    // AT pads up to the fixed address.
    {" FCB 1\n AT $3004\n FCB 2", {1, 0xFF, 0xFF, 0xFF, 2}},
    {" FCB 1\n AT $3003,$12\n FCB 2", {1, 0x12, 0x12, 2}},
    {" AT $3000\n FCB 3", {3}},
    // END ends the file.
    {" FCB 1\n END\n FCB 2", {1}},
};

// Turns each row into a test of its own, so one failing row does not keep the later ones from
// running.
INSTANTIATE_TEST_SUITE_P(Assembler, Data, ::testing::ValuesIn(data_cases));

// The skipped bytes are checked through the written flags, because a value in memory cannot tell a
// skipped byte from a written one. FCB 1 fills $3000, so buf is $3001, and RMB 2 moves the next
// byte to $3003.
TEST(Assembler, RmbWritesNothing) {
    auto r = assemble_snippet(" ORG $3000\n FCB 1\nbuf RMB 2\n FCB 3\n");
    ASSERT_TRUE(r->ok()) << join_errors(*r);
    EXPECT_FALSE(r->written[0x3001]);
    EXPECT_FALSE(r->written[0x3002]);
    EXPECT_EQ(r->memory[0x3003], 3);
    EXPECT_EQ(r->symbols.at("buf"), 0x3001);
}

// A NOP is one byte, so a label's value is the number of NOPs before it: start 0, colon 1,
// indented 2. CONST takes no room, the bare nop sits at 3, the label NOP at 4 and alone at 5. The
// last line fails, yet the symbols and bytes of the other lines are still in the result.
TEST(Assembler, LabelForms) {
    auto r = assemble_snippet(
        "start NOP\n"
        "colon: NOP\n"
        "  indented: NOP\n"
        "  CONST EQU 7\n"
        "nop\n"          // an operation in column 0 is the operation
        "NOP: NOP\n"     // with a colon it is a label
        "alone\n"
        "star * is not a comment here ; but this is\n");
    ASSERT_EQ(r->errors.size(), 1u) << join_errors(*r);
    EXPECT_EQ(r->errors[0], "<text>:8: expected an operation, found '* is not a comment here ; but this is'");
    EXPECT_EQ(r->symbols.at("start"), 0);
    EXPECT_EQ(r->symbols.at("colon"), 1);
    EXPECT_EQ(r->symbols.at("indented"), 2);
    EXPECT_EQ(r->symbols.at("CONST"), 7);
    // Symbol names keep their case, so a label "nop" would be a key apart from "NOP". count() is
    // used because at() throws on a missing key.
    EXPECT_EQ(r->symbols.count("nop"), 0u);
    EXPECT_EQ(r->symbols.at("NOP"), 4);
    EXPECT_EQ(r->symbols.at("alone"), 5);
    EXPECT_EQ(written_from(*r, 0), (std::vector<uint8_t>{0x12, 0x12, 0x12, 0x12, 0x12}));
}

// A star in column 0 makes the whole line a comment, while a quoted star is a character value.
// Tabs separate fields just as spaces do, and the case of a mnemonic does not matter: both
// spellings of LDA give $86.
TEST(Assembler, CommentsAndCase) {
    auto r = assemble_snippet("* full line\n ; indented comment\n\tlda\t#1\t; tab separated\n Lda #'*'\n");
    ASSERT_TRUE(r->ok()) << join_errors(*r);
    EXPECT_EQ(written_from(*r, 0), (std::vector<uint8_t>{0x86, 1, 0x86, '*'}));
}

// A local label is stored under the name of the address label before it, with its . or @ kept as
// the separator, so two .loop labels can live side by side. The full name first.loop reaches a
// local label from outside its own stretch of code.
TEST(Assembler, LocalLabelsBelongToTheLastAddressLabel) {
    auto r = assemble_snippet(
        " ORG $100\n"
        "first LDB #2\n"
        ".loop DECB\n"
        " BNE .loop\n"
        "COUNT EQU 3\n"   // not an address label: .loop below still belongs to first
        " BRA .loop\n"
        "second LDB #2\n"
        ".loop DECB\n"
        "@tail BNE .loop\n"
        " BRA first.loop\n"
        " BRA @tail\n");
    ASSERT_TRUE(r->ok()) << join_errors(*r);
    EXPECT_EQ(r->symbols.at("first.loop"), 0x102);
    EXPECT_EQ(r->symbols.at("second.loop"), 0x109);
    EXPECT_EQ(r->symbols.at("second@tail"), 0x10A);
    // Each branch byte counts from the address after the branch. BRA .loop at $105 gives $102 -
    // $107 = -5, or $FB, which proves that COUNT did not start a new scope. BRA first.loop at $10C
    // gives $102 - $10E = -12, or $F4.
    EXPECT_EQ(written_from(*r, 0x100),
              (std::vector<uint8_t>{0xC6, 2, 0x5A, 0x26, 0xFD, 0x20, 0xFB, 0xC6, 2, 0x5A, 0x26, 0xFD, 0x20, 0xF4,
                                    0x20, 0xFA}));
}

// Without this rule the labels would take the address reached before the directive: 0 for here,
// and $4001 for fixed, after the one-byte NOP.
TEST(Assembler, LabelOnOrgAndAtTakesTheNewAddress) {
    auto r = assemble_snippet("here ORG $4000\n NOP\nfixed AT $4010\n");
    ASSERT_TRUE(r->ok()) << join_errors(*r);
    EXPECT_EQ(r->symbols.at("here"), 0x4000);
    EXPECT_EQ(r->symbols.at("fixed"), 0x4010);
}

// Opcode $96 is LDA direct and $B6 is LDA extended. With no page given, even $0012 is extended;
// after SETDP 0 it is direct. SETDP $E700 means page $E7, so $E7C3 shrinks to $96 $C3 and $0012 is
// extended again. SETDP without an operand withdraws the page, which makes the last load extended.
TEST(Assembler, SetdpChoosesDirectOnlyForItsPage) {
    auto r = assemble_snippet(
        " ORG $1000\n LDA $0012\n SETDP 0\n LDA $0012\n SETDP $E700\n LDA $E7C3\n LDA $0012\n SETDP\n LDA $E7C3\n");
    ASSERT_TRUE(r->ok()) << join_errors(*r);
    EXPECT_EQ(written_from(*r, 0x1000), (std::vector<uint8_t>{0xB6, 0x00, 0x12, 0x96, 0x12, 0x96, 0xC3, 0xB6,
                                                              0x00, 0x12, 0xB6, 0xE7, 0xC3}));
}

// The range includes both ends and spans gaps: hi is $20, the address of the last byte, not one
// past it. It returns false when nothing was written, so lo and hi have a meaning only after true.
TEST(Assembler, ImageAndWrittenRange) {
    auto r = assemble_snippet(" ORG $10\n FCB 1,2\n ORG $20\n FCB 3\n");
    ASSERT_TRUE(r->ok());
    uint16_t lo = 0, hi = 0;
    ASSERT_TRUE(r->written_range(lo, hi));
    EXPECT_EQ(lo, 0x10);
    EXPECT_EQ(hi, 0x20);
    // Covers $0F to $12. The two addresses without code take the fill value $EE, so the caller can
    // choose what unused space looks like.
    std::vector<uint8_t> image = r->image(0x0F, 4, 0xEE);
    EXPECT_EQ(image, (std::vector<uint8_t>{0xEE, 1, 2, 0xEE}));
    // A window running past $FFFF still has the length asked for.
    EXPECT_EQ(r->image(0xFFFE, 4, 0).size(), 4u);
    auto empty = assemble_snippet("");
    EXPECT_TRUE(empty->ok());
    EXPECT_FALSE(empty->written_range(lo, hi));
}

// The symbol text is itself source made of EQU lines, so another program can take it in to reach
// these addresses. Local labels appear under their full names, and a negative value is written in
// decimal, since a $ form would not keep its sign.
TEST(Assembler, SymbolTextAssemblesBack) {
    auto r = assemble_snippet(" ORG $E000\nentry NOP\n.inner NOP\nNEGATIVE EQU -5\n");
    ASSERT_TRUE(r->ok());
    std::string text = r->symbol_text();
    EXPECT_NE(text.find("entry EQU $E000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("entry.inner EQU $E001\n"), std::string::npos) << text;
    EXPECT_NE(text.find("NEGATIVE EQU -5\n"), std::string::npos) << text;
    // EQU takes no room and there is no ORG, so the FDB lands at 0. It gives $E001 for entry.inner
    // and $FFFB for -5 as a 16-bit word.
    auto again = assemble_snippet(text + " FDB entry.inner,NEGATIVE\n");
    ASSERT_TRUE(again->ok()) << join_errors(*again);
    EXPECT_EQ(written_from(*again, 0), (std::vector<uint8_t>{0xE0, 0x01, 0xFF, 0xFB}));
}

// Searches for fragments, so the spacing between columns can change without breaking the test. The
// source is listed with its comment, and an EQU line shows the value it defines after an equals
// sign.
TEST(Assembler, ListingShowsAddressesBytesAndSource) {
    auto r = assemble_snippet(" ORG $E000\nstart LDX #$6000 ; go\nN EQU $12\n");
    ASSERT_TRUE(r->ok());
    EXPECT_NE(r->listing.find("E000  8E 60 00"), std::string::npos) << r->listing;
    EXPECT_NE(r->listing.find("start LDX #$6000 ; go"), std::string::npos) << r->listing;
    EXPECT_NE(r->listing.find("= $0012"), std::string::npos) << r->listing;
}

// Errors ---------------------------------------------------------------------

struct ErrorCase {
    // Assembled under the file name src/test.asm, which the messages then carry.
    const char* source;
    const char* message;  // the whole expected text, "file:line: message"
};

class Errors : public ::testing::TestWithParam<ErrorCase> {};

// Compares the first error alone, so a row may cause further ones. The ASSERT stops the test
// before errors[0] is read when the source assembled without errors.
TEST_P(Errors, AreReportedWithFileAndLine) {
    const ErrorCase& c = GetParam();
    auto r = assemble_snippet(c.source, "src/test.asm");
    ASSERT_FALSE(r->ok()) << c.source;
    EXPECT_EQ(r->errors[0], c.message) << join_errors(*r);
}

// Byte and word ranges span the signed and unsigned readings together, so -128 and $FF both fit a
// byte while -129 and $100 do not. Branch offsets count from the next instruction: BRA at $100 to
// $200 is $200 - $102 = 254, above 127. BNE *-$81 at 1 wraps to $FF80 and is 131 bytes back. LEAX
// <$2000,PCR at 0 is three bytes long, so its offset is 8192 - 3 = 8189. The x ORG x+1 row has no
// solution: each new value of x moves x again.
const ErrorCase error_cases[] = {
    {" NOP\n FROB #1\n", "src/test.asm:2: unknown operation 'FROB'"},
    {" LDA #\n", "src/test.asm:1: missing value"},
    {" LDA #1+\n", "src/test.asm:1: missing value"},
    {" LDA #(1\n", "src/test.asm:1: missing ')'"},
    {" LDA #12AB\n", "src/test.asm:1: bad number '12A'"},
    {" LDA #$\n", "src/test.asm:1: bad number '$'"},
    {" FCB 1/0\n", "src/test.asm:1: division by zero"},
    {"\n LDA nothing\n", "src/test.asm:2: undefined symbol 'nothing'"},
    {" BRA .none\n", "src/test.asm:1: undefined symbol '.none'"},
    {"x NOP\nx NOP\n", "src/test.asm:2: duplicate label 'x' (first defined at src/test.asm:1)"},
    {"x NOP\nx EQU 1\n", "src/test.asm:2: duplicate label 'x' (first defined at src/test.asm:1)"},
    {" LDA #256\n", "src/test.asm:1: immediate value $100 out of range (-128 to $FF)"},
    {" LDX #$10000\n", "src/test.asm:1: immediate value $10000 out of range (-32768 to $FFFF)"},
    {" FCB -129\n", "src/test.asm:1: byte value -129 out of range (-128 to $FF)"},
    {" FDB 65536\n", "src/test.asm:1: word value $10000 out of range (-32768 to $FFFF)"},
    {" LDA <$1234\n", "src/test.asm:1: address $1234 is not in the direct page (no SETDP given)"},
    {" SETDP $20\n LDA <$1234\n", "src/test.asm:2: address $1234 is not in the direct page (SETDP $20)"},
    {" LDA <200,X\n", "src/test.asm:1: offset $C8 does not fit in 8 bits"},
    {" LEAX <$2000,PCR\n", "src/test.asm:1: PCR target $2000 out of reach of an 8-bit offset (8189)"},
    {" ORG $100\n BRA $200\n", "src/test.asm:2: branch target $0200 out of reach (offset 254); use LBRA"},
    {" NOP\n BNE *-$81\n", "src/test.asm:2: branch target $FF80 out of reach (offset -131); use LBNE"},
    {" ORG $10\n NOP\n ORG $10\n FCB 1\n", "src/test.asm:4: overlap: $0010 was already written by src/test.asm:2"},
    {" ORG $FFFF\n FDB 1\n", "src/test.asm:2: code goes past $FFFF"},
    {" ORG $E000\n FILL 0,4\n AT $E003\n",
     "src/test.asm:3: fixed address $E003 overrun: the code before it already reaches $E004"},
    {" STA #1\n", "src/test.asm:1: STA has no immediate mode"},
    {" LEAX $10\n", "src/test.asm:1: LEAX needs an indexed operand, such as 2,X"},
    {" ANDCC $10\n", "src/test.asm:1: ANDCC needs an immediate operand, such as #$10"},
    {" LDA\n", "src/test.asm:1: LDA needs an operand"},
    {" NOP 1\n", "src/test.asm:1: NOP takes no operand"},
    {" LDA [,X+]\n", "src/test.asm:1: no indirect form with a single increment or decrement; use ,R++ or ,--R"},
    {" LDA 1,X+\n", "src/test.asm:1: auto increment and decrement take no offset"},
    {" LDA 1,Q\n", "src/test.asm:1: bad index register 'Q'"},
    {" LDA ,PCR\n", "src/test.asm:1: PCR needs an offset or a target, such as label,PCR"},
    {" LDA [,X\n", "src/test.asm:1: missing ']'"},
    {" TFR A\n", "src/test.asm:1: TFR needs two registers (D X Y U S PC A B CC DP), as in TFR A,B"},
    {" EXG A,Q\n", "src/test.asm:1: EXG needs two registers (D X Y U S PC A B CC DP), as in EXG A,B"},
    {" PSHS S\n", "src/test.asm:1: bad register 'S' in the list of PSHS"},
    {" PULU U\n", "src/test.asm:1: bad register 'U' in the list of PULU"},
    {" EQU 4\n", "src/test.asm:1: EQU needs a label"},
    {" FILL 1\n", "src/test.asm:1: FILL needs a value and a count: FILL value,count"},
    {" FCC abc\n", "src/test.asm:1: FCC: the text must be delimited, for example \"text\""},
    {" FCC \"abc\n", "src/test.asm:1: FCC: missing closing \""},
    {" FCB \"abc\n", "src/test.asm:1: missing closing '\"'"},
    {" SETDP $1234\n", "src/test.asm:1: SETDP $1234: expected a page $00 to $FF"},
    {" ASSERT *=1,\"not there\"\n", "src/test.asm:1: assertion failed: not there"},
    {" ASSERT 2<1\n", "src/test.asm:1: assertion failed: 2<1"},
    {" ASSERT 1 == 2 || 0\n", "src/test.asm:1: assertion failed: 1 == 2 || 0"},
    {" ASSERT 1 +\n", "src/test.asm:1: missing value"},
    {" ORG $10000\n", "src/test.asm:1: address $10000 out of range ($0 to $FFFF)"},
    {"x ORG x+1\n", "src/test.asm:1: the addresses do not settle (a value depends on itself through the code size)"},
    {" INCLUDE \"no/such/file.inc\"\n", "src/test.asm:1: include file 'no/such/file.inc' not found"},
};

INSTANTIATE_TEST_SUITE_P(Assembler, Errors, ::testing::ValuesIn(error_cases));

TEST(Assembler, CollectsEveryError) {
    auto r = assemble_snippet(" FROB\n LDA #300\n NOP\n LDA nothing\n", "a.asm");
    ASSERT_EQ(r->errors.size(), 3u) << join_errors(*r);
    // rfind with position 0 can match only at the start of the string, so this is a prefix test
    // that leaves the wording of the message open.
    EXPECT_EQ(r->errors[0].rfind("a.asm:1: ", 0), 0u);
    EXPECT_EQ(r->errors[1].rfind("a.asm:2: ", 0), 0u);
    EXPECT_EQ(r->errors[2].rfind("a.asm:4: ", 0), 0u);
}

// Found by fuzzing: "=" taken as a label name, whose symbol table then
// did not assemble.
TEST(Assembler, EqualsSignIsNoLabel) {
    // The colon would make whatever stands before it a label, even a name that is really an
    // operator.
    auto r = assemble_snippet("\n=:\n");
    ASSERT_EQ(r->errors.size(), 1u) << join_errors(*r);
    EXPECT_NE(r->errors[0].find("no label name"), std::string::npos) << r->errors[0];
    EXPECT_EQ(r->symbols.count("="), 0u);
}

// Found by fuzzing: a label named like an operation ("BRN:") came out of
// the symbol table as "BRN EQU $0000", which is the BRN instruction.
TEST(Assembler, SymbolTableOfLabelsNamedLikeOperationsAssembles) {
    // The colon is what makes these names labels. In the second assembly the values come from the
    // symbol text and not from code, so 0, 1 and 2 show that the table was read as definitions,
    // with the lower case of lda kept.
    auto r = assemble_snippet("BRN: NOP\nlda: NOP\nplain NOP\n");
    ASSERT_TRUE(r->ok()) << join_errors(*r);
    auto again = assemble_snippet(r->symbol_text());
    ASSERT_TRUE(again->ok()) << join_errors(*again) << "\n" << r->symbol_text();
    EXPECT_EQ(again->symbols.at("BRN"), 0);
    EXPECT_EQ(again->symbols.at("lda"), 1);
    EXPECT_EQ(again->symbols.at("plain"), 2);
}

// Includes -----------------------------------------------------------------

class Includes : public ::testing::Test {
  protected:
    // The root of the running test's own files, set in SetUp.
    fs::path dir;
    // The directory is named after the running test, so tests do not see each other's files. It is
    // emptied first because files left by an earlier run could satisfy an include that must fail.
    // The subdirectories are made here since an ofstream does not create them.
    void SetUp() override {
        dir = fs::path(KAVREL_BINARY_DIR) / "tests" / "asm_includes" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
        fs::create_directories(dir / "lib");
    }
    // Binary mode keeps the line ends as given on every platform. The stream closes on return, so
    // the file is complete before the assembler opens it.
    void write(const std::string& name, const std::string& text) {
        std::ofstream out(dir / name, std::ios::binary);
        out << text;
    }
    // Error messages begin with the path as it was passed to assemble_file, so the tests build the
    // expected text with this same function.
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

// The bytes follow the reading order: a.inc gives 1, then b.inc defines VALUE_B and pulls in
// c.inc, which gives 3, and back in main.asm VALUE_B gives 2. There is no sub/c.inc, so that
// lookup has to fall through to lib. Symbols are shared by all the files.
TEST_F(Includes, RelativeToTheIncludingFileThenTheIncludeDirs) {
    write("main.asm", " ORG $100\n INCLUDE \"sub/a.inc\"\n FCB VALUE_B\n");
    write("sub/a.inc", " FCB 1\n INCLUDE \"b.inc\"\n");  // found beside a.inc
    write("sub/b.inc", "VALUE_B EQU 2\n INCLUDE \"c.inc\"\n");   // found in the include dir
    write("lib/c.inc", " FCB 3\n");
    auto r = std::make_unique<AsmResult>();
    assemble_file(*r, path("main.asm"), {path("lib")});
    ASSERT_TRUE(r->ok()) << join_errors(*r);
    EXPECT_EQ(written_from(*r, 0x100), (std::vector<uint8_t>{1, 3, 2}));
}

TEST_F(Includes, ErrorsNameTheIncludedFile) {
    write("main.asm", " NOP\n INCLUDE \"bad.inc\"\n FROB\n");
    write("bad.inc", " NOP\n LDA #999\n");
    auto r = std::make_unique<AsmResult>();
    assemble_file(*r, path("main.asm"));
    ASSERT_EQ(r->errors.size(), 2u) << join_errors(*r);
    EXPECT_EQ(r->errors[0], path("bad.inc") + ":2: immediate value $3E7 out of range (-128 to $FF)");
    EXPECT_EQ(r->errors[1], path("main.asm") + ":3: unknown operation 'FROB'");
}

TEST_F(Includes, MissingFileAndLoop) {
    write("main.asm", " INCLUDE \"one.inc\"\n INCLUDE \"none.inc\"\n");
    write("one.inc", " NOP\n INCLUDE \"two.inc\"\n");
    write("two.inc", " INCLUDE \"one.inc\"\n");
    auto r = std::make_unique<AsmResult>();
    assemble_file(*r, path("main.asm"));
    ASSERT_EQ(r->errors.size(), 2u) << join_errors(*r);
    EXPECT_EQ(r->errors[0], path("two.inc") + ":1: include loop: 'one.inc' is already being read");
    EXPECT_EQ(r->errors[1], path("main.asm") + ":2: include file 'none.inc' not found");
}

// The loop check concerns files still being read. The first byte.inc is finished when the second
// directive comes, so it is read again and gives a second 5.
TEST_F(Includes, SameFileTwiceInARowIsFine) {
    write("main.asm", " INCLUDE \"byte.inc\"\n INCLUDE \"byte.inc\"\n");
    write("byte.inc", " FCB 5\n");
    auto r = std::make_unique<AsmResult>();
    assemble_file(*r, path("main.asm"));
    ASSERT_TRUE(r->ok()) << join_errors(*r);
    EXPECT_EQ(written_from(*r, 0), (std::vector<uint8_t>{5, 5}));
}

TEST_F(Includes, UnreadableTopFile) {
    auto r = std::make_unique<AsmResult>();
    assemble_file(*r, path("absent.asm"));
    ASSERT_EQ(r->errors.size(), 1u);
    EXPECT_EQ(r->errors[0], path("absent.asm") + ":0: cannot read the file");
}

}  // namespace
