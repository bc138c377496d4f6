/*
 * Turns file names into the fixed, space-padded fields of a FileHeader and back into text. Parsing
 * splits at the last dot, checks lengths and then characters, and fills the header only after the
 * whole name has passed, so a refused name leaves it as it was. One character test decides both
 * what is refused and what the error message lists, so the two cannot disagree.
 */
#include "services/formats/names.h"

namespace {

bool name_character_allowed(char c, FileNameUse use)
{
    // Where char is signed, bytes from 128 up are negative and fall to the first test; where it is
    // unsigned, the second one catches them.
    if (c <= ' ' || c >= 127 || c == '.')
        return false;
    return use == FileNameUse::existing_file || (c != ':' && c != '"');
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// "letters, digits and ! # $ ... (no space, '.', ...)": the characters a
// name may hold, and the printable ones it may not.
std::string allowed_characters(FileNameUse use)
{
    std::string signs, refused = "space";
    for (char c = '!'; c < 127; ++c) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            continue;
        if (name_character_allowed(c, use))
            signs += std::string(signs.empty() ? "" : " ") + c;
        else
            refused += std::string(", '") + c + "'";
    }
    // The dot is refused for either use, so there is at least one ", " to replace: "space, '.'"
    // becomes "space or '.'".
    const std::size_t last = refused.rfind(", ");
    refused.replace(last, 2, " or ");
    return "letters, digits and " + signs + " (no " + refused + ")";
}

}  // namespace

bool parse_file_name(std::string_view text, FileHeader& header, std::string& problem, FileNameUse use)
{
    // "A.B.C" gives the name "A.B", whose inner dot the character check then refuses; "NAME" and
    // "NAME." both give an empty extension.
    const std::size_t dot = text.rfind('.');
    const std::string_view name = text.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    if (name.empty() || name.size() > file_name_length) {
        problem = "a file name has 1 to 8 characters before the dot: \"" + std::string(text) + "\"";
        return false;
    }
    if (extension.size() > file_extension_length) {
        problem = "a file extension has at most 3 characters: \"" + std::string(text) + "\"";
        return false;
    }
    const struct {
        std::string_view characters;
        const char* what;
    } parts[] = {{name, "name"}, {extension, "extension"}};
    for (const auto& part : parts)
        for (char c : part.characters)
            if (!name_character_allowed(c, use)) {
                problem = std::string("a file ") + part.what + " holds only " + allowed_characters(use) + ": \"" +
                          std::string(text) + "\"";
                return false;
            }
    // The file type and mode are not touched here; they stay as the caller set them.
    header.name.fill(' ');
    header.extension.fill(' ');
    // Bounded by both sizes (checked above), which also keeps GCC's
    // overflow analysis quiet at -O3.
    for (std::size_t i = 0; i < name.size() && i < header.name.size(); ++i)
        header.name[i] = upper(name[i]);
    for (std::size_t i = 0; i < extension.size() && i < header.extension.size(); ++i)
        header.extension[i] = upper(extension[i]);
    return true;
}

std::string file_name_text(const FileHeader& header)
{
    auto trimmed = [](const char* p, std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(p[i]);
            s += c >= ' ' && c < 127 ? static_cast<char>(c) : '?';
        }
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    };
    std::string text = trimmed(header.name.data(), header.name.size());
    const std::string extension = trimmed(header.extension.data(), header.extension.size());
    if (!extension.empty())
        text += "." + extension;
    return text;
}
