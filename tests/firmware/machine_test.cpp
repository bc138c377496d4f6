// The open firmware on the whole machine, run headless: the start screen,
// the language key, the monitor echoing and obeying what is typed, the
// timer tick and the reset from either monitor bank.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "firmware_files.h"
#include "firmware_machine.h"
#include "machine/io_registers.h"
#include "machine/memory_map.h"
#include "machine/run_loop.h"
#include "machine/machine_settings.h"
#include "machine/reset.h"
#include "machine/video.h"
#include "services/media.h"
#include "shell/audio.h"
#include "shell/window.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST_F(FirmwareMachine, StartScreenShowsTitleDateAndMenu)
{
    EXPECT_EQ(trimmed_row(5), "Micrologiciel libre du TO9+") << screen();
    EXPECT_EQ(trimmed_row(7), "Nous sommes le mardi 5 mars 2024") << screen();
    // two columns of entries, five from column 2 and four from column 20
    const char* const entries[] = {"0  BASIC",    "1  Moniteur",       "2  Cassette",  "3  Disquette", "4  Imprimante",
                                   "5  Crayon optique", "6  Manettes", "7  Musique",   "8  Modes d'affichage"};
    for (int i = 0; i < 9; ++i) {
        // Entries 0 to 4 are on rows 9, 11, 13, 15 and 17. Entries 5 to 8 start again at row 9 in
        // the right column, so entry 8 is on row 9 + 2 * 3 = 15.
        const int row = 9 + 2 * (i < 5 ? i : i - 5);
        const std::size_t col = i < 5 ? 2 : 20;
        EXPECT_EQ(row_text(row).find(entries[i]), col) << entries[i] << "\n" << screen();
    }
    EXPECT_EQ(trimmed_row(21), "L  English") << screen();
    // rfind with position 0 looks only at the start of the row, leaving what follows the prompt
    // free. \x80 is the byte for the accented e in the screen text.
    EXPECT_EQ(trimmed_row(23).rfind("Tapez le num\x80ro de votre choix", 0), 0u) << screen();
}

// The title is drawn twice as large: every pixel of the font becomes 2 x 2
// picture pixels, in blue on the cyan band.
TEST_F(FirmwareMachine, TitleLettersAreDrawnDoubleSizeOnTheBand)
{
    const std::vector<uint8_t> bank0 = monitor_bank(0);
    // The symbol is a window address; taking off $E000 gives the font's index in the bank image.
    const std::size_t font = firmware_symbol("monitor0", "font") - 0xE000u;
    ASSERT_NE(screen_surface, nullptr);
    ASSERT_EQ(screen_surface->w, 672);
    SDL_LockSurface(screen_surface);
    const auto* pixels = static_cast<const uint32_t*>(screen_surface->pixels);
    // The surface's pitch is in bytes; dividing by 4 gives the step between lines in 32-bit
    // pixels.
    const int pitch = screen_surface->pitch / 4;
    const std::string title = "KAVREL";
    int set_pixels = 0;
    for (std::size_t i = 0; i < title.size(); ++i) {
        // A glyph is 8 bytes, one per line, and the font starts at the space (0x20): 'K' is 0x4B,
        // so its glyph is 0x2B * 8 = 344 bytes in.
        const std::size_t glyph = font + static_cast<std::size_t>(title[i] - 0x20) * 8;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Halving x and y makes each font pixel cover a 2 x 2 square: x = 0 and 1 both
                // read bit 7, the leftmost, and x = 14 and 15 both read bit 0.
                const bool set = (bank0[glyph + static_cast<std::size_t>(y / 2)] >> (7 - x / 2)) & 1;
                // picture pixel (col 14 + 2i) * 8 + x, (row 1) * 8 + y; one
                // border column of 8 pixels and 8 border lines; 2 x 2 host pixels each
                const int px = (14 + 2 * static_cast<int>(i)) * 8 + x;
                const int py = 8 + y;
                // For the first letter's top left pixel, px = 112 and py = 8, giving hx = 240 and
                // hy = 20 + 32 = 52. The 20 skips the host lines above the picture.
                const int hx = (8 + px) * 2;
                const int hy = 20 + (8 + py) * 2;
                const uint32_t expected = palette_pixels[set ? 4 : 6];
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        ASSERT_EQ(pixels[(hy + dy) * pitch + hx + dx], expected)
                            << title[i] << " pixel " << x << "," << y;
                set_pixels += set;
            }
        }
    }
    SDL_UnlockSurface(screen_surface);
    // With an empty font every pixel would be expected in the band's colour and the comparison
    // could pass on a title that shows nothing; the count rules that out.
    EXPECT_GT(set_pixels, 100);
}

TEST_F(FirmwareMachine, LanguageKeySwitchesBetweenFrenchAndEnglish)
{
    type("L");
    EXPECT_EQ(trimmed_row(5), "Open firmware for the TO9+") << screen();
    EXPECT_EQ(trimmed_row(7), "Today is Tuesday, 5 March 2024") << screen();
    EXPECT_EQ(row_text(11).find("1  Monitor"), 2u) << screen();
    EXPECT_EQ(row_text(15).find("8  Display modes"), 20u) << screen();
    // The literal is split because a hex escape takes in every hex digit after it, and the 'a' of
    // "ais" would become part of \x82.
    EXPECT_EQ(trimmed_row(21), "L  Fran\x82" "ais") << screen();
    type("L");
    EXPECT_EQ(trimmed_row(7), "Nous sommes le mardi 5 mars 2024") << screen();
}

TEST_F(FirmwareMachine, LanguageIsKeptAcrossAResetButNotAPowerOn)
{
    type("L");
    {
        EmulationLock lock;
        // The setting is still French here, so English after the reset can only come from the
        // choice made with the key.
        machine_reset();
    }
    run(50);
    EXPECT_EQ(trimmed_row(7), "Today is Tuesday, 5 March 2024") << screen();
    {
        EmulationLock lock;
        // Power-on hands over settings.language again, which SetUp left at French.
        power_on();
    }
    run(50);
    EXPECT_EQ(trimmed_row(7), "Nous sommes le mardi 5 mars 2024") << screen();
}

// What the start screen shows in one language. switch_entry is written in the other language, the
// one that the L key leads to.
struct LanguageTexts {
    int interface_language;
    const char* title;
    const char* date;
    const char* switch_entry;
};

const LanguageTexts start_screens[] = {
    {language_french, "Micrologiciel libre du TO9+", "Nous sommes le mardi 5 mars 2024", "L  English"},
    {language_english, "Open firmware for the TO9+", "Today is Tuesday, 5 March 2024", "L  Fran\x82" "ais"},
};

// Stores the setting before power_on, which reads it. The lock is held until the function returns,
// so the caller runs the frames that draw the start screen.
void power_on_in(int language)
{
    settings.language = language;
    EmulationLock lock;
    power_on();
}

// Power-on starts the firmware in the interface language.
TEST_F(FirmwareMachine, PowerOnStartsInTheInterfaceLanguage)
{
    for (const LanguageTexts& texts : start_screens) {
        power_on_in(texts.interface_language);
        run(50);
        EXPECT_EQ(trimmed_row(5), texts.title) << screen();
        EXPECT_EQ(trimmed_row(7), texts.date) << screen();
        EXPECT_EQ(trimmed_row(21), texts.switch_entry) << screen();
    }
}

// The language the user switched to stays through a reset and through
// loading or taking out a memo cartridge (which starts the firmware cold);
// only a power-on goes back to the interface language.
TEST_F(FirmwareMachine, LanguageChoiceIsKeptAcrossEveryReset)
{
    std::filesystem::copy_file(std::filesystem::path(KAVREL_BINARY_DIR) / "software" / "rainbow.rom",
                               media("rainbow.rom"));
    for (const LanguageTexts& texts : start_screens) {
        // Picks the opposite row of the table: index 1 for French, index 0 for English.
        const LanguageTexts& other = start_screens[texts.interface_language == language_french ? 1 : 0];
        power_on_in(texts.interface_language);
        run(50);
        // From here the firmware's language differs from settings.language, so a reset that fell
        // back on the setting would show the wrong date line.
        type("L");
        ASSERT_EQ(trimmed_row(7), other.date) << screen();
        // The steps build on each other and must stay in this order: the second reset needs the
        // cartridge loaded just before it, and the removal needs one to take out. The language is
        // chosen once, before the first step, and must last through all five.
        const std::vector<std::pair<const char*, void (*)()>> resets = {
            {"reset", [] { machine_reset(); }},
            {"cartridge loaded", [] { load_cartridge("rainbow.rom"); }},
            {"reset with the cartridge", [] { machine_reset(); }},
            {"cartridge taken out", [] { load_cartridge(""); }},
            {"cartridge loaded again", [] { load_cartridge("rainbow.rom"); }},
        };
        for (const auto& [what, reset] : resets) {
            {
                EmulationLock lock;
                reset();
            }
            run(60);
            EXPECT_EQ(trimmed_row(7), other.date) << what << "\n" << screen();
        }
        // Only the power-on lies between the last check and this one, so the return to the first
        // language is its doing.
        power_on_in(texts.interface_language);
        run(50);
        EXPECT_EQ(trimmed_row(7), texts.date) << screen();
    }
}

// $6051 says when the key-in routine waits for a key: with the cursor (the
// monitor's line) or without (the start screen), and not while a program
// runs.
TEST_F(FirmwareMachine, KeyWaitFlagIsSetWhileTheKeyInRoutineWaits)
{
    constexpr uint16_t key_wait = 0x6051;
    EXPECT_NE(ram[system_ram(key_wait)], 0) << "start screen";
    type("1");
    EXPECT_NE(ram[system_ram(key_wait)], 0) << "monitor";
    type("M 7000 20 FE\n");  // BRA *
    // 20 FE branches back by two bytes to its own start, so the program does not end and the flag
    // is read while it is still running.
    type("G 7000\n", 10);
    EXPECT_EQ(ram[system_ram(key_wait)], 0) << "a program runs";
}

TEST_F(FirmwareMachine, MonitorEchoesTheLineAndRunsAProgram)
{
    type("1");
    EXPECT_EQ(row_text(0), "Moniteur KAVREL (H : aide)") << screen();
    // LDA #'A', JSR putc, RTS
    type("M 7000 86 41 BD E8 00 39\n");
    EXPECT_GE(find_row("> M 7000 86 41 BD E8 00 39"), 0) << screen();
    // Checking memory before G separates a fault in entering bytes from one in running them. BD E8
    // 00 calls putc through the first slot of the kernel entry table.
    const uint8_t program[] = {0x86, 0x41, 0xBD, 0xE8, 0x00, 0x39};
    for (std::size_t i = 0; i < sizeof program; ++i)
        EXPECT_EQ(ram[system_ram(0x7000) + i], program[i]) << i;
    type("G 7000\n");
    // The rows are counted from the command's own row: first the program's output, then the end
    // message, then the registers, where A still holds the 0x41 loaded by the program.
    const int go = find_row("> G 7000");
    ASSERT_GE(go, 0) << screen();
    EXPECT_EQ(row_text(go + 1), "A") << screen();
    EXPECT_EQ(row_text(go + 2), "Programme termin\x80") << screen();
    EXPECT_EQ(row_text(go + 3).rfind("PC=7000", 0), 0u) << screen();
    EXPECT_NE(row_text(go + 3).find("A=41"), std::string::npos) << screen();
}

// A command longer than a screen row goes on on the next row and is kept
// whole.
TEST_F(FirmwareMachine, MonitorLineLongerThanARowIsKeptWhole)
{
    type("1");
    type("M 7000 86 20 BD E8 00 4C 81 89 26 F8 39 12 12\n");
    const Bytes expected = {0x86, 0x20, 0xBD, 0xE8, 0x00, 0x4C, 0x81, 0x89, 0x26, 0xF8, 0x39, 0x12, 0x12};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(ram[system_ram(0x7000) + i], expected[i]) << i;
    // The prompt and "M 7000" take 8 characters and ten bytes with their spaces take 30, so " 3"
    // fills the row at 40. The break falls inside the byte 39, whose 9 opens the next row, yet it
    // must be stored as one byte.
    const int row = find_row("> M 7000 86 20 BD E8 00 4C 81 89 26 F8 3");
    ASSERT_GE(row, 0) << screen();
    EXPECT_EQ(row_text(row + 1), "9 12 12") << screen();
}

TEST_F(FirmwareMachine, MonitorStopsAtABreakpointAndGoesOn)
{
    type("1");
    // LDA #$42, SWI, LDB #$07, RTS
    type("M 7010 86 42 3F C6 07 39\n");
    type("G 7010\n");
    // LDA takes $7010 and $7011, so the stop is reported at $7012, the address of the SWI itself.
    const int at = find_row("Point d'arr\x88t en 7012");
    ASSERT_GE(at, 0) << screen();
    EXPECT_NE(row_text(at + 1).find("A=42"), std::string::npos) << screen();
    // G without an address goes on from the breakpoint. With no program stopped it is an error
    // instead, as the table of typing errors shows.
    type("G\n");
    const int end = find_row("Programme termin\x80");
    // The end message must be below the breakpoint's, and B=07 proves that the instruction after
    // the SWI ran.
    ASSERT_GT(end, at) << screen();
    EXPECT_NE(row_text(end + 1).find("B=07"), std::string::npos) << screen();
}

// The end address is included: $7000 to $7007 is eight bytes, and $7008 must stay as it was. The
// dump shows each byte in hexadecimal and as a character, 0x41 being 'A'.
TEST_F(FirmwareMachine, MonitorFillsAndDumpsMemory)
{
    type("1");
    type("F 7000 7007 41\n");
    type("D 7000 7007\n");
    EXPECT_GE(find_row("7000 41 41 41 41 41 41 41 41 AAAAAAAA"), 0) << screen();
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(ram[system_ram(0x7000) + i], 0x41);
    EXPECT_NE(ram[system_ram(0x7008)], 0x41);
}

// A wrong command line, with the '\n' that enters it, and the message the monitor must answer
// with.
struct TypingError {
    const char* line;
    const char* message;
};

// Among the cases are a number of five digits, a digit that is not hexadecimal, a byte above FF
// and a range whose end is one below its start. "G" counts as an error because each case begins
// from a new power-on, with no breakpoint to go on from.
const TypingError typing_errors[] = {
    {"Z 1234\n", "Commande inconnue (H : aide)"},
    {"D 12345\n", "Nombre hexad\x80" "cimal attendu"},
    {"D 70G0\n", "Nombre hexad\x80" "cimal attendu"},
    {"F 7000\n", "Param\x81tre manquant"},
    {"D 1 2 3\n", "Trop de param\x81tres"},
    {"M 7000 123\n", "Octet attendu (00 \x83 FF)"},
    {"F 7010 700F 00\n", "La fin pr\x80" "c\x81" "de le d\x80" "but"},
    {"G\n", "Adresse de d\x80part manquante"},
    {"R Q 1\n", "Registre inconnu"},
};

class MonitorTypingError : public FirmwareMachine, public ::testing::WithParamInterface<TypingError> {};

TEST_P(MonitorTypingError, GetsAClearMessageAndANewPrompt)
{
    const TypingError& c = GetParam();
    type("1");
    type(c.line);
    const int row = find_row(c.message);
    ASSERT_GE(row, 0) << c.line << "\n" << screen();
    // The prompt is "> " on the screen, but row_text drops trailing spaces, so an empty prompt
    // reads as ">".
    EXPECT_EQ(row_text(row + 1), ">") << screen();
}

INSTANTIATE_TEST_SUITE_P(Table, MonitorTypingError, ::testing::ValuesIn(typing_errors));

TEST_F(FirmwareMachine, StopCancelsTheLineBeingTyped)
{
    type("1");
    type("F 7000 7007 55");
    // The line has no '\n', so the fill has not been entered when STOP arrives. Memory must not
    // hold 0x55, and a new prompt must follow the abandoned line.
    press(key_stop, false);
    run(10);
    EXPECT_NE(ram[system_ram(0x7000)], 0x55);
    EXPECT_EQ(row_text(find_row("F 7000 7007 55") + 1), ">") << screen();
}

TEST_F(FirmwareMachine, OutputScrollsAndKeepsTheLastLines)
{
    type("1");
    // 12 lines of help each time: the screen scrolls
    for (int i = 0; i < 3; ++i)
        type("H\n", 150);
    // Three rounds of a command line and 12 help lines make 39 rows, more than the 25 available.
    // At the end row 24 holds the new prompt, rows 12 to 23 the last help text and row 11 the
    // command that asked for it.
    EXPECT_EQ(row_text(24), ">") << screen();
    EXPECT_EQ(row_text(23).rfind("Q ", 0), 0u) << screen();
    EXPECT_EQ(row_text(23).find("retour au menu"), 19u) << screen();
    EXPECT_EQ(row_text(11), "> H") << screen();
    EXPECT_EQ(row_text(12).rfind("D [adr [fin]]", 0), 0u) << screen();
}

TEST_F(FirmwareMachine, QuitGoesBackToTheStartScreen)
{
    type("1");
    type("Q\n");
    EXPECT_EQ(trimmed_row(7), "Nous sommes le mardi 5 mars 2024") << screen();
}

TEST_F(FirmwareMachine, TimerTicksFiftyTimesASecond)
{
    // The tick counter is a 16-bit word in system RAM, high byte at $6004 and low byte at $6005.
    auto ticks = [] { return ram[system_ram(0x6004)] << 8 | ram[system_ram(0x6005)]; };
    const int before = ticks();
    run(100);  // 100 frames of 19,968 cycles: 99.84 ticks of 20,000
    const int after = ticks();
    // 99.84 periods contain 99 or 100 ticks depending on how far the timer had got when the count
    // began, so both are accepted.
    EXPECT_GE(after - before, 99);
    EXPECT_LE(after - before, 100);
}

TEST_F(FirmwareMachine, ResetWithEitherMonitorBankComesBackToTheStartScreen)
{
    // 0x00 selects monitor bank 0; 0x10 and 0x11 select bank 1, with bit 0 clear and set. Each
    // pass ends on the start screen, where the next one needs to be for its "1" to open the
    // monitor.
    for (uint8_t system : {uint8_t{0x00}, uint8_t{0x10}, uint8_t{0x11}}) {
        type("1");
        ASSERT_EQ(row_text(0), "Moniteur KAVREL (H : aide)") << screen();
        {
            EmulationLock lock;
            // The write and the reset share one lock, so the emulation does not run between them
            // with the other bank in place under the monitor.
            machine_write(0xE7C3, system);  // bit 4: monitor bank 1
            machine_reset();
        }
        run(50);
        EXPECT_EQ(trimmed_row(7), "Nous sommes le mardi 5 mars 2024") << int(system) << "\n" << screen();
        // The start screen alone does not show which bank is selected; bit 4 must be clear again,
        // meaning that the reset code went back to bank 0.
        EXPECT_EQ(io_registers[io_index(0xE7C3)] & 0x10, 0) << int(system);
    }
}

}  // namespace
