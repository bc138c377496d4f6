// The assembler proper: reading the source with its includes, the passes,
// the directives and the encoding of every instruction.
#include "tools/asm/assembler.h"

#include <algorithm>
#include <cstring>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "cpu6809/opcode_table.h"
#include "tools/asm/asm_internal.h"

namespace asm6809 {
namespace {

namespace fs = std::filesystem;

// Mnemonic -> opcode_table index for each addressing mode (-1: none).
struct Operation {
    // The array index is the addressing mode. The value is an opcode_table index from 0 to 767,
    // whose upper part selects the prefix byte (see opcode).
    std::array<int16_t, 15> opcode;
};

// Turns opcode_table round, from opcode to mnemonic, on the first call. The table never changes
// afterwards, so statements can keep pointers into it.
const std::map<std::string, Operation, std::less<>>& operations() {
    static const std::map<std::string, Operation, std::less<>> table = [] {
        std::map<std::string, Operation, std::less<>> m;
        for (int i = 0; i < 768; ++i) {
            // Entries without a mnemonic, or with a mode outside the 15 array slots, describe
            // nothing that can be written in a source.
            const OpcodeEntry& e = opcode_table[i];
            // $01 is listed as BRN too; BRN is assembled as $21.
            if (e.mnemonic == 0 || e.mode >= 15 || i == 0x01) continue;
            auto [it, inserted] = m.try_emplace(mnemonic_table[e.mnemonic]);
            // A new Operation starts with zeros, and 0 is a valid table index, so the slots are
            // set to -1 before the first one is filled.
            if (inserted) it->second.opcode.fill(-1);
            // If two opcodes share a mnemonic and a mode, the higher index wins.
            it->second.opcode[e.mode] = static_cast<int16_t>(i);
        }
        const char* aliases[][2] = {{"LSL", "ASL"},   {"LSLA", "ASLA"}, {"LSLB", "ASLB"}, {"BHS", "BCC"},
                                    {"BLO", "BCS"},   {"LBHS", "LBCC"}, {"LBLO", "LBCS"}};
        // An alias gets a copy of the whole entry, so it has the same addressing modes as the name
        // it stands for. at() throws if that name is not in the table.
        for (auto& a : aliases) m[a[0]] = m.at(a[1]);
        return m;
    }();
    return table;
}

enum Directive {
    NOT_DIRECTIVE,
    D_ORG,
    D_EQU,
    D_FCB,
    D_FDB,
    D_FCC,
    D_RMB,
    D_FILL,
    D_INCLUDE,
    D_AT,
    D_SETDP,
    D_ASSERT,
    D_END,
};

// Expects the name in upper case. The sign = is a second spelling of EQU.
Directive directive_of(std::string_view upper_name) {
    static const std::map<std::string, Directive, std::less<>> table = {
        {"ORG", D_ORG},   {"EQU", D_EQU},         {"=", D_EQU}, {"FCB", D_FCB},     {"FDB", D_FDB},
        {"FCC", D_FCC},   {"RMB", D_RMB},         {"FILL", D_FILL}, {"INCLUDE", D_INCLUDE},
        {"AT", D_AT},     {"SETDP", D_SETDP},     {"ASSERT", D_ASSERT}, {"END", D_END},
    };
    auto it = table.find(upper_name);
    return it == table.end() ? NOT_DIRECTIVE : it->second;
}

// parse_line uses this to tell a label from an operation, and symbol_text to find the names that
// need a colon.
bool is_operation_name(std::string_view name) {
    std::string u = upper(name);
    return directive_of(u) != NOT_DIRECTIVE || operations().count(u) != 0;
}

// One source line, parsed once by the loader and then encoded anew in each pass. A plain comment
// or an empty line also becomes a Statement, so the listing shows it.
struct Statement {
    int file = 0;
    int line = 0;
    std::string text;     // the line as written
    std::string label;    // as written, may be local
    std::string op;       // upper case
    std::string operand;  // without its comment (FCC: as written)
    // Points into the table of operations(); null for directives, empty lines and bad lines.
    const Operation* operation = nullptr;
    Directive directive = NOT_DIRECTIVE;
    bool bad = false;  // the line could not be parsed (reported once)
};

using ErrorList = std::vector<std::pair<std::size_t, std::string>>;

// Shows the low 16 bits only, so -2 reads $FFFE.
std::string hex4(int64_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "$%04X", static_cast<unsigned>(v & 0xFFFF));
    return b;
}

// Negative values are shown in decimal and others in hexadecimal, so a byte range reads "-128 to
// $FF".
std::string range_text(int64_t v) {
    char b[32];
    if (v >= 0) std::snprintf(b, sizeof b, "$%llX", static_cast<unsigned long long>(v));
    else std::snprintf(b, sizeof b, "%lld", static_cast<long long>(v));
    return b;
}

// Splits the line into label, operation and operand. Returns an error
// message, or an empty string.
std::string parse_line(Statement& st) {
    std::string_view t = st.text;
    // A star makes a comment only in the first column; a semicolon may have blanks before it.
    if (t.empty() || t[0] == '*') return {};
    std::string_view tt = trim(t);
    if (tt.empty() || tt[0] == ';') return {};
    std::size_t pos = 0, n = t.size();
    auto skip = [&] {
        while (pos < n && std::isspace(static_cast<unsigned char>(t[pos]))) ++pos;
    };
    // Reads a name, or a single = as a word of its own. If neither is at pos it returns an empty
    // view and does not move.
    auto read_name = [&]() -> std::string_view {
        std::size_t start = pos;
        if (pos < n && (is_name_start(t[pos]) || t[pos] == '=')) {
            if (t[pos] == '=') return t.substr(pos++, 1);
            while (pos < n && is_name_char(t[pos])) ++pos;
        }
        return t.substr(start, pos - start);
    };
    bool column0 = !std::isspace(static_cast<unsigned char>(t[0]));
    skip();
    std::string_view first = read_name();
    if (first.empty()) return "expected a label or an operation";
    std::string_view op;
    // With a colon the name is a label even if it is also an operation: "BRN: NOP" defines BRN.
    if (pos < n && t[pos] == ':') {
        if (first == "=")
            return "'=' is no label name";
        st.label = std::string(first);
        ++pos;
        skip();
        op = read_name();
    } else {
        std::size_t after_first = pos;
        skip();
        bool first_is_op = first != "=" && is_operation_name(first);
        if (first == "=") {
            return "'=' needs a name before it";
        } else if (column0 && !first_is_op) {
            // A word in the first column that is no operation must be a label, so whatever follows
            // is read as the operation and reported if unknown.
            st.label = std::string(first);
            op = read_name();
        } else if (!first_is_op) {
            // An indented unknown word is a label only if an operation or = comes next. In "
            // count = 5" count is the label; in "  FOO 3" FOO is taken as the operation, so the
            // later message names it as unknown.
            std::size_t before_second = pos;
            std::string_view second = read_name();
            if (!second.empty() && (second == "=" || is_operation_name(second))) {
                st.label = std::string(first);
                op = second;
            } else {
                pos = before_second;
                op = first;
            }
        } else {
            // The word itself is the operation, so pos goes back to the end of it and the operand
            // is read from there.
            pos = after_first;
            op = first;
        }
    }
    if (!st.label.empty()) {
        if (st.label == "." || st.label == "@") return "bad label '" + st.label + "'";
    }
    if (op.empty()) {
        // A line with only a label is valid and marks the current address. Only a comment may
        // follow it.
        skip();
        if (pos < n && t[pos] != ';') return "expected an operation, found '" + std::string(trim(t.substr(pos))) + "'";
        return {};
    }
    st.op = upper(op);
    std::string_view rest = trim(t.substr(pos));
    st.directive = directive_of(st.op);
    // FCC lets the source choose its delimiter, so a semicolon in the text cannot be recognised
    // here. fcc removes the comment once it has found the closing delimiter.
    if (st.directive == D_FCC) {
        st.operand = std::string(rest);
    } else {
        st.operand = std::string(strip_comment(rest));
    }
    if (st.directive == NOT_DIRECTIVE) {
        auto it = operations().find(st.op);
        if (it == operations().end()) return "unknown operation '" + std::string(op) + "'";
        st.operation = &it->second;
    }
    return {};
}

// Reading the sources ------------------------------------------------------

struct Loader {
    // The references lead into the Assembly that will run the passes, and the loader fills them
    // before the first pass. errors holds a statement index with each message, so file and line
    // can be added later.
    std::vector<std::string>& file_names;
    std::vector<Statement>& statements;
    ErrorList& errors;
    std::vector<std::string>& top_errors;
    const std::vector<std::string>& include_dirs;
    std::vector<fs::path> open_files;  // the include chain, canonical

    // Gives one spelling to each file, so that an include loop is found even when the paths are
    // written differently. If the file system reports an error, the path is only tidied as text.
    static fs::path canonical_of(const fs::path& p) {
        std::error_code ec;
        fs::path c = fs::weakly_canonical(p, ec);
        return ec ? p.lexically_normal() : c;
    }

    // Reads one file and, through include, the files it names, appending all lines to one flat
    // list in the order they are assembled. identity stays in open_files while the file is being
    // read.
    void load(std::string_view content, const std::string& display_name, const fs::path& identity) {
        int file = static_cast<int>(file_names.size());
        file_names.push_back(display_name);
        open_files.push_back(identity);
        // Relative includes are looked up from the directory of the file that contains them, not
        // from the first source.
        fs::path dir = fs::path(display_name).parent_path();
        std::size_t start = 0;
        int line = 0;
        while (start <= content.size()) {
            std::size_t end = content.find('\n', start);
            // The last line may lack its newline. If the text ends with one, as in "A\nB\n", start
            // equals the size after B and no empty third line is added.
            if (end == std::string_view::npos) {
                if (start == content.size()) break;
                end = content.size();
            }
            std::string_view text = content.substr(start, end - start);
            // Files with CR LF line ends are read as binary, so the CR is removed here.
            if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
            start = end + 1;
            ++line;
            Statement st;
            st.file = file;
            st.line = line;
            st.text = std::string(text);
            std::string error = parse_line(st);
            // The index is taken before the statement is stored, so errors in the line and in its
            // INCLUDE point to it.
            std::size_t index = statements.size();
            if (!error.empty()) {
                // Neither operation nor directive is kept, so the passes emit nothing for the
                // line. A label already read is still defined, which avoids a string of undefined
                // symbol errors.
                st.bad = true;
                st.operation = nullptr;
                st.directive = NOT_DIRECTIVE;
                errors.emplace_back(index, error);
            }
            Directive d = st.directive;
            // Copied because st is moved into the list next, and the list may be reallocated while
            // an included file adds its lines.
            std::string operand = st.operand;
            statements.push_back(std::move(st));
            if (d == D_INCLUDE) include(index, operand, dir);
            // END stops the file that contains it. In an included file, reading goes on after the
            // INCLUDE line of the parent.
            if (d == D_END) break;
        }
        open_files.pop_back();
    }

    void include(std::size_t index, std::string_view operand, const fs::path& dir) {
        std::string name(operand);
        // The name may stand in double quotes, single quotes or angle brackets, all looked up the
        // same way, or without any.
        if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'' || name.front() == '<')) {
            char close = name.front() == '<' ? '>' : name.front();
            if (name.back() != close) {
                errors.emplace_back(index, "INCLUDE: missing closing " + std::string(1, close));
                return;
            }
            name = name.substr(1, name.size() - 2);
        }
        if (name.empty()) {
            errors.emplace_back(index, "INCLUDE needs a file name");
            return;
        }
        std::vector<fs::path> candidates;
        fs::path p(name);
        if (p.is_absolute()) {
            candidates.push_back(p);
        } else {
            // The directory of the including file comes first, then include_dirs in their given
            // order. The first regular file found is used.
            candidates.push_back(dir / p);
            for (const std::string& d : include_dirs) candidates.push_back(fs::path(d) / p);
        }
        for (const fs::path& c : candidates) {
            std::error_code ec;
            if (!fs::is_regular_file(c, ec)) continue;
            fs::path identity = canonical_of(c);
            // Only the chain of files still open is compared, so including the same file twice in
            // a row is allowed and assembles it twice.
            if (std::find(open_files.begin(), open_files.end(), identity) != open_files.end()) {
                errors.emplace_back(index, "include loop: '" + name + "' is already being read");
                return;
            }
            std::ifstream in(c, std::ios::binary);
            std::stringstream buffer;
            buffer << in.rdbuf();
            // An empty file sets the failure flag of buffer and not of in, so it is accepted as an
            // include without lines.
            if (!in) {
                errors.emplace_back(index, "cannot read include file '" + c.string() + "'");
                return;
            }
            std::string content = buffer.str();
            load(content, c.lexically_normal().string(), identity);
            return;
        }
        errors.emplace_back(index, "include file '" + name + "' not found");
    }
};

// The passes -----------------------------------------------------------------

constexpr int max_passes = 40;
// From this pass on, choose_form no longer lets an operand shrink. Without it a program can swing
// for ever: a short form moves a label so that the long form is needed, which moves it back.
constexpr int grow_only_from_pass = 6;

// The byte owners' table of the assemblies run on this thread (one at a
// time: an assembly never starts another).
uint32_t* owner_table()
{
    // new without an initialiser leaves the entries undefined; run_pass clears them before use.
    thread_local std::unique_ptr<uint32_t[]> table{new uint32_t[65536]};
    return table.get();
}

// Holds one assembly from loaded statements to result. Each pass encodes all statements from
// address 0, using symbol values from this pass where they exist and from the previous one
// otherwise. When two passes give the same symbols, the values used for forward references were
// the final ones. The members under "Per pass" are shared by the methods, which work on the
// statement at index and leave its code in bytes.
struct Assembly {
    AsmResult& out;
    std::vector<std::string> file_names;
    std::vector<Statement> statements;
    ErrorList load_errors;
    std::vector<std::string> top_errors;

    // Per pass.
    ErrorList errors;
    // A forward reference finds its value in previous; current is filled as the pass meets the
    // definitions.
    std::map<std::string, int64_t> previous, current;
    std::map<std::string, std::size_t> defined_at;
    // The operand form chosen for each statement, where a higher number means a longer encoding.
    std::vector<uint8_t> previous_forms, forms;
    // statement index + 1 that wrote each byte (not initialised here: every
    // pass clears it). One table per thread, kept from one assembly to the
    // next: a fresh 256 KB table for each was most of the cost of
    // assembling a short text.
    uint32_t* owner = owner_table();
    bool grow_only = false;
    int64_t pc = 0;
    // The page set by SETDP, or -1 when none is given; direct addressing is then used only if the
    // source forces it or the operation has no extended mode.
    int dp_page = -1;
    // The last label that is not local. It is put before local names, so the same .loop can be
    // used again under another label.
    std::string scope;
    std::size_t index = 0;
    // The code of the current statement, not yet in memory. While it is built, pc is still the
    // address of its first byte, so branch code adds bytes.size() to find where it stands.
    std::vector<uint8_t> bytes;
    std::string listing;
    int last_listed_file = -1;

    explicit Assembly(AsmResult& r) : out(r) {}

    std::string where(std::size_t i) const {
        const Statement& st = statements[i];
        return file_names[st.file] + ":" + std::to_string(st.line);
    }

    void error(const std::string& message) {
        // An operand may be evaluated more than once for a statement, so an immediate repeat of a
        // message is dropped.
        if (!errors.empty() && errors.back().first == index && errors.back().second == message) return;
        errors.emplace_back(index, message);
    }

    std::string resolve(std::string_view name) const {
        // Under the label main, .loop becomes main.loop. Before the first label the scope is empty
        // and the name stays as written.
        if (!name.empty() && (name[0] == '.' || name[0] == '@')) return scope + std::string(name);
        return std::string(name);
    }

    // Static because ExpressionContext takes a plain function pointer; the Assembly comes back
    // through owner_ptr.
    static bool lookup(void* owner_ptr, std::string_view name, int64_t& value) {
        Assembly& a = *static_cast<Assembly*>(owner_ptr);
        std::string full = a.resolve(name);
        auto it = a.current.find(full);
        if (it != a.current.end()) {
            value = it->second;
            return true;
        }
        // Reached for names defined further down. In the first pass previous is empty, so such a
        // name counts as undefined; that error disappears when the next pass clears the list.
        it = a.previous.find(full);
        if (it != a.previous.end()) {
            value = it->second;
            return true;
        }
        return false;
    }

    // Evaluates; reports syntax errors and undefined names. Returns false on
    // a syntax error.
    bool value_of(std::string_view text, Value& v) {
        ExpressionContext context;
        context.lookup = &Assembly::lookup;
        context.owner = this;
        context.current_address = pc;
        std::string message;
        if (trim(text).empty()) {
            error("missing value");
            // The value is marked unknown so that range checks in the caller do not add a second
            // message for the same fault.
            v = Value{0, false};
            return false;
        }
        if (!evaluate(text, context, v, message)) {
            error(message);
            v = Value{0, false};
            return false;
        }
        // An undefined name is reported but still returns true, so callers must look at known
        // before they rely on the number.
        if (!v.known) error("undefined symbol '" + context.undefined + "'");
        return true;
    }

    bool in_range(const Value& v, int64_t lo, int64_t hi, const char* what) {
        // Unknown values pass, since value_of has already reported them.
        if (!v.known || (v.v >= lo && v.v <= hi)) return true;
        error(std::string(what) + " " + range_text(v.v) + " out of range (" + range_text(lo) + " to " +
              range_text(hi) + ")");
        return false;
    }

    // needed is the shortest form that fits now. In the growing passes the form of the previous
    // pass is a lower limit: if that pass used 2 and now 1 would do, 2 is kept.
    uint8_t choose_form(uint8_t needed) {
        uint8_t f = needed;
        if (grow_only && previous_forms[index] > f) f = previous_forms[index];
        forms[index] = f;
        return f;
    }

    void define(const std::string& name, int64_t value, bool address_label) {
        // The full name is built before the scope changes. Only a label that marks an address and
        // is not local opens a new scope; an EQU between two local labels leaves them in the same
        // one.
        std::string full = resolve(name);
        if (address_label && name[0] != '.' && name[0] != '@') scope = name;
        // defined_at is cleared for each pass, so a name found here was defined twice in this
        // pass. The first definition is kept.
        auto found = defined_at.find(full);
        if (found != defined_at.end()) {
            error("duplicate label '" + name + "' (first defined at " + where(found->second) + ")");
            return;
        }
        defined_at[full] = index;
        current[full] = value;
    }

    void put8(int64_t v) { bytes.push_back(static_cast<uint8_t>(v & 0xFF)); }
    void put16(int64_t v) {
        // The 6809 stores the high byte first: $1234 becomes 12 34, and -2 becomes FF FE.
        put8(v >> 8);
        put8(v);
    }

    // Copies the bytes of the statement to memory at pc and moves pc past them. Overlap and
    // running past $FFFF are each reported once per statement, not once per byte.
    void emit() {
        bool overlap_reported = false, past_end_reported = false;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            int64_t a = pc + static_cast<int64_t>(i);
            if (a > 0xFFFF) {
                if (!past_end_reported) error("code goes past $FFFF");
                past_end_reported = true;
                continue;
            }
            if (out.written[a] && !overlap_reported) {
                // owner stores the index plus one, so that 0 can mean nobody.
                error("overlap: " + hex4(a) + " was already written by " + where(owner[a] - 1));
                overlap_reported = true;
            }
            // On an overlap the later statement wins, both in memory and as the owner.
            out.written[a] = true;
            out.memory[a] = bytes[i];
            owner[a] = static_cast<uint32_t>(index + 1);
        }
        // pc also counts bytes that did not fit, so the statements after them report that they are
        // past the end too.
        pc += static_cast<int64_t>(bytes.size());
    }

    void run_pass(int pass) {
        errors.clear();
        current.clear();
        defined_at.clear();
        forms.assign(statements.size(), 0);
        // Before the first pass there are no earlier forms; the list still needs one entry per
        // statement, because choose_form reads it by index.
        if (previous_forms.size() != statements.size()) previous_forms.assign(statements.size(), 0);
        // Cleared with memset: these are 64 K entries each, cleared on every pass.
        std::memset(owner, 0, 65536 * sizeof owner[0]);
        std::memset(out.memory.data(), 0, out.memory.size());
        std::memset(out.written.data(), 0, out.written.size() * sizeof out.written[0]);
        grow_only = pass >= grow_only_from_pass;
        pc = 0;
        dp_page = -1;
        scope.clear();
        listing.clear();
        last_listed_file = -1;
        for (index = 0; index < statements.size(); ++index) {
            const Statement& st = statements[index];
            int64_t start = pc;
            bytes.clear();
            // A label on ORG or AT gets the address after the directive, on EQU the value of the
            // expression, and elsewhere the address where the statement begins.
            bool label_after = st.directive == D_ORG || st.directive == D_AT;
            bool label_is_value = st.directive == D_EQU;
            if (!st.label.empty() && !label_after && !label_is_value) define(st.label, pc, true);
            int64_t shown = -1;  // value shown in the listing instead of bytes
            if (st.operation) {
                encode_instruction(st);
            } else if (st.directive != NOT_DIRECTIVE) {
                shown = directive(st);
                if (!st.label.empty() && label_after) define(st.label, pc, true);
                // Both directives have moved pc already. For AT this goes back over the padding to
                // the old address; for ORG there are no bytes and start becomes the new address.
                if (st.directive == D_AT || st.directive == D_ORG) start = pc - static_cast<int64_t>(bytes.size());
            }
            if (st.directive == D_AT) {
                // The padding goes before the fixed address; the listing shows the address.
                int64_t fixed = pc;
                // With pc at $E010, "AT $E020" leaves 16 padding bytes and pc at $E020. pc is set
                // back so that emit writes them from $E010, and it ends at $E020 again. bytes is
                // then emptied, so the listing shows no padding.
                pc = start;
                emit();
                pc = fixed;
                start = fixed;
                bytes.clear();
            } else {
                emit();
            }
            list(st, start, shown);
        }
    }

    // Listing -------------------------------------------------------------

    void list(const Statement& st, int64_t start, int64_t shown) {
        // The file name is repeated whenever the lines change file, which includes the return from
        // an INCLUDE.
        if (st.file != last_listed_file) {
            listing += "                                ; file " + file_names[st.file] + "\n";
            last_listed_file = st.file;
        }
        char head[64];
        std::string hexes;
        bool has_address = st.operation || (st.directive != NOT_DIRECTIVE && st.directive != D_EQU &&
                                            st.directive != D_INCLUDE && st.directive != D_END &&
                                            st.directive != D_SETDP && st.directive != D_ASSERT) ||
                           !st.label.empty();
        if (st.directive == D_EQU && shown >= 0) {
            // Eight characters and a field of 24 make 32, the same as the 6 of an address and the
            // 26 of the bytes, so the source text stays in one column.
            std::snprintf(head, sizeof head, "      = %-24s", hex4(shown).c_str());
        } else if (has_address) {
            std::snprintf(head, sizeof head, "%04X  ", static_cast<unsigned>(start & 0xFFFF));
        } else {
            std::snprintf(head, sizeof head, "      ");
        }
        listing += head;
        // Up to 32 bytes are listed in full, eight to a row; a longer block, such as a large FILL,
        // shows only its first eight.
        std::size_t shown_bytes = bytes.size() > 32 ? 8 : bytes.size();
        // The first round always runs, because a statement without bytes still needs its source
        // text in the listing.
        for (std::size_t line_start = 0; line_start == 0 || line_start < shown_bytes; line_start += 8) {
            std::string h;
            for (std::size_t i = line_start; i < shown_bytes && i < line_start + 8; ++i) {
                char b[4];
                std::snprintf(b, sizeof b, "%02X ", bytes[i]);
                h += b;
            }
            if (line_start == 0) {
                if (bytes.size() > 32) h += "...";
                if (!(st.directive == D_EQU && shown >= 0)) {
                    h.resize(26, ' ');
                    listing += h;
                }
                listing += st.text + "\n";
            } else {
                char addr[16];
                std::snprintf(addr, sizeof addr, "%04X  ", static_cast<unsigned>((start + line_start) & 0xFFFF));
                listing += addr + h + "\n";
            }
        }
    }

    // Directives ------------------------------------------------------------

    // Items of FCB/FCC after the string: values or "text".
    void byte_items(std::string_view s, bool strings_allowed) {
        std::size_t from = 0;
        for (;;) {
            // Only commas outside quotes and brackets separate items, so "a,b" in quotes is one
            // item.
            std::size_t comma = find_top_level(s, ',', from);
            std::string_view item = trim(s.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
            if (item.empty()) {
                error("missing value");
            } else if (item[0] == '"' && strings_allowed) {
                if (item.size() < 2 || item.back() != '"') error("missing closing '\"'");
                else for (char c : item.substr(1, item.size() - 2)) put8(static_cast<unsigned char>(c));
            } else {
                Value v;
                // The range accepts signed and unsigned bytes alike: -1 and 255 both give FF. A
                // rejected value still takes one byte, so the addresses after it do not move.
                if (value_of(item, v) && in_range(v, -128, 255, "byte value")) put8(v.v);
                else put8(0);
            }
            if (comma == std::string_view::npos) break;
            from = comma + 1;
        }
    }

    // The first character is the delimiter and the text runs to its next occurrence, with no way
    // to escape it. In /say "hi"/,13,0 the slashes delimit the text, and two more bytes follow.
    void fcc(std::string_view s) {
        if (s.empty()) {
            error("FCC needs a text");
            return;
        }
        char delimiter = s[0];
        // A letter or digit here is more likely a forgotten delimiter, so it is refused instead of
        // being used as one.
        if (std::isalnum(static_cast<unsigned char>(delimiter))) {
            error("FCC: the text must be delimited, for example \"text\"");
            return;
        }
        std::size_t close = s.find(delimiter, 1);
        if (close == std::string_view::npos) {
            error(std::string("FCC: missing closing ") + delimiter);
            return;
        }
        for (char c : s.substr(1, close - 1)) put8(static_cast<unsigned char>(c));
        std::string_view rest = strip_comment(s.substr(close + 1));
        if (rest.empty()) return;
        if (rest[0] != ',') {
            error("unexpected '" + std::string(rest) + "' after the text");
            return;
        }
        // After the text come ordinary byte items, and these may be strings in double quotes.
        byte_items(rest.substr(1), true);
    }

    // Returns the value that the listing shows for EQU, else -1.
    int64_t directive(const Statement& st) {
        std::string_view s = st.operand;
        Value v;
        switch (st.directive) {
        case D_ORG:
            // If the address is bad or not known yet, pc stays where it is for this pass.
            if (value_of(s, v) && v.known && in_range(v, 0, 0xFFFF, "address")) pc = v.v;
            return -1;
        case D_AT: {
            std::size_t comma = find_top_level(s, ',');
            // The gap is filled with $FF unless a second operand gives another byte.
            Value pad{0xFF, true};
            if (comma != std::string_view::npos) {
                if (!value_of(s.substr(comma + 1), pad) || !in_range(pad, -128, 255, "padding byte")) pad = {0xFF, true};
                s = s.substr(0, comma);
            }
            if (!value_of(s, v) || !v.known || !in_range(v, 0, 0xFFFF, "address")) return -1;
            // AT can only move forward. Reaching the address exactly is allowed and needs no
            // padding.
            if (pc > v.v) {
                error("fixed address " + hex4(v.v) + " overrun: the code before it already reaches " + hex4(pc));
                return -1;
            }
            bytes.assign(static_cast<std::size_t>(v.v - pc), static_cast<uint8_t>(pad.v & 0xFF));
            // pc moves to the fixed address at once so that run_pass can define the label there;
            // run_pass then writes the padding in bytes from the old address.
            pc = v.v;
            return -1;
        }
        case D_EQU:
            if (st.label.empty()) {
                error(st.op + " needs a label");
                return -1;
            }
            // While the expression is unknown the symbol is left undefined. The next pass can
            // resolve it from the values of this one, so a chain of EQUs written in reverse order
            // needs a pass for each link.
            if (value_of(s, v) && v.known) {
                define(st.label, v.v, false);
                return v.v;
            }
            return -1;
        case D_FCB:
            byte_items(s, true);
            return -1;
        case D_FDB: {
            std::size_t from = 0;
            for (;;) {
                std::size_t comma = find_top_level(s, ',', from);
                std::string_view item = s.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
                // Signed and unsigned words are both accepted. A bad item still takes two bytes,
                // so the words after it keep their addresses.
                if (value_of(item, v) && in_range(v, -32768, 0xFFFF, "word value")) put16(v.v);
                else put16(0);
                if (comma == std::string_view::npos) break;
                from = comma + 1;
            }
            return -1;
        }
        case D_FCC:
            fcc(s);
            return -1;
        case D_RMB:
            // Reserves space without writing it, so image shows these bytes with its fill value.
            // The count may reach exactly to the end of memory.
            if (value_of(s, v) && v.known && in_range(v, 0, 0x10000 - pc, "RMB count")) pc += v.v;
            return -1;
        case D_FILL: {
            std::size_t comma = find_top_level(s, ',');
            if (comma == std::string_view::npos) {
                error("FILL needs a value and a count: FILL value,count");
                return -1;
            }
            Value count;
            if (!value_of(s.substr(0, comma), v) || !in_range(v, -128, 255, "fill value")) return -1;
            // The count sets the size of the code, so nothing is emitted until it is known.
            if (!value_of(s.substr(comma + 1), count) || !count.known || !in_range(count, 0, 0x10000, "FILL count"))
                return -1;
            bytes.assign(static_cast<std::size_t>(count.v), static_cast<uint8_t>(v.v & 0xFF));
            return -1;
        }
        case D_SETDP:
            // An empty SETDP cancels the page. Otherwise it may be given as a page number or as
            // its first address: $20 and $2000 both select page $20.
            if (s.empty()) {
                dp_page = -1;
            } else if (value_of(s, v) && v.known) {
                if (v.v >= 0 && v.v <= 0xFF) dp_page = static_cast<int>(v.v);
                else if (v.v > 0xFF && v.v <= 0xFF00 && (v.v & 0xFF) == 0) dp_page = static_cast<int>(v.v >> 8);
                else error("SETDP " + range_text(v.v) + ": expected a page $00 to $FF");
            }
            return -1;
        case D_ASSERT: {
            std::size_t comma = find_top_level(s, ',');
            std::string_view condition = comma == std::string_view::npos ? s : s.substr(0, comma);
            // An unknown condition is not a failed one, since value_of has already reported the
            // undefined name. Failures in early passes, where addresses may still move, are
            // discarded with the other errors of those passes.
            if (value_of(condition, v) && v.known && v.v == 0) {
                std::string message(trim(condition));
                if (comma != std::string_view::npos) {
                    std::string_view m = trim(s.substr(comma + 1));
                    if (m.size() >= 2 && m.front() == '"' && m.back() == '"') m = m.substr(1, m.size() - 2);
                    message = std::string(m);
                }
                error("assertion failed: " + message);
            }
            return -1;
        }
        case D_INCLUDE:
        case D_END:
        case NOT_DIRECTIVE:
            return -1;
        }
        return -1;
    }

    // Instructions ------------------------------------------------------------

    void opcode(int table_index) {
        // The table has 256 entries for each prefix: index $08E gives the byte 8E, and $18E gives
        // 10 8E. put8 keeps only the low byte of the index.
        if (table_index >= 0x200) put8(0x11);
        else if (table_index >= 0x100) put8(0x10);
        put8(table_index);
    }

    // Codes for the register pair byte. D is 0, so an unknown name must return -1.
    static int register_code(std::string_view name) {
        static const std::pair<const char*, int> names[] = {{"D", 0}, {"X", 1}, {"Y", 2},  {"U", 3},  {"S", 4},
                                                            {"PC", 5}, {"A", 8}, {"B", 9}, {"CC", 10}, {"DP", 11}};
        for (auto& n : names)
            if (equals_ignore_case(name, n.first)) return n.second;
        return -1;
    }

    // Tries the modes in an order that needs no look at the operand first: inherent, branches,
    // register pairs and stack lists. Only then does the form of the operand choose among
    // immediate, indexed, direct and extended.
    void encode_instruction(const Statement& st) {
        const Operation& op = *st.operation;
        std::string_view s = st.operand;
        auto has = [&](int mode) { return op.opcode[mode] >= 0; };

        if (has(MODE_INHERENT)) {
            opcode(op.opcode[MODE_INHERENT]);
            if (!s.empty()) error(st.op + " takes no operand");
            return;
        }
        if (has(MODE_RELATIVE8) || has(MODE_RELATIVE16)) {
            bool is_short = has(MODE_RELATIVE8);
            opcode(op.opcode[is_short ? MODE_RELATIVE8 : MODE_RELATIVE16]);
            // Branch offsets count from the end of the instruction. The opcode is already in
            // bytes, with its prefix if it has one, and the offset itself takes 1 or 2 more.
            int64_t end = pc + static_cast<int64_t>(bytes.size()) + (is_short ? 1 : 2);
            Value target;
            bool good = value_of(s, target) && in_range(target, -32768, 0xFFFF, "branch target");
            // The 16-bit wrap gives the distance modulo 64K: a BRA at $1000 to itself has end
            // $1002 and offset -2, stored as FE.
            int64_t offset = static_cast<int16_t>(static_cast<uint16_t>(target.v - end));
            if (is_short) {
                if (good && target.known && (offset < -128 || offset > 127))
                    error("branch target " + hex4(target.v) + " out of reach (offset " + std::to_string(offset) +
                          "); use L" + st.op);
                // Written even when out of reach, so that the size does not depend on the error
                // and later addresses stay right.
                put8(offset);
            } else {
                put16(offset);
            }
            return;
        }
        if (has(MODE_REGISTER_PAIR)) {
            opcode(op.opcode[MODE_REGISTER_PAIR]);
            std::size_t comma = find_top_level(s, ',');
            int a = -1, b = -1;
            if (comma != std::string_view::npos) {
                a = register_code(trim(s.substr(0, comma)));
                b = register_code(trim(s.substr(comma + 1)));
            }
            if (a < 0 || b < 0) {
                error(st.op + " needs two registers (D X Y U S PC A B CC DP), as in " + st.op + " A,B");
                a = b = 0;
            }
            // The first register goes in the high half: A,B gives 8 << 4 | 9 = $89.
            put8(a << 4 | b);
            return;
        }
        // This needs the four stack modes to have consecutive numbers from MODE_PSHS to MODE_PULU.
        for (int mode = MODE_PSHS; mode <= MODE_PULU; ++mode) {
            if (!has(mode)) continue;
            opcode(op.opcode[mode]);
            // Bit $40 means the other stack pointer, so the S stack operations accept U in their
            // list and the U stack operations accept S.
            bool u_stack = mode == MODE_PSHU || mode == MODE_PULU;
            // Each register sets a bit, so the order in the list makes no difference: X,A and A,X
            // both give $12. D sets the bits of A and B together.
            int post = 0;
            if (!s.empty()) {
                std::size_t from = 0;
                for (;;) {
                    std::size_t comma = find_top_level(s, ',', from);
                    std::string_view name = trim(s.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
                    int bit = -1;
                    if (equals_ignore_case(name, "PC")) bit = 0x80;
                    else if (equals_ignore_case(name, u_stack ? "S" : "U")) bit = 0x40;
                    else if (equals_ignore_case(name, "Y")) bit = 0x20;
                    else if (equals_ignore_case(name, "X")) bit = 0x10;
                    else if (equals_ignore_case(name, "DP")) bit = 0x08;
                    else if (equals_ignore_case(name, "B")) bit = 0x04;
                    else if (equals_ignore_case(name, "A")) bit = 0x02;
                    else if (equals_ignore_case(name, "CC")) bit = 0x01;
                    else if (equals_ignore_case(name, "D")) bit = 0x06;
                    if (bit < 0) error("bad register '" + std::string(name) + "' in the list of " + st.op);
                    else post |= bit;
                    if (comma == std::string_view::npos) break;
                    from = comma + 1;
                }
            }
            put8(post);
            return;
        }

        if (s.empty()) {
            error(st.op + " needs an operand");
            return;
        }
        if (s[0] == '#') {
            // The operation decides the width, not the value: one that has a 16-bit immediate
            // stores two bytes even for #1.
            bool wide = has(MODE_IMMEDIATE16);
            if (!wide && !has(MODE_IMMEDIATE8)) {
                error(st.op + " has no immediate mode");
                return;
            }
            opcode(op.opcode[wide ? MODE_IMMEDIATE16 : MODE_IMMEDIATE8]);
            Value v;
            bool good = value_of(s.substr(1), v);
            if (wide) {
                // A bad value is replaced by 0, and the operand keeps its full size.
                if (!good || !in_range(v, -32768, 0xFFFF, "immediate value")) v.v = 0;
                put16(v.v);
            } else {
                if (!good || !in_range(v, -128, 0xFF, "immediate value")) v.v = 0;
                put8(v.v);
            }
            return;
        }
        bool bracketed = s[0] == '[';
        // A comma outside quotes and nested brackets marks an indexed operand, and so does an
        // opening bracket, which also covers [address].
        if (bracketed || find_top_level(s, ',') != std::string_view::npos) {
            if (!has(MODE_INDEXED)) {
                error(st.op + " has no indexed mode");
                return;
            }
            opcode(op.opcode[MODE_INDEXED]);
            if (bracketed) {
                if (s.back() != ']') {
                    error("missing ']'");
                    return;
                }
                indexed(trim(s.substr(1, s.size() - 2)), true);
            } else {
                indexed(s, false);
            }
            return;
        }
        // What remains is a plain address. Operations with only an indexed or an immediate form
        // get a message that shows the operand they expect.
        if (!has(MODE_DIRECT) && !has(MODE_EXTENDED)) {
            if (has(MODE_INDEXED)) error(st.op + " needs an indexed operand, such as 2,X");
            else error(st.op + " needs an immediate operand, such as #$10");
            return;
        }
        char force = 0;
        // A leading < or / demands the direct form and > the extended one. Such operands do not go
        // through choose_form.
        if (s[0] == '<' || s[0] == '/') force = '<';
        else if (s[0] == '>') force = '>';
        if (force) s = trim(s.substr(1));
        Value v;
        bool good = value_of(s, v);
        // An unknown address is never in the page, so a forward reference starts in the extended
        // form and can shrink once its value is found.
        bool in_page = dp_page >= 0 && v.known && v.v >= 0 && v.v <= 0xFFFF && (v.v >> 8) == dp_page;
        bool use_direct;
        if (force == '<') use_direct = true;
        else if (force == '>') use_direct = false;
        else use_direct = choose_form(in_page && has(MODE_DIRECT) ? 0 : 1) == 0;
        if (use_direct && !has(MODE_DIRECT)) {
            error(st.op + " has no direct mode");
            use_direct = false;
        }
        if (!use_direct && !has(MODE_EXTENDED)) use_direct = true;
        if (use_direct) {
            opcode(op.opcode[MODE_DIRECT]);
            // The direct form takes either a plain offset from $00 to $FF or a full address in the
            // SETDP page. With page $20, $2045 is stored as 45.
            if (good && v.known && !(v.v >= 0 && v.v <= 0xFF) && !in_page)
                error("address " + range_text(v.v) + " is not in the direct page" +
                      (dp_page >= 0 ? " (SETDP " + range_text(dp_page) + ")" : std::string(" (no SETDP given)")));
            put8(v.v);
        } else {
            opcode(op.opcode[MODE_EXTENDED]);
            // Only the message matters here; the low 16 bits are stored in either case.
            if (good) in_range(v, -32768, 0xFFFF, "address");
            put16(v.v);
        }
    }

    // Encodes an indexed operand as a postbyte and up to two offset bytes. The caller has put the
    // opcode in bytes and removed the square brackets; indirect tells whether they were there.
    void indexed(std::string_view s, bool indirect) {
        const uint8_t ind = indirect ? 0x10 : 0x00;
        // The last comma separates the offset from the register. Without brackets the caller has
        // already seen a comma, so finding none means the [address] form.
        std::size_t comma = find_last_top_level(s, ',');
        if (comma == std::string_view::npos) {
            // [address]
            if (!s.empty() && s[0] == '>') s = trim(s.substr(1));
            Value v;
            if (!value_of(s, v) || !in_range(v, -32768, 0xFFFF, "address")) v.v = 0;
            put8(0x9F);
            put16(v.v);
            return;
        }
        std::string_view left = trim(s.substr(0, comma));
        std::string_view right = trim(s.substr(comma + 1));
        int minus = 0, plus = 0;
        // Signs are counted and not limited here, so that ,X+++ ends in the message about a bad
        // index register.
        while (!right.empty() && right.front() == '-') {
            ++minus;
            right = trim(right.substr(1));
        }
        while (!right.empty() && right.back() == '+') {
            ++plus;
            right = trim(right.substr(0, right.size() - 1));
        }
        int reg = -1;
        bool pcr = equals_ignore_case(right, "PCR") || equals_ignore_case(right, "PC");
        // The register number goes in bits 5 and 6 of the postbyte, which lets it be combined by
        // OR with each form below.
        if (equals_ignore_case(right, "X")) reg = 0x00;
        else if (equals_ignore_case(right, "Y")) reg = 0x20;
        else if (equals_ignore_case(right, "U")) reg = 0x40;
        else if (equals_ignore_case(right, "S")) reg = 0x60;
        if ((reg < 0 && !pcr) || (minus && plus) || minus > 2 || plus > 2 || (pcr && (minus || plus))) {
            error("bad index register '" + std::string(trim(s.substr(comma + 1))) + "'");
            // One postbyte is still written, so the instruction keeps a plausible size after the
            // error.
            put8(0x84);
            return;
        }
        if (minus || plus) {
            if (!left.empty()) error("auto increment and decrement take no offset");
            // The four forms are ,R+ $80, ,R++ $81, ,-R $82 and ,--R $83. For [,Y++] the postbyte
            // is $81 | $20 | $10 = $B1.
            int form = plus == 1 ? 0x80 : plus == 2 ? 0x81 : minus == 1 ? 0x82 : 0x83;
            if (indirect && (form == 0x80 || form == 0x82))
                error("no indirect form with a single increment or decrement; use ,R++ or ,--R");
            put8(form | reg | ind);
            return;
        }
        if (left.empty()) {
            if (pcr) {
                error("PCR needs an offset or a target, such as label,PCR");
                put8(0x8C | ind);
                put8(0);
                return;
            }
            // An empty offset, as in ,X, is the form without offset bytes. A written 0,X goes on
            // to the 5-bit form instead.
            put8(0x84 | reg | ind);
            return;
        }
        // A, B and D before the comma are taken as accumulator offsets and not as symbols of the
        // same name. With PCR there is no such form, so the text is always evaluated.
        if (!pcr) {
            if (equals_ignore_case(left, "A")) {
                put8(0x86 | reg | ind);
                return;
            }
            if (equals_ignore_case(left, "B")) {
                put8(0x85 | reg | ind);
                return;
            }
            if (equals_ignore_case(left, "D")) {
                put8(0x8B | reg | ind);
                return;
            }
        }
        char force = 0;
        if (left[0] == '<' || left[0] == '>') {
            force = left[0];
            left = trim(left.substr(1));
        }
        Value v;
        bool good = value_of(left, v);
        if (pcr) {
            // The offset counts from the end of the instruction: the opcode bytes already there,
            // the postbyte and one offset byte. The 16-bit form is one byte longer, hence end8 +
            // 1. With a one-byte opcode at $1000 and the target $1050, end8 is $1003 and the code
            // is 8C 4D; the long form would store $004C.
            int64_t end8 = pc + static_cast<int64_t>(bytes.size()) + 2;
            int64_t off8 = static_cast<int16_t>(static_cast<uint16_t>(v.v - end8));
            int64_t off16 = static_cast<int16_t>(static_cast<uint16_t>(v.v - (end8 + 1)));
            if (good) in_range(v, -32768, 0xFFFF, "PCR target");
            bool fits8 = v.known && off8 >= -128 && off8 <= 127;
            // Numbered 1 and 2 like the ordinary offsets below. An unknown target takes the long
            // form until its value is found.
            int form = force == '<' ? 1 : force == '>' ? 2 : choose_form(fits8 ? 1 : 2);
            if (form == 1) {
                if (good && v.known && !fits8)
                    error("PCR target " + hex4(v.v) + " out of reach of an 8-bit offset (" + std::to_string(off8) + ")");
                put8(0x8C | ind);
                put8(off8);
            } else {
                put8(0x8D | ind);
                put16(off16);
            }
            return;
        }
        if (good) in_range(v, -32768, 0xFFFF, "offset");
        // The form number is also the count of offset bytes. The 5-bit offset from -16 to 15 fits
        // in the postbyte itself, but that form has no indirect variant, so [5,X] needs one byte.
        // An unknown offset is given two.
        int needed = 2;
        if (v.known && !indirect && v.v >= -16 && v.v <= 15) needed = 0;
        else if (v.known && v.v >= -128 && v.v <= 127) needed = 1;
        int form = force == '<' ? 1 : force == '>' ? 2 : choose_form(static_cast<uint8_t>(needed));
        if (form == 0) {
            // Bit 7 stays clear in the 5-bit form: -1,Y gives $20 | $1F = $3F.
            put8(reg | (v.v & 0x1F));
        } else if (form == 1) {
            if (good && v.known && (v.v < -128 || v.v > 127))
                error("offset " + range_text(v.v) + " does not fit in 8 bits");
            put8(0x88 | reg | ind);
            put8(v.v);
        } else {
            put8(0x89 | reg | ind);
            // 200 is beyond a signed byte, so 200,X is encoded as 89 00 C8.
            put16(v.v);
        }
    }

    // Driver ------------------------------------------------------------------

    void run() {
        bool settled = false;
        for (int pass = 1; pass <= max_passes; ++pass) {
            run_pass(pass);
            // At least two passes run, because the first one cannot resolve forward references.
            // Equal tables mean that another pass would see the same values.
            if (pass >= 2 && current == previous) {
                settled = true;
                break;
            }
            // Saved only when another pass may follow; the next one reads both as its starting
            // point.
            previous = current;
            previous_forms = forms;
        }
        if (!settled && !statements.empty()) {
            // The message belongs to no single line, so it is attached to the first statement.
            // where needs one to exist, which is why an empty source is excluded.
            index = 0;
            errors.emplace_back(0, "the addresses do not settle (a value depends on itself through the code size)");
        }
        // Loading errors are found once, while errors are those of the last pass only. The stable
        // sort puts them in source order and keeps a loading error before a pass error on the same
        // line.
        ErrorList all = load_errors;
        all.insert(all.end(), errors.begin(), errors.end());
        std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const std::string& e : top_errors) out.errors.push_back(e);
        for (const auto& [i, message] : all) out.errors.push_back(where(i) + ": " + message);
        // The symbols are handed over even when there are errors. Local ones appear under their
        // full name, such as main.loop.
        for (const auto& [name, value] : current) out.symbols[name] = static_cast<int32_t>(value);
        out.listing = std::move(listing);
    }
};

// A caller may use the same AsmResult again, so everything from the previous assembly is removed
// first.
void reset(AsmResult& r) {
    std::memset(r.memory.data(), 0, r.memory.size());
    std::memset(r.written.data(), 0, r.written.size() * sizeof r.written[0]);
    r.symbols.clear();
    r.errors.clear();
    r.listing.clear();
}

void assemble(AsmResult& result, std::string_view source, const std::string& file_name, const fs::path& identity,
              const std::vector<std::string>& include_dirs) {
    reset(result);
    auto a = std::make_unique<Assembly>(result);
    // The loader writes straight into the Assembly, and loading must be complete before run,
    // because the passes index the statements by position.
    Loader loader{a->file_names, a->statements, a->load_errors, a->top_errors, include_dirs, {}};
    loader.load(source, file_name, identity);
    a->run();
}

}  // namespace
}  // namespace asm6809

// Copies size bytes from base. Addresses that were never written get fill, and so does the part
// beyond $FFFF: from $FFF0 with size 32, the last 16 bytes are fill.
std::vector<uint8_t> AsmResult::image(uint16_t base, std::size_t size, uint8_t fill) const {
    std::vector<uint8_t> out(size, fill);
    for (std::size_t i = 0; i < size; ++i) {
        std::size_t a = base + i;
        if (a > 0xFFFF) break;
        if (written[a]) out[i] = memory[a];
    }
    return out;
}

// Returns false when nothing was written; lowest and highest are then left as the caller had them.
bool AsmResult::written_range(uint16_t& lowest, uint16_t& highest) const {
    bool any = false;
    for (std::size_t a = 0; a < written.size(); ++a) {
        if (!written[a]) continue;
        if (!any) lowest = static_cast<uint16_t>(a);
        highest = static_cast<uint16_t>(a);
        any = true;
    }
    return any;
}

std::string AsmResult::symbol_text() const {
    std::string text;
    for (const auto& [name, value] : symbols) {
        // Names that still begin with a local mark had no label before them, so they mean nothing
        // in another source.
        if (name.empty() || name[0] == '.' || name[0] == '@') continue;
        char b[32];
        if (value >= 0 && value <= 0xFFFF) std::snprintf(b, sizeof b, "$%04X", static_cast<unsigned>(value));
        else std::snprintf(b, sizeof b, "%d", static_cast<int>(value));
        // A name that is also an operation (BRN) is a label only with its colon.
        text += name + (asm6809::is_operation_name(name) ? ": EQU " : " EQU ") + b + "\n";
    }
    return text;
}

void assemble_text(AsmResult& result, std::string_view source, std::string_view file_name,
                   const std::vector<std::string>& include_dirs) {
    std::string name(file_name);
    // The text need not come from a file, so its name is used as it stands for the include chain.
    // Its directory is also where relative includes are looked up first.
    asm6809::assemble(result, source, name, std::filesystem::path(name), include_dirs);
}

void assemble_file(AsmResult& result, const std::string& path, const std::vector<std::string>& include_dirs) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    if (in) buffer << in.rdbuf();
    if (!in) {
        asm6809::reset(result);
        result.errors.push_back(path + ":0: cannot read the file");
        return;
    }
    std::string content = buffer.str();
    // The canonical path identifies the file, so a source that includes itself under another
    // spelling is still found as a loop.
    asm6809::assemble(result, content, path, asm6809::Loader::canonical_of(path), include_dirs);
}

AsmResult assemble_text(std::string_view source, std::string_view file_name, const std::vector<std::string>& include_dirs) {
    AsmResult result;
    assemble_text(result, source, file_name, include_dirs);
    return result;
}

AsmResult assemble_file(const std::string& path, const std::vector<std::string>& include_dirs) {
    AsmResult result;
    assemble_file(result, path, include_dirs);
    return result;
}
