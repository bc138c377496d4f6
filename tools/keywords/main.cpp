// kavrel-keywords: makes BASIC's keyword lists from the one table
// (firmware/basic/keywords.tbl): the token values, the keyword texts and
// the tokenizer's first-letter index, the handler tables, and a C++ header
// of the same keywords for the tests. The table's own comment says what a
// row holds; this tool refuses a table that breaks its rules.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kavrel_version.h"

namespace {

const char* const usage =
    "usage: kavrel-keywords TABLE OUTDIR\n"
    "  reads the keyword table TABLE (firmware/basic/keywords.tbl) and writes\n"
    "  into OUTDIR: keyword_tokens.inc, keyword_texts.inc, keyword_handlers.inc\n"
    "  and basic_keywords.h.\n"
    KAVREL_VERSION_LINE;

constexpr int token_first = 0x90;     // stmt and word tokens: below are characters
constexpr int function_first = 0x80;  // after TOK_PREFIX
constexpr int token_prefix = 0xFF;
constexpr int token_max = 0xFE;       // the last value a token may take
constexpr int text_max = 15;
constexpr char apostrophe = '\'';     // the one keyword that is not a word (the tokenizer takes it by itself)

enum class Kind { statement, word, function };

struct Keyword {
    Kind kind = Kind::statement;
    int token = 0;
    std::string name;
    std::string text;
    std::string handler;
    int bank = 0;
    int line = 0;
};

std::string table_path;

bool fail(int line, const std::string& message)
{
    std::fprintf(stderr, "%s:%d: %s\n", table_path.c_str(), line, message.c_str());
    return false;
}

std::string hex(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "$%02X", value & 0xFF);
    return text;
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool is_name(const std::string& text)
{
    if (text.empty() || !std::isupper(static_cast<unsigned char>(text[0])))
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_'; });
}

bool is_label(const std::string& text)
{
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// One row: kind token name "text" [handler [bank]].
bool parse_row(const std::string& row, int line, Keyword& k)
{
    std::istringstream in(row);
    std::string kind, token;
    in >> kind >> token >> k.name;
    k.line = line;
    if (kind == "stmt")
        k.kind = Kind::statement;
    else if (kind == "word")
        k.kind = Kind::word;
    else if (kind == "func")
        k.kind = Kind::function;
    else
        return fail(line, "the kind is stmt, word or func, not '" + kind + "'");
    if (token.size() != 3 || token[0] != '$' || !std::isxdigit(static_cast<unsigned char>(token[1])) ||
        !std::isxdigit(static_cast<unsigned char>(token[2])))
        return fail(line, "a token is written $XX");
    k.token = std::stoi(token.substr(1), nullptr, 16);
    const int first = k.kind == Kind::function ? function_first : token_first;
    if (k.token < first || k.token > token_max)
        return fail(line, "token " + token + " is outside " + hex(first) + ".." + hex(token_max));
    if (!is_name(k.name))
        return fail(line, "a name is capitals, digits and _");
    in >> std::ws;
    if (in.get() != '"')
        return fail(line, "the text is written in double quotes");
    std::getline(in, k.text, '"');
    if (in.eof())
        return fail(line, "the text has no closing quote");
    if (k.text.empty() || static_cast<int>(k.text.size()) > text_max)
        return fail(line, "a text has 1 to " + std::to_string(text_max) + " characters");
    for (const char c : k.text)
        if (c <= ' ' || c > '~' || std::islower(static_cast<unsigned char>(c)) || c == '"')
            return fail(line, "a text is printable capitals, digits and signs");
    if (k.text[0] == apostrophe ? k.text.size() != 1 : !std::isupper(static_cast<unsigned char>(k.text[0])))
        return fail(line, "a text starts with a letter (or is the apostrophe alone)");
    if (std::isupper(static_cast<unsigned char>(k.text[0])) && k.text.size() < 2)
        return fail(line, "a text that starts with a letter has two characters or more");
    in >> k.handler;
    std::string bank;
    in >> bank;
    std::string extra;
    if (in >> extra)
        return fail(line, "too many columns");
    if (k.kind == Kind::word ? !k.handler.empty() : !is_label(k.handler))
        return fail(line, k.kind == Kind::word ? "a word has no handler" : "a stmt or func has a handler label");
    if (!bank.empty()) {
        if (bank != "0" && bank != "1" && bank != "2")
            return fail(line, "the bank is 0, 1 or 2");
        k.bank = bank[0] - '0';
        if (k.kind != Kind::statement && k.bank != 0)
            return fail(line, "only a statement's handler may be in bank 1 or 2");
    }
    return true;
}

bool read_table(const std::string& path, std::vector<Keyword>& keywords)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "kavrel-keywords: cannot read %s\n", path.c_str());
        return false;
    }
    std::string row;
    for (int line = 1; std::getline(in, row); ++line) {
        const auto start = row.find_first_not_of(" \t\r");
        if (start == std::string::npos || row[start] == '#')
            continue;
        Keyword k;
        if (!parse_row(row, line, k))
            return false;
        keywords.push_back(k);
    }
    // Tokens of each range in one run from its first value, each given once;
    // names unique in each range; texts unique but for a func that shares a
    // stmt's or word's text (the stmt or word is stored for both).
    std::sort(keywords.begin(), keywords.end(), [](const Keyword& a, const Keyword& b) {
        const bool af = a.kind == Kind::function, bf = b.kind == Kind::function;
        return af != bf ? bf : a.token < b.token;
    });
    std::set<std::string> names[2], texts[2];
    int next[2] = {token_first, function_first};
    for (const Keyword& k : keywords) {
        const int range = k.kind == Kind::function ? 1 : 0;
        if (k.token != next[range])
            return fail(k.line, k.token < next[range] ? "token " + hex(k.token) + " is given twice"
                                                      : "no keyword has token " + hex(next[range]));
        ++next[range];
        if (!names[range].insert(k.name).second)
            return fail(k.line, "the name " + k.name + " is given twice");
        if (!texts[range].insert(k.text).second)
            return fail(k.line, "the text \"" + k.text + "\" is given twice");
    }
    if (next[0] == token_first)
        return fail(0, "the table has no statement");
    if (keywords.front().kind != Kind::statement)
        return fail(keywords.front().line, "the first token is a statement's");
    return true;
}

bool write_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "kavrel-keywords: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

std::string pad(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    else
        text += ' ';
    return text;
}

std::string symbol(const Keyword& k) { return (k.kind == Kind::function ? "FN_" : "TOK_") + k.name; }

std::string quoted_for_asm(const std::string& text) { return std::to_string(text.size()) + ",\"" + text + "\""; }

const char* const made_asm = "* Made from firmware/basic/keywords.tbl by kavrel-keywords: do not edit.\n";

std::string tokens_inc(const std::vector<Keyword>& keywords)
{
    std::string out = made_asm;
    out += "* The token of each keyword (a function is stored as TOK_PREFIX, then\n"
           "* its FN_ value), and the bounds of each range.\n";
    out += pad("TOK_FIRST", 16) + "EQU " + hex(token_first) + "\n";
    out += pad("TOK_PREFIX", 16) + "EQU " + hex(token_prefix) + "\n";
    out += pad("FN_FIRST", 16) + "EQU " + hex(function_first) + "\n";
    int last_statement = 0, last_token = 0, last_function = 0;
    for (const Keyword& k : keywords) {
        out += pad(symbol(k), 16) + "EQU " + hex(k.token) + "         ; " + k.text + "\n";
        if (k.kind == Kind::statement)
            last_statement = k.token;
        if (k.kind == Kind::function)
            last_function = k.token;
        else
            last_token = k.token;
    }
    out += "* The highest statement token: the dispatcher's table runs from TOK_FIRST\n"
           "* to it.\n";
    out += pad("TOK_LAST_STMT", 16) + "EQU " + hex(last_statement) + "\n";
    out += pad("TOK_LAST", 16) + "EQU " + hex(last_token) + "\n";
    out += pad("FN_LAST", 16) + "EQU " + hex(last_function) + "\n";
    return out;
}

// A function whose text a stmt or word has too is never stored: the
// tokenizer takes the stmt or word, which the evaluator also takes as the
// function. Its entry stays in the texts (the lister's order) but not in
// the index.
bool shadowed(const Keyword& k, const std::vector<Keyword>& keywords)
{
    return k.kind == Kind::function && std::any_of(keywords.begin(), keywords.end(), [&](const Keyword& o) {
               return o.kind != Kind::function && o.text == k.text;
           });
}

std::string texts_inc(const std::vector<Keyword>& keywords)
{
    std::string out = made_asm;
    out += "* The keyword texts in token order, each its length then its text;\n"
           "* kw_words from TOK_FIRST, kw_functions from FN_FIRST, each ended by a\n"
           "* 0 byte. The lister counts its way to a token's text.\n";
    bool functions = false;
    out += "kw_words\n";
    for (const Keyword& k : keywords) {
        if (k.kind == Kind::function && !functions) {
            out += "        FCB 0\nkw_functions\n";
            functions = true;
        }
        out += "." + lower(k.name) + "\n        " + pad("FCB " + quoted_for_asm(k.text), 20) + "; " + hex(k.token) + "\n";
    }
    out += "        FCB 0\n\n";
    out += "* The tokenizer's index: for each first letter, A to Z, its keywords,\n"
           "* longest first, and of the same length a statement or word before a\n"
           "* function, so that the first that matches at a place is the one to\n"
           "* take. An entry is the keyword's text (its length first) and its token\n"
           "* as TK_TOKEN holds it (a token and 0, or TOK_PREFIX and a function); a\n"
           "* list ends with a 0 word. The apostrophe is not in it.\n";
    out += pad("TK_GROUPS", 16) + "EQU 26          ; A to Z\ntk_index\n";
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        out += "        FDB ." + std::string(1, static_cast<char>(std::tolower(letter))) + "\n";
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::vector<const Keyword*> group;
        for (const Keyword& k : keywords)
            if (k.text[0] == letter && !shadowed(k, keywords))
                group.push_back(&k);
        std::stable_sort(group.begin(), group.end(), [](const Keyword* a, const Keyword* b) {
            if (a->text.size() != b->text.size())
                return a->text.size() > b->text.size();
            return (a->kind != Kind::function) && (b->kind == Kind::function);
        });
        out += "." + std::string(1, static_cast<char>(std::tolower(letter))) + "\n";
        for (const Keyword* k : group) {
            const bool fn = k->kind == Kind::function;
            out += "        " + pad("FDB " + std::string(fn ? "kw_functions." : "kw_words.") + lower(k->name), 32) + "; " +
                   k->text + "\n";
            out += "        FCB " + (fn ? "TOK_PREFIX," + symbol(*k) : symbol(*k) + ",0") + "\n";
        }
        out += "        FDB 0\n";
    }
    return out;
}

std::string far_stub(const Keyword& k) { return "kw_far_" + lower(k.name); }

std::string handlers_inc(const std::vector<Keyword>& keywords)
{
    std::map<int, const Keyword*> statements;
    std::vector<const Keyword*> functions;
    int last_statement = token_first;
    for (const Keyword& k : keywords) {
        if (k.kind == Kind::function)
            functions.push_back(&k);
        else if (k.kind == Kind::statement) {
            statements[k.token] = &k;
            last_statement = k.token;
        }
    }
    std::string out = made_asm;
    out += "* The dispatcher's table: a handler for each token from TOK_FIRST to\n"
           "* TOK_LAST_STMT (stmt_word for a word among them), and the evaluator's:\n"
           "* one for each function from FN_FIRST to FN_LAST.\n";
    out += "stmt_table\n";
    bool word_slot = false;
    for (int token = token_first; token <= last_statement; ++token) {
        const auto found = statements.find(token);
        std::string handler = "stmt_word";
        if (found == statements.end())
            word_slot = true;
        else
            handler = found->second->bank == 0 ? found->second->handler : far_stub(*found->second);
        out += "        " + pad("FDB " + handler, 32) + "; " + hex(token) +
               (found == statements.end() ? "" : " " + found->second->text) + "\n";
    }
    out += "        ASSERT *-stmt_table==2*(TOK_LAST_STMT-TOK_FIRST+1)\n";
    out += "fn_table\n";
    for (const Keyword* k : functions)
        out += "        " + pad("FDB " + k->handler, 32) + "; " + hex(k->token) + " " + k->text + "\n";
    out += "        ASSERT *-fn_table==2*(FN_LAST-FN_FIRST+1)\n";
    for (const auto& [token, k] : statements) {
        if (k->bank == 0)
            continue;
        out += "* " + k->text + ", in bank " + std::to_string(k->bank) + "\n";
        out += far_stub(*k) + "\n        JSR FAR" + std::to_string(k->bank) + "\n        FDB " + k->handler +
               "\n        JMP far_error\n";
    }
    if (word_slot)
        out += "* A word where a statement starts: as after the highest statement token.\n"
               "stmt_word\n        LEAS 2,S\n        LDB -1,Y\n        JMP stmt_other\n";
    return out;
}

std::string cpp_text(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string keywords_h(const std::vector<Keyword>& keywords)
{
    std::string out = "// Made from firmware/basic/keywords.tbl by kavrel-keywords: do not edit.\n#pragma once\n\n"
                      "#include <cstdint>\n\nnamespace basic_keywords {\n\n"
                      "enum class Kind { statement, word, function };\n\n"
                      "struct Keyword {\n    Kind kind;\n    uint8_t token;  // a function is stored as token_prefix, then this\n"
                      "    const char* name;\n    const char* text;\n    bool stored;  // false: a statement or word of the same text is stored instead\n};\n\n";
    out += "inline constexpr uint8_t token_first = " + std::to_string(token_first) + ";\n";
    out += "inline constexpr uint8_t token_prefix = " + std::to_string(token_prefix) + ";\n";
    out += "inline constexpr uint8_t function_first = " + std::to_string(function_first) + ";\n\n";
    out += "// Statements and words in token order, then functions in token order.\ninline constexpr Keyword keywords[] = {\n";
    for (const Keyword& k : keywords) {
        const char* kind = k.kind == Kind::statement ? "Kind::statement" : k.kind == Kind::word ? "Kind::word" : "Kind::function";
        out += "    {" + std::string(kind) + ", " + std::to_string(k.token) + ", " + cpp_text(k.name) + ", " + cpp_text(k.text) + ", " +
               (shadowed(k, keywords) ? "false" : "true") + "},\n";
    }
    out += "};\n\n}  // namespace basic_keywords\n";
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    table_path = argv[1];
    const std::string dir = argv[2];
    std::vector<Keyword> keywords;
    if (!read_table(table_path, keywords))
        return 1;
    const bool written = write_file(dir + "/keyword_tokens.inc", tokens_inc(keywords)) &&
                         write_file(dir + "/keyword_texts.inc", texts_inc(keywords)) &&
                         write_file(dir + "/keyword_handlers.inc", handlers_inc(keywords)) &&
                         write_file(dir + "/basic_keywords.h", keywords_h(keywords));
    return written ? 0 : 1;
}
