// kavrel-rom: makes memo cartridge images (".rom") with their bank 0 header
// (name, checksum, start address), and shows the header of one.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kavrel_version.h"
#include "services/formats/cartridge.h"
#include "tools/media/host_files.h"
#include "tools/media/tool_support.h"

namespace {

constexpr const char* tool = "kavrel-rom";

const char* const usage =
    "usage: kavrel-rom make OUT.rom --name NAME --start ADDRESS BINARY[@OFFSET]...\n"
    "         the BINARY files are placed at their OFFSET in the image (default 0);\n"
    "         bank n is image offsets n x $4000 to n x $4000 + $3FFF, seen at $0000-$3FFF;\n"
    "         $3FE0-$3FFF holds the header; free bytes read $FF\n"
    "       kavrel-rom info IMAGE.rom\n"
    KAVREL_VERSION_LINE;

// One BINARY argument: `offset` counts from the start of the image, and `path` is the argument
// without its @OFFSET, as the messages name it.
struct Piece {
    long offset;
    Bytes bytes;
    std::string path;
};

// Reads and checks all the pieces before the image is built, and writes the output as the last
// step, so a bad argument leaves an existing OUT.rom as it was.
int make(const std::vector<std::string>& args)
{
    std::string name;
    bool have_name = false, have_start = false;
    uint16_t start = 0;
    std::vector<Piece> pieces;
    std::string problem;
    // args[0] to args[2] are the program, the command and the output path.
    for (std::size_t i = 3; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if ((arg == "--name" || arg == "--start") && i + 1 >= args.size())
            return fail(tool, arg + " needs a value");
        if (arg == "--name") {
            name = args[++i];
            have_name = true;
        } else if (arg == "--start") {
            if (!parse_address(args[++i], start, problem))
                return fail(tool, problem);
            have_start = true;
        } else if (arg.starts_with("--")) {
            return fail(tool, "unknown option " + arg);
        } else {
            Piece piece{0, {}, arg};
            // Split at the last @, as for the segments of the other tools; without one the whole
            // argument is the path and the offset stays 0.
            const std::size_t at = arg.rfind('@');
            if (at != std::string::npos) {
                piece.path = arg.substr(0, at);
                if (!parse_number(std::string_view(arg).substr(at + 1), 0xFFFF, piece.offset, problem))
                    return fail(tool, problem);
            }
            if (!read_host_file(piece.path, piece.bytes, problem))
                return fail(tool, problem);
            pieces.push_back(std::move(piece));
        }
    }
    if (!have_name || !have_start)
        return fail(tool, "--name and --start are both needed");
    if (pieces.empty())
        return fail(tool, "no BINARY to put in the cartridge");

    long end = 0;
    for (const Piece& piece : pieces) {
        // The offset after the piece's last byte; the checks below treat it as not belonging to
        // the piece.
        const long piece_end = piece.offset + static_cast<long>(piece.bytes.size());
        if (piece_end > static_cast<long>(cartridge_size_max))
            return fail(tool, piece.path + " runs past the 65536 bytes of a cartridge");
        // A piece that starts in bank 0 must end at or before the header: $3FE0 bytes at offset 0
        // fit, one more is refused. Data that goes on into bank 1 therefore has to be given as
        // separate pieces, the next from $4000 on.
        if (piece.offset < static_cast<long>(cartridge_bank_size) &&
            piece_end > static_cast<long>(cartridge_header_offset))
            return fail(tool, piece.path + " runs into the header at $3FE0-$3FFF of bank 0");
        end = std::max(end, piece_end);
    }
    for (std::size_t a = 0; a < pieces.size(); ++a)
        for (std::size_t b = a + 1; b < pieces.size(); ++b) {
            const Piece& x = pieces[a];
            const Piece& y = pieces[b];
            // Pieces that only touch, one ending where the other starts, do not overlap. With this
            // settled, the order in which they are copied does not matter.
            if (x.offset < y.offset + static_cast<long>(y.bytes.size()) &&
                y.offset < x.offset + static_cast<long>(x.bytes.size()))
                return fail(tool, x.path + " and " + y.path + " overlap");
        }
    // Rounds up to whole banks: an end of $4001 gives 2. When all the pieces are empty the end is
    // 0, and the one bank kept still has room for the header.
    const long banks = std::max(1L, (end + static_cast<long>(cartridge_bank_size) - 1) /
                                        static_cast<long>(cartridge_bank_size));
    Bytes image(static_cast<std::size_t>(banks) * cartridge_bank_size, 0xFF);
    for (const Piece& piece : pieces)
        std::copy(piece.bytes.begin(), piece.bytes.end(), image.begin() + piece.offset);
    // The header goes in after the fill and the copies, which would otherwise overwrite it. If it
    // is refused, the || stops before the output file is touched.
    if (!write_cartridge_header(image, name, start, problem) || !write_host_file(args[2], image, problem))
        return fail(tool, problem);
    return 0;
}

// The exit status also gives the verdict: 0 only when the name is ended and the checksum is right,
// though a header with either fault is still shown in full.
int info(const std::string& path)
{
    // The emulator takes the first 64 KB of a larger file: so does info.
    HostImage file;
    CartridgeHeader header;
    std::string problem;
    if (!file.open(path, problem))
        return fail(tool, problem);
    Bytes image;
    if (!file.read_up_to(image, cartridge_size_max))
        return fail(tool, "cannot read " + path);
    if (!read_cartridge_header(image, header, problem))
        return fail(tool, problem);
    std::string shown;
    // Bytes outside printable ASCII show as ?, so that a damaged name cannot send control codes to
    // the terminal.
    for (char c : header.name)
        shown += c >= ' ' && c <= '~' ? c : '?';
    // The size is that of the whole file, but the banks are counted from the bytes read: a file of
    // 100000 bytes shows 4 banks. A part of a bank counts as one, so 20000 bytes show 2.
    std::printf("%s: %zu bytes, %zu banks%s\n", path.c_str(), file.size(),
                (image.size() + cartridge_bank_size - 1) / cartridge_bank_size,
                file.size() > cartridge_size_max ? " (bytes past 65536 are ignored)" : "");
    std::printf("name \"%s\"%s\n", shown.c_str(), header.name_ended ? "" : " (NOT ENDED by $04 or $00)");
    std::printf("checksum $%04X %s (sum of $3FE0-$3FFB is $%04X)\n", header.checksum, header.checksum_ok ? "ok" : "BAD",
                cartridge_checksum(image));
    std::printf("start $%04X\n", header.start_address);
    return header.name_ended && header.checksum_ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Set before either command runs, since notes about host files begin with this name.
    host_files_tool = tool;
    const std::vector<std::string> args(argv, argv + argc);
    const std::string command = args.size() > 1 ? args[1] : "";
    if (command == "make" && args.size() >= 3)
        return make(args);
    if (command == "info" && args.size() == 3)
        return info(args[2]);
    std::fputs(usage, stderr);
    // Status 2 marks a wrong command line, apart from the 1 of a command that failed.
    return 2;
}
