// kavrel-k7: makes tape images (".k7") holding files in the firmware's tape
// format, and lists them with every checksum verified. Tapes are read as a
// stream, a block at a time, so that a tape of any length (add grows them
// without limit) can be listed and its files extracted.
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavrel_version.h"
#include "services/formats/machine_code.h"
#include "services/formats/tape.h"
#include "tools/media/host_files.h"
#include "tools/media/tool_support.h"

namespace {

constexpr const char* tool = "kavrel-k7";

const char* const usage =
    "usage: kavrel-k7 make TAPE.k7 FILE-OPTIONS   write a tape holding one file\n"
    "       kavrel-k7 add TAPE.k7 FILE-OPTIONS    append a file to a tape\n"
    "       kavrel-k7 list TAPE.k7                list blocks and files, verify the checksums\n"
    "       kavrel-k7 extract TAPE.k7 NAME.EXT OUT [--text]  write a file's content to OUT\n"
    "                                             (--text: its CR and CR LF line ends become LF)\n"
    "FILE-OPTIONS:\n"
    "  --name NAME.EXT            file name (8 + 3 characters, no space . : or \")\n"
    "  BINARY@ADDRESS ...         machine code: the bytes of BINARY loaded at ADDRESS\n"
    "  --start ADDRESS            start address (default: the first segment's address)\n"
    "  --raw FILE                 or the file's content as it is (type data)\n"
    "  --listing FILE             or a host text file as a BASIC listing (type basic, mode text)\n"
    "  --text FILE                or a host text file as a data file (type data, mode text)\n"
    "  --type basic|data|code|N   file type (default code, or data with --raw)\n"
    "  --mode binary|text         (default binary)\n"
    "Addresses are $1A2B, 0x1A2B or decimal.\n"
    KAVREL_VERSION_LINE;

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

// Listing text kept in memory before it goes to a temporary file.
constexpr std::size_t spill_threshold = 1u << 20;
constexpr std::size_t tape_piece = 65536;

// A tape image read in pieces of 64 KB, counting its bytes: a regular file,
// read no further than its length when it was opened.
class TapePieces {
public:
    TapePieces() = default;
    TapePieces(const TapePieces&) = delete;
    TapePieces& operator=(const TapePieces&) = delete;

    bool open(const std::string& path, std::string& problem) { return image_.open(path, problem); }
    ByteView next()
    {
        const std::size_t got = image_.read(buffer_);
        total_ += got;
        return ByteView(buffer_.data(), got);
    }
    TapeSource source()
    {
        return [this]() { return next(); };
    }
    // Reads what is left, to count it.
    void drain()
    {
        while (!next().empty()) {
        }
    }
    std::size_t total() const { return total_; }
    bool failed() const { return image_.failed(); }

private:
    HostImage image_;
    std::array<uint8_t, tape_piece> buffer_{};
    std::size_t total_ = 0;
};

// Opens the tape to be read in pieces; null (with the reason) when it cannot.
std::unique_ptr<TapePieces> open_tape_file(const std::string& path, std::string& problem)
{
    auto tape = std::make_unique<TapePieces>();
    if (!tape->open(path, problem))
        return nullptr;
    return tape;
}

// Text printed later, once the whole tape is read: kept in memory while
// short, then in a temporary file, so that a listing of any length needs
// bounded memory.
class Spill {
public:
    Spill() = default;
    ~Spill()
    {
        if (file_)
            std::fclose(file_);
    }
    Spill(const Spill&) = delete;
    Spill& operator=(const Spill&) = delete;

    void add(std::string_view text)
    {
        if (failed_)
            return;
        text_ += text;
        if (text_.size() < spill_threshold)
            return;
        if (!file_)
            file_ = std::tmpfile();
        failed_ = !file_ || std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size();
        text_.clear();
    }
    bool failed() const { return failed_ || (file_ && std::ferror(file_)); }
    void print() const
    {
        each_piece([](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
    }
    void append_to(Spill& other) const
    {
        each_piece([&other](std::string_view piece) { other.add(piece); });
        other.failed_ = other.failed_ || failed();
    }

private:
    template <typename Use>
    void each_piece(Use use) const
    {
        if (file_) {
            std::rewind(file_);
            char chunk[tape_piece];
            std::size_t got;
            while ((got = std::fread(chunk, 1, sizeof chunk, file_)) > 0)
                use(std::string_view(chunk, got));
        }
        use(text_);
    }

    std::string text_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

// A machine-code file's description, under its file line.
const std::string code_indent = "  ";

// Describes a machine-code file as its data blocks come, holding none of
// it: the segment lines wait until the content is known sound.
class CodeDescriber : public MachineCodeReader {
public:
    Spill lines;

protected:
    void segment(uint16_t load_address, uint16_t length) override
    {
        lines.add(machine_code_segment_line(code_indent, load_address, length));
    }
};

// The listing's three parts, written as the tape is read.
class Lister : public TapeVisitor {
public:
    void block(const TapeBlock& block) override
    {
        char line[160];
        std::snprintf(line, sizeof line, "  %6zu  %6zu  %-6s  %7zu  $%02X %s\n", block.offset, block.leader,
                      block_type_text(block.type), block.payload.size(), block.checksum,
                      block.checksum_ok ? "ok" : "BAD");
        blocks.add(line);
        ++block_count;
    }
    void file_opened(const TapeFile& file) override
    {
        code_.reset();
        if (file.header.file_type == file_type_machine_code)
            code_ = std::make_unique<CodeDescriber>();
    }
    void file_data(const TapeFile&, ByteView payload) override
    {
        if (code_)
            code_->feed(payload);
    }
    void file_closed(const TapeFile& file) override
    {
        char line[256];
        std::snprintf(line, sizeof line, "file %-12s type %s, mode %s, %zu bytes in %d data block%s%s%s\n",
                      file_name_text(file.header).c_str(), file_type_label(file.header.file_type).c_str(),
                      file_mode_label(file.header.mode).c_str(), file.content_length, file.data_blocks,
                      file.data_blocks == 1 ? "" : "s", file.checksums_ok ? ", checksums ok" : ", BAD CHECKSUM",
                      file.complete ? "" : ", NO END BLOCK");
        files.add(line);
        if (code_) {
            uint16_t start = 0;
            std::string problem;
            if (code_->finish(start, problem)) {
                code_->lines.append_to(files);
                files.add(machine_code_start_line(code_indent, start));
            } else {
                files.add(machine_code_fault_line(code_indent, problem));
            }
            code_.reset();
        }
        ++file_count;
    }
    void problem(const std::string& text) override
    {
        problems.add("problem: " + text + "\n");
        ++problem_count;
    }

    Spill blocks, files, problems;
    std::size_t block_count = 0, file_count = 0, problem_count = 0;

private:
    std::unique_ptr<CodeDescriber> code_;
};

int list(const std::string& path)
{
    std::string problem;
    const std::unique_ptr<TapePieces> tape = open_tape_file(path, problem);
    if (!tape)
        return fail(tool, problem);
    Lister lister;
    scan_tape(tape->source(), lister);
    tape->drain();  // past a block cut short, to count the tape's bytes
    if (tape->failed())
        return fail(tool, "cannot read " + path);
    if (lister.blocks.failed() || lister.files.failed() || lister.problems.failed())
        return fail(tool, "cannot keep the listing of " + path + " in a temporary file");
    std::printf("%s: %zu bytes, %zu blocks, %zu files\n", path.c_str(), tape->total(), lister.block_count,
                lister.file_count);
    std::printf("  offset  leader  type    payload  checksum\n");
    lister.blocks.print();
    lister.files.print();
    lister.problems.print();
    return lister.problem_count == 0 ? 0 : 1;
}

// Writes the first file of the wanted name to its output as its blocks are
// read, and stops there.
class Extractor : public TapeVisitor {
public:
    Extractor(const FileHeader& wanted, const std::string& out, bool text) : wanted_(wanted), out_(out), text_(text) {}

    void file_opened(const TapeFile& file) override
    {
        if (found || file.header.name != wanted_.name || file.header.extension != wanted_.extension)
            return;
        found = true;
        writer_.emplace(out_);
    }
    void file_data(const TapeFile&, ByteView payload) override
    {
        if (!writer_ || finished_)
            return;
        if (!text_) {
            writer_->write(payload);
            return;
        }
        std::array<uint8_t, tape_block_payload_max> converted;
        writer_->write(ByteView(converted.data(), text_converter_.convert(payload, converted)));
    }
    void file_closed(const TapeFile& file) override
    {
        if (!writer_ || finished_)
            return;
        finished_ = true;
        damaged = !file.complete || !file.checksums_ok;
        if (damaged)
            writer_->abandon();
        else
            written = writer_->commit(problem);
    }
    bool done() const override { return finished_; }

    bool found = false;
    bool damaged = false;
    bool written = false;
    std::string problem;

private:
    const FileHeader& wanted_;
    const std::string& out_;
    const bool text_;
    MachineTextToHost text_converter_;
    std::optional<HostFileWriter> writer_;
    bool finished_ = false;
};

int extract(const std::string& path, const std::string& name, const std::string& out, bool text)
{
    std::string problem;
    FileHeader wanted;
    if (same_host_file(path, out))
        return fail(tool, "the output " + out + " is the tape itself");
    if (!parse_file_name(name, wanted, problem, FileNameUse::existing_file))
        return fail(tool, problem);
    const std::unique_ptr<TapePieces> tape = open_tape_file(path, problem);
    if (!tape)
        return fail(tool, problem);
    Extractor extractor(wanted, out, text);
    scan_tape(tape->source(), extractor);
    if (tape->failed())
        return fail(tool, "cannot read " + path);
    if (!extractor.found)
        return fail(tool, "no file " + name + " on " + path);
    if (extractor.damaged)
        return fail(tool, "the file " + name + " is damaged on the tape (see list)");
    if (!extractor.written)
        return fail(tool, extractor.problem);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    host_files_tool = tool;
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
