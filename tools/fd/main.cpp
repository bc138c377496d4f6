// kavrel-fd: makes and formats disk images (".fd") in the layout the format
// service writes, and adds, lists, extracts and deletes files on their faces.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kavrel_version.h"
#include "services/formats/disk.h"
#include "tools/media/host_files.h"
#include "tools/media/tool_support.h"

namespace {

// Runs one of five commands on a disk image, which is a run of equal-sized faces held in memory as
// one byte vector. Each command first takes its options out of the argument vector, so that the
// image name stays at index 2 and the remaining arguments can be found by position. Commands that
// change a face work on a view into the loaded image and write the whole image back only after the
// change has succeeded. Listing keeps going past damaged files and reports them in its exit
// status.
constexpr const char* tool = "kavrel-fd";

const char* const usage =
    "usage: kavrel-fd format IMAGE.fd [--faces N]     new image of N formatted faces (1..4, default 1)\n"
    "       kavrel-fd format IMAGE.fd --face U        format face U (0..3) of an image, extending it if needed\n"
    "       kavrel-fd add IMAGE.fd [--face U] FILE-OPTIONS [--comment TEXT] [--date DD-MM-YY|none]\n"
    "       kavrel-fd list IMAGE.fd [--face U]\n"
    "       kavrel-fd extract IMAGE.fd [--face U] NAME.EXT OUT [--text]  (--text: CR and CR LF line ends become LF)\n"
    "       kavrel-fd delete IMAGE.fd [--face U] NAME.EXT\n"
    "FILE-OPTIONS:\n"
    "  --name NAME.EXT            file name (8 + 3 characters, no space . : or \")\n"
    "  BINARY@ADDRESS ...         machine code: the bytes of BINARY loaded at ADDRESS\n"
    "  --start ADDRESS            start address (default: the first segment's address)\n"
    "  --raw FILE                 or the file's content as it is (type data)\n"
    "  --listing FILE             or a host text file as a BASIC listing (type basic, mode text)\n"
    "  --text FILE                or a host text file as a data file (type data, mode text)\n"
    "  --type basic|data|code|N   file type (default code, or data with --raw)\n"
    "  --mode binary|text         (default binary)\n"
    "The date defaults to today's. Addresses are $1A2B, 0x1A2B or decimal.\n"
    KAVREL_VERSION_LINE;

// Takes "--face U" out of the arguments; -1 when absent.
bool take_face(std::vector<std::string>& args, int& face, std::string& problem)
{
    face = -1;
    // The option may stand anywhere, since its two strings are removed: "list a.fd --face 2"
    // shrinks from five strings, program name included, to three. Only the first --face is taken;
    // a second one stays in args.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--face")
            continue;
        long number = 0;
        if (i + 1 >= args.size()) {
            problem = "--face needs a value";
            return false;
        }
        if (!parse_number(args[i + 1], disk_units - 1, number, problem))
            return false;
        face = static_cast<int>(number);
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        return true;
    }
    return true;
}

// The division drops an incomplete face at the end, so two and a half faces count as 2.
int whole_faces(const Bytes& image) { return static_cast<int>(image.size() / disk_face_size); }

// Loads an image and checks that face `face` is all there.
bool load_face(const std::string& path, int face, Bytes& image, std::string& problem)
{
    if (!read_image_file(path, image, problem, disk_image_limit, "the largest disk image"))
        return false;
    // The face must already be 0 or more, because -1 would pass this test; callers turn an absent
    // --face into 0 first.
    if (face >= whole_faces(image)) {
        problem = path + " holds " + std::to_string(whole_faces(image)) + " whole faces; face " +
                  std::to_string(face) + " is not all there";
        return false;
    }
    return true;
}

// Returns a view, not a copy: writes through it change image. The image must contain the whole
// face, and resizing it can leave the view dangling.
std::span<uint8_t> face_of(Bytes& image, int face)
{
    return std::span<uint8_t>(image).subspan(static_cast<std::size_t>(face * disk_face_size),
                                             static_cast<std::size_t>(disk_face_size));
}

int format(std::vector<std::string>& args)
{
    int face = -1;
    std::string problem;
    if (!take_face(args, face, problem))
        return fail(tool, problem);
    long faces = 1;
    // Five strings are the program, the command, the image, --faces and its value. Any --face pair
    // has already been removed, so giving both options is still recognised here.
    if (args.size() == 5 && args[3] == "--faces") {
        if (face >= 0)
            return fail(tool, "give either --faces or --face");
        // Zero gets through parse_number, which sets only an upper limit here. In that case
        // problem is still empty and the message about 1 to 4 faces is used.
        if (!parse_number(args[4], disk_units, faces, problem) || faces < 1)
            return fail(tool, problem.empty() ? "an image has 1 to 4 faces" : problem);
    } else if (args.size() != 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    const Bytes formatted = formatted_face();
    Bytes image;
    // Without --face the image is built from nothing and an existing file is never read, so its
    // old content is replaced as a whole.
    if (face < 0) {
        for (long f = 0; f < faces; ++f)
            image.insert(image.end(), formatted.begin(), formatted.end());
    } else {
        // Like the format service: the other faces are kept, a missing face
        // is made.
        if (!read_image_file(args[2], image, problem, disk_image_limit, "the largest disk image")) {
            // A read failure is acceptable only when there is no file yet. Going on with an
            // existing one would overwrite faces that could not be read.
            if (std::filesystem::exists(args[2]))
                return fail(tool, problem);  // a file that is there but unreadable is left alone
            image.clear();
        }
        // The image grows when needed but never shrinks. Formatting face 2 of a one-face image
        // makes it three faces long, and face 1 in between is only zero bytes, not a formatted
        // face.
        image.resize(std::max(image.size(), static_cast<std::size_t>((face + 1) * disk_face_size)));
        std::copy(formatted.begin(), formatted.end(), face_of(image, face).begin());
    }
    if (!write_host_file(args[2], image, problem))
        return fail(tool, problem);
    return 0;
}

int add(std::vector<std::string>& args)
{
    int face = 0;
    std::string problem;
    if (!take_face(args, face, problem))
        return fail(tool, problem);
    // An absent --face arrives as -1 and means face 0 here, unlike in list, where it selects all
    // whole faces.
    face = std::max(face, 0);
    FileOptions options;
    Bytes image;
    // The file options start at index 3, after the program, the command and the image name. They
    // are parsed before the image is loaded, so a mistake in them is reported first.
    if (!parse_file_options(args, 3, true, options, problem) || !load_face(args[2], face, image, problem))
        return fail(tool, problem);
    DirectoryEntry entry;
    entry.header = options.header;
    entry.comment = options.comment;
    entry.date = options.date;
    // The || stops at the first failure, so a file that could not be added leaves the image on the
    // host as it was.
    if (!add_disk_file(face_of(image, face), entry, options.content, problem) ||
        !write_host_file(args[2], image, problem))
        return fail(tool, problem);
    return 0;
}

int list_face(ByteView face, int unit)
{
    std::vector<DirectoryEntry> entries;
    std::string problem;
    list_directory(face, entries, problem);
    std::printf("face %d: %zu files, %d free blocks of 2048 bytes\n", unit, entries.size(), free_blocks(face));
    int status = 0;
    for (const DirectoryEntry& entry : entries) {
        Bytes content;
        // The content is read even though only its length is printed for most types, because this
        // also shows whether the file can be read at all. A failure marks this entry and the
        // listing goes on.
        const bool readable = read_disk_file(face, entry, content, problem);
        std::string comment(entry.comment.begin(), entry.comment.end());
        while (!comment.empty() && comment.back() == ' ')
            comment.pop_back();
        // Comment bytes outside printable ASCII become '?' so they can't upset the terminal. Bytes
        // above $7F are caught whether char is signed (below ' ') or unsigned (above '~').
        for (char& c : comment)
            if (c < ' ' || c > '~')
                c = '?';
        std::printf("  %-12s type %-5s mode %-6s ", file_name_text(entry.header).c_str(),
                    file_type_label(entry.header.file_type).c_str(), file_mode_label(entry.header.mode).c_str());
        // Both branches print 13 characters, which keeps the block column aligned when the length
        // is unknown.
        if (readable)
            std::printf("%7zu bytes", content.size());
        else
            std::printf("%7s      ", "?");
        std::printf("  block %3d  %02d-%02d-%02d  \"%s\"\n", entry.first_block, entry.date[0], entry.date[1],
                    entry.date[2], comment.c_str());
        if (!readable) {
            std::printf("    problem: %s\n", problem.c_str());
            status = 1;
        } else if (entry.header.file_type == file_type_machine_code) {
            std::printf("%s", describe_machine_code(content, "    ").c_str());
        }
    }
    // What add and delete would refuse the face for: cross-linked files,
    // chains into the directory track, a bad allocation table.
    for (const std::string& fault : face_faults(face)) {
        std::printf("  problem: %s\n", fault.c_str());
        status = 1;
    }
    return status;
}

int list(std::vector<std::string>& args)
{
    int face = -1;
    std::string problem;
    if (!take_face(args, face, problem))
        return fail(tool, problem);
    if (args.size() != 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    Bytes image;
    if (!read_image_file(args[2], image, problem, disk_image_limit, "the largest disk image"))
        return fail(tool, problem);
    const int faces = whole_faces(image);
    std::printf("%s: %zu bytes, %d whole faces\n", args[2].c_str(), image.size(), faces);
    int status = 0;
    // Leftover bytes are reported and set the status to 1, but the whole faces before them are
    // still listed.
    if (image.size() % disk_face_size != 0) {
        std::printf("problem: %zu bytes after the last whole face\n",
                    static_cast<std::size_t>(image.size() % disk_face_size));
        status = 1;
    }
    // With no --face the value is -1 and passes, even for an image without a single whole face;
    // the loop below then prints nothing.
    if (face >= faces)
        return fail(tool, "face " + std::to_string(face) + " is not all there");
    // The statuses are combined with |=, so a good face after a faulty one does not reset the
    // result to 0.
    for (int f = 0; f < faces; ++f)
        if (face < 0 || face == f)
            status |= list_face(face_of(image, f), f);
    return status;
}

int extract(std::vector<std::string>& args)
{
    int face = 0;
    std::string problem;
    // Both options are taken out before the count below, so they may stand anywhere; what remains
    // is the program, the command, the image, the file name and the output.
    const bool text = take_flag(args, "--text");
    if (!take_face(args, face, problem))
        return fail(tool, problem);
    face = std::max(face, 0);
    if (args.size() != 5) {
        std::fputs(usage, stderr);
        return 2;
    }
    // Checked before anything is written, since the extracted file would otherwise replace the
    // disk image it came from.
    if (same_host_file(args[2], args[4]))
        return fail(tool, "the output " + args[4] + " is the image itself");
    FileHeader header;
    Bytes image, content;
    DirectoryEntry entry;
    // Each step needs the result of an earlier one: the parsed name and the loaded face give the
    // directory entry, and the entry gives the content. The output is written last, so a failure
    // before that leaves an existing output file untouched.
    if (!parse_file_name(args[3], header, problem, FileNameUse::existing_file) ||
        !load_face(args[2], face, image, problem) ||
        !find_disk_file(face_of(image, face), header, entry, problem) ||
        !read_disk_file(face_of(image, face), entry, content, problem) ||
        !write_host_file(args[4], text ? machine_text_to_host(content) : content, problem))
        return fail(tool, problem);
    return 0;
}

int remove(std::vector<std::string>& args)
{
    int face = 0;
    std::string problem;
    if (!take_face(args, face, problem))
        return fail(tool, problem);
    face = std::max(face, 0);
    if (args.size() != 4) {
        std::fputs(usage, stderr);
        return 2;
    }
    FileHeader header;
    Bytes image;
    // The deletion happens in memory, and the image is written back only if it succeeded; a name
    // that can't be deleted leaves the host file unchanged.
    if (!parse_file_name(args[3], header, problem, FileNameUse::existing_file) ||
        !load_face(args[2], face, image, problem) ||
        !delete_disk_file(face_of(image, face), header, problem) || !write_host_file(args[2], image, problem))
        return fail(tool, problem);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    host_files_tool = tool;
    // The program name is kept, so the command is at index 1 and the image at index 2 in the
    // functions above.
    std::vector<std::string> args(argv, argv + argc);
    const std::string command = args.size() > 1 ? args[1] : "";
    // Too few arguments and unknown commands both fall through to the usage text and status 2.
    // "kavrel-fd list" alone has two strings and ends there.
    if (args.size() >= 3) {
        if (command == "format")
            return format(args);
        if (command == "add")
            return add(args);
        if (command == "list")
            return list(args);
        if (command == "extract")
            return extract(args);
        if (command == "delete")
            return remove(args);
    }
    std::fputs(usage, stderr);
    return 2;
}
