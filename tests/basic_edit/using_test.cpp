// PRINT USING's formatting, one step at a time through bank 1's entry on
// the bare processor, numbers made by the bank's own arithmetic.
#include "bank1_harness.h"
#include "cpu6809/cpu.h"
#include "support/flat_memory.h"

namespace {

// The format and a string value each have 0x200 bytes before the next area starts, so these two
// may grow to 512 bytes without running into their neighbour.
constexpr uint16_t format_at = 0x9000, string_at = 0x9200, number_text_at = 0x9400;

struct Value {
    bool is_string;
    std::string text;  // the number's text (a leading '-' negates it) or the string
};

Value number(const std::string& text) { return {false, text}; }
Value string(const std::string& text) { return {true, text}; }

}  // namespace

class Using : public Bank1 {
protected:
    // Puts the number in FAC through the bank's own fp_parse (and fp_neg).
    void load_number(const std::string& text)
    {
        // The sign is taken off before the parse and put back by fp_neg: "-1.5" is parsed as "1.5"
        // and then negated in FAC.
        const bool negative = !text.empty() && text[0] == '-';
        const std::string digits = negative ? text.substr(1) : text;
        uint16_t a = number_text_at;
        for (char c : digits)
            flat_memory[a++] = static_cast<uint8_t>(c);
        // The ending 0 matters because the area is reused: "1.5" written over "123.456" would
        // otherwise read as "1.5.456".
        flat_memory[a] = 0;
        // The ASSERT macros return without a value, so they fit this void function; print_using
        // returns a string and has to use EXPECT.
        ASSERT_TRUE(call(sym("fp_parse"), 0, number_text_at));
        ASSERT_FALSE(carry()) << text;
        if (negative) {
            ASSERT_TRUE(call(sym("fp_neg")));
        }
    }

    // Runs one PRINT USING statement: a step per value, then the end step.
    // Gives the text printed, or "error N" for the first step that fails.
    std::string print_using(const std::string& format, const std::vector<Value>& values)
    {
        uint16_t a = format_at;
        for (char c : format)
            flat_memory[a++] = static_cast<uint8_t>(c);
        // Start, length and position are set once for the statement and left alone between values,
        // so each step goes on in the format where the one before stopped. The length is a single
        // byte, which limits a format to 255 characters.
        set_word(sym("USING_FMT"), format_at);
        flat_memory[sym("USING_LEN")] = static_cast<uint8_t>(format.size());
        flat_memory[sym("USING_POS")] = 0;
        // Throws away what was printed earlier, so the text returned belongs to this statement
        // alone.
        take_output();
        for (const auto& v : values) {
            if (v.is_string) {
                uint16_t s = string_at;
                for (char c : v.text)
                    flat_memory[s++] = static_cast<uint8_t>(c);
                // The high byte of the first argument is the kind of step and the low byte the
                // string's length: "Hello" passes 5, with its address in the next argument.
                EXPECT_TRUE(call(sym("B1_USING"), static_cast<uint16_t>((sym("USING_STRING") << 8) | v.text.size()),
                                 string_at, 0x4321));
            } else {
                load_number(v.text);
                EXPECT_TRUE(call(sym("B1_USING"), static_cast<uint16_t>(sym("USING_NUMBER") << 8), 0, 0x4321));
            }
            // 0x4321 is just a recognisable value: a step has to hand U back as it got it.
            EXPECT_EQ(cpu.U, 0x4321) << "U kept";
            // Carry marks a failed step, with the error number in B. What the statement printed
            // before the failure stays in front of it, and the end step is not run.
            if (carry())
                return take_output() + "error " + std::to_string(cpu.B());
        }
        // With no values this is the one step that runs, so it alone prints "Total " from "Total
        // ##" and stops at the field.
        EXPECT_TRUE(call(sym("B1_USING"), static_cast<uint16_t>(sym("USING_END") << 8)));
        EXPECT_FALSE(carry());
        return take_output();
    }
};

TEST_F(Using, NumberFields)
{
    struct Case {
        const char* format;
        const char* value;
        const char* shown;
    };
    // A result wider than its field is printed whole after a %: 123.456 rounds to 123.46, six
    // characters for the five of ##.##. A minus sign takes a column too, so -12.5 overflows there,
    // while -.5 fits #.## by losing its leading 0. With ^^^^ and no sign in the format, the first
    // column is kept for the sign: 234.56 in ##.##^^^^ gives " 2.35E+02".
    const Case cases[] = {
        {"##.##", "1.5", " 1.50"},
        {"##.##", "-1.5", "-1.50"},
        {"###.##", "123.456", "123.46"},
        {"##.##", "123.456", "%123.46"},
        {"##.#", "123.46", "%123.5"},
        {"Total: ###.## F", "12.5", "Total:  12.50 F"},
        {"+##.#", "-1.5", " -1.5"},
        {"**###", "42", "***42"},
        {"#,###,###", "1234567", "1,234,567"},
        {"##.##", "-12.5", "%-12.50"},
        {"#.##", ".5", "0.50"},
        {".##", ".5", ".50"},
        {"#.##", "-.5", "-.50"},
        {"##", "0", " 0"},
        {"###", "2.7", "  3"},
        {"###", "2.2", "  2"},
        {"#", "2.5", "3"},          // halves go away from 0
        {"#.#", "0.25", "0.3"},
        {"#.#", "-0.25", "-.3"},
        {"##.#", "-0.25", "-0.3"},
        {"#.##", "0.125", "0.13"},
        {"##.", "12.3", "12."},
        {"#", "9.7", "%10"},
        {"##.##", "0.004", " 0.00"},
        {"##.##", "0.006", " 0.01"},
        {"##.##", "0.0951", " 0.10"},
        {"##.##", "-0.001", " 0.00"},
        {"##.###", "3.14159", " 3.142"},
        {"###", "1E10", "%10000000000"},
        {"#########.##", "123456789.5", "123456790.00"},  // 9 significant digits, then zeros
        {"+##.##", "1.5", " +1.50"},
        {"+##.##", "-1.5", " -1.50"},
        {"##.##+", "1.5", " 1.50+"},
        {"##.##+", "-1.5", " 1.50-"},
        {"##.##-", "-1.5", " 1.50-"},
        {"##.##-", "1.5", " 1.50 "},
        {"**##.##", "1.5", "***1.50"},
        {"**#.#", "12.39", "*12.4"},
        {"**##", "-1", "**-1"},
        {"$$###.##", "456.78", " $456.78"},
        {"$$##.##", "-1.5", " -$1.50"},
        {"**$##.##", "1.5", "***$1.50"},
        {"#,###.##", "1234.5", "1,234.50"},
        {"##,###,###", "1234567", " 1,234,567"},
        {"#,###", "1234567", "%1,234,567"},
        {"#,###", "999", "  999"},
        {"##.##^^^^", "234.56", " 2.35E+02"},
        {"##.##^^^^", "-0.000123", "-1.23E-04"},
        {".####^^^^-", "-888888", ".8889E+06-"},
        {"+.##^^^^", "123", "+.12E+03"},
        {"###.#^^^^", "1", " 10.0E-01"},
        {"##.##^^^^", "0", " 0.00E+00"},
        {"##.##^^^^", "9.999", " 1.00E+01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(print_using(c.format, {number(c.value)}), c.shown) << c.format << " " << c.value;
}

TEST_F(Using, StringFields)
{
    struct Case {
        const char* format;
        const char* value;
        const char* shown;
    };
    // A backslash field is as wide as its two backslashes and the spaces between them: two spaces
    // make four columns, so "Hello" is cut to "Hell". In the last case the five columns take
    // "Dupon", and the ! prints nothing because no value is left for it.
    const Case cases[] = {
        {"!", "Hello", "H"},
        {"!", "", " "},
        {"&", "Hello", "Hello"},
        {"&", "", ""},
        {"\\  \\", "Hello", "Hell"},
        {"\\    \\", "Hi", "Hi    "},
        {"\\\\", "Hello", "He"},
        {"[&]", "x", "[x]"},
        {"\\  \\|", "Hello", "Hell|"},
        {"Name: \\   \\!", "Dupont", "Name: Dupon"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(print_using(c.format, {string(c.value)}), c.shown) << c.format << " " << c.value;
}

TEST_F(Using, LiteralTextAndSeveralValues)
{
    // With more values than fields the format starts again, its literal text included; once the
    // values run out, printing stops at the next field.
    EXPECT_EQ(print_using("A##B", {number("1"), number("2")}), "A 1BA 2B");
    EXPECT_EQ(print_using("##", {number("1"), number("22"), number("333")}), " 122%333");
    EXPECT_EQ(print_using("x=## y=##.#!", {number("3"), number("4.25"), string("END")}), "x= 3 y= 4.3E");
    // The underscore makes the first # literal, which leaves ## as the field: "#" and then " 5".
    EXPECT_EQ(print_using("_###", {number("5")}), "# 5");
    EXPECT_EQ(print_using("+ * $ . # end", {number("5")}), "+ * $ . 5 end");
    EXPECT_EQ(print_using("&-&", {string("a"), string("b")}), "a-b");
    EXPECT_EQ(print_using("Total ##", {}), "Total ");
    EXPECT_EQ(print_using("_", {}), "_");
}

TEST_F(Using, Errors)
{
    const std::string illegal = "error " + std::to_string(sym("E_ILLEGAL_FUNCTION"));
    const std::string mismatch = "error " + std::to_string(sym("E_TYPE_MISMATCH"));
    EXPECT_EQ(print_using("", {number("1")}), illegal);
    EXPECT_EQ(print_using("ABC", {number("1")}), "ABC" + illegal);  // printed once
    // The text before a field is printed before the value's type is checked, so "AB" appears a
    // third time ahead of the mismatch.
    EXPECT_EQ(print_using("AB#", {number("1"), number("2"), string("x")}), "AB1AB2AB" + mismatch);
    EXPECT_EQ(print_using("&", {number("1")}), mismatch);
    EXPECT_EQ(print_using("##", {string("x")}), mismatch);
    EXPECT_EQ(print_using("<##>", {number("1"), string("x")}), "< 1><" + mismatch);
}
