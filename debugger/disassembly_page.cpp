/*
 * Shows a box with a start address, digit buttons and a listing of emulated memory, and handles
 * the clicks in it. Opening draws everything under the emulation and panel locks, and ui_mode is
 * switched only if the box survived. A click changes the start address or picks another one to
 * list from, then redraws through draw_disassembly, which passes each line to draw_listing_line in
 * the shared listing_line buffer. A changed panel_generation tells the drawing code that its box
 * is gone.
 */
#include "debugger/disassembly_page.h"

#include <cstdio>

#include "debugger/disassembler.h"
#include "machine/run_loop.h"
#include "machine/video.h"
#include "shell/app.h"
#include "shell/messages.h"
#include "ui/drawing.h"
#include "ui/panel.h"
#include "shell/audio.h"
#include "shell/window.h"

// The order matters: entries 0 to 7 share their index with address_steps, and 8 and 9 are
// first_button and next_button. In each digit pair one button lies above the digit strip at y 40
// and the other below it.
std::array<HotSpot, 10> disasm_buttons = {{
    {"[prev]", 10, 30, 0, 0, 90},  {"[next]", 10, 54, 0, 0, 91},  // $1000
    {"[prev]", 28, 30, 0, 0, 90},  {"[next]", 28, 54, 0, 0, 91},  // $100
    {"[prev]", 46, 30, 0, 0, 90},  {"[next]", 46, 54, 0, 0, 91},  // $10
    {"[prev]", 64, 30, 0, 0, 90},  {"[next]", 64, 54, 0, 0, 91},  // 1
    {"[debut]", 10, 70, 0, 0, 98}, {"[suite]", 10, 95, 0, 0, 99},
}};

uint16_t disasm_address = 0xF000;
uint16_t disasm_next_address = 0xF000;

namespace {

constexpr int first_button = 8;
constexpr int next_button = 9;
constexpr int listing_lines = 20;

// What the eight digit buttons add to the start address, modulo $10000.
constexpr std::array<int, 8> address_steps = {-0x1000, 0x1000, -0x100, 0x100, -0x10, 0x10, -1, 1};

// Must hold at least the 64 characters that disassemble_instruction may write.
char listing_line[96];

void label_button(int image, const char* text)
{
    build_button_image(image, 70, 20);
    // A margin of 2 pixels on each side of the 70 x 20 image leaves 66 x 16 for the text.
    const SDL_Rect place = make_rect(2, 2, 66, 16);
    draw_text_field(ui_images[image].normal, text, place, style_plain);
    draw_text_field(ui_images[image].pressed, text, place, style_plain);
}

void show_button(const HotSpot& button, bool pressed)
{
    PanelLock lock;
    const ImagePair& pair = ui_images[button.image];
    copy_picture(pressed ? pair.pressed : pair.normal, panel_surface, button.x, button.y);
}

}  // namespace

void open_disassembly_page()
{
    emulation_paused = 1;
    {
        // The listing reads memory through the processor's hook, between
        // two processor steps.
        EmulationLock emulation;
        // The emulation lock comes before the panel lock, as in a click; keep this order. The
        // drawing functions called below take the panel lock again, so it has to be re-entrant.
        PanelLock lock;
        if (!open_box(405, 345)) {
            emulation_paused = 0;
            return;
        }
        // Taken after open_box, so that it identifies this box and not the one before.
        const int box = panel_generation;
        draw_box_title(message(msg_disassembly));
        label_button(98, message(msg_first));
        label_button(99, message(msg_next));
        for (const HotSpot& button : disasm_buttons)
            show_button(button, false);
        if (panel_generation != box) {
            emulation_paused = 0;
            return;  // a failure report replaced the page
        }
        draw_disassembly(disasm_address);
        // The listing can also end in a failure report, so the box is checked again before ui_mode
        // is set.
        if (panel_generation == box)
            ui_mode = ui_disassembly_page;
    }
    emulation_paused = 0;
}

void draw_disassembly(uint16_t address)
{
    PanelLock lock;
    if (!panel_surface)
        return;
    const int box = panel_generation;
    if (font_mono_10)
        TTF_SetFontStyle(font_mono_10, TTF_STYLE_NORMAL);
    fill_rect(panel_surface, 10, 40, 70, 13, colour_white);
    char digits[32];
    // The digits come from disasm_address, not from the parameter, so they stay put while the
    // listing moves on.
    std::snprintf(digits, sizeof digits, "%1x  %1x  %1x  %1x", (disasm_address >> 12) & 0xF,
                  (disasm_address >> 8) & 0xF, (disasm_address >> 4) & 0xF, disasm_address & 0xF);
    SDL_Surface* text = render_text(font_mono_10, digits, text_black);
    if (!text) {
        show_sdl_error(sdl_error_address_render);
    } else {
        // SDL clips a negative source x and shifts the target by the same amount, so the text
        // starts 4 pixels inside the white field, at x 14.
        SDL_Rect source = make_rect(-4, 0, 66, 13);
        SDL_Rect place = make_rect(10, 40, 0, 0);
        if (SDL_BlitSurface(text, &source, panel_surface, &place) < 0)
            show_sdl_error(sdl_error_address_copy);
    }
    // A failure report during the digits or a line replaces the box, and the loop then stops
    // instead of drawing over it.
    for (int i = 0; i < listing_lines && panel_generation == box; ++i) {
        address = disassemble_instruction(address, listing_line);
        // Kept from the first row only, so the next listing starts one instruction further on, not
        // twenty.
        if (i == 0)
            disasm_next_address = address;
        draw_listing_line(make_rect(90, 30 + 15 * i, 300, 15));
    }
}

void draw_listing_line(SDL_Rect rect)
{
    PanelLock lock;
    if (!panel_surface)
        return;
    if (font_mono_10)
        TTF_SetFontStyle(font_mono_10, TTF_STYLE_NORMAL);
    fill_rect(panel_surface, rect.x, rect.y, rect.w, rect.h, colour_white);
    SDL_Surface* text = render_text(font_mono_10, listing_line, text_black);
    if (!text) {
        show_sdl_error(sdl_error_listing_render);
        return;
    }
    SDL_Rect source = make_rect(-2, 0, rect.w - 4, rect.h);
    SDL_Rect place = make_rect(rect.x, rect.y, 0, 0);
    if (SDL_BlitSurface(text, &source, panel_surface, &place) < 0)
        show_sdl_error(sdl_error_listing_copy);
}

void disassembly_page_click()
{
    const int mx = mouse_x;
    const int my = mouse_y;
    const int found = box_hotspot_at(disasm_buttons.data(), static_cast<int>(disasm_buttons.size()), mx, my);
    if (found < 0)
        return;
    EmulationLock emulation;
    const HotSpot& button = disasm_buttons[found];
    show_button(button, true);
    refresh_screen();
    if (found < first_button) {
        // The cast wraps: $0050 less $100 becomes $FF50.
        disasm_address = static_cast<uint16_t>(disasm_address + address_steps[found]);
        draw_disassembly(disasm_address);
    } else if (found == first_button) {
        draw_disassembly(disasm_address);
    } else if (found == next_button) {
        // disasm_address is left alone, so the first button can return to it. The redraw moves
        // disasm_next_address on, and repeated presses advance one instruction each.
        draw_disassembly(disasm_next_address);
    }
    // Keeps the pressed look visible; the emulation lock is still held during the wait.
    SDL_Delay(200);
    show_button(button, false);
}
