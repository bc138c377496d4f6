// The open firmware on the whole machine, run headless: the start screen,
// the language key, the monitor echoing and obeying what is typed, the
// timer tick and the reset from either monitor bank.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware_files.h"
#include "machine/firmware_images.h"
#include "machine/io_registers.h"
#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/reset.h"
#include "machine/run_loop.h"
#include "machine/video.h"
#include "tools/headless/headless.h"

namespace {

std::time_t fifth_of_march_2024()
{
    std::tm date{};
    date.tm_year = 2024 - 1900;
    date.tm_mon = 2;
    date.tm_mday = 5;
    date.tm_hour = 12;
    date.tm_isdst = -1;
    return std::mktime(&date);
}

// Offsets in ram of system RAM addresses ($6000-$9FFF is bank 1).
constexpr std::size_t system_ram(uint16_t address) { return 0x4000u + (address - 0x6000u); }

constexpr int key_shift = 81;
constexpr int key_enter = 70;
constexpr int key_stop = 48;

// The headless machine is started once for the whole test program.
class HeadlessMachine : public ::testing::Environment {
public:
    void SetUp() override
    {
        HeadlessConfig config;
        config.width = 672;
        config.height = 432;
        config.frame_skip = 1;
        headless_start(config);
    }
    void TearDown() override { headless_stop(); }
};

::testing::Environment* const headless_machine = ::testing::AddGlobalTestEnvironment(new HeadlessMachine);

class FirmwareMachine : public ::testing::Test {
protected:

    std::string saved_directory;
    DateSource saved_date_source = nullptr;

    void SetUp() override
    {
        saved_directory = firmware_directory;
        saved_date_source = date_source;
        firmware_directory = (std::filesystem::temp_directory_path() / "kavrel-no-firmware-dumps-here").string();
        date_source = fifth_of_march_2024;
        {
            EmulationLock lock;
            power_on();
        }
        headless_run_frames(50);
    }
    void TearDown() override
    {
        firmware_directory = saved_directory;
        date_source = saved_date_source;
    }

    static void press(int k, bool shift)
    {
        {
            EmulationLock lock;
            if (shift)
                key_state[key_shift] = key_held;
            key_state[k] = key_held;
            key_event(k);
        }
        headless_run_frames(2);
        {
            EmulationLock lock;
            key_state[k] = key_released;
            key_event(k);
            if (shift) {
                key_state[key_shift] = key_released;
                key_event(key_shift);
            }
        }
        headless_run_frames(2);
    }

    // Types text on the emulated keyboard ('\n' is ENT), then lets the
    // firmware work for `frames` frames. Letters come as caps lock gives them.
    static void type(const std::string& text, int frames = 30)
    {
        for (unsigned char ch : text) {
            if (ch == '\n') {
                press(key_enter, false);
                continue;
            }
            int key = -1;
            bool shift = false;
            for (int k = 0; k < 80 && key < 0; ++k)
                if (key_codes[k] == ch || (ch >= 'A' && ch <= 'Z' && key_codes[k] == ch + 32))
                    key = k;
            for (int k = 0; k < 80 && key < 0; ++k)
                if (key_codes[80 + k] == ch) {
                    key = k;
                    shift = true;
                }
            ASSERT_GE(key, 0) << "no key gives " << ch;
            press(key, shift);
        }
        headless_run_frames(frames);
    }

    // The text of a screen row, read back from the video memory through the
    // firmware's own font (an inverted cell is the cursor over a glyph).
    static std::string row_text(int row)
    {
        static const std::vector<uint8_t> bank0 = monitor_bank(0);
        const std::size_t font = firmware_symbol("monitor0", "font") - 0xE000u;
        const int glyphs = static_cast<int>(firmware_symbol("monitor0", "font_end") - firmware_symbol("monitor0", "font")) / 8;
        std::string text;
        for (int col = 0; col < 40; ++col) {
            char found = '?';
            for (int g = 0; g < glyphs && found == '?'; ++g) {
                bool plain = true;
                bool inverted = true;
                for (int line = 0; line < 8; ++line) {
                    const uint8_t pixels = ram[0x2000u + static_cast<std::size_t>(row * 320 + line * 40 + col)];
                    const uint8_t glyph = bank0[font + static_cast<std::size_t>(g * 8 + line)];
                    plain = plain && pixels == glyph;
                    inverted = inverted && pixels == static_cast<uint8_t>(~glyph);
                }
                if (plain || inverted)
                    found = static_cast<char>(g < 95 ? 0x20 + g : 0x80 + (g - 95));
            }
            text += found;
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }

    // The row's text without the spaces that centre it.
    static std::string trimmed_row(int row)
    {
        std::string text = row_text(row);
        text.erase(0, text.find_first_not_of(' '));
        return text;
    }

    // The lowest row holding `text`, or -1.
    static int find_row(const std::string& text)
    {
        for (int row = 24; row >= 0; --row)
            if (row_text(row).find(text) != std::string::npos)
                return row;
        return -1;
    }

    static std::string screen()
    {
        std::string all;
        for (int row = 0; row < 25; ++row)
            all += row_text(row) + "\n";
        return all;
    }
};

TEST_F(FirmwareMachine, StartScreenShowsTitleDateAndMenu)
{
    EXPECT_EQ(trimmed_row(5), "Micrologiciel libre du TO9+") << screen();
    EXPECT_EQ(trimmed_row(7), "Nous sommes le mardi 5 mars 2024") << screen();
    // two columns of entries, from column 2 and column 20
    const char* const entries[] = {"1  Moniteur", "2  Cassette",       "3  Disquette", "4  Imprimante",
                                   "5  Crayon optique", "6  Manettes", "7  Musique",   "8  Modes d'affichage"};
    for (int i = 0; i < 8; ++i) {
        const int row = 10 + 2 * (i % 4);
        const std::size_t col = i < 4 ? 2 : 20;
        EXPECT_EQ(row_text(row).find(entries[i]), col) << entries[i] << "\n" << screen();
    }
    EXPECT_EQ(trimmed_row(21), "L  English") << screen();
    EXPECT_EQ(trimmed_row(23).rfind("Tapez le num\x80ro de votre choix", 0), 0u) << screen();
}

// The title is drawn twice as large: every pixel of the font becomes 2 x 2
// picture pixels, in blue on the cyan band.
TEST_F(FirmwareMachine, TitleLettersAreDrawnDoubleSizeOnTheBand)
{
    const std::vector<uint8_t> bank0 = monitor_bank(0);
    const std::size_t font = firmware_symbol("monitor0", "font") - 0xE000u;
    ASSERT_NE(screen_surface, nullptr);
    ASSERT_EQ(screen_surface->w, 672);
    SDL_LockSurface(screen_surface);
    const auto* pixels = static_cast<const uint32_t*>(screen_surface->pixels);
    const int pitch = screen_surface->pitch / 4;
    const std::string title = "KAVREL";
    int set_pixels = 0;
    for (std::size_t i = 0; i < title.size(); ++i) {
        const std::size_t glyph = font + static_cast<std::size_t>(title[i] - 0x20) * 8;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const bool set = (bank0[glyph + static_cast<std::size_t>(y / 2)] >> (7 - x / 2)) & 1;
                // picture pixel (col 14 + 2i) * 8 + x, (row 1) * 8 + y; one
                // border column of 8 pixels and 8 border lines; 2 x 2 host pixels each
                const int px = (14 + 2 * static_cast<int>(i)) * 8 + x;
                const int py = 8 + y;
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
    EXPECT_GT(set_pixels, 100);
}

TEST_F(FirmwareMachine, LanguageKeySwitchesBetweenFrenchAndEnglish)
{
    type("L");
    EXPECT_EQ(trimmed_row(5), "Open firmware for the TO9+") << screen();
    EXPECT_EQ(trimmed_row(7), "Today is Tuesday, 5 March 2024") << screen();
    EXPECT_EQ(row_text(10).find("1  Monitor"), 2u) << screen();
    EXPECT_EQ(row_text(16).find("8  Display modes"), 20u) << screen();
    EXPECT_EQ(trimmed_row(21), "L  Fran\x82" "ais") << screen();
    type("L");
    EXPECT_EQ(trimmed_row(7), "Nous sommes le mardi 5 mars 2024") << screen();
}

TEST_F(FirmwareMachine, MonitorEchoesTheLineAndRunsAProgram)
{
    type("1");
    EXPECT_EQ(row_text(0), "Moniteur KAVREL (H : aide)") << screen();
    // LDA #'A', JSR putc, RTS
    type("M 7000 86 41 BD E8 00 39\n");
    EXPECT_GE(find_row("> M 7000 86 41 BD E8 00 39"), 0) << screen();
    const uint8_t program[] = {0x86, 0x41, 0xBD, 0xE8, 0x00, 0x39};
    for (std::size_t i = 0; i < sizeof program; ++i)
        EXPECT_EQ(ram[system_ram(0x7000) + i], program[i]) << i;
    type("G 7000\n");
    const int go = find_row("> G 7000");
    ASSERT_GE(go, 0) << screen();
    EXPECT_EQ(row_text(go + 1), "A") << screen();
    EXPECT_EQ(row_text(go + 2), "Programme termin\x80") << screen();
    EXPECT_EQ(row_text(go + 3).rfind("PC=", 0), 0u) << screen();
    EXPECT_NE(row_text(go + 3).find("A=41"), std::string::npos) << screen();
}

TEST_F(FirmwareMachine, MonitorStopsAtABreakpointAndGoesOn)
{
    type("1");
    // LDA #$42, SWI, LDB #$07, RTS
    type("M 7010 86 42 3F C6 07 39\n");
    type("G 7010\n");
    const int at = find_row("Point d'arr\x88t en 7012");
    ASSERT_GE(at, 0) << screen();
    EXPECT_NE(row_text(at + 1).find("A=42"), std::string::npos) << screen();
    type("G\n");
    const int end = find_row("Programme termin\x80");
    ASSERT_GT(end, at) << screen();
    EXPECT_NE(row_text(end + 1).find("B=07"), std::string::npos) << screen();
}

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

struct TypingError {
    const char* line;
    const char* message;
};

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
    EXPECT_EQ(row_text(row + 1), ">") << screen();
}

INSTANTIATE_TEST_SUITE_P(Table, MonitorTypingError, ::testing::ValuesIn(typing_errors));

TEST_F(FirmwareMachine, StopCancelsTheLineBeingTyped)
{
    type("1");
    type("F 7000 7007 55");
    press(key_stop, false);
    headless_run_frames(10);
    EXPECT_NE(ram[system_ram(0x7000)], 0x55);
    EXPECT_EQ(row_text(find_row("F 7000 7007 55") + 1), ">") << screen();
}

TEST_F(FirmwareMachine, OutputScrollsAndKeepsTheLastLines)
{
    type("1");
    // 12 lines of help each time: the screen scrolls
    for (int i = 0; i < 3; ++i)
        type("H\n", 150);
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
    auto ticks = [] { return ram[system_ram(0x6004)] << 8 | ram[system_ram(0x6005)]; };
    const int before = ticks();
    headless_run_frames(100);  // 100 frames of 19,968 cycles: 99.84 ticks of 20,000
    const int after = ticks();
    EXPECT_GE(after - before, 99);
    EXPECT_LE(after - before, 100);
}

TEST_F(FirmwareMachine, ResetWithEitherMonitorBankComesBackToTheStartScreen)
{
    for (uint8_t system : {uint8_t{0x00}, uint8_t{0x10}, uint8_t{0x11}}) {
        type("1");
        ASSERT_EQ(row_text(0), "Moniteur KAVREL (H : aide)") << screen();
        {
            EmulationLock lock;
            machine_write(0xE7C3, system);  // bit 4: monitor bank 1
            machine_reset();
        }
        headless_run_frames(50);
        EXPECT_EQ(trimmed_row(7), "Nous sommes le mardi 5 mars 2024") << int(system) << "\n" << screen();
        EXPECT_EQ(io_registers[io_index(0xE7C3)] & 0x10, 0) << int(system);
    }
}

}  // namespace
