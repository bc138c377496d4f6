/*
 * Turns the media tools' command-line arguments into numbers, file headers and file contents,
 * converts text line ends both ways and words the lines that show machine code. parse_file_options
 * takes the arguments in order and reads each host file as it meets its name; only after the last
 * argument does it check how the options combine and build the content from the collected
 * segments. The parsers set the caller's `problem` and return false on bad input, so the caller
 * decides how to report it, usually through fail().
 */
#include "tools/media/tool_support.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "services/formats/machine_code.h"
#include "tools/media/host_files.h"

// Each character after the prefix must be a digit of the base, so a sign, a space or a trailing
// letter is refused. `value` is written only on success and `limit` itself is accepted.
bool parse_number(std::string_view text, long limit, long& value, std::string& problem)
{
    int base = 10;
    std::string_view digits = text;
    if (digits.starts_with("$")) {
        base = 16;
        digits.remove_prefix(1);
    } else if (digits.starts_with("0x") || digits.starts_with("0X")) {
        base = 16;
        digits.remove_prefix(2);
    }
    // At most 12 digits, leading zeros included: even in hexadecimal the result stays below 2^48,
    // so the sum cannot overflow a 64-bit long before the limit is checked. A bare "$" or "0x" has
    // no digits left and ends here too.
    if (digits.empty() || digits.size() > 12) {
        problem = "not a number: \"" + std::string(text) + "\"";
        return false;
    }
    long result = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else {
            problem = "not a number: \"" + std::string(text) + "\"";
            return false;
        }
        // "$1A" gives 1, then 1 x 16 + 10 = 26.
        result = result * base + digit;
    }
    if (result > limit) {
        problem = "\"" + std::string(text) + "\" is above " + std::to_string(limit);
        return false;
    }
    value = result;
    return true;
}

bool parse_address(std::string_view text, uint16_t& value, std::string& problem)
{
    long number = 0;
    if (!parse_number(text, 0xFFFF, number, problem))
        return false;
    // The limit of 0xFFFF given above makes this cast lossless.
    value = static_cast<uint16_t>(number);
    return true;
}

namespace {

// Gives day, month and two-digit year in that order; "none" is stored as three zeros.
bool parse_date(std::string_view text, std::array<uint8_t, 3>& date, std::string& problem)
{
    if (text == "none") {
        date = {0, 0, 0};
        return true;
    }
    unsigned day = 0, month = 0, year = 0;
    char end = 0;
    const std::string copy(text);
    // The %c catches anything after the year: it would make a fourth conversion, so the count is
    // no longer 3. The length of 8 refuses short forms such as 1-2-90, which sscanf alone would
    // take.
    if (std::sscanf(copy.c_str(), "%2u-%2u-%2u%c", &day, &month, &year, &end) != 3 || day < 1 || day > 31 ||
        month < 1 || month > 12 || copy.size() != 8) {
        problem = "a date is written DD-MM-YY (or none): \"" + copy + "\"";
        return false;
    }
    date = {static_cast<uint8_t>(day), static_cast<uint8_t>(month), static_cast<uint8_t>(year)};
    return true;
}

// The local date in the layout parse_date gives, or the zeros of "none" when the local time cannot
// be had.
std::array<uint8_t, 3> today()
{
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    if (!local)
        return {0, 0, 0};
    // tm_mon counts from 0 and tm_year from 1900: a tm_year of 105 (2005) is stored as 5.
    return {static_cast<uint8_t>(local->tm_mday), static_cast<uint8_t>(local->tm_mon + 1),
            static_cast<uint8_t>(local->tm_year % 100)};
}

}  // namespace

// On failure `options` may already be partly filled, so the caller must not use it. Options may
// come in any order, but where two set the same field the later one wins.
bool parse_file_options(const std::vector<std::string>& args, std::size_t first, bool disk, FileOptions& options,
                        std::string& problem)
{
    bool have_name = false, have_type = false, have_start = false, have_raw = false;
    uint16_t start = 0;
    MachineCode code;
    // Filled with spaces first, since --comment copies only as many characters as it was given and
    // the rest must be padding.
    options.comment.fill(' ');
    options.date = disk ? today() : std::array<uint8_t, 3>{};
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Checked once for all options with a value, so that each args[++i] below stays in range.
        // On a tape --comment and --date are not known and end as unknown options.
        const bool takes_value = arg == "--name" || arg == "--type" || arg == "--mode" || arg == "--start" ||
                                 arg == "--raw" || arg == "--listing" || arg == "--text" || (disk && (arg == "--comment" || arg == "--date"));
        if (takes_value && i + 1 >= args.size()) {
            problem = arg + " needs a value";
            return false;
        }
        if (arg == "--name") {
            if (!parse_file_name(args[++i], options.header, problem))
                return false;
            have_name = true;
        } else if (arg == "--type") {
            const std::string& value = args[++i];
            long number = 0;
            // The three words are tried before the number; parse_number has set `problem` when
            // neither fits, and its limit of 255 keeps the type in one byte.
            if (value == "basic")
                options.header.file_type = file_type_basic;
            else if (value == "data")
                options.header.file_type = file_type_data;
            else if (value == "code")
                options.header.file_type = file_type_machine_code;
            else if (parse_number(value, 255, number, problem))
                options.header.file_type = static_cast<uint8_t>(number);
            else
                return false;
            have_type = true;
        } else if (arg == "--mode") {
            const std::string& value = args[++i];
            if (value == "binary")
                options.header.mode = file_mode_binary;
            else if (value == "text")
                options.header.mode = file_mode_text;
            else {
                problem = "the mode is binary or text, not \"" + value + "\"";
                return false;
            }
        } else if (arg == "--start") {
            if (!parse_address(args[++i], start, problem))
                return false;
            have_start = true;
        } else if (arg == "--raw") {
            const std::size_t limit = disk ? disk_content_limit : host_file_limit;
            if (!read_host_file(args[++i], options.content, problem, limit,
                                disk ? "a disk face holds" : "the largest file the tool puts on a tape"))
                return false;
            have_raw = true;
        } else if (arg == "--listing" || arg == "--text") {
            Bytes text;
            if (!read_host_file(args[++i], text, problem))
                return false;
            // The mode becomes text even after an earlier --mode, but a type given earlier is
            // kept: "--type 5 --listing F" stays type 5. Setting have_raw puts this content under
            // the same checks as --raw.
            options.content = host_text_to_machine(text);
            options.header.mode = file_mode_text;
            if (!have_type)
                options.header.file_type = arg == "--listing" ? file_type_basic : file_type_data;
            have_type = true;
            have_raw = true;
        } else if (disk && arg == "--comment") {
            const std::string& value = args[++i];
            // Must come before the copy, which has no bound of its own and would write past the 8
            // characters of the array.
            if (value.size() > options.comment.size()) {
                problem = "a comment has at most 8 characters";
                return false;
            }
            for (char c : value)
                if (c < ' ' || c > '~') {
                    problem = "a comment holds printable ASCII characters only";
                    return false;
                }
            std::copy(value.begin(), value.end(), options.comment.begin());
        } else if (disk && arg == "--date") {
            if (!parse_date(args[++i], options.date, problem))
                return false;
        } else if (arg.starts_with("--")) {
            problem = "unknown option " + arg;
            return false;
        } else {
            const std::size_t at = arg.rfind('@');
            if (at == std::string::npos) {
                problem = "a segment is written BINARY@ADDRESS: \"" + arg + "\"";
                return false;
            }
            CodeSegment segment;
            if (!parse_address(std::string_view(arg).substr(at + 1), segment.load_address, problem) ||
                !read_host_file(arg.substr(0, at), segment.bytes, problem, memory_limit, "the 64 KB of memory"))
                return false;
            // The sum is the address after the last byte, so 0x10000 is still allowed: 256 bytes
            // at $FF00 fit, 257 do not.
            if (segment.bytes.size() + segment.load_address > 0x10000) {
                problem = arg + " runs past address $FFFF";
                return false;
            }
            code.segments.push_back(std::move(segment));
        }
    }
    // These checks wait for the end of the loop because an option may stand before or after the
    // one it conflicts with.
    if (!have_name) {
        problem = "--name NAME.EXT is missing";
        return false;
    }
    if (have_raw && !code.segments.empty()) {
        problem = "give either --raw or machine-code segments, not both";
        return false;
    }
    if (have_raw && have_start) {
        problem = "--start goes with machine-code segments, not with --raw";
        return false;
    }
    if (!have_raw) {
        if (code.segments.empty()) {
            problem = "no content: give machine-code segments BINARY@ADDRESS or --raw FILE";
            return false;
        }
        for (std::size_t a = 0; a < code.segments.size(); ++a)
            for (std::size_t b = a + 1; b < code.segments.size(); ++b) {
                const CodeSegment& x = code.segments[a];
                const CodeSegment& y = code.segments[b];
                // Each segment is a range without its end: $100 bytes at $C000 end at $C100, so
                // another segment may start there. The sums are wider than 16 bits and do not wrap
                // at the top of memory.
                if (x.load_address < y.load_address + y.bytes.size() &&
                    y.load_address < x.load_address + x.bytes.size()) {
                    problem = "two segments overlap in memory";
                    return false;
                }
            }
        // The default is the first segment as given on the command line, not the one with the
        // lowest address.
        code.start_address = have_start ? start : code.segments.front().load_address;
        options.content = build_machine_code(code);
        if (!have_type)
            options.header.file_type = file_type_machine_code;
    } else if (!have_type) {
        options.header.file_type = file_type_data;
    }
    return true;
}

// The bytes 41 0D 0A 42 become 41 0D 42 0D. A CR without LF is kept, and an empty text stays
// empty.
Bytes host_text_to_machine(ByteView text)
{
    constexpr uint8_t cr = 0x0D, lf = 0x0A;
    Bytes out;
    out.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == cr && i + 1 < text.size() && text[i + 1] == lf)
            continue;  // CR LF: the LF gives the one CR
        out.push_back(text[i] == lf ? cr : text[i]);
    }
    if (!out.empty() && out.back() != cr)
        out.push_back(cr);
    return out;
}

// Gives the LF as soon as it sees a CR and drops an LF that follows, so no byte has to be held
// back at the end of a piece. With the pieces 41 0D and 0A 42 it writes 41 0A, then 42. after_cr_
// is never reset: use a new object for each text.
std::size_t MachineTextToHost::convert(ByteView text, std::span<uint8_t> out)
{
    constexpr uint8_t cr = 0x0D, lf = 0x0A;
    std::size_t written = 0;
    for (const uint8_t byte : text) {
        // Tested before after_cr_ is updated for this byte. In CR LF LF only the first LF is
        // dropped; the second is a line end of its own.
        const bool lf_of_cr_lf = byte == lf && after_cr_;
        after_cr_ = byte == cr;
        if (!lf_of_cr_lf)
            out[written++] = byte == cr ? lf : byte;
    }
    return written;
}

Bytes machine_text_to_host(ByteView text)
{
    // The output is never longer than the input, so this size is enough and is then cut to what
    // was written.
    Bytes out(text.size());
    out.resize(MachineTextToHost().convert(text, out));
    return out;
}

// Removes the first match only. The arguments after it move down by one, so indexes taken before
// the call no longer hold.
bool take_flag(std::vector<std::string>& args, std::string_view flag)
{
    const auto found = std::find(args.begin(), args.end(), flag);
    if (found == args.end())
        return false;
    args.erase(found);
    return true;
}

// What this gives can be passed back to --type, as a word or as a decimal number.
std::string file_type_label(uint8_t type)
{
    switch (type) {
    case file_type_basic: return "basic";
    case file_type_data: return "data";
    case file_type_machine_code: return "code";
    default: return std::to_string(type);
    }
}

std::string file_mode_label(uint8_t mode)
{
    switch (mode) {
    case file_mode_binary: return "binary";
    case file_mode_text: return "text";
    default: return std::to_string(mode);
    }
}

std::string machine_code_segment_line(const std::string& indent, uint16_t load_address, std::size_t length)
{
    char line[96];
    // The second address is that of the last byte: 256 bytes at $C000 show as $C000-$C0FF. The
    // mask keeps it to four digits.
    std::snprintf(line, sizeof line, "segment $%04X-$%04X (%zu bytes)\n", load_address,
                  static_cast<unsigned>((load_address + length - 1) & 0xFFFF), length);
    return indent + line;
}

std::string machine_code_start_line(const std::string& indent, uint16_t start_address)
{
    char line[96];
    std::snprintf(line, sizeof line, "start $%04X\n", start_address);
    return indent + line;
}

std::string machine_code_fault_line(const std::string& indent, const std::string& problem)
{
    return indent + "not valid machine code: " + problem + "\n";
}

// Content that does not parse gives the fault line alone, without the segments read up to there.
std::string describe_machine_code(ByteView content, const std::string& indent)
{
    MachineCode code;
    std::string problem;
    if (!parse_machine_code(content, code, problem))
        return machine_code_fault_line(indent, problem);
    std::string text;
    for (const CodeSegment& segment : code.segments)
        text += machine_code_segment_line(indent, segment.load_address, segment.bytes.size());
    return text + machine_code_start_line(indent, code.start_address);
}

// Returns the exit status, so that a command can end with "return fail(...)".
int fail(const char* tool, const std::string& problem)
{
    std::fprintf(stderr, "%s: %s\n", tool, problem.c_str());
    return 1;
}
