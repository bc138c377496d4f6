// kavrel-asm: assembles a 6809 source file into a raw image.
#include <string>
#include <vector>

#include "kavrel_version.h"
#include "tools/asm/command.h"

namespace {

// Passes the command-line arguments and the help text to kavrel_asm_command and returns its result
// as the exit status; argument parsing and assembly are reached only through that call.
const char usage_text[] =
    "usage: kavrel-asm SOURCE -o OUT [--base ADDR] [--size N] [--fill BYTE]\n"
    "                  [-I DIR]... [--list FILE] [--symbols FILE]\n"
    "\n"
    "  -o OUT          raw image to write\n"
    "  --base ADDR     first address of the image (default: lowest address written)\n"
    "  --size N        length of the image in bytes (default: up to the highest\n"
    "                  address written); bytes assembled outside the image are an error\n"
    "  --fill BYTE     value of the image bytes that nothing wrote (default $FF)\n"
    "  -I DIR          searched for INCLUDE files after the including file's folder\n"
    "  --list FILE     write the listing\n"
    "  --symbols FILE  write the symbol table, as \"name EQU $XXXX\" lines\n"
    "\n"
    "Numbers: $E000, 0xE000, 57344. Errors are printed as file:line: message;\n"
    "the exit status is 0 on success, 1 on assembly errors, 2 on bad usage.\n"
    "The source syntax and the directives are described in tools/asm/assembler.h.\n"
    KAVREL_VERSION_LINE;

}  // namespace

int main(int argc, char** argv) {
    // argv + 1 skips the program name, so "kavrel-asm a.asm -o a.bin" gives a vector of three
    // strings: a.asm, -o and a.bin. With no arguments both ends of the range meet and the vector
    // is empty.
    return kavrel_asm_command(std::vector<std::string>(argv + 1, argv + argc), usage_text);
}
