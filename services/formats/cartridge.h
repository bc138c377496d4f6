// Memo cartridge image (".rom"): the banks in order, bank 0 first, up to 64
// KB. Bank 0 ends with a header at $3FE0-$3FFF: the name (up to 24
// characters) at $3FE0 ended by $04 (or $00), at $3FFC-$3FFD the 16-bit sum
// of the bytes $3FE0-$3FFB, at $3FFE-$3FFF the start address. The tools end
// the name with $04 and fill the rest of $3FE0-$3FFB with $00.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "services/formats/names.h"

inline constexpr std::size_t cartridge_bank_size = 16384;
inline constexpr std::size_t cartridge_size_max = 65536;
inline constexpr std::size_t cartridge_header_offset = 0x3FE0;
inline constexpr std::size_t cartridge_name_max = 24;
inline constexpr std::size_t cartridge_checksum_offset = 0x3FFC;
inline constexpr std::size_t cartridge_start_offset = 0x3FFE;
inline constexpr uint8_t cartridge_name_end = 0x04;

// The checksum of a bank 0 header: the 16-bit sum of $3FE0-$3FFB.
uint16_t cartridge_checksum(ByteView image);

// Writes the header into bank 0 of `image` (at least 16 KB). The name is at
// most 24 printable ASCII characters.
bool write_cartridge_header(std::span<uint8_t> image, std::string_view name, uint16_t start_address,
                            std::string& problem);

struct CartridgeHeader {
    std::string name;
    bool name_ended = false;  // a $04 or $00 within 25 bytes
    uint16_t checksum = 0;
    bool checksum_ok = false;
    uint16_t start_address = 0;
};

// Reads the header of an image; fails on an image shorter than 16 KB.
bool read_cartridge_header(ByteView image, CartridgeHeader& header, std::string& problem);
