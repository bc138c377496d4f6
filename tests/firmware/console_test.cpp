// The console's character output: what it costs in processor cycles (a
// figure printed, not asserted), and what it leaves on the screen and in
// the logical-line links on the whole machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cpu6809/cpu.h"
#include "firmware_files.h"
#include "firmware_machine.h"
#include "support/flat_memory.h"
#include "machine/memory_map.h"
#include "shell/audio.h"
#include "tools/asm/assembler.h"

namespace {

constexpr uint16_t sentinel = 0x9000;  // return address; holds an opcode that traps
constexpr uint8_t sentinel_opcode = 0x87;
constexpr uint16_t stack_top = 0x8F00;
constexpr uint16_t con_row = 0x6006, con_col = 0x6007, con_attr = 0x600A, cur_shown = 0x600E, con_esc = 0x600B;

uint16_t mon(const char* name) { return firmware_symbol("monitor0", name); }

// The cycles that one call of the character output with A = ch takes,
// from the cursor at (row, col), on the bare processor over flat memory
// holding monitor bank 0.
long long putc_cycles(uint8_t ch, int row, int col)
{
    flat_memory_install(false, 0);
    const std::vector<uint8_t> bank = monitor_bank(0);
    for (std::size_t i = 0; i < bank.size(); ++i)
        flat_memory[0xE000 + i] = bank[i];
    flat_memory[sentinel] = sentinel_opcode;
    flat_memory[con_row] = static_cast<uint8_t>(row);
    flat_memory[con_col] = static_cast<uint8_t>(col);
    flat_memory[con_attr] = 0x70;
    flat_memory[cur_shown] = 0;
    flat_memory[con_esc] = 0;
    cpu_init();
    cpu.S = stack_top - 2;
    flat_memory[cpu.S] = sentinel >> 8;
    flat_memory[cpu.S + 1] = sentinel & 0xFF;
    cpu.PC = mon("putc");
    cpu.D = static_cast<uint16_t>(ch << 8);
    long long cycles = 0;
    for (int steps = 0; steps < 1000000; ++steps) {
        const int c = cpu_step();
        if (c < 0)
            break;
        cycles += c;
    }
    EXPECT_EQ(cpu.PC, sentinel + 1) << "the character output did not return";
    return cycles;
}

TEST(ConsoleCycles, PrintsWhatACharacterAndAScrollCost)
{
    const long long glyph = putc_cycles('A', 10, 5);
    const long long wrap = putc_cycles('A', 10, 39);
    const long long new_line = putc_cycles('\r', 10, 5);
    const long long scroll = putc_cycles('\r', 24, 5);
    std::printf("character output: a glyph %lld cycles, a glyph that wraps %lld, a new line %lld, "
                "a new line that scrolls the screen %lld\n",
                glyph, wrap, new_line, scroll);
    ::testing::Test::RecordProperty("glyph_cycles", static_cast<int>(glyph));
    ::testing::Test::RecordProperty("scroll_cycles", static_cast<int>(scroll));
    EXPECT_GT(scroll, glyph);
}

// ---------------------------------------------------------------- on the machine

constexpr uint16_t program_address = 0x7000;
constexpr uint16_t text_address = 0x7400;  // the bytes the program prints, ended by 0
constexpr uint16_t started_flag = 0x73F0;  // the program sets it to 1, then 2 when done
constexpr uint16_t saved_registers = 0x73E0;
constexpr uint16_t ticks_at_start = 0x73E8, ticks_at_end = 0x73EA;
constexpr uint16_t con_link = 0x60DA;
constexpr std::size_t colour_plane = 0x0000;  // offsets in ram of the shown page's planes
constexpr std::size_t form_plane = 0x2000;
constexpr uint8_t ch_esc = 0x1B, ch_locate = 0x1F, ch_cls = 0x0C, ch_cr = 0x0D;

// Prints the text at text_address through the kernel's character output,
// then keeps the registers that the last call gave back, and spins.
const char* const print_program = R"(
        INCLUDE "include/kavrel.inc"
        ORG $7000
        LDD SYS_TICKS
        STD $73E8
        LDA #1
        STA $73F0
        LDX #$7400
.next   LDA ,X+
        BEQ .done
        PSHS X
        LDX #$1234
        LDY #$5678
        LDU #$9ABC
        LDB #$DE
        JSR K_PUTC
        STD $73E0
        STX $73E2
        STY $73E4
        STU $73E6
        PULS X
        BRA .next
.done   LDD SYS_TICKS
        STD $73EA
        LDA #2
        STA $73F0
.spin   BRA .spin
)";

class ConsoleMachine : public FirmwareMachine {
protected:
    // Starts the monitor, loads the print program and `text`, runs it with
    // G and waits until it is done; the frames it took.
    int print(const std::vector<uint8_t>& text)
    {
        std::unique_ptr<AsmResult> program = std::make_unique<AsmResult>();
        assemble_text(*program, print_program, "print.asm", {std::string(KAVREL_SOURCE_DIR) + "/firmware"});
        EXPECT_TRUE(program->ok()) << (program->errors.empty() ? "" : program->errors[0]);
        type("1");
        uint16_t lowest = 0, highest = 0;
        program->written_range(lowest, highest);
        for (uint32_t a = lowest; a <= highest; ++a)
            ram[system_ram(static_cast<uint16_t>(a))] = program->memory[a];
        for (std::size_t i = 0; i < text.size(); ++i)
            ram[system_ram(static_cast<uint16_t>(text_address + i))] = text[i];
        ram[system_ram(static_cast<uint16_t>(text_address + text.size()))] = 0;
        ram[system_ram(started_flag)] = 0;
        type("G 7000\n", 0);
        int frames = 0;
        while (ram[system_ram(started_flag)] != 1 && frames < 200) {
            run(1);
            ++frames;
        }
        frames = 0;
        while (ram[system_ram(started_flag)] != 2 && frames < 20000) {
            run(1);
            ++frames;
        }
        EXPECT_EQ(ram[system_ram(started_flag)], 2) << "the program did not finish";
        return frames;
    }

    static uint8_t link(int row) { return ram[system_ram(static_cast<uint16_t>(con_link + row))]; }
    static uint16_t word_at(uint16_t address)
    {
        return static_cast<uint16_t>(ram[system_ram(address)] << 8 | ram[system_ram(address + 1)]);
    }
};

// What the console should leave: characters, colour bytes and links, for
// glyphs, CR, the wrap past column 39 and the scroll at the bottom.
struct ScreenModel {
    std::vector<std::string> rows = std::vector<std::string>(25, std::string(40, ' '));
    std::vector<std::vector<uint8_t>> colours = std::vector<std::vector<uint8_t>>(25, std::vector<uint8_t>(40, 0));
    std::vector<uint8_t> links = std::vector<uint8_t>(25, 0);
    int row = 0, col = 0;
    uint8_t attr = 0;

    static uint8_t colour_byte(int fg, int bg)
    {
        return static_cast<uint8_t>(((fg & 7) << 3) | (bg & 7) | (fg < 8 ? 0x40 : 0) | (bg < 8 ? 0x80 : 0));
    }
    void clear(uint8_t background_attr)
    {
        attr = background_attr;
        for (int r = 0; r < 25; ++r) {
            rows[r].assign(40, ' ');
            colours[r].assign(40, attr);
            links[r] = 0;
        }
        row = col = 0;
    }
    void down()
    {
        if (row < 24) {
            ++row;
            return;
        }
        rows.erase(rows.begin());
        rows.push_back(std::string(40, ' '));
        colours.erase(colours.begin());
        colours.push_back(std::vector<uint8_t>(40, attr));
        links.erase(links.begin());
        links.push_back(0);
    }
    void put(char ch)
    {
        rows[row][col] = ch;
        colours[row][col] = attr;
        if (++col == 40) {
            col = 0;
            down();
            links[row] = 1;
        }
    }
    void new_line()
    {
        col = 0;
        down();
        links[row] = 0;
    }
};

std::string trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Lines of every length from 1 to 85 (some wrap once, some twice), in
// colours that change line by line: the screen scrolls many times, with
// the timer interrupt running throughout.
TEST_F(ConsoleMachine, ScrollMovesBothPlanesAndTheLinksAndLosesNoTick)
{
    std::vector<uint8_t> text = {ch_cls};
    ScreenModel model;
    model.clear(ScreenModel::colour_byte(7, 4));  // CLS with the monitor's colours
    for (int line = 0; line < 70; ++line) {
        const int fg = line % 16, bg = (line * 7 + 3) % 16;
        text.insert(text.end(), {ch_esc, static_cast<uint8_t>(0x40 + fg), ch_esc, static_cast<uint8_t>(0x50 + bg)});
        model.attr = ScreenModel::colour_byte(fg, bg);
        const int length = 1 + (line * 37) % 85;
        for (int i = 0; i < length; ++i) {
            const char ch = static_cast<char>('!' + (line + i) % 90);
            text.push_back(static_cast<uint8_t>(ch));
            model.put(ch);
        }
        text.push_back(ch_cr);
        model.new_line();
    }
    const int frames = print(text);
    const int ticks_run = static_cast<uint16_t>(word_at(ticks_at_end) - word_at(ticks_at_start));

    for (int r = 0; r < 25; ++r) {
        EXPECT_EQ(row_text(r), trimmed(model.rows[r])) << "row " << r << "\n" << screen();
        EXPECT_EQ(link(r), model.links[r]) << "row " << r;
        for (int c = 0; c < 40; ++c) {
            for (int line = 0; line < 8; ++line) {
                const std::size_t at = static_cast<std::size_t>(r * 320 + line * 40 + c);
                ASSERT_EQ(ram[colour_plane + at], model.colours[r][c]) << "row " << r << " column " << c;
            }
        }
    }
    // 19,968 cycles a frame, 20,000 a tick: a scroll that masked the
    // interrupt would lose ticks.
    EXPECT_GE(ticks_run, frames * 19968 / 20000 - 4) << frames << " frames";
    EXPECT_LE(ticks_run, frames * 19968 / 20000 + 4) << frames << " frames";
    EXPECT_GT(frames, 50);
    (void)form_plane;
}

TEST_F(ConsoleMachine, CharacterOutputKeepsEveryRegister)
{
    std::vector<uint8_t> text = {ch_cls};
    for (int i = 0; i < 30; ++i)
        text.push_back(ch_cr);  // the last ones scroll
    text.push_back('A');
    print(text);
    EXPECT_EQ(word_at(saved_registers) & 0xFF, 0xDE);
    EXPECT_EQ(word_at(saved_registers + 2), 0x1234);
    EXPECT_EQ(word_at(saved_registers + 4), 0x5678);
    EXPECT_EQ(word_at(saved_registers + 6), 0x9ABC);
}

struct LinkCase {
    const char* what;
    std::vector<uint8_t> text;  // after a CLS
    std::vector<int> linked;    // the rows whose link is set
    int row, col;               // where the cursor ends
};

std::vector<uint8_t> chars(int n, char ch = 'x') { return std::vector<uint8_t>(static_cast<std::size_t>(n), static_cast<uint8_t>(ch)); }
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<uint8_t> locate(int row, int col)
{
    return {ch_locate, static_cast<uint8_t>(0x40 + row), static_cast<uint8_t>(0x40 + col)};
}

const LinkCase link_cases[] = {
    {"a short line links nothing", chars(39), {}, 0, 39},
    {"the 40th character wraps: the next row continues", chars(40), {1}, 1, 0},
    {"a long line links each row it runs into", chars(100), {1, 2}, 2, 20},
    {"CR starts a logical line of its own", chars(45) + std::vector<uint8_t>{ch_cr} + chars(5), {1}, 2, 5},
    {"CR starts the row below anew, even a continued one", chars(100) + std::vector<uint8_t>{0x0B, 0x0B, ch_cr}, {2}, 1, 0},
    {"a placed cursor starts its row anew", chars(100) + locate(1, 7), {2}, 1, 7},
    {"cursor moves leave the links", chars(100) + std::vector<uint8_t>{0x0B, 0x0B, 0x08, 0x0A, 0x09}, {1, 2}, 1, 20},
    {"the cursor key right past column 39 links nothing", chars(10) + locate(3, 39) + std::vector<uint8_t>{0x09}, {}, 4, 0},
    {"home starts row 0 anew", chars(100) + std::vector<uint8_t>{0x1E}, {1, 2}, 0, 0},
    {"CLS clears every link", chars(300) + std::vector<uint8_t>{ch_cls}, {}, 0, 0},
    {"the links scroll with their rows", locate(24, 0) + chars(90) + std::vector<uint8_t>{ch_cr}, {22, 23}, 24, 0},
    {"a line feed at the bottom scrolls a fresh row in", chars(10) + locate(23, 0) + chars(50) + std::vector<uint8_t>{0x0A},
     {23}, 24, 10},
};

TEST_F(ConsoleMachine, LogicalLineLinksFollowWrapsNewLinesAndPlacements)
{
    for (const LinkCase& c : link_cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        print(std::vector<uint8_t>{ch_cls} + c.text);
        for (int r = 0; r < 25; ++r) {
            const bool expected = std::find(c.linked.begin(), c.linked.end(), r) != c.linked.end();
            EXPECT_EQ(link(r) != 0, expected) << "row " << r;
        }
        EXPECT_EQ(ram[system_ram(con_row)], c.row);
        EXPECT_EQ(ram[system_ram(con_col)], c.col);
    }
}

// The kernel's cursor placement (K_LOCATE) starts the row anew as $1F does.
TEST_F(ConsoleMachine, KernelCursorPlacementStartsTheRowAnew)
{
    print(std::vector<uint8_t>{ch_cls} + chars(100));
    ASSERT_EQ(link(1), 1);
    ASSERT_EQ(link(2), 1);
    // LDA #2, LDB #5, JSR K_LOCATE, then spin: run in place of the print
    // program's last loop
    const uint8_t code[] = {0x86, 0x02, 0xC6, 0x05, 0xBD, 0xE8, 0x27, 0x20, 0xFE};
    for (std::size_t i = 0; i < sizeof code; ++i)
        ram[system_ram(static_cast<uint16_t>(0x7800 + i))] = code[i];
    {
        EmulationLock lock;
        cpu.PC = 0x7800;
    }
    run(5);
    EXPECT_EQ(link(1), 1);
    EXPECT_EQ(link(2), 0);
    EXPECT_EQ(ram[system_ram(con_row)], 2);
    EXPECT_EQ(ram[system_ram(con_col)], 5);
}

}  // namespace
