// The string and machine function handlers (strfn.inc) run directly on the
// 6809 core, behind a small evaluator: "..." literals, whole numbers,
// string variables, function calls and + between strings. The numbers are
// whole numbers held by the test (the arithmetic package is not part of
// this harness), so these tests check the handlers' own work: argument
// reading, bounds, the bytes produced, errors, the string area afterwards.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>

#include "cpu6809/cpu.h"
#include "string_routines.h"
#include "support/flat_memory.h"

using namespace basic_ram;

namespace {

// With the numbers held by the test.
const char* const mock_numbers_source = R"(
        INCLUDE "include/kavrel.inc"
        INCLUDE "basic/basic.inc"
        INCLUDE "keyword_tokens.inc"
        ORG $0100
        SETDP BASIC_DP
harness_return
        BRA harness_return
basic_error
        BRA basic_error
* answered by the test
skip_spaces     RTS
expect_char     RTS
eval_leaf       RTS
get_var         RTS
fp_from_byte    RTS
fp_from_uint    RTS
fp_to_int       RTS
fp_to_uint      RTS
fp_to_text      RTS
fp_parse        RTS
fp_neg          RTS
fac_byte        RTS
eval_uint
        JSR eval_number
        JMP fp_to_uint
eval_byte
        JSR eval_number
        JMP fac_byte
)";

// With BASIC's arithmetic package: numbers are read by fp_parse.
const char* const real_numbers_source = R"(
        INCLUDE "include/kavrel.inc"
        INCLUDE "basic/basic.inc"
        INCLUDE "keyword_tokens.inc"
        ORG $0100
        SETDP BASIC_DP
harness_return
        BRA harness_return
basic_error
        BRA basic_error
* answered by the test
skip_spaces     RTS
expect_char     RTS
leaf_other      RTS
get_var         RTS
eval_uint
        JSR eval_number
        JSR fp_to_uint
        LBCS basic_error
        RTS
eval_byte
        JSR eval_number
        JSR fp_to_int
        LBCS basic_error
        TSTA
        BEQ .done
        LDB #E_ILLEGAL_FUNCTION
        JMP basic_error
.done   RTS
eval_leaf
        JSR skip_spaces
        CMPA #'-
        BEQ .neg
        CMPA #'.
        BEQ .num
        CMPA #'&
        BEQ .num
        CMPA #'0
        BLO .other
        CMPA #'9
        BHI .other
.num    TFR Y,X
        JSR fp_parse
        LBCS basic_error
        TFR X,Y
        CLR VALTYP
        RTS
.neg    LEAY 1,Y
        BSR .num
        JMP fp_neg
.other  JMP leaf_other
        INCLUDE "basic/float.inc"
        INCLUDE "basic/float0.inc"
        INCLUDE "basic/fptext.inc"
)";

// Both end with FAR1 (the far-call trampoline, at its place in RAM) standing
// in for bank 1: the calls of its number text reach the harness's copy.
const char* const far1_source = R"(
* FAR1's stand-in: the calls of bank 1's number text reach the copy here
harness_far1
        PSHS D,X
        LDX 4,S                 ; the caller's return: the FDB
        LDD ,X++
        STX 4,S                 ; it returns past it
        CMPD #B1_TOTEXT
        BEQ .totext
        CMPD #B1_PARSE
        BEQ .parse
        PULS D,X
        BRA harness_far1        ; (another entry: the test runs out of time)
.totext PULS D,X
        JMP fp_to_text
.parse  PULS D,X
        JMP fp_parse
        ORG FAR1
        JMP harness_far1
)";

// What both share: the evaluator and the routines under test.
const char* const evaluator_source = R"(
* STOP in INPUT$ leaves the expression for good (the sessions test it)
break_in_expr
        BRA break_in_expr
expect_comma
        LDA #',
        JMP expect_char
eval_number
        JSR eval_expr
        TST VALTYP
        LBNE fn_mismatch
        RTS
eval_expr
        BSR eval_primary
.more   JSR skip_spaces
        CMPA #'+
        BNE .done
        TST VALTYP
        BEQ .done
        LEAY 1,Y
        PSHS X
        BSR eval_primary
        TFR X,U
        PULS X
        JSR str_concat
        LDA #$FF
        STA VALTYP
        BRA .more
.done   RTS
eval_primary
        JSR skip_spaces
        CMPA #TOK_PREFIX
        BEQ .fn
        CMPA #TOK_MID
        BEQ .mid
        CMPA #TOK_TIMER
        BEQ .timer
        JMP eval_leaf
.fn     LDB 1,Y
        LEAY 2,Y
        SUBB #FN_LEN
        ASLB
        LDX #handlers
        JMP [B,X]
.mid    LEAY 1,Y
        JMP fn_mid
.timer  LEAY 1,Y
        JMP fn_timer
handlers
        FDB fn_len,fn_left,fn_right,fn_mid,fn_chr,fn_asc,fn_val,fn_str
        FDB fn_hex,fn_instr,fn_string,fn_space,fn_peek,fn_varptr,fn_fre
        FDB fn_timer,fn_date,fn_inkey,fn_inputs

        INCLUDE "basic/strings.inc"
        INCLUDE "basic/strfn.inc"
)";

// Entries the routines call for a key. SetUp pokes an RTS at each and install_hooks hangs a C++
// hook there, so the hook sets the registers and the RTS returns to the caller.
constexpr uint16_t k_getc = 0xE803, k_inkey = 0xE81E;
// A 16-bit tick counter, then the date as three bytes (day, month, year from date_day on), with
// the flag that says whether the date is valid right after them.
constexpr uint16_t sys_ticks = 0x6004, date_day = 0x6014, date_ok = 0x6017;
// valtyp tells what the last expression gave: 0xFF for a string, 0 for a number. numbuf is where
// the number text is built.
constexpr uint16_t valtyp = 0x6859, numbuf = 0x6B80;
constexpr uint16_t text_at = 0x6A00;  // KBUF: the "typed line" the tests evaluate
// Most functions are two bytes, the prefix and a code; MID$ and TIMER are one byte, which
// eval_primary tests for separately. The code picks the handler by its distance from LEN's:
// STRING$ is 0x99 - 0x8F = 10, so entry 10 of the handlers table.
constexpr uint8_t tok_prefix = 0xFF, tok_mid = 0xC2, tok_timer = 0xC3;
constexpr uint8_t rts = 0x39;
// The error numbers as BASIC reports them. They are compared with CallResult::error, where -1
// means that no error was raised.
constexpr int e_syntax = 2, e_illegal = 5, e_overflow = 6, e_mismatch = 13, e_too_long = 15;

// One keyword and the bytes that take its place in the tokenized line.
struct Word {
    const char* text;
    std::vector<uint8_t> bytes;
};
// Longest first, as the tokenizer takes them.
const Word words[] = {
    {"STRING$", {tok_prefix, 0x99}}, {"VARPTR", {tok_prefix, 0x9C}}, {"INKEY$", {tok_prefix, 0xA0}},
    {"INPUT$", {tok_prefix, 0xA1}},  {"RIGHT$", {tok_prefix, 0x91}}, {"SPACE$", {tok_prefix, 0x9A}},
    {"LEFT$", {tok_prefix, 0x90}},   {"INSTR", {tok_prefix, 0x98}},  {"DATE$", {tok_prefix, 0x9F}},
    {"TIMER", {tok_timer}},          {"CHR$", {tok_prefix, 0x93}},   {"STR$", {tok_prefix, 0x96}},
    {"HEX$", {tok_prefix, 0x97}},    {"PEEK", {tok_prefix, 0x9B}},   {"MID$", {tok_mid}},
    {"LEN", {tok_prefix, 0x8F}},     {"ASC", {tok_prefix, 0x94}},    {"VAL", {tok_prefix, 0x95}},
    {"FRE", {tok_prefix, 0x9D}},
};

// Turns typed text into the form the evaluator reads: keywords outside quotes become tokens,
// everything else is copied byte by byte, and a zero ends the line. LEN("LEN") gives FF 8F, then
// ("LEN") as plain characters, then 00, since the second LEN is inside quotes.
std::vector<uint8_t> tokenized(const std::string& text)
{
    std::vector<uint8_t> out;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size();) {
        // Flipped before the keyword search, so the character after an opening quote is already
        // protected. The quote itself matches no keyword and is copied below.
        if (text[i] == '"') quoted = !quoted;
        bool found = false;
        if (!quoted)
            for (const Word& w : words)
                if (text.compare(i, std::strlen(w.text), w.text) == 0) {
                    out.insert(out.end(), w.bytes.begin(), w.bytes.end());
                    i += std::strlen(w.text);
                    found = true;
                    break;
                }
        // No keyword starts here, so one character is copied and i moves by one; a match has
        // already moved i past the whole word.
        if (!found) out.push_back(static_cast<uint8_t>(text[i++]));
    }
    // The evaluator needs this end mark: an unclosed literal or a digit run stops at it, and
    // evaluate() checks that Y ends up on it.
    out.push_back(0);
    return out;
}

}  // namespace

// Fixture that evaluates BASIC expressions on the emulated 6809. An expression is tokenized,
// loaded at text_at and run through eval_expr; hooks written in C++ answer for the parts that are
// not assembled. The hooks capture nothing and are installed once per suite, so the state they
// share with the tests is static and SetUp resets it before each test.
class StringFunctions : public StringRoutines {
protected:
    // Wider than 16 bits so that values such as 65536 or -32769 reach the range checks instead of
    // wrapping before them.
    static inline long long fac = 0;  // the number in FAC, as a whole number
    static inline std::deque<uint8_t> keys;
    // The key includes the $ of a string variable. A string's value is a three-byte descriptor:
    // the length, then the address of the text as a word.
    static inline std::map<std::string, std::pair<uint16_t, uint8_t>> variables;  // name -> value, type

    // Assembles the harness once for the whole suite. The hooks must come after it, because they
    // are keyed by the addresses of assembled symbols.
    static void SetUpTestSuite()
    {
        assemble_harness((std::string(mock_numbers_source) + evaluator_source + far1_source).c_str());
        install_hooks("eval_leaf");
        install_mock_numbers();
    }
    static void install_hooks(const std::string& leaf);
    static void install_mock_numbers();
    void SetUp() override
    {
        StringRoutines::SetUp();
        // Set again for each test, since the FRE checks move the stack.
        stack_top = 0x6700;
        poke(k_getc, rts);
        poke(k_inkey, rts);
        fac = 0;
        keys.clear();
        variables.clear();
        // The program starts with a quoted literal, so its text lies at program + 1, which the
        // MID$ statement test relies on. The 2000 is the size of the string area that the FRE("")
        // results are counted from.
        layout("\"PROGRAM\"", 2000);
        // The machine-side name has no $, the type byte tells the string A from a number; the map
        // key gets the $ because the hooks look names up as they are written.
        for (const char* name : {"A", "B", "C"}) variables[std::string(name) + "$"] = {add_variable(name, vt_string), vt_string};
        variables["N"] = {add_variable("N", vt_single), vt_single};
    }

    static void skip(uint16_t& y)
    {
        while (peek(y) == ' ') ++y;
    }

    // Evaluates the expression: its string, or its number as text.
    struct Value {
        // -1 means no error. With any other number the remaining fields keep their defaults,
        // because evaluate() returns before it fills them.
        int error = -1;
        bool is_string = false;
        std::string text;
        long long number = 0;
    };
    // Runs one expression and copies its result out of the emulated memory. Temporary strings are
    // still held on return, so the caller has to call str_drop_temps; by then the text is safely
    // in Value::text.
    static Value evaluate(const std::string& expression)
    {
        std::vector<uint8_t> bytes = tokenized(expression);
        flat_memory_load(text_at, bytes);
        // The second register is Y, the text pointer the evaluator and the handlers move along the
        // line.
        CallResult r = call("eval_expr", {0, text_at, 0, 0});
        Value v;
        v.error = r.error;
        // After an error the registers hold whatever the interrupted handler left in them, so
        // neither Y nor X is looked at.
        if (r.error != -1) return v;
        // A handler that reads too little, for example one that leaves its closing bracket, shows
        // up here even if its value is right.
        EXPECT_EQ(peek(r.regs.Y), 0) << expression << ": not all read";
        v.is_string = peek(valtyp) == 0xFF;
        // X points to the result's descriptor, either a temporary or a variable's own. A number is
        // taken from fac, which the real arithmetic package does not keep up to date;
        // RealNumberFunctions::shown asks fp_to_text instead.
        if (v.is_string) v.text = described(r.regs.X);
        else v.number = fac;
        return v;
    }
    static std::string string_of(const std::string& expression)
    {
        Value v = evaluate(expression);
        EXPECT_EQ(v.error, -1) << expression;
        EXPECT_TRUE(v.is_string) << expression;
        // Without this the temporaries of one case would stay on the descriptor stack, and a long
        // table of cases would fill it.
        call("str_drop_temps", {});
        return v.text;
    }
    static long long number_of(const std::string& expression)
    {
        Value v = evaluate(expression);
        EXPECT_EQ(v.error, -1) << expression;
        EXPECT_FALSE(v.is_string) << expression;
        call("str_drop_temps", {});
        return v.number;
    }
    // Gives the error number, or -1 when the expression unexpectedly works, which then fails the
    // caller's comparison. The temporaries are dropped here too, since an error can leave some
    // behind.
    static int error_of(const std::string& expression)
    {
        int e = evaluate(expression).error;
        call("str_drop_temps", {});
        return e;
    }
    // Runs a statement handler on the text after its keyword.
    static int statement(const std::string& handler, const std::string& rest)
    {
        flat_memory_load(text_at, tokenized(rest));
        CallResult r = call(handler, {0, text_at, 0, 0});
        // The whole text must be read when the statement succeeds; after an error Y has no defined
        // place.
        if (r.error == -1) {
            EXPECT_EQ(peek(r.regs.Y), 0) << rest;
        }
        call("str_drop_temps", {});
        return r.error;
    }
    // Assigns as a program would: the text becomes a temporary, then str_assign moves it to the
    // variable, with the variable's descriptor in X and the source's in U. The variable's text
    // therefore ends up in the string area.
    static void set_string(const std::string& name, const std::string& text)
    {
        uint16_t t = temp_copy(text);
        ASSERT_EQ(call("str_assign", {variables[name].first, 0, t, 0}).error, -1);
    }
    static std::string variable(const std::string& name) { return described(variables[name].first); }
};

// Installs the answers that both fixtures need. The parameter names the symbol that gets the
// operand reader: eval_leaf when the test holds the numbers, leaf_other when the assembled
// eval_leaf reads numbers itself and passes on the rest.
void StringFunctions::install_hooks(const std::string& leaf)
{
    // If assembly failed there are no symbols whose addresses could take a hook.
    if (!assembled->ok()) return;
    hooks[symbol("skip_spaces")] = [] {
        skip(cpu.Y);
        uint8_t a = peek(cpu.Y);
        cpu.set_A(a);
        // Bit 2 of CC is the Z flag: set at the end of a statement, which is a zero or a colon,
        // and cleared otherwise. The other flags stay as they were.
        cpu.CC = static_cast<uint8_t>((cpu.CC & ~0x04) | (a == 0 || a == ':' ? 0x04 : 0));
    };
    // The wanted character comes in A. Spaces before it are skipped and Y is left just after it;
    // anything else is a syntax error.
    hooks[symbol("expect_char")] = [] {
        skip(cpu.Y);
        if (peek(cpu.Y) != cpu.A()) return raise(e_syntax);
        ++cpu.Y;
    };
    // Reads one operand: a quoted literal, a whole number with an optional minus, or a variable.
    // It works on a copy of Y and stores it back on success, so a failed read leaves the text
    // pointer where it was.
    hooks[symbol(leaf)] = [] {
        uint16_t y = cpu.Y;
        skip(y);
        uint8_t c = peek(y);
        if (c == '"') {
            // The descriptor will point into the typed line, with no copy made in the string area.
            // For "AB" at 0x6A00, start is 0x6A01, end is 0x6A03 and the length is 2.
            uint16_t start = static_cast<uint16_t>(y + 1), end = start;
            while (peek(end) != '"' && peek(end) != 0) ++end;
            uint16_t d = word(tempptr);
            // The temporaries are a stack of three-byte descriptors growing upward from tempstr.
            // When all temp_count places are taken, error 16 is raised before anything is written
            // past the last one.
            if (d >= tempstr + 3 * temp_count) return raise(16);
            poke(d, static_cast<uint8_t>(end - start));
            set_word(d + 1, start);
            set_word(tempptr, d + 3);
            cpu.X = d;
            poke(valtyp, 0xFF);
            // A literal without a closing quote ends at the zero, and Y must stay on that zero so
            // that the end of the line is still seen.
            cpu.Y = static_cast<uint16_t>(peek(end) == '"' ? end + 1 : end);
            return;
        }
        bool negative = c == '-';
        if (negative) c = peek(++y);
        if (c >= '0' && c <= '9') {
            long long n = 0;
            while (peek(y) >= '0' && peek(y) <= '9') n = n * 10 + (peek(y++) - '0');
            fac = negative ? -n : n;
            poke(valtyp, 0);
            cpu.Y = y;
            return;
        }
        // The $ is part of the name, so A$ is looked up whole. A character that cannot be in a
        // name gives an empty name, which is not in the map and so is a syntax error.
        std::string name;
        while (std::isalnum(peek(y)) || peek(y) == '$') name += static_cast<char>(peek(y++));
        auto v = variables.find(name);
        if (v == variables.end()) return raise(e_syntax);
        // A numeric variable reads as 0 whatever it holds; the tests use N for its type and its
        // address, not for its value.
        if (v->second.second != vt_string) {
            fac = 0;
            poke(valtyp, 0);
        } else {
            // This is the variable's own descriptor, not a temporary, so a function that wrote
            // through X would change the variable.
            cpu.X = v->second.first;
            poke(valtyp, 0xFF);
        }
        cpu.Y = y;
    };
    // Finds a variable without evaluating it: its address comes back in X and its type in A, and
    // valtyp is left alone. The type lets a handler refuse N where it needs a string.
    hooks[symbol("get_var")] = [] {
        uint16_t y = cpu.Y;
        skip(y);
        std::string name;
        while (std::isalnum(peek(y)) || peek(y) == '$') name += static_cast<char>(peek(y++));
        auto v = variables.find(name);
        if (v == variables.end()) return raise(e_syntax);
        cpu.X = v->second.first;
        cpu.set_A(v->second.second);
        cpu.Y = y;
    };
    // Does not wait: carry (bit 0 of CC) set means that A holds a key, carry clear with A zero
    // means that none is there.
    hooks[k_inkey] = [] {
        if (keys.empty()) {
            cpu.set_A(0);
            cpu.CC &= ~1;
        } else {
            cpu.set_A(keys.front());
            keys.pop_front();
            cpu.CC |= 1;
        }
    };
    hooks[k_getc] = [] {
        if (keys.empty()) {
            // A real wait would never end here, so an empty queue fails the test and a zero is
            // handed back to let the routine go on.
            ADD_FAILURE() << "waiting for a key that never comes";
            cpu.set_A(0);
            return;
        }
        cpu.set_A(keys.front());
        keys.pop_front();
    };
}

// Arithmetic on the single value fac. Two ways of failing are kept apart: fp_to_int and fp_parse
// return with carry set and the error number in B, while fp_to_uint and fac_byte raise the error
// themselves, so their callers have nothing to check.
void StringFunctions::install_mock_numbers()
{
    if (!assembled->ok()) return;
    hooks[symbol("fp_from_byte")] = [] { fac = cpu.B(); };
    // D is taken as unsigned, so a TIMER of 54321 does not turn negative.
    hooks[symbol("fp_from_uint")] = [] { fac = cpu.D; };
    hooks[symbol("fp_neg")] = [] { fac = -fac; };
    hooks[symbol("fp_to_int")] = [] {
        if (fac < -32768 || fac > 32767) {
            cpu.set_B(e_overflow);
            cpu.CC |= 1;
        } else {
            cpu.D = static_cast<uint16_t>(fac);
            cpu.CC &= ~1;
        }
    };
    hooks[symbol("fp_to_uint")] = [] {
        // Negative numbers down to -32768 are accepted and wrap to 16 bits: -1 becomes 65535,
        // which is why HEX$(-1) is FFFF and POKE -1 writes to 0xFFFF.
        if (fac < -32768 || fac > 65535) return raise(e_illegal);
        cpu.D = static_cast<uint16_t>(fac);
    };
    hooks[symbol("fac_byte")] = [] {
        if (fac < 0 || fac > 255) return raise(e_illegal);
        cpu.set_B(static_cast<uint8_t>(fac));
    };
    hooks[symbol("fp_to_text")] = [] {
        // A space stands where the minus would be, so 42 becomes " 42" with B = 3 and -7 becomes
        // "-7" with B = 2.
        std::string t = (fac < 0 ? "" : " ") + std::to_string(fac);
        put_bytes(numbuf, t);
        poke(static_cast<uint16_t>(numbuf + t.size()), 0);
        cpu.X = numbuf;
        cpu.set_B(static_cast<uint8_t>(t.size()));
    };
    hooks[symbol("fp_parse")] = [] {
        uint16_t x = cpu.X;
        // Signs and spaces are not accepted here; VAL has to deal with them before it calls. On
        // both failures X and fac stay as they were.
        if (peek(x) < '0' || peek(x) > '9') {
            cpu.set_B(e_syntax);
            cpu.CC |= 1;
            return;
        }
        long long n = 0;
        while (peek(x) >= '0' && peek(x) <= '9') n = n * 10 + (peek(x++) - '0');
        if (n > 1'000'000'000LL) {
            cpu.set_B(e_overflow);
            cpu.CC |= 1;
            return;
        }
        fac = n;
        cpu.X = x;
        cpu.CC &= ~1;
    };
}

TEST_F(StringFunctions, StringExpressionsGiveTheirText)
{
    set_string("A$", "HELLO WORLD");
    set_string("B$", "");
    struct Case {
        const char* expression;
        const char* result;
    };
    // A$ has 11 characters, so 11 and 12 test both sides of its end: MID$ from 11 still gives D,
    // from 12 it gives an empty string, and RIGHT$ of 12 gives the whole text.
    const Case cases[] = {
        {"LEFT$(A$,5)", "HELLO"},
        {"LEFT$(A$,0)", ""},
        {"LEFT$(A$,200)", "HELLO WORLD"},
        {"LEFT$(B$,3)", ""},
        {"RIGHT$(A$,5)", "WORLD"},
        {"RIGHT$(A$,11)", "HELLO WORLD"},
        {"RIGHT$(A$,12)", "HELLO WORLD"},
        {"RIGHT$(A$,0)", ""},
        {"MID$(A$,7)", "WORLD"},
        {"MID$(A$,7,3)", "WOR"},
        {"MID$(A$,1,1)", "H"},
        {"MID$(A$,11)", "D"},
        {"MID$(A$,12)", ""},
        {"MID$(A$,255,255)", ""},
        {"MID$(A$,3,0)", ""},
        {"MID$( A$ , 2 , 200 )", "ELLO WORLD"},
        {"MID$(\"ABCDEF\",2,3)", "BCD"},
        {"LEFT$(MID$(A$,2),3)", "ELL"},
        {"RIGHT$(LEFT$(A$,5)+\"!\",3)", "LO!"},
        {"CHR$(65)", "A"},
        {"CHR$(72)+CHR$(73)", "HI"},
        {"STRING$(3,42)", "***"},
        {"STRING$(4,\"xyz\")", "xxxx"},
        {"STRING$(0,65)", ""},
        {"STRING$(2,A$)", "HH"},
        {"SPACE$(4)", "    "},
        {"SPACE$(0)", ""},
        {"HEX$(0)", "0"},
        {"HEX$(255)", "FF"},
        {"HEX$(4096)", "1000"},
        {"HEX$(65535)", "FFFF"},
        {"HEX$(-1)", "FFFF"},
        {"HEX$(-32768)", "8000"},
        {"HEX$(10)", "A"},
        {"STR$(42)", " 42"},
        {"STR$(-7)", "-7"},
        {"A$+\"!\"", "HELLO WORLD!"},
        {"\"\"+\"\"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(string_of(c.expression), c.result) << c.expression;
    // Kept out of the table because a C string would end at the zero byte and look empty.
    EXPECT_EQ(string_of("CHR$(0)"), std::string(1, '\0'));
    EXPECT_EQ(variable("A$"), "HELLO WORLD") << "no function changes its argument";
    // Every temporary has been released: the stack pointer is back at its base.
    EXPECT_EQ(word(tempptr), tempstr);
}

TEST_F(StringFunctions, NumericFunctionsOfStrings)
{
    set_string("A$", "HELLO WORLD");
    set_string("B$", "");
    struct Case {
        const char* expression;
        long long result;
    };
    // VAL skips spaces, also between the sign and the digits, takes one sign, stops at the first
    // character that does not fit, and gives 0 when there is no digit. LEN is tried up to 255, the
    // longest string.
    const Case cases[] = {
        {"LEN(A$)", 11},
        {"LEN(B$)", 0},
        {"LEN(\"\")", 0},
        {"LEN(A$+A$)", 22},
        {"LEN(STRING$(255,32))", 255},
        {"ASC(A$)", 'H'},
        {"ASC(\"a\")", 97},
        {"ASC(CHR$(200))", 200},
        {"VAL(\"123\")", 123},
        {"VAL(\"  45xyz\")", 45},
        {"VAL(\"-12\")", -12},
        {"VAL(\" - 8\")", -8},
        {"VAL(\"+9\")", 9},
        {"VAL(\"abc\")", 0},
        {"VAL(\"\")", 0},
        {"VAL(\"-\")", 0},
        {"VAL(STR$(77))", 77},
    };
    for (const Case& c : cases) EXPECT_EQ(number_of(c.expression), c.result) << c.expression;
}

TEST_F(StringFunctions, InstrFindsTheFirstPlaceAtOrAfterStart)
{
    set_string("A$", "ABCABCABC");
    struct Case {
        const char* expression;
        long long result;
    };
    // BC stands at 2, 5 and 8, so a search from 6 gives 8 and one from 9 gives 0. An empty pattern
    // is found at the start position as long as that lies within the string: 4 gives 4, but 10 is
    // past the nine characters and gives 0.
    const Case cases[] = {
        {"INSTR(A$,\"BC\")", 2},
        {"INSTR(A$,\"A\")", 1},
        {"INSTR(A$,\"CA\")", 3},
        {"INSTR(3,A$,\"BC\")", 5},
        {"INSTR(5,A$,\"BC\")", 5},
        {"INSTR(6,A$,\"BC\")", 8},
        {"INSTR(9,A$,\"BC\")", 0},
        {"INSTR(9,A$,\"C\")", 9},
        {"INSTR(10,A$,\"C\")", 0},
        {"INSTR(255,A$,\"C\")", 0},
        {"INSTR(A$,\"ABCABCABC\")", 1},
        {"INSTR(A$,\"ABCABCABCA\")", 0},
        {"INSTR(A$,\"X\")", 0},
        {"INSTR(A$,\"\")", 1},
        {"INSTR(4,A$,\"\")", 4},
        {"INSTR(10,A$,\"\")", 0},
        {"INSTR(\"\",\"\")", 0},
        {"INSTR(\"\",\"A\")", 0},
        {"INSTR(\"AAAB\",\"AAB\")", 2},
        {"INSTR(A$+\"XY\",\"CXY\")", 9},
    };
    for (const Case& c : cases) EXPECT_EQ(number_of(c.expression), c.result) << c.expression;
    // A block takes three bytes more than its text, so the nine characters of A$ use 12. Anything
    // a search left behind would lower strfree further.
    EXPECT_EQ(word(strfree), memtop - 12) << "only A$ is left in the area";
}

TEST_F(StringFunctions, BadArgumentsAreErrors)
{
    set_string("A$", "TEXT");
    struct Case {
        const char* expression;
        int error;
    };
    // The limits are tried one step outside: 256 for a byte, 65536 for HEX$, and 200 + 56 = 256
    // characters for a joined string.
    const Case cases[] = {
        {"LEFT$(A$,-1)", e_illegal},
        {"LEFT$(A$,256)", e_illegal},
        {"RIGHT$(A$,-1)", e_illegal},
        {"MID$(A$,0)", e_illegal},
        {"MID$(A$,1,-1)", e_illegal},
        {"MID$(A$,256)", e_illegal},
        {"CHR$(256)", e_illegal},
        {"CHR$(-1)", e_illegal},
        {"ASC(\"\")", e_illegal},
        {"STRING$(-1,65)", e_illegal},
        {"STRING$(3,256)", e_illegal},
        {"STRING$(3,\"\")", e_illegal},
        {"SPACE$(300)", e_illegal},
        {"INSTR(0,A$,\"T\")", e_illegal},
        {"INSTR(256,A$,\"T\")", e_illegal},
        {"HEX$(65536)", e_illegal},
        {"LEN(5)", e_mismatch},
        {"LEFT$(5,1)", e_mismatch},
        {"ASC(65)", e_mismatch},
        {"INSTR(A$,5)", e_mismatch},
        {"VAL(7)", e_mismatch},
        {"STR$(A$)", e_mismatch},
        {"CHR$(A$)", e_mismatch},
        {"LEFT$(A$)", e_syntax},
        {"LEN A$", e_syntax},
        {"VAL(\"99999999999\")", e_overflow},
        {"STRING$(200,65)+STRING$(56,66)", e_too_long},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.expression), c.error) << c.expression;
}

// The parser reads digits until something else comes, and a string in the area has no end mark of
// its own. Whatever VAL does to stop the parser at the end of the text must be undone afterwards.
TEST_F(StringFunctions, ValLeavesTheByteAfterItsTextAlone)
{
    set_string("A$", "12");
    set_string("B$", "34");  // the blocks touch: A$'s last byte is next to a length
    // The address of the text plus its length, 2: the first byte that does not belong to A$'s
    // text.
    uint16_t after = static_cast<uint16_t>(word(variables["A$"].first + 1) + 2);
    uint8_t before = peek(after);
    EXPECT_EQ(number_of("VAL(A$)"), 12);
    EXPECT_EQ(peek(after), before);
    EXPECT_EQ(number_of("VAL(B$)"), 34);
    // A 49-byte string is followed by its length, 49, which is the digit 1.
    set_string("C$", std::string(47, ' ') + "77");
    // If the parser ran on into the length byte, the result would be 771.
    EXPECT_EQ(number_of("VAL(C$)"), 77);
}

// The number of characters replaced is the smallest of the count asked for, the length of the new
// text and what is left of the variable. In ABCDEFG from 6 two places are left, so "xyz" gives
// ABCDExy; the length never changes.
TEST_F(StringFunctions, MidStatementReplacesInPlace)
{
    struct Case {
        const char* start;
        const char* statement;  // after MID$
        const char* result;
    };
    // The last two cases copy A$ onto itself in both directions. Moving ABC one place up has to
    // give AABC; a plain copy from the first byte on would overwrite its own source and give AAAA.
    const Case cases[] = {
        {"ABCDEFG", "(A$,3)=\"xy\"", "ABxyEFG"},
        {"ABCDEFG", "(A$,3,1)=\"xy\"", "ABxDEFG"},
        {"ABCDEFG", "(A$,6)=\"xyz\"", "ABCDExy"},
        {"ABCDEFG", "(A$,7)=\"xyz\"", "ABCDEFx"},
        {"ABCDEFG", "(A$,1)=\"\"", "ABCDEFG"},
        {"ABCDEFG", "(A$,1,0)=\"xyz\"", "ABCDEFG"},
        {"ABCDEFG", "(A$,1)=\"0123456789\"", "0123456"},
        {"ABCDEFG", "(A$,2,3)=B$", "A123EFG"}, {"ABCDEFG", "(A$,2)=B$", "A12345G"},
        {"ABCD", "(A$,2)=A$", "AABC"},
        {"ABCD", "(A$,1)=MID$(A$,2)", "BCDD"},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty string area, so the blocks of earlier cases cannot affect
        // it.
        call("str_clear", {});
        set_string("A$", c.start);
        set_string("B$", "12345");
        // Where the text lies before the statement. The same address afterwards proves that no new
        // block was made.
        uint16_t bytes = word(variables["A$"].first + 1);
        EXPECT_EQ(statement("st_mid", c.statement), -1) << c.statement;
        EXPECT_EQ(variable("A$"), c.result) << c.statement;
        EXPECT_EQ(word(variables["A$"].first + 1), bytes) << "in place";
        EXPECT_EQ(variable("B$"), "12345");
        EXPECT_TRUE(blocks_tile_area());
    }
}

TEST_F(StringFunctions, MidStatementNeverWritesIntoTheProgram)
{
    // A$ points at the program's "PROGRAM" literal: the statement gives A$
    // bytes of its own first.
    uint16_t a = variables["A$"].first;
    // Builds the descriptor by hand: 7 characters, starting just after the opening quote in the
    // program.
    poke(a, 7);
    set_word(a + 1, program + 1);
    EXPECT_EQ(statement("st_mid", "(A$,1)=\"prog\""), -1);
    EXPECT_EQ(variable("A$"), "progRAM");
    std::string text;
    for (int i = 1; i <= 7; ++i) text += static_cast<char>(peek(program + i));
    EXPECT_EQ(text, "PROGRAM");
    // Used blocks lie from strfree upward, so the new text is in the string area and not in the
    // program.
    EXPECT_GE(word(a + 1), word(strfree));
}

TEST_F(StringFunctions, MidStatementErrors)
{
    set_string("A$", "ABC");
    struct Case {
        const char* statement;
        int error;
    };
    // A start of 4 in a three-character string is an error for the statement, while the function
    // MID$ gives an empty string for a start past the end.
    const Case cases[] = {
        {"(A$,4)=\"x\"", e_illegal}, {"(A$,0)=\"x\"", e_illegal}, {"(A$,1)=5", e_mismatch},
        {"(N,1)=\"x\"", e_mismatch}, {"(A$,1)\"x\"", e_syntax},
    };
    for (const Case& c : cases) EXPECT_EQ(statement("st_mid", c.statement), c.error) << c.statement;
    // None of the failed statements had changed the text before raising its error.
    EXPECT_EQ(variable("A$"), "ABC");
}

TEST_F(StringFunctions, KeysDateAndTimer)
{
    EXPECT_EQ(string_of("INKEY$"), "");
    keys = {'Q', 'R'};
    EXPECT_EQ(string_of("INKEY$"), "Q");
    // One key is left, so the first INKEY$ takes R and the second gives an empty string.
    EXPECT_EQ(string_of("INKEY$+INKEY$"), "R");
    keys = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(string_of("INPUT$(3)"), "abc");
    // INPUT$(3) took exactly three keys; the d is still waiting.
    EXPECT_EQ(keys.size(), 1u);
    EXPECT_EQ(error_of("INPUT$(0)"), e_illegal);

    const uint8_t dates[][3] = {{5, 3, 24}, {31, 12, 99}, {1, 1, 0}};
    for (const auto& d : dates) {
        poke(date_day, d[0]);
        poke(date_day + 1, d[1]);
        poke(date_day + 2, d[2]);
        poke(date_ok, 1);
        char expected[16];
        std::snprintf(expected, sizeof expected, "%02d-%02d-%02d", d[0], d[1], d[2]);
        EXPECT_EQ(string_of("DATE$"), expected);
    }
    poke(date_ok, 0);
    // The date bytes still hold the last date of the loop, so this shows that the flag decides and
    // not the bytes.
    EXPECT_EQ(string_of("DATE$"), "00-00-00");

    // Above 32767 on purpose: read as a signed number it would come out as -11215.
    set_word(sys_ticks, 54321);
    EXPECT_EQ(number_of("TIMER"), 54321);
    EXPECT_EQ(statement("st_timer", "=1234"), -1);
    EXPECT_EQ(word(sys_ticks), 1234);
    EXPECT_EQ(statement("st_timer", "=-1"), -1);
    EXPECT_EQ(word(sys_ticks), 65535);
    EXPECT_EQ(statement("st_timer", "1"), e_syntax);
}

// Addresses use the full 16 bits and may be written as negative numbers. VARPTR gives the address
// of the value, which for a string is its descriptor and not its text.
TEST_F(StringFunctions, PeekPokeVarptrFre)
{
    EXPECT_EQ(statement("st_poke", "30000,171"), -1);
    EXPECT_EQ(peek(30000), 171);
    EXPECT_EQ(number_of("PEEK(30000)"), 171);
    EXPECT_EQ(statement("st_poke", "-1,7"), -1);
    EXPECT_EQ(peek(0xFFFF), 7);
    EXPECT_EQ(statement("st_poke", "30000,256"), e_illegal);
    EXPECT_EQ(number_of("VARPTR(B$)"), variables["B$"].first);
    EXPECT_EQ(number_of("VARPTR(N)"), variables["N"].first);

    set_string("A$", std::string(100, 'a'));
    // Once the temporary is dropped nothing refers to these 50 characters, but their block still
    // takes up space until a collection.
    temp_copy(std::string(50, 'g'));  // garbage that FRE("") collects
    call("str_drop_temps", {});
    // 100 characters and the block's three extra bytes are in use; the garbage must not be
    // counted.
    EXPECT_EQ(number_of("FRE(\"\")"), 2000 - 103);
    EXPECT_EQ(word(strfree), memtop - 103);
    EXPECT_EQ(number_of("FRE(A$)"), 2000 - 103);
    // FRE(0): from the end of the arrays to the stack, less the margin;
    // never below 0.
    stack_top = 0xC000;
    long long free_memory = number_of("FRE(0)");
    // The margin is 64 bytes. The further 100 allow for what is on the stack while fn_fre runs, so
    // the result is checked as a range.
    EXPECT_GT(free_memory, 0xC000 - 64 - 100 - word(aryend));
    EXPECT_LT(free_memory, 0xC000 - 64 - word(aryend));
    // Just 40 bytes above the arrays, less than the margin of 64: the difference is negative and
    // has to come out as 0, not wrap to a large number.
    stack_top = static_cast<uint16_t>(word(aryend) + 40);
    EXPECT_EQ(number_of("FRE(0)"), 0);
}

// The same handlers with the real arithmetic package: the numbers they
// read, make and convert are BASIC's own.
class RealNumberFunctions : public StringFunctions {
protected:
    static void SetUpTestSuite()
    {
        // The mock numbers are not installed here, so the fp_ routines run as assembled.
        assemble_harness((std::string(real_numbers_source) + evaluator_source + far1_source).c_str());
        // The assembled eval_leaf handles digits, a minus, a point and &, and jumps to leaf_other
        // for literals and variables.
        install_hooks("leaf_other");
    }
    // The expression's value as PRINT shows it (without the trailing
    // space), or "error n".
    static std::string shown(const std::string& expression)
    {
        Value v = evaluate(expression);
        call("str_drop_temps", {});
        if (v.error != -1) return "error " + std::to_string(v.error);
        // The quotes keep a string apart from a number with the same characters, such as STR$(42)
        // and 42.
        if (v.is_string) return "\"" + v.text + "\"";
        // Converts what is in FAC, so this has to come before any other call that changes the
        // number.
        CallResult r = call("fp_to_text", {});
        std::string text;
        // The low byte of D is B, the length of the text that X points to.
        for (int i = 0; i < (r.regs.D & 0xFF); ++i) text += static_cast<char>(peek(static_cast<uint16_t>(r.regs.X + i)));
        return text;
    }
};

TEST_F(RealNumberFunctions, ValAndStrWithBasicsNumbers)
{
    struct Case {
        const char* expression;
        const char* shown;
    };
    // Arguments lose their fraction before they are checked: 65.9 is the character 65, a start of
    // 2.9 searches from 2 and finds the A at 3, and a start of 0.5 becomes 0, which is illegal.
    const Case cases[] = {
        {"VAL(\"12\")", " 12"},
        {"VAL(\"1E3\")", " 1000"},
        {"VAL(\"1.5E-3\")", " 1.5E-03"},
        {"VAL(\" -.5\")", "-.5"},
        {"VAL(\"- 2.25\")", "-2.25"},
        {"VAL(\"+7X\")", " 7"},
        {"VAL(\"&HFF\")", " 255"},
        {"VAL(\"&H1F\")", " 31"},
        {"VAL(\"3.14159 IS PI\")", " 3.14159"},
        {"VAL(\"ABC\")", " 0"},
        {"VAL(\"\")", " 0"},
        {"VAL(\"-\")", " 0"},
        {"VAL(\"1E99\")", "error 6"},
        {"VAL(STR$(-123.25))", "-123.25"},
        {"STR$(42)", "\" 42\""},
        {"STR$(-1.5)", "\"-1.5\""},
        {"STR$(.5)", "\" .5\""},
        {"STR$(1E10)", "\" 1E+10\""},
        {"STR$(123456789)", "\" 123456789\""},
        {"LEN(STR$(-7))", " 2"},
        {"HEX$(65535)", "\"FFFF\""},
        {"HEX$(-1)", "\"FFFF\""},
        {"HEX$(-32768)", "\"8000\""},
        {"HEX$(1.9)", "\"1\""},
        {"HEX$(65536)", "error 5"},
        {"STRING$(3,65.9)", "\"AAA\""},
        {"INSTR(2.9,\"ABAB\",\"A\")", " 3"},
        {"ASC(CHR$(255))", " 255"},
        {"PEEK(-1)", " 57"},
        {"LEN(SPACE$(200))", " 200"},
        {"INSTR(0.5,\"A\",\"A\")", "error 5"},
    };
    // The byte that PEEK(-1) reads, since -1 as an address is 0xFFFF.
    poke(0xFFFF, 57);
    for (const Case& c : cases) EXPECT_EQ(shown(c.expression), c.shown) << c.expression;
}

TEST_F(RealNumberFunctions, TimerAndFreAreUnsigned)
{
    // The highest tick count: a signed conversion would show it as -1.
    set_word(sys_ticks, 65535);
    EXPECT_EQ(shown("TIMER"), " 65535");
    set_word(sys_ticks, 0);
    EXPECT_EQ(shown("TIMER"), " 0");
    EXPECT_EQ(statement("st_timer", "=-2"), -1);
    EXPECT_EQ(word(sys_ticks), 65534);
    EXPECT_EQ(statement("st_timer", "=65536"), e_illegal);
    // SetUp makes variables but gives them no text, so the whole string area is free.
    EXPECT_EQ(shown("FRE(\"\")"), " 2000");
}
