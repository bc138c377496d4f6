// A memo cartridge made with the media library, plugged in with
// load_cartridge: the start screen offers it by its name, and choosing it
// runs its code, which uses the kernel and goes back to the start screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e_machine.h"
#include "machine/run_loop.h"
#include "services/media.h"
#include "shell/app.h"
#include "shell/audio.h"

namespace {

// Clears the screen and says so on it, marks $7100, waits for a key (kept at $7101) and
// goes back to the start screen.
const char* const cartridge_code = R"(
start   JSR K_CLS
        LDX #text
        JSR K_PUTS
        LDA #$C3
        STA $7100
        JSR K_GETC
        STA $7101
        JMP K_MENU
text    FCC "La cartouche tourne",0
)";

Bytes cartridge_image(const std::string& name, uint16_t start, std::size_t size)
{
    Bytes image(size, 0xFF);
    const Bytes code = assembled(cartridge_code, 0x0000);
    std::copy(code.begin(), code.end(), image.begin());
    std::string problem;
    EXPECT_TRUE(write_cartridge_header(image, name, start, problem)) << problem;
    return image;
}

class Cartridge : public EndToEnd {
protected:
    void plug(const Bytes& image)
    {
        write_file(media("c.rom"), image);
        EmulationLock lock;
        load_cartridge("c.rom");
    }
};

TEST_F(Cartridge, IsOfferedByItsNameStartedAndComesBackToTheStartScreen)
{
    plug(cartridge_image("DEMO DE TEST", 0x0000, cartridge_bank_size));
    EXPECT_EQ(cartridge_name, "c.rom");
    ASSERT_GE(run_until(start_screen_shown, 100), 0) << screen();
    EXPECT_GE(find_row("9  DEMO DE TEST"), 0) << screen();
    EXPECT_NE(system_byte(0x7100), 0xC3);

    type("9", 0);
    ASSERT_GE(run_until([] { return system_byte(0x7100) == 0xC3; }, 50, 1), 0) << screen();
    EXPECT_GE(find_row("La cartouche tourne"), 0) << screen();
    type("Z", 0);
    ASSERT_GE(run_until(start_screen_shown, 100), 0) << screen();
    EXPECT_EQ(system_byte(0x7101), 'Z');
    EXPECT_GE(find_row("9  DEMO DE TEST"), 0) << screen();
}

TEST_F(Cartridge, FourBanksStartInBankZero)
{
    // the other banks hold the same header but no code: only bank 0 runs
    Bytes image = cartridge_image("QUATRE BANQUES", 0x0000, cartridge_size_max);
    for (std::size_t bank = 1; bank < 4; ++bank) {
        std::fill_n(image.begin() + static_cast<long>(bank * cartridge_bank_size), 0x100, 0x3F);  // SWI
        std::copy_n(image.begin() + 0x3FE0, 32, image.begin() + static_cast<long>(bank * cartridge_bank_size + 0x3FE0));
    }
    plug(image);
    ASSERT_GE(run_until(start_screen_shown, 100), 0) << screen();
    EXPECT_GE(find_row("9  QUATRE BANQUES"), 0) << screen();
    type("9", 0);
    ASSERT_GE(run_until([] { return system_byte(0x7100) == 0xC3; }, 50, 1), 0) << screen();
    EXPECT_GE(find_row("La cartouche tourne"), 0) << screen();
}

TEST_F(Cartridge, AnImageWithoutAHeaderIsNotOffered)
{
    Bytes image = cartridge_image("DEMO DE TEST", 0x0000, cartridge_bank_size);
    image[0x3FFD] ^= 1;  // the sum no longer matches
    plug(image);
    ASSERT_GE(run_until(start_screen_shown, 100), 0) << screen();
    EXPECT_EQ(find_row("DEMO DE TEST"), -1) << screen();
    type("9", 20);
    EXPECT_NE(system_byte(0x7100), 0xC3);
    EXPECT_TRUE(start_screen_shown()) << screen();
}

}  // namespace
