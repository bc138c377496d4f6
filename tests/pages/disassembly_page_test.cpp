// The disassembly page over a flat memory: the digits, the twenty listed
// instructions, the address buttons with their wrap-around, "First" and
// "Next".
#include <cstdio>
#include <string>

#include "debugger/disassembler.h"
#include "debugger/disassembly_page.h"
#include "pages_support.h"
#include "support/flat_memory.h"

namespace {

class DisassemblyPage : public PagesTest {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        flat_memory_install(false, 0x12);  // NOP everywhere
        // LDX #$6000; PSHS U,Y,X,B,A; PULS A,B,X,Y,U; LBEQ $F01B
        flat_memory_load(0xF000, {0x8E, 0x60, 0x00, 0x34, 0x76, 0x35, 0x76, 0x10, 0x27, 0x00, 0x10});
        disasm_address = 0xF000;  // as at program start
        open_menu_row(3);
        ASSERT_EQ(ui_mode, ui_disassembly_page);
    }
};

SDL_Rect listing_row(int i)
{
    return make_rect(90, 30 + 15 * i, 300, 15);
}

// The digits stand 4 pixels inside their field (10, 40, 70, 13), which
// shows_text reads as a field 2 pixels further right.
::testing::AssertionResult shows_digits(uint16_t address)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%x  %x  %x  %x", address >> 12, (address >> 8) & 15, (address >> 4) & 15,
                  address & 15);
    return shows_text(panel_surface, make_rect(12, 40, 68, 13), digits, white_field, font_mono_10);
}

// The twenty rows list the instructions from `address` on.
::testing::AssertionResult lists_from(uint16_t address)
{
    char line[96];
    for (int i = 0; i < 20; ++i) {
        const uint16_t next = disassemble_instruction(address, line);
        ::testing::AssertionResult row = shows_text(panel_surface, listing_row(i), line, white_field, font_mono_10);
        if (!row)
            return row << " (row " << i << ")";
        address = next;
    }
    return ::testing::AssertionSuccess();
}

void press(int row)
{
    click_picture(disasm_buttons[row]);
}

TEST_F(DisassemblyPage, OpensOnTheStartAddressInBothLanguages)
{
    struct Expected {
        int language;
        const char* title;
        const char* first;
        const char* next;
    };
    const Expected cases[] = {{1, "Disassembly", "First", "Next"},
                              {0, "D\xe9sassemblage", "D\xe9" "but", "Suite"}};
    for (const Expected& e : cases) {
        settings.language = e.language;
        open_menu_row(3);
        ASSERT_EQ(ui_mode, ui_disassembly_page);
        EXPECT_EQ(panel_rect.x, 10);
        EXPECT_EQ(panel_rect.y, 30);
        EXPECT_EQ(panel_rect.w, 405);
        EXPECT_EQ(panel_rect.h, 345);
        EXPECT_TRUE(shows_text(panel_surface, make_rect(10, 5, 373, 15), e.title, title_field, nullptr, true));
        const SDL_Color face{200, 208, 212, 0};
        EXPECT_TRUE(shows_text(ui_images[98].normal, make_rect(2, 2, 66, 16), e.first, face));
        EXPECT_TRUE(shows_text(ui_images[99].pressed, make_rect(2, 2, 66, 16), e.next, face));
        for (const HotSpot& b : disasm_buttons)
            EXPECT_EQ(picture_mismatches(panel_surface, b.x, b.y, ui_images[b.image].normal), 0) << b.x << "," << b.y;
        EXPECT_TRUE(shows_digits(0xF000));
        EXPECT_TRUE(lists_from(0xF000));
        EXPECT_EQ(disasm_next_address, 0xF003);
    }
}

TEST_F(DisassemblyPage, AddressButtonsStepEachDigitWithWrapAround)
{
    struct Case {
        uint16_t from;
        int row;
        uint16_t to;
    };
    const Case cases[] = {
        {0x0000, 0, 0xF000}, {0xF000, 1, 0x0000}, {0x1234, 0, 0x0234}, {0x1234, 1, 0x2234},
        {0x1234, 2, 0x1134}, {0x1234, 3, 0x1334}, {0x1234, 4, 0x1224}, {0x1234, 5, 0x1244},
        {0x1234, 6, 0x1233}, {0xFFFF, 7, 0x0000}, {0x0000, 6, 0xFFFF}, {0xFF80, 5, 0xFF90},
    };
    for (const Case& c : cases) {
        disasm_address = c.from;
        press(c.row);
        EXPECT_EQ(disasm_address, c.to) << c.from << " row " << c.row;
        EXPECT_TRUE(shows_digits(c.to)) << c.from << " row " << c.row;
        EXPECT_EQ(ui_mode, ui_disassembly_page);
        const HotSpot& b = disasm_buttons[c.row];
        EXPECT_EQ(picture_mismatches(panel_surface, b.x, b.y, ui_images[b.image].normal), 0);
    }
    // The listing follows the digits, across the top of memory too.
    EXPECT_TRUE(lists_from(0xFF90));
}

TEST_F(DisassemblyPage, NextMovesOnByOneInstructionAndFirstReturns)
{
    press(9);
    EXPECT_TRUE(lists_from(0xF003));  // past the three bytes of LDX
    EXPECT_TRUE(shows_digits(0xF000));
    EXPECT_EQ(disasm_address, 0xF000);
    EXPECT_EQ(disasm_next_address, 0xF005);
    press(9);
    EXPECT_TRUE(lists_from(0xF005));
    press(9);
    EXPECT_TRUE(lists_from(0xF007));
    EXPECT_EQ(disasm_next_address, 0xF00B);  // LBEQ takes four bytes
    press(8);
    EXPECT_TRUE(lists_from(0xF000));
    EXPECT_TRUE(shows_digits(0xF000));
    EXPECT_EQ(disasm_next_address, 0xF003);
}

TEST_F(DisassemblyPage, FirstListsMemoryAsItIsNow)
{
    flat_memory_load(0xF000, {0x86, 0x41});  // LDA #$41
    EXPECT_FALSE(lists_from(0xF000));        // the page shows what was there
    press(8);
    EXPECT_TRUE(lists_from(0xF000));
    EXPECT_EQ(disasm_next_address, 0xF002);
}

TEST_F(DisassemblyPage, APressBetweenButtonsChangesNothing)
{
    flat_memory_load(0xF000, {0x86, 0x41});
    // Between the $1000 and $100 buttons, between an up and a down
    // button, on a button's first pixel, and on the listing.
    const int points[][2] = {{27, 34}, {18, 45}, {10, 34}, {28, 30}, {200, 100}};
    for (const auto& p : points) {
        click_in_box(p[0], p[1]);
        EXPECT_EQ(disasm_address, 0xF000);
        EXPECT_EQ(disasm_next_address, 0xF003);
    }
    EXPECT_EQ(ui_mode, ui_disassembly_page);
    // Nothing was drawn again: the old listing is still shown.
    flat_memory_load(0xF000, {0x8E, 0x60, 0x00});
    EXPECT_TRUE(lists_from(0xF000));
}

TEST_F(DisassemblyPage, ReopensWhereItWasLeft)
{
    press(3);
    ASSERT_EQ(disasm_address, 0xF100);
    click_status_icon(4);  // another box in its place
    ASSERT_EQ(ui_mode, ui_message_box);
    open_menu_row(3);
    EXPECT_TRUE(shows_digits(0xF100));
    EXPECT_TRUE(lists_from(0xF100));
}

}  // namespace
