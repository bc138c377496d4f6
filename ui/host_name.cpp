#include "ui/host_name.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t last_latin1 = 0xFF;

// The code points of a valid UTF-8 text, or nothing when it is not one
// (a stray or missing continuation byte, an overlong form, a surrogate, a
// value past U+10FFFF).
std::optional<std::vector<uint32_t>> utf8_code_points(std::string_view text)
{
    std::vector<uint32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        int extra = 0;
        uint32_t point = 0;
        uint32_t smallest = 0;
        if (lead < 0x80) {
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            point = lead & 0x1F;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            point = lead & 0x0F;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            point = lead & 0x07;
            smallest = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + static_cast<std::size_t>(extra) >= text.size() && extra > 0)
            return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<uint8_t>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            point = point << 6 | (next & 0x3F);
        }
        if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return std::nullopt;
        points.push_back(point);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return points;
}

// Latin-1 letters have a picture; the control characters (C0, DEL, C1)
// have none.
bool has_picture(uint32_t point)
{
    return point <= last_latin1 && point >= 0x20 && !(point >= 0x7F && point <= 0x9F);
}

}  // namespace

std::string shown_name(std::string_view host_name)
{
    std::string shown;
    const std::optional<std::vector<uint32_t>> points = utf8_code_points(host_name);
    if (!points) {
        for (const char c : host_name)
            shown += has_picture(static_cast<uint8_t>(c)) ? c : unshown_character;
        return shown;
    }
    shown.reserve(points->size());
    for (const uint32_t point : *points)
        shown += has_picture(point) ? static_cast<char>(point) : unshown_character;
    return shown;
}
