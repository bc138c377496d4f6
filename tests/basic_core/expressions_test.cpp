/*
 * Sends one line at a time in direct mode and checks the reply, from two tables of pairs. The
 * first holds expressions that are put after PRINT, and their whole output is compared. The second
 * holds complete lines that must fail, and just the start of the reply is compared.
 */
#include <utility>
#include <vector>

#include "support/basic_session.h"

// Expressions typed in direct mode and the text PRINT shows for them.
class BasicExpressions : public BasicSession {
protected:
    bool english() const override { return true; }
};

// Powers group from the left, so 2^3^2 is 8^2 = 64, and bind tighter than a minus sign, so -2^2 is
// -4. Integer division and MOD cut towards zero, whereas INT rounds down. True is -1, all bits
// set, which lets AND, OR and NOT serve both as logic and on bits: 12 AND 10 is 8.
TEST_F(BasicExpressions, PrintedValues)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1+2*3", " 7"},
        {"(1+2)*3", " 9"},
        {"2^3^2", " 64"},
        {"-2^2", "-4"},
        {"2^-1", " .5"},
        {"7/2", " 3.5"},
        {"7\\2", " 3"},
        {"-7\\2", "-3"},
        {"7 MOD 3", " 1"},
        {"-7 MOD 3", "-1"},
        {"10-2-3", " 5"},
        {"1/3*3", " 1"},
        {"3>2", "-1"},
        {"3<2", " 0"},
        {"2<=2", "-1"},
        {"2<>2", " 0"},
        {"1=1 AND 2=2", "-1"},
        {"NOT 0", "-1"},
        {"NOT 1=2", "-1"},
        {"12 AND 10", " 8"},
        {"12 OR 3", " 15"},
        {"12 XOR 10", " 6"},
        {"1 OR 2 AND 0", " 1"},
        {"-3+5", " 2"},
        {"--3", " 3"},
        {"1E10", " 1E+10"},
        {"1.5E-3", " 1.5E-03"},
        {"&H1F", " 31"},
        {"65535", " 65535"},
        {"123456789", " 123456789"},
        {"ABS(-2.5)", " 2.5"},
        {"INT(-2.5)", "-3"},
        {"FIX(-2.5)", "-2"},
        {"SGN(-7)", "-1"},
        {"SQR(16)", " 4"},
        {"CINT(2.5)", " 3"},
        {"CSNG(3)", " 3"},
        {"PI", " 3.14159265"},
        {"\"AB\"+\"CD\"", "ABCD"},
        {"\"ABC\"<\"ABD\"", "-1"},
        {"\"B\">\"AB\"", "-1"},
        {"\"A\"=\"A\"", "-1"},
        {"1+(2*(3+(4*(5+6))))", " 95"},
    };
    for (const auto& [expression, printed] : cases)
        EXPECT_EQ(output("PRINT " + expression), printed + "\n") << expression << "\n" << screen();
}

TEST_F(BasicExpressions, ErrorsOfExpressions)
{
    // 40000 prints well as a number, but AND takes 16-bit signed integers, so it overflows there.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"PRINT 1/0", "Division by zero"},
        {"PRINT 5\\0", "Division by zero"},
        {"PRINT \"A\"+1", "Type mismatch"},
        {"PRINT 1+", "Syntax error"},
        {"PRINT (1", "Syntax error"},
        {"PRINT 1E38*1E38", "Overflow"},
        {"PRINT 40000 AND 1", "Overflow"},
        {"PRINT SQR(-1)", "Illegal function call"},
        {"A#=1", "Advanced feature"},
        {"DEFDBL A", "Advanced feature"},
    };
    for (const auto& [line, message] : cases) {
        const std::string text = output(line);
        // With a start position of 0, rfind can match at the beginning or not at all, so 0 means
        // that the reply starts with the message.
        EXPECT_EQ(text.rfind(message, 0), 0u) << line << "\n" << screen();
    }
}
