/*
 * Reads the screen back as text by comparing the pixel bytes in ram with the glyphs of the
 * monitor's font. screen_text works row by row through screen_row, which asks screen_cell for each
 * column, and screen_cell searches a glyph list that is built once, on first use. The font's place
 * is looked up in the embedded symbol table instead of being fixed here. If the table gives no
 * usable font, the list stays empty and every cell reads as unknown.
 */
#include "tools/headless/screen_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "firmware/open_firmware.h"
#include "machine/memory_map.h"

namespace {

constexpr uint16_t monitor_window = 0xE000;
constexpr int glyph_bytes = 8;
constexpr int ascii_glyphs = 0x7F - 0x20;  // $20-$7E, then the accented codes from $80
constexpr std::size_t form_plane = 0x2000;  // offset in ram of the pixel bytes of the shown page
constexpr int bytes_per_pixel_line = screen_text_columns;
constexpr int bytes_per_text_row = bytes_per_pixel_line * glyph_bytes;

// The value of symbol `name` in the embedded symbol table of monitor bank 0,
// or -1.
long monitor_symbol(std::string_view name)
{
    const std::string_view table(reinterpret_cast<const char*>(open_firmware_monitor0_symbols),
                                 open_firmware_monitor0_symbols_size);
    std::size_t start = 0;
    while (start < table.size()) {
        std::size_t end = table.find('\n', start);
        if (end == std::string_view::npos)
            end = table.size();
        const std::string_view line = table.substr(start, end - start);
        start = end + 1;
        // With " EQU $" in the prefix, a search for font cannot stop at the line of font_end.
        const std::string prefix = std::string(name) + " EQU $";
        if (line.substr(0, prefix.size()) == prefix)
            return std::stol(std::string(line.substr(prefix.size())), nullptr, 16);
    }
    return -1;
}

struct Glyph {
    uint64_t pixels;  // the eight lines, top line in the low byte
    unsigned char code;
};

std::vector<Glyph> load_font()
{
    std::vector<Glyph> glyphs;
    const long font = monitor_symbol("font");
    const long font_end = monitor_symbol("font_end");
    // A missing symbol comes back as -1 and fails one of these tests, so it is never turned into
    // an offset.
    if (font < monitor_window || font_end <= font)
        return glyphs;
    const std::size_t first = static_cast<std::size_t>(font - monitor_window);
    const int count = static_cast<int>(font_end - font) / glyph_bytes;
    for (int g = 0; g < count; ++g) {
        uint64_t pixels = 0;
        for (int line = 0; line < glyph_bytes; ++line)
            pixels |= static_cast<uint64_t>(open_firmware_monitor[first + static_cast<std::size_t>(g * glyph_bytes + line)])
                      << (8 * line);
        // Glyphs 0 to 94 are $20-$7E and glyph 95 is $80: the font has no entry for $7F.
        const int code = g < ascii_glyphs ? 0x20 + g : 0x80 + (g - ascii_glyphs);
        glyphs.push_back({pixels, static_cast<unsigned char>(code)});
    }
    return glyphs;
}

const std::vector<Glyph>& font_glyphs()
{
    static const std::vector<Glyph> glyphs = load_font();
    return glyphs;
}

// UTF-8 of the accented codes $80.. in the font's order.
constexpr std::array<std::string_view, 9> accented_utf8 = {"é", "è", "ç", "à", "ù", "¨", "°", "û", "ê"};

}  // namespace

unsigned char screen_cell(int row, int column)
{
    if (row < 0 || row >= screen_text_rows || column < 0 || column >= screen_text_columns)
        return screen_unknown_cell;
    uint64_t pixels = 0;
    // Row 1, column 2 starts at $2000 + 320 + 2 = $2142, and each further pixel line of the cell
    // lies 40 bytes on.
    const std::size_t cell = form_plane + static_cast<std::size_t>(row * bytes_per_text_row + column);
    for (int line = 0; line < glyph_bytes; ++line)
        pixels |= static_cast<uint64_t>(ram[cell + static_cast<std::size_t>(line * bytes_per_pixel_line)]) << (8 * line);
    // Both sides pack the top line into the low byte, so one 64-bit comparison covers the whole
    // cell. The first match in font order wins.
    for (const Glyph& glyph : font_glyphs())
        if (pixels == glyph.pixels || pixels == ~glyph.pixels)
            return glyph.code;
    return screen_unknown_cell;
}

std::string screen_row(int row)
{
    std::string text;
    for (int column = 0; column < screen_text_columns; ++column)
        text += static_cast<char>(screen_cell(row, column));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string screen_text(bool utf8)
{
    std::string all;
    for (int row = 0; row < screen_text_rows; ++row) {
        for (char ch : screen_row(row)) {
            // Where char is signed, $80 and up would be negative and miss the test below. Codes
            // past the table's nine entries go out as single raw bytes.
            const auto code = static_cast<unsigned char>(ch);
            if (utf8 && code >= 0x80 && code - 0x80u < accented_utf8.size())
                all += accented_utf8[code - 0x80u];
            else
                all += ch;
        }
        all += '\n';
    }
    return all;
}
