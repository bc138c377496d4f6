// The full-screen line editor of bank 1 on the whole machine: a small
// driver in RAM puts bank 1 in the cartridge window and calls its line
// input entry again and again; the test types on the emulated keyboard and
// reads the line handed over and the screen.
#include <string>

#include "../firmware/firmware_machine.h"
#include "cpu6809/cpu.h"
#include "machine/memory_map.h"
#include "shell/audio.h"
#include "tools/asm/assembler.h"

namespace {

// The driver's mailbox.
constexpr uint16_t driver_at = 0x8000;
constexpr uint16_t box_auto = 0x8F00;    // 2: the text B1_EDIT places first, or 0
constexpr uint16_t box_prefix = 0x8F02;  // 2: a text printed before the call, or 0
constexpr uint16_t box_go = 0x8F04;      // 1: set by the test, cleared by the driver
constexpr uint16_t box_done = 0x8F05;    // 1: lines handed over
constexpr uint16_t box_length = 0x8F06;  // 1: B
constexpr uint16_t box_cc = 0x8F07;      // 1: CC
constexpr uint16_t box_unlink = 0x8F08;  // 1: after the prefix, no row continues another
constexpr uint16_t texts_at = 0x8E00;
constexpr uint16_t inbuf = 0x6900;

const char* const driver_source = R"(
        INCLUDE "include/kavrel.inc"
        INCLUDE "basic/basic.inc"
BOX_AUTO    EQU $8F00
BOX_PREFIX  EQU $8F02
BOX_GO      EQU $8F04
BOX_DONE    EQU $8F05
BOX_LENGTH  EQU $8F06
BOX_CC      EQU $8F07
BOX_UNLINK  EQU $8F08
        ORG $8000
        LDS #$8D00
        ANDCC #$AF
        LDA #1
        LDB #1
        JSR K_SETBANK
        LDA #BASIC_DP
        TFR A,DP
        JSR K_CLS
        BSR unlink
wait    TST BOX_GO
        BEQ wait
        CLR BOX_GO
        LDX BOX_PREFIX
        BEQ .call
        JSR K_PUTS
        TST BOX_UNLINK
        BEQ .call
        BSR unlink
.call   LDX BOX_AUTO
        JSR B1_EDIT
        STB BOX_LENGTH
        TFR CC,A
        STA BOX_CC
        INC BOX_DONE
        BRA wait
unlink  LDX #CON_LINK           ; no row continues another
        LDB #25
.clear  CLR ,X+
        DECB
        BNE .clear
        RTS
)";

}  // namespace

class Editor : public FirmwareMachine {
protected:
    void SetUp() override
    {
        FirmwareMachine::SetUp();
        static AsmResult assembled;
        assemble_text(assembled, driver_source, "driver", {std::string(KAVREL_SOURCE_DIR) + "/firmware"});
        ASSERT_TRUE(assembled.ok()) << assembled.errors.front();
        EmulationLock lock;
        for (uint32_t a = driver_at; a < driver_at + 0x100; ++a)
            if (assembled.written[a])
                poke(static_cast<uint16_t>(a), assembled.memory[a]);
        poke_word(box_auto, 0);
        poke_word(box_prefix, 0);
        poke(box_go, 0);
        poke(box_done, 0);
        cpu.PC = driver_at;
    }

    static void poke(uint16_t address, uint8_t value) { ram[system_ram(address)] = value; }
    static uint8_t peek(uint16_t address) { return ram[system_ram(address)]; }
    static void poke_word(uint16_t address, uint16_t value)
    {
        poke(address, static_cast<uint8_t>(value >> 8));
        poke(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value));
    }
    static void poke_text(uint16_t address, const std::string& text)
    {
        for (char c : text)
            poke(address++, static_cast<uint8_t>(c));
        poke(address, 0);
    }

    // Starts one call of the line input, after printing `prefix`.
    void start(const std::string& prefix = "", const std::string& auto_text = "", bool unlink = false)
    {
        {
            EmulationLock lock;
            poke(box_unlink, unlink ? 1 : 0);
            poke_text(texts_at, prefix);
            poke_text(texts_at + 0x80, auto_text);
            poke_word(box_prefix, prefix.empty() ? 0 : texts_at);
            poke_word(box_auto, auto_text.empty() ? 0 : texts_at + 0x80);
            poke(box_go, 1);
        }
        run(10);
    }

    // Types `keys`, then checks that one line was handed over: its text.
    std::string line(const std::string& keys, bool stopped = false, int frames = 25)
    {
        const uint8_t before = peek(box_done);
        type(keys, frames);
        EXPECT_EQ(peek(box_done), static_cast<uint8_t>(before + 1)) << "no line handed over after " << keys;
        EXPECT_EQ((peek(box_cc) & CC_C) != 0, stopped);
        std::string text;
        for (uint16_t a = inbuf; peek(a) != 0 && text.size() < 300; ++a)
            text += static_cast<char>(peek(a));
        EXPECT_EQ(peek(box_length), text.size());
        return text;
    }

    static int cursor_row() { return peek(0x6006); }
    static int cursor_col() { return peek(0x6007); }
};

TEST_F(Editor, TypedLineWithCorrections)
{
    start();
    EXPECT_EQ(line("PRINT 12\n"), "PRINT 12");
    EXPECT_EQ(trimmed_row(0), "PRINT 12");
    EXPECT_EQ(cursor_row(), 1);
    EXPECT_EQ(cursor_col(), 0);
    // Left twice, EFF the 1, INS before the 2 and type 5: "PRINT 52".
    start();
    EXPECT_EQ(line("PRINT 12\x08\x08\x1d\x1c" "5\n"), "PRINT 52");
    EXPECT_EQ(row_text(1), "PRINT 52");
    // SHIFT+EFF rubs out the character before the cursor.
    start();
    EXPECT_EQ(line("LISTT\x7f 5\n"), "LIST 5");
    EXPECT_EQ(row_text(2), "LIST 5");
    // Characters typed over others replace them.
    start();
    EXPECT_EQ(line("GOTO 10\x08\x08\x08\x08\x08\x08\x08" "LIST\n"), "LIST 10");
}

TEST_F(Editor, StopAbandonsTheLine)
{
    start();
    EXPECT_EQ(line("NEW\x02", true), "");
    EXPECT_EQ(cursor_row(), 1);
    start();
    EXPECT_EQ(line("RUN\n"), "RUN");
}

TEST_F(Editor, AListedLineChangedOnScreen)
{
    start("10 PRINT \"HELLO\"\r20 GOTO 10\r");
    // Up to line 10, along to its closing quote, a space opened there for "!".
    EXPECT_EQ(line(std::string("\x0b\x0b") + std::string(15, '\x09') + "\x1c!\n"), "10 PRINT \"HELLO!\"");
    EXPECT_EQ(row_text(0), "10 PRINT \"HELLO!\"");
    // The cursor goes to the row below the line ENT took: line 20, which
    // ENT hands over again as it is, then with its 1 taken away by EFF.
    EXPECT_EQ(cursor_row(), 1);
    start();
    EXPECT_EQ(line("\n"), "20 GOTO 10");
    start();
    EXPECT_EQ(line(std::string("\x0b") + std::string(8, '\x09') + "\x1d\n"), "20 GOTO 0");
    EXPECT_EQ(row_text(1), "20 GOTO 0");
}

TEST_F(Editor, ALineLongerThanARow)
{
    const std::string text = "10 PRINT \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\";12345678901234567890";
    start();
    EXPECT_EQ(line(text + "\n"), text);
    EXPECT_EQ(row_text(0), text.substr(0, 40));
    EXPECT_EQ(row_text(1), text.substr(40));
    // ENT from its first row takes both rows.
    start();
    EXPECT_EQ(line("\x0b\x0b\x09\x09\n"), text);
}

TEST_F(Editor, InsertingPastTheRowEndOpensANewRow)
{
    const std::string full(40, 'A');
    start(full + "\x1f\x41\x40NEXT\r", "", true);  // a full row, then another line below it
    // Up to the full row, INS at its start: it grows into a new row and
    // the line below moves down.
    EXPECT_EQ(line("\x0b\x0b\x1cZ\n"), "Z" + full);
    EXPECT_EQ(row_text(0), "Z" + full.substr(0, 39));
    EXPECT_EQ(row_text(1), "A");
    EXPECT_EQ(row_text(2), "NEXT");
    EXPECT_EQ(cursor_row(), 2);
    // Typing past the end of a row that ends a line does the same.
    start();
    EXPECT_EQ(line("\n"), "NEXT");
    start("\x0b\x0b\x0b");  // back to row 0 (the prefix is printed through the console)
    EXPECT_EQ(line(std::string(39, '\x09') + "12\n"), "Z" + full.substr(0, 38) + "12");
}

TEST_F(Editor, AutoNumberAndPrompt)
{
    start("", "100 ");
    EXPECT_EQ(row_text(0), "100");
    EXPECT_EQ(line("END\n"), "100 END");
    // What was on the row before the call is not part of the line.
    start("? ");
    EXPECT_EQ(line("42\n"), "42");
    EXPECT_EQ(row_text(1), "? 42");
}

TEST_F(Editor, ALineGrowingAtTheBottomScrollsTheScreen)
{
    start("TOP\r" + std::string(23, '\r'));  // the cursor on the bottom row
    EXPECT_EQ(cursor_row(), 24);
    const std::string text = "PRINT \"" + std::string(40, 'X') + "\"";
    EXPECT_EQ(line(text + "\n"), text);
    // Scrolled once for the second row, once more below the line.
    EXPECT_EQ(row_text(0), "");
    EXPECT_EQ(row_text(22), text.substr(0, 40));
    EXPECT_EQ(row_text(23), text.substr(40));
    EXPECT_EQ(cursor_row(), 24);
    // The line is still one: ENT on its first row takes it whole.
    start();
    EXPECT_EQ(line("\x0b\x0b\n"), text);
}

TEST_F(Editor, ALogicalLineHasAtMostSevenRows)
{
    std::string text;
    for (int i = 0; i < 289; ++i)
        text += static_cast<char>('0' + i % 10);
    start();
    // 280 cells; the last one takes each character typed once the line is
    // full (the cursor stays there); BASIC gets the first 255.
    EXPECT_EQ(line(text + "\n", false, 60), text.substr(0, 255));
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(row_text(row), text.substr(static_cast<std::size_t>(row) * 40, 40)) << row;
    EXPECT_EQ(row_text(6), text.substr(240, 39) + text.back());
    EXPECT_EQ(row_text(7), "");
    EXPECT_EQ(cursor_row(), 7);
}

// ENT reads a line back from the screen's cells: every character the font
// draws (ASCII from '!', then the machine's accented codes up to the last
// one) is read as itself, the first and last of the font and the ones on
// either side of the gap at $7F among them, and a space between them.
TEST_F(Editor, EveryCharacterTheFontDrawsIsReadBack)
{
    std::string drawn;
    for (int code = '!'; code <= 0x88; ++code)
        if (code != 0x7F)
            drawn += static_cast<char>(code);
    drawn.insert(50, " ");
    const std::string lines[] = {drawn.substr(0, 35), drawn.substr(35, 35), drawn.substr(70)};
    start(lines[0] + "\r" + lines[1] + "\r" + lines[2] + "\r\x0b\x0b\x0b", "", true);
    for (const std::string& expected : lines) {
        EXPECT_EQ(line("\n"), expected);
        start();
    }
}
