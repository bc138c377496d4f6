// Expression evaluation and the text helpers of the assembler.
#include "tools/asm/asm_internal.h"

#include <cctype>

namespace asm6809 {

// Evaluates operand expressions and supplies the text helpers that cut a source line into pieces
// without being misled by quotes or brackets. evaluate runs a recursive descent parser in which
// each precedence level calls the next tighter one, from || down to single values, and computes
// the result while it reads. Two kinds of trouble are kept apart: a syntax or arithmetic error
// makes evaluate return false, while a symbol without a value yet only marks the result as not
// known and leaves its name in the context.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool is_name_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '@';
}

bool is_name_char(char c) { return is_name_start(c) || std::isdigit(static_cast<unsigned char>(c)); }

// Length of the quoted item starting at s[i] ('"' string or ' character), so
// that scanners can step over it.
static std::size_t quoted_length(std::string_view s, std::size_t i) {
    // An unclosed string runs to the end of the text, so nothing after its opening quote is taken
    // for a separator or a comment.
    if (s[i] == '"') {
        std::size_t end = s.find('"', i + 1);
        return end == std::string_view::npos ? s.size() - i : end - i + 1;
    }
    // 'A' or the Motorola form 'A without the closing quote.
    if (i + 2 < s.size() && s[i + 2] == '\'') return 3;
    return i + 1 < s.size() ? 2 : 1;
}

// Scanning starts at depth 0, so from must lie outside quotes and brackets. In 5,(1,2),3 the
// commas found are at 1 and, from 2 on, at 7; the one at 4 is inside the parentheses. Brackets and
// quotes themselves can't be searched for, as they are handled before the comparison.
std::size_t find_top_level(std::string_view s, char wanted, std::size_t from) {
    int depth = 0;
    for (std::size_t i = from; i < s.size();) {
        char c = s[i];
        if (c == '"' || c == '\'') {
            i += quoted_length(s, i);
            continue;
        }
        if (c == '(' || c == '[') ++depth;
        else if (c == ')' || c == ']') --depth;
        else if (c == wanted && depth == 0) return i;
        ++i;
    }
    return std::string_view::npos;
}

// Restarting just after a match is sound because a match is at depth 0, which is where
// find_top_level begins counting.
std::size_t find_last_top_level(std::string_view s, char wanted) {
    std::size_t found = std::string_view::npos;
    for (std::size_t at = find_top_level(s, wanted); at != std::string_view::npos;
         at = find_top_level(s, wanted, at + 1))
        found = at;
    return found;
}

// Quoted items are stepped over first, so the semicolon in "a;b" or ';' does not start a comment.
std::string_view strip_comment(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        char c = s[i];
        if (c == '"' || c == '\'') {
            i += quoted_length(s, i);
            continue;
        }
        if (c == ';') return trim(s.substr(0, i));
        ++i;
    }
    return trim(s);
}

namespace {

// State of one evaluation. pos only moves forward, and each level leaves it just after the last
// thing it used. evaluate fills the members by position, so their order matters.
struct Parser {
    std::string_view s;
    std::size_t pos = 0;
    ExpressionContext& context;
    std::string error;

    void skip_blanks() {
        while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
    }
    bool at(char c) {
        skip_blanks();
        return pos < s.size() && s[pos] == c;
    }
    bool at2(char a, char b) {
        skip_blanks();
        return pos + 1 < s.size() && s[pos] == a && s[pos + 1] == b;
    }
    // Parsing goes on after a failure, so only the first message is kept: "(1+" reports the
    // missing value, not the missing parenthesis noticed afterwards.
    Value fail(const std::string& message) {
        if (error.empty()) error = message;
        return Value{0, false};
    }

    // Expects pos on the first digit, after any prefix; start marks the prefix so that messages
    // can quote it. The 99 is above any base and turns a glued letter into an error: 12G fails as
    // a whole instead of being read as 12 followed by G.
    Value parse_number(int base, std::size_t start) {
        int64_t v = 0;
        std::size_t digits = 0;
        while (pos < s.size()) {
            char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[pos])));
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else if (is_name_char(c)) d = 99;  // a letter glued to the number
            else break;
            if (d >= base) return fail("bad number '" + std::string(s.substr(start, pos + 1 - start)) + "'");
            // Tested before the multiplication, so v * base + d can't overflow. The largest number
            // accepted is $7FFFFFFFFFFFFFFF.
            if (v > (INT64_MAX - d) / base) return fail("number too large");
            v = v * base + d;
            ++digits;
            ++pos;
        }
        // Catches a prefix with nothing behind it, such as $ or 0x.
        if (digits == 0) return fail("bad number '" + std::string(s.substr(start, pos - start)) + "'");
        return Value{v, true};
    }

    // Reads one operand. Being called only where a value is due is what tells the two meanings of
    // * and % apart: in 5%%10 the first % is the operator, taken by term, and the second starts
    // binary 10, giving 5 % 2 = 1.
    Value primary() {
        skip_blanks();
        if (pos >= s.size()) return fail("missing value");
        char c = s[pos];
        std::size_t start = pos;
        if (c == '(') {
            ++pos;
            Value v = expression();
            if (!at(')')) return fail("missing ')'");
            ++pos;
            return v;
        }
        if (c == '-' || c == '~' || c == '+' || c == '!') {
            ++pos;
            // Recursing here rather than into expression makes the sign bind tighter than any
            // binary operator: -2+3 is 1, not -5.
            Value v = primary();
            // Negating as unsigned wraps for the lowest 64-bit value, where signed negation would
            // be undefined.
            if (c == '-') v.v = static_cast<int64_t>(0 - static_cast<uint64_t>(v.v));
            else if (c == '~') v.v = ~v.v;
            else if (c == '!') v.v = v.v == 0;
            return v;
        }
        if (c == '$') {
            ++pos;
            return parse_number(16, start);
        }
        if (c == '%') {
            ++pos;
            return parse_number(2, start);
        }
        if (c == '*') {
            ++pos;
            return Value{context.current_address, true};
        }
        if (c == '\'') {
            if (pos + 1 >= s.size()) return fail("missing character after '");
            // The unsigned cast keeps characters above 127 positive.
            int64_t v = static_cast<unsigned char>(s[pos + 1]);
            // The closing quote is optional, so 'A'+1 and 'A+1 both give 66.
            pos += (pos + 2 < s.size() && s[pos + 2] == '\'') ? 3 : 2;
            return Value{v, true};
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            if (c == '0' && pos + 1 < s.size() && (s[pos + 1] == 'x' || s[pos + 1] == 'X')) {
                pos += 2;
                return parse_number(16, start);
            }
            // A binary digit has to follow; otherwise the text is read as decimal and the b is
            // reported as a bad digit.
            if (c == '0' && pos + 2 < s.size() && (s[pos + 1] == 'b' || s[pos + 1] == 'B') &&
                (s[pos + 2] == '0' || s[pos + 2] == '1')) {
                pos += 2;
                return parse_number(2, start);
            }
            return parse_number(10, start);
        }
        if (is_name_start(c)) {
            while (pos < s.size() && is_name_char(s[pos])) ++pos;
            std::string_view name = s.substr(start, pos - start);
            bool hi = equals_ignore_case(name, "HI"), lo = equals_ignore_case(name, "LO");
            // Without a parenthesis, HI and LO are looked up as ordinary symbols. With one,
            // HI($1234) is $12 and LO($1234) is $34.
            if ((hi || lo) && at('(')) {
                ++pos;
                Value v = expression();
                if (!at(')')) return fail("missing ')'");
                ++pos;
                v.v = hi ? (v.v >> 8) & 0xFF : v.v & 0xFF;
                return v;
            }
            int64_t value = 0;
            if (context.lookup && context.lookup(context.owner, name, value)) return Value{value, true};
            // Not an error, so that a forward reference can be settled in a later pass. Only the
            // first missing name is kept, and nothing here clears it, so the caller has to empty
            // it before a new evaluation.
            if (context.undefined.empty()) context.undefined = std::string(name);
            return Value{0, false};
        }
        return fail(std::string("unexpected '") + c + "'");
    }

    // One unknown operand makes the whole result unknown, whatever number was computed from its
    // placeholder 0.
    static Value combine(Value a, Value b, int64_t v) { return Value{v, a.known && b.known}; }

    Value term() {
        Value a = primary();
        for (;;) {
            if (at('*') || at('/') || at('%')) {
                char op = s[pos++];
                Value b = primary();
                if (op == '*') a = combine(a, b, static_cast<int64_t>(static_cast<uint64_t>(a.v) * static_cast<uint64_t>(b.v)));
                else if (b.v == 0) {
                    // An unknown divisor also holds 0, so the error is raised only when the zero
                    // is real; otherwise the result stays unknown.
                    if (b.known) return fail("division by zero");
                    a = combine(a, b, 0);
                } else if (a.v == INT64_MIN && b.v == -1) a = combine(a, b, op == '/' ? a.v : 0);
                else a = combine(a, b, op == '/' ? a.v / b.v : a.v % b.v);
            } else {
                return a;
            }
        }
    }

    Value sum() {
        Value a = term();
        for (;;) {
            if (at('+') || at('-')) {
                char op = s[pos++];
                Value b = term();
                uint64_t x = static_cast<uint64_t>(a.v), y = static_cast<uint64_t>(b.v);
                // Computed unsigned, so overflow wraps instead of being undefined.
                a = combine(a, b, static_cast<int64_t>(op == '+' ? x + y : x - y));
            } else {
                return a;
            }
        }
    }

    Value shift() {
        Value a = sum();
        for (;;) {
            if (at2('<', '<') || at2('>', '>')) {
                bool left = s[pos] == '<';
                pos += 2;
                Value b = sum();
                int64_t v;
                // C++ leaves such shift counts undefined. Here all bits are moved out: 1<<64 is 0
                // and -8>>70 is -1.
                if (b.v < 0 || b.v > 63) v = left ? 0 : (a.v < 0 ? -1 : 0);
                else v = left ? static_cast<int64_t>(static_cast<uint64_t>(a.v) << b.v) : a.v >> b.v;
                a = combine(a, b, v);
            } else {
                return a;
            }
        }
    }

    Value relation() {
        Value a = shift();
        for (;;) {
            skip_blanks();
            if (pos >= s.size()) return a;
            char c = s[pos];
            char d = pos + 1 < s.size() ? s[pos + 1] : '\0';
            if (c == '<' && d == '=') {
                pos += 2;
                Value b = shift();
                a = combine(a, b, a.v <= b.v);
            } else if (c == '>' && d == '=') {
                pos += 2;
                Value b = shift();
                a = combine(a, b, a.v >= b.v);
            } else if (c == '<' && d != '<' && d != '>') {
                ++pos;
                Value b = shift();
                a = combine(a, b, a.v < b.v);
            } else if (c == '>' && d != '>') {
                ++pos;
                Value b = shift();
                a = combine(a, b, a.v > b.v);
            } else {
                return a;
            }
        }
    }

    Value equality() {
        Value a = relation();
        for (;;) {
            skip_blanks();
            if (pos >= s.size()) return a;
            char c = s[pos];
            char d = pos + 1 < s.size() ? s[pos + 1] : '\0';
            bool equal;
            if (c == '=' && d == '=') {
                pos += 2;
                equal = true;
            } else if (c == '=') {
                ++pos;
                equal = true;
            } else if ((c == '!' && d == '=') || (c == '<' && d == '>')) {
                pos += 2;
                equal = false;
            } else {
                return a;
            }
            Value b = relation();
            // For <> the flag turns the test round: 5<>5 compares true with false and gives 0.
            a = combine(a, b, (a.v == b.v) == equal);
        }
    }

    Value bit_and() {
        Value a = equality();
        // A double && must stay unread for logical_and. As in C, equality binds tighter: 2&2=2 is
        // 2&1, which is 0.
        while (at('&') && !at2('&', '&')) {
            ++pos;
            Value b = equality();
            a = combine(a, b, a.v & b.v);
        }
        return a;
    }

    Value bit_xor() {
        Value a = bit_and();
        while (at('^')) {
            ++pos;
            Value b = bit_and();
            a = combine(a, b, a.v ^ b.v);
        }
        return a;
    }

    Value bit_or() {
        Value a = bit_xor();
        while (at('|') && !at2('|', '|')) {
            ++pos;
            Value b = bit_xor();
            a = combine(a, b, a.v | b.v);
        }
        return a;
    }

    Value logical_and() {
        Value a = bit_or();
        while (at2('&', '&')) {
            pos += 2;
            Value b = bit_or();
            // Both sides have been evaluated by now, so there is no short cut: 0 && 1/0 still
            // fails, and 0 && an unknown symbol is unknown.
            a = combine(a, b, a.v != 0 && b.v != 0);
        }
        return a;
    }

    Value expression() {
        Value a = logical_and();
        while (at2('|', '|')) {
            pos += 2;
            Value b = logical_and();
            a = combine(a, b, a.v != 0 || b.v != 0);
        }
        return a;
    }
};

}  // namespace

bool evaluate(std::string_view text, ExpressionContext& context, Value& result, std::string& error) {
    Parser p{text, 0, context, {}};
    result = p.expression();
    p.skip_blanks();
    // The parser stops at the first thing it can't continue with, so "1 2" would pass as 1 without
    // this test.
    if (p.error.empty() && p.pos < text.size())
        p.error = "unexpected '" + std::string(text.substr(p.pos)) + "' in expression";
    if (!p.error.empty()) {
        error = p.error;
        return false;
    }
    return true;
}

}  // namespace asm6809
