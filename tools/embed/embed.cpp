// Turns a binary file into a C++ source that defines it as a byte array:
//   kavrel-embed SYMBOL INPUT OUTPUT.cpp
// The output declares `extern const unsigned char SYMBOL[]` and
// `extern const std::size_t SYMBOL_size`.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "kavrel_version.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: kavrel-embed SYMBOL INPUT OUTPUT.cpp\n" KAVREL_VERSION_LINE, stderr);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kavrel-embed: cannot read %s\n", argv[2]);
        return 1;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::FILE* out = std::fopen(argv[3], "w");
    if (!out) {
        std::fprintf(stderr, "kavrel-embed: cannot write %s\n", argv[3]);
        return 1;
    }
    std::fprintf(out, "#include <cstddef>\nextern const unsigned char %s[];\nextern const std::size_t %s_size;\n", argv[1], argv[1]);
    std::fprintf(out, "alignas(4) const unsigned char %s[] = {", argv[1]);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(out, "%s%u,", i % 24 == 0 ? "\n" : "", bytes[i]);
    if (bytes.empty())
        std::fprintf(out, "0");
    std::fprintf(out, "\n};\nconst std::size_t %s_size = %zu;\n", argv[1], bytes.size());
    return std::fclose(out) == 0 ? 0 : 1;
}
