// The tokenizer (B1_TOKENIZE) on the bare processor: every keyword found in
// either case, the longest one where several start alike, and the time it
// takes per character.
#include <algorithm>
#include <cctype>

#include "bank1_harness.h"
#include "firmware/basic_keywords.h"
#include "cpu6809/cpu.h"
#include "support/flat_memory.h"

namespace {

class Tokenizer : public Bank1 {
protected:
    // B1_TOKENIZE of `line`: the body it makes (up to its ending 0). The
    // lines here hold no constant, whose bytes could be 0.
    Bytes tokenize(const std::string& line)
    {
        uint16_t a = sym("INBUF");
        for (char c : line)
            flat_memory[a++] = static_cast<uint8_t>(c);
        flat_memory[a] = 0;
        EXPECT_TRUE(call(sym("B1_TOKENIZE")));
        EXPECT_FALSE(cpu.CC & CC_V) << line;
        Bytes body;
        for (uint16_t k = sym("KBUF"); flat_memory[k] != 0 && body.size() < 400; ++k)
            body.push_back(flat_memory[k]);
        return body;
    }
};

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

TEST_F(Tokenizer, EveryKeywordBecomesItsTokenInEitherCase)
{
    using namespace basic_keywords;
    struct Case {
        std::string keyword;
        Bytes token;
    };
    std::vector<Case> cases;
    for (const Keyword& k : keywords) {
        const bool function = k.kind == Kind::function;
        // The bank's constants are the table's.
        EXPECT_EQ(sym((function ? "FN_" : "TOK_") + std::string(k.name)), k.token) << k.name;
        if (function && k.stored)
            cases.push_back({k.text, {token_prefix, k.token}});
        else if (!function)
            cases.push_back({k.text, {k.token}});
    }
    // MID$ and TIMER are functions and statements: the statement is stored.
    for (const Keyword& k : keywords)
        EXPECT_TRUE(k.stored || std::any_of(cases.begin(), cases.end(), [&](const Case& c) { return c.keyword == k.text; }))
            << k.text;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        // After a letter, inside a name, and before a space (after REM, '
        // and DATA the rest is raw, which " B" also is).
        const Bytes expected = txt("Q") + c.token + txt(" B");
        EXPECT_EQ(tokenize("10 Q" + c.keyword + " B"), expected);
        EXPECT_EQ(tokenize("10 q" + lower(c.keyword) + " B"), expected);
        EXPECT_EQ(tokenize(c.keyword + " B"), c.token + txt(" B"));
    }
}

TEST_F(Tokenizer, TheLongestKeywordWins)
{
    struct Case {
        const char* text;
        Bytes body;
    };
    const std::vector<Case> cases = {
        {"BOXF", tok("BOXF")},
        {"BOXG", tok("BOX") + txt("G")},
        {"INPUT$", fn("INPUTS")},
        {"INPUT#", tok("INPUT") + txt("#")},
        {"DEFINT", tok("DEFINT")},
        {"DEFIN", tok("DEF") + txt("IN")},
        {"ERROR", tok("ERROR")},
        {"ERRO", fn("ERR") + txt("O")},
        {"SAVEM", tok("SAVEM")},
        {"STRING$", fn("STRING")},
        {"STR$(A)", fn("STR") + txt("(A)")},
        {"STRINGS", txt("STRINGS")},
        {"TOTAL", tok("TO") + txt("TAL")},
        {"FORI=ATOB", tok("FOR") + txt("I=A") + tok("TO") + txt("B")},
        {"TAB(X)", tok("TAB") + txt("X)")},
        {"TAB X", txt("TAB X")},
        {"MID$(A$,2)", tok("MID") + txt("(A$,") + num(2) + txt(")")},
        {"ERRNO", fn("ERR") + txt("NO")},
        {"ELSEIF", tok("ELSE") + tok("IF")},
        {"'X", tok("APOS") + txt("X")},
        {"?A", tok("PRINT") + txt("A")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tokenize(c.text), c.body) << c.text;
}

TEST_F(Tokenizer, ALineOfNamesTakesFewCyclesPerCharacter)
{
    // Names, spaces and operators: no keyword, so every letter is looked
    // up and none matches.
    const std::string line = "10 ZYX=QUACK+JUMPY*KIWI-VYQZ:ZZ=HUGH/BUBU";
    EXPECT_EQ(tokenize(line), txt(line.substr(3)));
    EXPECT_LT(cycles, 300 * static_cast<long long>(line.size())) << cycles;
}

TEST_F(Tokenizer, ConstantsTakeTheirStoredForm)
{
    // "10 A=" + constant + follow. value < 0: NUM_FLOAT with the text as
    // typed (its value bytes are not compared here); else NUM_BYTE or
    // NUM_WORD of the value. `after` is what the text that follows becomes.
    struct Case {
        const char* constant;
        const char* follow;
        long value;
        Bytes after;
    };
    const std::vector<Case> cases = {
        {"0", ":", 0, txt(":")},
        {"1", ":", 1, txt(":")},
        {"255", ":", 255, txt(":")},
        {"256", ":", 256, txt(":")},
        {"6553", ":", 6553, txt(":")},
        {"65535", ":", 65535, txt(":")},
        {"65536", ":", -1, txt(":")},
        {"65540", ":", -1, txt(":")},
        {"70000", ":", -1, txt(":")},
        {"1234567", ":", -1, txt(":")},
        {"007", ":", -1, txt(":")},
        {"00", ":", -1, txt(":")},
        {"12.5", ":", -1, txt(":")},
        {"3.", ":", -1, txt(":")},
        {".5", ":", -1, txt(":")},
        {"1E3", ":", -1, txt(":")},
        {"1e3", ":", -1, txt(":")},
        {"2E-2", ":", -1, txt(":")},
        {"&H1F", ":", -1, txt(":")},
        {"1", "ELSE:", 1, tok("ELSE") + txt(":")},  // an E that starts no exponent
        {"10", "TO:", 10, tok("TO") + txt(":")},
        {"7", "%:", 7, txt("%:")},
        {"12", " :", 12, txt(" :")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.constant) + c.follow);
        uint16_t a = sym("INBUF");
        for (char ch : std::string("10 A=") + c.constant + c.follow)
            flat_memory[a++] = static_cast<uint8_t>(ch);
        flat_memory[a] = 0;
        ASSERT_TRUE(call(sym("B1_TOKENIZE")));
        ASSERT_FALSE(cpu.CC & (CC_V | CC_C));
        Bytes expected = txt("A=");
        std::size_t value_at = 0;
        if (c.value >= 0) {
            expected = expected + num(static_cast<unsigned>(c.value));
        } else {
            expected.push_back(static_cast<uint8_t>(sym("NUM_FLOAT")));
            value_at = expected.size();
            expected.resize(expected.size() + 5);
            expected.push_back(static_cast<uint8_t>(std::string(c.constant).size()));
            expected = expected + txt(c.constant);
        }
        expected = expected + c.after;
        expected.push_back(0);
        Bytes body(flat_memory.begin() + sym("KBUF"), flat_memory.begin() + sym("KBUF") + expected.size());
        if (value_at)
            std::copy(body.begin() + value_at, body.begin() + value_at + 5, expected.begin() + value_at);
        EXPECT_EQ(body, expected);
    }
}
