// kavrel-k7: makes tape images (".k7") holding files in the firmware's tape
// format, and lists them with every checksum verified.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/media/tool_support.h"

namespace {

constexpr const char* tool = "kavrel-k7";

const char* const usage =
    "usage: kavrel-k7 make TAPE.k7 FILE-OPTIONS   write a tape holding one file\n"
    "       kavrel-k7 add TAPE.k7 FILE-OPTIONS    append a file to a tape\n"
    "       kavrel-k7 list TAPE.k7                list blocks and files, verify the checksums\n"
    "       kavrel-k7 extract TAPE.k7 NAME.EXT OUT [--text]  write a file's content to OUT\n"
    "                                             (--text: its CR line ends become LF)\n"
    "FILE-OPTIONS:\n"
    "  --name NAME.EXT            file name (8 + 3 characters)\n"
    "  BINARY@ADDRESS ...         machine code: the bytes of BINARY loaded at ADDRESS\n"
    "  --start ADDRESS            start address (default: the first segment's address)\n"
    "  --raw FILE                 or the file's content as it is (type data)\n"
    "  --listing FILE             or a host text file as a BASIC listing (type basic, mode text)\n"
    "  --text FILE                or a host text file as a data file (type data, mode text)\n"
    "  --type basic|data|code|N   file type (default code, or data with --raw)\n"
    "  --mode binary|text         (default binary)\n"
    "Addresses are $1A2B, 0x1A2B or decimal.\n";

const char* block_type_text(uint8_t type)
{
    switch (type) {
    case tape_block_header: return "header";
    case tape_block_data: return "data";
    case tape_block_end: return "end";
    default: return "unknown";
    }
}

int make(const std::vector<std::string>& args, bool append)
{
    FileOptions options;
    std::string problem;
    if (!parse_file_options(args, 3, false, options, problem))
        return fail(tool, problem);
    // The new file's blocks follow the tape's bytes, which are copied as
    // they are, however long the tape: only the new blocks are in memory.
    Bytes blocks;
    append_tape_file(blocks, options.header, options.content);
    if (!(append ? append_host_file(args[2], blocks, problem) : write_host_file(args[2], blocks, problem)))
        return fail(tool, problem);
    return 0;
}

int list(const std::string& path)
{
    Bytes image;
    std::string problem;
    if (!read_host_file(path, image, problem, tape_listing_limit, "the longest tape this tool lists"))
        return fail(tool, problem);
    const TapeListing listing = read_tape(image);
    std::printf("%s: %zu bytes, %zu blocks, %zu files\n", path.c_str(), image.size(), listing.blocks.size(),
                listing.files.size());
    std::printf("  offset  leader  type    payload  checksum\n");
    for (const TapeBlock& block : listing.blocks)
        std::printf("  %6zu  %6zu  %-6s  %7zu  $%02X %s\n", block.offset, block.leader, block_type_text(block.type),
                    block.payload.size(), block.checksum, block.checksum_ok ? "ok" : "BAD");
    for (const TapeFile& file : listing.files) {
        std::printf("file %-12s type %s, mode %s, %zu bytes in %d data block%s%s%s\n",
                    file_name_text(file.header).c_str(), file_type_label(file.header.file_type).c_str(),
                    file_mode_label(file.header.mode).c_str(), file.content.size(), file.data_blocks, file.data_blocks == 1 ? "" : "s",
                    file.checksums_ok ? ", checksums ok" : ", BAD CHECKSUM", file.complete ? "" : ", NO END BLOCK");
        if (file.header.file_type == file_type_machine_code)
            std::printf("%s", describe_machine_code(file.content, "  ").c_str());
    }
    for (const std::string& p : listing.problems)
        std::printf("problem: %s\n", p.c_str());
    return listing.problems.empty() ? 0 : 1;
}

int extract(const std::string& path, const std::string& name, const std::string& out, bool text)
{
    Bytes image;
    std::string problem;
    FileHeader wanted;
    if (same_host_file(path, out))
        return fail(tool, "the output " + out + " is the tape itself");
    if (!parse_file_name(name, wanted, problem) ||
        !read_host_file(path, image, problem, tape_listing_limit, "the longest tape this tool lists"))
        return fail(tool, problem);
    const TapeListing listing = read_tape(image);
    for (const TapeFile& file : listing.files) {
        if (file.header.name != wanted.name || file.header.extension != wanted.extension)
            continue;
        if (!file.complete || !file.checksums_ok)
            return fail(tool, "the file " + name + " is damaged on the tape (see list)");
        if (!write_host_file(out, text ? machine_text_to_host(file.content) : file.content, problem))
            return fail(tool, problem);
        return 0;
    }
    return fail(tool, "no file " + name + " on " + path);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    const std::string command = args.size() > 1 ? args[1] : "";
    const bool text = command == "extract" && take_flag(args, "--text");
    if ((command == "make" || command == "add") && args.size() >= 3)
        return make(args, command == "add");
    if (command == "list" && args.size() == 3)
        return list(args[2]);
    if (command == "extract" && args.size() == 5)
        return extract(args[2], args[3], args[4], text);
    std::fputs(usage, stderr);
    return 2;
}
