// BASIC's bank 2 device routines called on the whole machine: a small
// program in RAM selects bank 2 as the far calls do, sets the arguments and
// calls one entry of the table at B2_DEVICES; the picture is read back from
// the frame buffer the machine draws into (672 x 432).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../firmware/firmware_machine.h"

// The device entries, in table order (3 bytes each from B2_DEVICES).
enum DeviceEntry : uint16_t {
    d_pset = 0x10, d_line = 0x13, d_box = 0x16, d_boxf = 0x19, d_circle = 0x1C, d_paint = 0x1F,
    d_point = 0x22, d_palette = 0x25, d_screen = 0x28, d_beep = 0x2B, d_play = 0x2E, d_stick = 0x31,
    d_strig = 0x34, d_pen = 0x37, d_ptrig = 0x3A,
};

constexpr uint8_t text_colour = 0xFF;  // GC_TEXT
constexpr uint8_t back_colour = 0xFE;  // GC_BACK
constexpr uint8_t e_illegal_function = 5;
constexpr uint8_t e_out_of_memory = 7;

struct Bank2Result {
    bool returned = false;
    bool carry = false;
    uint8_t a = 0, b = 0;
    uint16_t x = 0, y = 0;
    uint16_t d() const { return static_cast<uint16_t>(a << 8 | b); }
};

class Bank2Machine : public FirmwareMachine {
protected:
    void SetUp() override;

    // Calls the entry with A, B, X; waits up to `frames` frames for it to
    // come back. Y goes in as $1234 (every entry keeps it but the pen's).
    static Bank2Result call(uint16_t entry, uint8_t a = 0, uint8_t b = 0, uint16_t x = 0, int frames = 200);

    // A change of the sound converter's level, at a processor cycle
    // counted from the call.
    struct Edge { long long cycle; int level; };
    // The same call stepped instruction by instruction, with every change
    // of the sound level; `cycles` is how long the call took.
    static Bank2Result call_sound(uint16_t entry, uint8_t a, uint8_t b, uint16_t x, std::vector<Edge>& edges,
                                  long long& cycles, long long limit = 200000000);

    // The graphics arguments in BASIC's direct page.
    static void args(int x1, int y1, int x2 = 0, int y2 = 0, uint8_t colour = text_colour, int r = 0,
                     uint8_t border = text_colour);

    static Bank2Result pset(int x, int y, uint8_t c);
    // The same pixel's colour from the video memory.
    static int stored(int x, int y) { return stored_colour(x, y); }

public:
    // Colour 0..15 of the picture's pixel (x, y) as the frame shows it
    // (-1 when it matches no colour of the palette, -2 when its 2 x 2 host
    // pixels differ), after a frame has been drawn.
    static int shown(int x, int y);
    static int stored_colour(int x, int y);

protected:
    // Number of picture pixels of colour c (from the video memory).
    static int count(int c);
    // Video memory past the picture ($5F40-$5FFF of both planes) and the
    // 40 bytes above and below the picture's planes stay as this marks them.
    static void mark_outside();
    static bool outside_intact();

    static uint16_t word(uint16_t address);
    static void set_word(uint16_t address, uint16_t value);
    static void poke(uint16_t address, uint8_t value);
    static uint8_t peek(uint16_t address);
};
