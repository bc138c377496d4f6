// The kavrel-asm command line: options, image extent, output files.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tools/asm/assembler.h"
#include "tools/asm/command.h"

namespace {


// Turns an argument list into one assembly run and the files it leaves behind. The arguments are
// read first, and a mistake in them ends the run with status 2 before anything is assembled. Then
// assemble_file fills a result on the heap, the extent of the image is settled from the options or
// from the addresses written, and the range checks add their own messages to the result's error
// list. That list decides the end: with an entry in it no image is written and the status is 1.
const char* usage_text = "";

int bad_usage(const std::string& message) {
    std::fprintf(stderr, "kavrel-asm: %s\n\n%s", message.c_str(), usage_text);
    return 2;
}

// An overflowing number comes back from strtol as LONG_MAX, which is above each max used here, so
// the range test rejects it. value may have been changed even when the answer is false.
bool parse_number(const std::string& text, long max, long& value) {
    std::string digits = text;
    int base = 10;
    if (!digits.empty() && digits[0] == '$') {
        digits = digits.substr(1);
        base = 16;
    } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        base = 16;
    }
    if (digits.empty()) return false;
    char* end = nullptr;
    value = std::strtol(digits.c_str(), &end, base);
    return *end == '\0' && value >= 0 && value <= max;
}

// close() flushes what is still buffered, so the stream is tested only afterwards; that one test
// covers a failed open, write or flush.
bool write_file(const std::string& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        std::fprintf(stderr, "kavrel-asm: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int kavrel_asm_command(const std::vector<std::string>& args, const char* usage) {
    usage_text = usage;
    std::string source, output, list_path, symbols_path;
    std::vector<std::string> include_dirs;
    // -1 stands for "not given", because 0 is a valid base and a valid length.
    long base = -1, size = -1, fill = 0xFF;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves i on as well, so the loop does not read the option's value as an argument of its
        // own.
        auto next = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        std::string value;
        if (arg == "-h" || arg == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (arg == "-o") {
            if (!next(output)) return bad_usage("-o needs a file name");
        } else if (arg == "--base") {
            if (!next(value) || !parse_number(value, 0xFFFF, base)) return bad_usage("--base needs an address $0000 to $FFFF");
        } else if (arg == "--size") {
            if (!next(value) || !parse_number(value, 0x10000, size)) return bad_usage("--size needs a length 0 to 65536");
        } else if (arg == "--fill") {
            if (!next(value) || !parse_number(value, 0xFF, fill)) return bad_usage("--fill needs a byte value 0 to 255");
        } else if (arg == "-I") {
            if (!next(value)) return bad_usage("-I needs a folder");
            include_dirs.push_back(value);
        } else if (arg.size() > 2 && arg.compare(0, 2, "-I") == 0) {
            include_dirs.push_back(arg.substr(2));
        } else if (arg == "--list") {
            if (!next(list_path)) return bad_usage("--list needs a file name");
        } else if (arg == "--symbols") {
            if (!next(symbols_path)) return bad_usage("--symbols needs a file name");
        } else if (!arg.empty() && arg[0] == '-') {
            return bad_usage("unknown option " + arg);
        } else if (source.empty()) {
            source = arg;
        } else {
            return bad_usage("more than one source file");
        }
    }
    if (source.empty()) return bad_usage("no source file");
    if (output.empty()) return bad_usage("no output file (-o)");

    auto result = std::make_unique<AsmResult>();
    assemble_file(*result, source, include_dirs);

    uint16_t lowest = 0, highest = 0;
    bool any = result->written_range(lowest, highest);
    if (base < 0) base = any ? lowest : 0;
    // Bytes from $E000 to $E0FF with neither option give base $E000 and size 256. A base above the
    // highest byte gives size 0, and the check below then reports the bytes left out.
    if (size < 0) size = any && highest >= base ? highest - base + 1 : 0;
    // The end may be exactly $10000: base $E000 takes a size of up to 8192.
    if (base + size > 0x10000) {
        char b[96];
        std::snprintf(b, sizeof b, ":0: an image of %ld bytes from $%04lX goes past $FFFF", size, base);
        result->errors.push_back(source + b);
    } else if (any) {
        long outside = 0;
        for (long a = 0; a < 0x10000; ++a)
            if (result->written[a] && (a < base || a >= base + size)) ++outside;
        if (outside) {
            char b[128];
            std::snprintf(b, sizeof b, ":0: %ld assembled bytes lie outside the image $%04lX-$%04lX", outside, base,
                          base + size - 1);
            result->errors.push_back(source + b);
        }
    }

    // The listing and the symbols are written before the errors are looked at, so they are there
    // for a failed assembly too.
    if (!list_path.empty()) write_file(list_path, result->listing.data(), result->listing.size());
    if (!symbols_path.empty()) {
        std::string text = result->symbol_text();
        write_file(symbols_path, text.data(), text.size());
    }
    for (const std::string& e : result->errors) std::fprintf(stderr, "%s\n", e.c_str());
    if (!result->ok()) {
        // Removes an image left by an earlier run, which could otherwise pass for the result of
        // this one.
        std::remove(output.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes = result->image(static_cast<uint16_t>(base), static_cast<std::size_t>(size),
                                               static_cast<uint8_t>(fill));
    return write_file(output, bytes.data(), bytes.size()) ? 0 : 1;
}
