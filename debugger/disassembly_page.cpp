/*
 * Builds the disassembly page and refills it on request. open_disassembly_page lays out the
 * digits, twenty listing lines and ten buttons; the buttons then call draw_disassembly, directly
 * or through step_address. Drawing addresses the page's elements by index, so the order in which
 * they are added must match the element constants. The start address outlives the page, so
 * reopening it lists from the same place.
 */
#include "debugger/disassembly_page.h"

#include <cstdio>

#include "debugger/disassembler.h"
#include "machine/run_loop.h"
#include "machine/video.h"
#include "shell/app.h"
#include "shell/messages.h"
#include "ui/drawing.h"
#include "ui/page.h"
#include "ui/panel.h"
#include "shell/audio.h"
#include "shell/window.h"

namespace {

// The page's measures (box coordinates).
constexpr int page_width = 405;
constexpr int page_height = 345;
// Four digits, each with a button above it that lowers it and one below
// that raises it.
constexpr int digits = 4;
constexpr int digit_button_x = 10;
constexpr int digit_step = 18;
// The digits field spans y 40 to 53, so the lower buttons at 54 start just below it.
constexpr int up_button_y = 30;
constexpr int down_button_y = 54;
constexpr SDL_Rect digits_field = {10, 40, 70, 13};
constexpr int digits_inset = 4;
// "First" and "Next", re-labelled in the language each time.
constexpr int first_y = 70;
constexpr int next_y = 95;
constexpr int labelled_width = 70;
constexpr int labelled_height = 20;
constexpr SDL_Rect button_label = {2, 2, 66, 16};
// The listing: twenty lines from (90, 30), 15 pixels apart.
constexpr int listing_lines = 20;
// Twenty lines of 15 pixels end at y 330, inside the page height of 345; changing the line count
// or height means checking this again.
constexpr SDL_Rect first_listing_line = {90, 30, 300, 15};

// What the digit buttons add to the start address, modulo $10000, by digit.
constexpr std::array<int, digits> digit_values = {0x1000, 0x100, 0x10, 1};

// Entries 2d and 2d + 1 lower and raise digit d, with d = 0 the leftmost; entries 8 and 9 are
// "First" and "Next". The size must stay equal to the 10 in the header's declaration.
std::array<HotSpot, 2 * digits + 2> make_disasm_buttons()
{
    std::array<HotSpot, 2 * digits + 2> buttons{};
    for (int d = 0; d < digits; ++d) {
        const int x = digit_button_x + digit_step * d;
        buttons[static_cast<std::size_t>(2 * d)] = {"[prev]", x, up_button_y, 0, 0, image_previous};
        buttons[static_cast<std::size_t>(2 * d + 1)] = {"[next]", x, down_button_y, 0, 0, image_next};
    }
    buttons[2 * digits] = {"[debut]", digit_button_x, first_y, 0, 0, image_medium_first};
    buttons[2 * digits + 1] = {"[suite]", digit_button_x, next_y, 0, 0, image_medium_second};
    return buttons;
}

// The elements of the page: the digits, the listing lines, the buttons.
constexpr int digits_element = 0;
// Listing line i is element 1 + i, because the digits are added to the page first.
constexpr int first_listing_element = 1;

// Must hold at least the 64 characters that disassemble_instruction may write.
char listing_line[96];

void label_button(int image, const char* text)
{
    // open_disassembly_page already holds this lock when it calls here, so the lock has to allow
    // nesting.
    PanelLock lock;
    build_button_image(image, labelled_width, labelled_height);
    draw_text_field(ui_images[image].normal, text, button_label, style_plain);
    draw_text_field(ui_images[image].pressed, text, button_label, style_plain);
}

// The text starts empty and is filled in by draw_disassembly. The two error numbers let a failure
// in the digits be told from one in the listing.
PageElement mono_field(SDL_Rect place, int render_error, int copy_error)
{
    PageElement field = text_element(place, "", style_white);
    field.font = font_mono_10;
    field.render_error = render_error;
    field.copy_error = copy_error;
    return field;
}

// Works on the whole address, not on one digit, so steps carry: raising the third digit of $F0F0
// gives $F100, and lowering the first digit of $0000 gives $F000.
void step_address(int change)
{
    disasm_address = static_cast<uint16_t>(disasm_address + change);
    draw_disassembly(disasm_address);
}

}  // namespace

std::array<HotSpot, 10> disasm_buttons = make_disasm_buttons();

uint16_t disasm_address = 0xF000;
uint16_t disasm_next_address = 0xF000;

void open_disassembly_page()
{
    emulation_paused = 1;
    {
        // The listing peeks at memory (no side effect) between two
        // processor steps, so that it sees one state of it.
        EmulationLock emulation;
        // Taken after the emulation lock; code that needs both should keep this order, or two
        // threads could block each other.
        PanelLock lock;
        label_button(image_medium_first, message(msg_first));
        label_button(image_medium_second, message(msg_next));
        Page page;
        page.mode = ui_disassembly_page;
        page.place = make_rect(0, 0, page_width, page_height);
        page.title = message(msg_disassembly);
        PageElement digits_text = mono_field(digits_field, sdl_error_address_render, sdl_error_address_copy);
        digits_text.inset = digits_inset;
        page.elements.push_back(std::move(digits_text));
        for (int i = 0; i < listing_lines; ++i) {
            SDL_Rect line = first_listing_line;
            line.y = static_cast<Sint16>(line.y + line.h * i);
            page.elements.push_back(mono_field(line, sdl_error_listing_render, sdl_error_listing_copy));
        }
        for (int d = 0; d < digits; ++d) {
            // Captured by value below, since the button actions run after this loop variable is
            // gone.
            const int value = digit_values[static_cast<std::size_t>(d)];
            page.elements.push_back(
                picture_element(disasm_buttons[static_cast<std::size_t>(2 * d)], [value] { step_address(-value); }));
            page.elements.push_back(
                picture_element(disasm_buttons[static_cast<std::size_t>(2 * d + 1)], [value] { step_address(value); }));
        }
        // Both actions read the address when pressed, not when the page is built. "Next" redraws
        // from the second instruction, which moves disasm_next_address on, so repeated presses
        // scroll one instruction at a time while the digits keep the start address.
        page.elements.push_back(picture_element(disasm_buttons[2 * digits], [] { draw_disassembly(disasm_address); }));
        page.elements.push_back(
            picture_element(disasm_buttons[2 * digits + 1], [] { draw_disassembly(disasm_next_address); }));
        if (show_page(std::move(page)))
            draw_disassembly(disasm_address);
    }
    // The block above has ended, so both locks are released before the pause is lifted.
    emulation_paused = 0;
}

void draw_disassembly(uint16_t address)
{
    PanelLock lock;
    // With the page closed nothing is drawn, and disasm_next_address keeps its value.
    if (!panel_surface || ui_mode != ui_disassembly_page)
        return;
    // Remembered so that the loop stops once the panel has changed, rather than writing the
    // remaining lines into another page.
    const int box = panel_generation;
    char text[32];
    // The digits show disasm_address even when the listing starts elsewhere: $F0A0 is written "f
    // 0  a  0", spaced out to sit between the buttons.
    std::snprintf(text, sizeof text, "%1x  %1x  %1x  %1x", (disasm_address >> 12) & 0xF, (disasm_address >> 8) & 0xF,
                  (disasm_address >> 4) & 0xF, disasm_address & 0xF);
    set_page_text(digits_element, text);
    for (int i = 0; i < listing_lines && panel_generation == box; ++i) {
        // Each line starts where the previous instruction ended, wrapping from $FFFF to $0000.
        address = disassemble_instruction(address, listing_line);
        if (i == 0)
            disasm_next_address = address;
        set_page_text(first_listing_element + i, listing_line);
    }
}
