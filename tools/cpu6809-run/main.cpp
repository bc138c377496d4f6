// cpu6809-run: runs code on the bare 6809 over a flat 64 KB RAM and prints
// the registers where it stopped.
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpu6809/cpu.h"
#include "kavrel_version.h"

namespace {

// Parses the whole command line, then copies the requested files into one static 64 KB array,
// points the CPU core's memory hooks at it and steps until a trap or the instruction limit. The
// loader, the hooks and the final dump all share that array. Loading has to come before the start
// address is chosen, because the word at $FFFE may come from a loaded file. Bad usage gives exit
// status 2 and a failed load 1; a finished run gives 0, even when it ended in a trap.
const char usage_text[] =
    "usage: cpu6809-run [--load ADDR FILE]... [--pc ADDR] [--s ADDR] [--max N]\n"
    "                   [--dump ADDR LEN]\n"
    "\n"
    "  --load ADDR FILE  copy FILE into RAM from ADDR (repeatable, in order);\n"
    "                    the file must fit below $10000\n"
    "  --pc ADDR         start address (default: the word at $FFFE)\n"
    "  --s ADDR          initial S (default 0)\n"
    "  --max N           stop after N instructions (default 10000000)\n"
    "  --dump ADDR LEN   print LEN bytes from ADDR after the run\n"
    "\n"
    "RAM starts zeroed. The run stops at the first unimplemented opcode (a trap)\n"
    "or after N instructions, then prints one line:\n"
    "  PC=XXXX A=XX B=XX X=XXXX Y=XXXX U=XXXX S=XXXX DP=XX CC=XX cycles=N\n"
    "  instructions=N trap=XXXX\n"
    "where trap is the trap code (e.g. 1014 for $10 $14, 0000 when none); the\n"
    "trapping opcode counts neither as an instruction nor in the cycles.\n"
    "Numbers: $FF00, 0xFF00 or 65280.\n"
    KAVREL_VERSION_LINE;

uint8_t ram[0x10000];

// A uint16_t address spans exactly the 0x10000 elements of ram, so neither hook needs a range
// check.
uint8_t ram_read(uint16_t address) { return ram[address]; }
void ram_write(uint16_t address, uint8_t value) { ram[address] = value; }

int bad_usage(const std::string& message) {
    std::fprintf(stderr, "cpu6809-run: %s\n\n%s", message.c_str(), usage_text);
    // Returned rather than passed to exit, so main can write "return bad_usage(...)" and end with
    // status 2.
    return 2;
}

// Hex as $XXXX or 0xXXXX, otherwise decimal; the whole text must be a
// number no larger than max.
bool parse_number(const char* text, uint64_t max, uint64_t& value) {
    std::string digits = text;
    int base = 10;
    if (!digits.empty() && digits[0] == '$') {
        digits.erase(0, 1);
        // "$1F" becomes "1F" in base 16. For "0x1F" both prefix characters go; a lone "0x" is too
        // short for that branch, stays decimal and is refused at the x.
        base = 16;
    } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.erase(0, 2);
        base = 16;
    }
    if (digits.empty()) return false;
    // strtoull by itself would skip leading blanks and accept a sign, turning "-1" into a huge
    // value, so each character is checked first.
    for (char c : digits) {
        bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    // strtoull reports overflow through errno but does not clear it on success, so an old error
    // must be wiped first. With max at UINT64_MAX, as for --max, errno is the only sign of
    // overflow, since v > max can't be true.
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(digits.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || v > max) return false;
    value = v;
    return true;
}

// Reads the whole file into RAM from address; refuses a file that does not
// fit below $10000.
bool load_file(uint16_t address, const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "cpu6809-run: cannot open %s\n", path);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
        // One byte past 64 KB already settles that the file can't fit, so a huge file is not read
        // to its end.
        if (bytes.size() > 0x10000) break;
    }
    // The error flag belongs to the open stream, so it has to be fetched before fclose.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        std::fprintf(stderr, "cpu6809-run: cannot read %s\n", path);
        return false;
    }
    // The sum is computed as size_t and doesn't wrap at 16 bits: 256 bytes from $FF00 give exactly
    // 0x10000 and fit, 257 do not. Nothing is copied to ram until this passes.
    if (address + bytes.size() > 0x10000) {
        std::fprintf(stderr, "cpu6809-run: %s (%zu bytes) does not fit from $%04X below $10000\n", path,
                     bytes.size(), address);
        return false;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) ram[address + i] = bytes[i];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Loads are only recorded while parsing, so a usage error later on the line is reported before
    // any file is opened. The path points into argv, which stays valid for the whole run.
    struct Load {
        uint16_t address;
        const char* path;
    };
    std::vector<Load> loads;
    // pc_given separates "--pc 0" from no --pc at all, which the value 0 alone could not.
    bool pc_given = false, dump = false;
    uint64_t pc = 0, s = 0, max_instructions = 10000000, dump_address = 0, dump_length = 0;

    if (argc < 2) {
        std::fputs(usage_text, stderr);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // True when at least count more arguments follow argv[i]. It is tested before argv[i + 1]
        // or argv[i + 2] is used; with argc 4 and i 1, need(2) holds and need(3) does not.
        auto need = [&](int count) { return i + count < argc; };
        if (arg == "-h" || arg == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (arg == "--load") {
            uint64_t address;
            if (!need(2)) return bad_usage("--load needs an address and a file");
            if (!parse_number(argv[i + 1], 0xFFFF, address)) return bad_usage("bad --load address: " + std::string(argv[i + 1]));
            loads.push_back({static_cast<uint16_t>(address), argv[i + 2]});
            i += 2;
        } else if (arg == "--pc" || arg == "--s") {
            uint64_t value;
            if (!need(1) || !parse_number(argv[i + 1], 0xFFFF, value)) return bad_usage("bad " + arg + " address");
            (arg == "--pc" ? pc : s) = value;
            pc_given = pc_given || arg == "--pc";
            ++i;
        } else if (arg == "--max") {
            if (!need(1) || !parse_number(argv[i + 1], UINT64_MAX, max_instructions)) return bad_usage("bad --max count");
            ++i;
        } else if (arg == "--dump") {
            if (!need(2) || !parse_number(argv[i + 1], 0xFFFF, dump_address) ||
                !parse_number(argv[i + 2], 0x10000, dump_length))
                return bad_usage("--dump needs an address and a length");
            // Both values are 64-bit, so the sum can't wrap. "--dump $FF00 256" adds up to exactly
            // 0x10000 and is accepted, which keeps the index into ram in range below.
            if (dump_address + dump_length > 0x10000) return bad_usage("--dump range goes past $FFFF");
            dump = true;
            i += 2;
        } else {
            return bad_usage("unknown argument: " + arg);
        }
    }

    // Where two files overlap, the later one on the command line wins.
    for (const Load& load : loads)
        if (!load_file(load.address, load.path)) return 1;

    cpu_init();
    mem_read = ram_read;
    mem_write = ram_write;
    // Read only after the files are loaded and the memory hooks are set. PC and S are assigned
    // after cpu_init, so the command line has the last word on them.
    cpu.PC = pc_given ? static_cast<uint16_t>(pc) : mem_read16(0xFFFE);
    cpu.S = static_cast<uint16_t>(s);

    uint64_t cycles = 0, instructions = 0;
    int trap = 0;
    while (instructions < max_instructions) {
        int result = cpu_step();
        // A negative result is the negated trap code, anything else the cycles of one instruction.
        // Leaving before the additions keeps the trapping opcode out of both totals.
        if (result < 0) {
            trap = -result;
            break;
        }
        cycles += static_cast<uint64_t>(result);
        ++instructions;
    }

    std::printf("PC=%04X A=%02X B=%02X X=%04X Y=%04X U=%04X S=%04X DP=%02X CC=%02X cycles=%" PRIu64
                " instructions=%" PRIu64 " trap=%04X\n",
                cpu.PC, cpu.A(), cpu.B(), cpu.X, cpu.Y, cpu.U, cpu.S, cpu.DP(), cpu.CC, cycles, instructions, trap);
    if (dump) {
        // The separator goes before each byte but the first, so the line has no trailing blank; a
        // length of 0 prints an empty line.
        for (uint64_t i = 0; i < dump_length; ++i)
            std::printf(i ? " %02X" : "%02X", ram[dump_address + i]);
        std::printf("\n");
    }
    return 0;
}
