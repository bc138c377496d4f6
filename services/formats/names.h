// File names and the header that tapes and disks keep for each file: the
// name (8 characters) and extension (3), upper case and space-padded, the
// file type and the mode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline constexpr std::size_t file_name_length = 8;
inline constexpr std::size_t file_extension_length = 3;

inline constexpr uint8_t file_type_basic = 0;
inline constexpr uint8_t file_type_data = 1;
inline constexpr uint8_t file_type_machine_code = 2;
inline constexpr uint8_t file_mode_binary = 0x00;
inline constexpr uint8_t file_mode_text = 0xFF;

struct FileHeader {
    std::array<char, file_name_length> name{};       // space-padded, upper case
    std::array<char, file_extension_length> extension{};
    uint8_t file_type = file_type_machine_code;
    uint8_t mode = file_mode_binary;

    friend bool operator==(const FileHeader&, const FileHeader&) = default;
};

// What a name is parsed for: a file to be made, which must have a name
// BASIC can give (its names stop at ':', which ends a device as in
// "0:NAME", and at '"', which ends the string), or a file already on a
// medium, which may have been named elsewhere with any printable character.
enum class FileNameUse { new_file, existing_file };

// Parses "NAME.EXT" (or "NAME"): 1..8 name characters, 0..3 extension
// characters, printable ASCII other than space, '.' and, for a new file,
// ':' and '"'; lower case letters are made upper case. On failure returns
// false and says why in `problem` (for a character, which ones a name may
// hold).
bool parse_file_name(std::string_view text, FileHeader& header, std::string& problem,
                     FileNameUse use = FileNameUse::new_file);

// "NAME.EXT" without the padding ("NAME" when the extension is blank).
std::string file_name_text(const FileHeader& header);
