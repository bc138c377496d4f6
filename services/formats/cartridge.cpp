/*
 * Writes and reads the header that closes bank 0 of a memo cartridge image. Both directions use
 * one checksum routine, so a header written here reads back with checksum_ok set. Failures come
 * back as false with a text in `problem`; the writer does all its checks before it changes the
 * first byte.
 */
#include "services/formats/cartridge.h"

#include <algorithm>

uint16_t cartridge_checksum(ByteView image)
{
    unsigned sum = 0;
    // An image that ends inside the header sums just the bytes it has, and one that ends before
    // $3FE0 gives 0.
    for (std::size_t i = cartridge_header_offset; i < cartridge_checksum_offset && i < image.size(); ++i)
        sum += image[i];
    // 28 bytes of at most 255 sum to at most 7140, so the cast loses nothing.
    return static_cast<uint16_t>(sum);
}

bool write_cartridge_header(std::span<uint8_t> image, std::string_view name, uint16_t start_address,
                            std::string& problem)
{
    if (image.size() < cartridge_bank_size) {
        problem = "a cartridge image holds at least its 16384-byte bank 0";
        return false;
    }
    if (name.size() > cartridge_name_max) {
        problem = "a cartridge name has at most 24 characters";
        return false;
    }
    for (char c : name)
        if (c < ' ' || c > '~') {
            problem = "a cartridge name holds printable ASCII characters only";
            return false;
        }
    // Must come before the sum: the checksum covers the padding too, and leftovers of a longer old
    // name would count in it.
    std::fill(image.begin() + cartridge_header_offset, image.begin() + cartridge_checksum_offset, 0);
    std::copy(name.begin(), name.end(), image.begin() + cartridge_header_offset);
    // After a name of 24 characters the end byte lands at $3FF8, still below the checksum.
    image[cartridge_header_offset + name.size()] = cartridge_name_end;
    const uint16_t sum = cartridge_checksum(image);
    image[cartridge_checksum_offset] = static_cast<uint8_t>(sum >> 8);
    image[cartridge_checksum_offset + 1] = static_cast<uint8_t>(sum);
    image[cartridge_start_offset] = static_cast<uint8_t>(start_address >> 8);
    image[cartridge_start_offset + 1] = static_cast<uint8_t>(start_address);
    return true;
}

bool read_cartridge_header(ByteView image, CartridgeHeader& header, std::string& problem)
{
    if (image.size() < cartridge_bank_size) {
        problem = "the image is shorter than its 16384-byte bank 0 (" + std::to_string(image.size()) + " bytes)";
        return false;
    }
    header = CartridgeHeader{};
    // Looks at 25 bytes, so the end byte after a full 24-character name is found; without one,
    // name_ended stays false.
    for (std::size_t i = 0; i <= cartridge_name_max; ++i) {
        const uint8_t c = image[cartridge_header_offset + i];
        if (c == cartridge_name_end || c == 0x00) {
            header.name_ended = true;
            break;
        }
        header.name += static_cast<char>(c);
    }
    header.checksum = static_cast<uint16_t>(image[cartridge_checksum_offset] << 8 | image[cartridge_checksum_offset + 1]);
    // A wrong checksum is no failure here: the caller gets true and must look at checksum_ok.
    header.checksum_ok = header.checksum == cartridge_checksum(image);
    header.start_address = static_cast<uint16_t>(image[cartridge_start_offset] << 8 | image[cartridge_start_offset + 1]);
    return true;
}
