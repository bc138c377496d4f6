// What the media tools share: argument parsing and file content options.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/formats/names.h"

// Parses a 16-bit number written $1A2B, 0x1A2B or 6699.
bool parse_address(std::string_view text, uint16_t& value, std::string& problem);
// Parses a non-negative number (same notations) up to `limit`.
bool parse_number(std::string_view text, long limit, long& value, std::string& problem);

// Options that describe one file put on a tape or a disk:
//   --name NAME.EXT   (required)
//   --type basic|data|code|N, --mode binary|text
//   --start ADDR      machine code start (default: first segment's address)
//   BINARY@ADDR ...   machine-code segments, or
//   --raw FILE        the content as it is
//   --listing FILE    a host text file as a BASIC listing (type basic, mode
//                     text), or --text FILE as a data file (type data, mode
//                     text): its LF (or CR LF) line ends become CR
// plus, for disks only, --comment TEXT and --date DD-MM-YY|none.
struct FileOptions {
    FileHeader header;
    Bytes content;
    std::array<char, 8> comment{};
    std::array<uint8_t, 3> date{};
};

// Reads the file options from args[first..]. `disk` accepts the comment and
// date options, and the date defaults to today's.
bool parse_file_options(const std::vector<std::string>& args, std::size_t first, bool disk, FileOptions& options,
                        std::string& problem);

// A host text file's bytes as the machine keeps text: each line ended by CR
// (LF and CR LF both become CR; a last line without an end gets one).
Bytes host_text_to_machine(ByteView text);
// The reverse for the host: each line end, CR or CR LF (a file written on
// another system), becomes LF.
Bytes machine_text_to_host(ByteView text);
// The same, piece by piece: a CR LF split between two pieces is one line
// end. `out` holds at least text.size() bytes; gives the bytes written.
class MachineTextToHost {
public:
    std::size_t convert(ByteView text, std::span<uint8_t> out);

private:
    bool after_cr_ = false;
};

// Takes the option `flag` (one without a value) out of args: true when it
// was there.
bool take_flag(std::vector<std::string>& args, std::string_view flag);

// "code", "data", "basic" or the number.
std::string file_type_label(uint8_t type);
std::string file_mode_label(uint8_t mode);

// A machine-code content described for a listing: its segments and start
// address, one per line, each line starting with `indent`.
std::string describe_machine_code(ByteView content, const std::string& indent);
// Its lines one by one: a segment, the start address, or why the content
// is not valid machine code.
std::string machine_code_segment_line(const std::string& indent, uint16_t load_address, std::size_t length);
std::string machine_code_start_line(const std::string& indent, uint16_t start_address);
std::string machine_code_fault_line(const std::string& indent, const std::string& problem);

// Prints "kavrel-xx: problem" on the error stream and returns 1.
int fail(const char* tool, const std::string& problem);
