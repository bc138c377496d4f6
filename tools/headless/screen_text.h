// The 40 x 25 text screen read back from video memory by matching every
// 8 x 8 cell against the open firmware's own font (the glyph table `font`
// of monitor bank 0). Shared by kavrel-headless and the tests.
#pragma once

#include <string>

constexpr int screen_text_columns = 40;
constexpr int screen_text_rows = 25;
// What a cell shows when it matches no glyph.
constexpr char screen_unknown_cell = '?';

// The character code drawn in a cell ($20-$7E, or $80 and up for the
// accented letters), plain or inverted (the cursor over a glyph);
// screen_unknown_cell when the cell matches no glyph.
unsigned char screen_cell(int row, int column);

// Row 0..24 as 40 character codes, trailing spaces removed.
std::string screen_row(int row);

// The 25 rows, each ended by '\n'; the accented letters as UTF-8 when
// `utf8` is set, else as the machine's own codes.
std::string screen_text(bool utf8);
