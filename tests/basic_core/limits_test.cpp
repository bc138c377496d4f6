#include <array>
#include <cstdio>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "machine/memory_map.h"
#include "shell/audio.h"
#include "support/basic_session.h"

// Running out of memory, deep nesting, huge numbers, long and random
// lines: an error, never a hang, a crash or a write outside BASIC's areas.
class BasicLimits : public BasicSession {
protected:
    bool english() const override { return true; }

    // The RAM that BASIC must leave alone: every bank but the video's, the
    // firmware's work area $6000-$67FF (in system bank 1) but for the
    // kernel's own variables, and BASIC's $6800-$DFFF.
    static std::vector<uint8_t> outside_basic()
    {
        EmulationLock lock;
        return std::vector<uint8_t>(ram.begin(), ram.end());
    }

    // The places outside BASIC's areas where the two copies differ.
    static std::string changed(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after)
    {
        std::string places;
        for (std::size_t a = 0x4000; a < before.size() && a < after.size(); ++a) {
            const bool basic_area = (a >= system_ram(0x6800) && a < 0x8000) || (a >= 0x8000 && a < 0xC000);
            if (!basic_area && !kernel_variable(a) && before[a] != after[a]) {
                char text[24];
                std::snprintf(text, sizeof text, " %05zX", a);
                places += text;
            }
        }
        return places;
    }

    // What the kernel changes while BASIC runs: the tick count, the console
    // and cursor, the key buffer, whether the key-in routine is waiting (a
    // copy taken at another moment of its wait differs there), the
    // console's line links; and the system stack, on which the file
    // routines close and flush the files.
    static bool kernel_variable(std::size_t a)
    {
        const auto in = [a](uint16_t first, uint16_t last) { return a >= system_ram(first) && a <= system_ram(last); };
        return in(0x6004, 0x6011) || in(0x6040, 0x6043) || in(0x6051, 0x6051) || in(0x6180, 0x61FF) ||
               in(0x60DA, 0x60F3) || in(0x6600, 0x67FF);
    }

    // The line gives `message` (the last row before the prompt starts with
    // it) and BASIC still works after it.
    void expect_error(const std::string& line, const std::string& message)
    {
        ASSERT_TRUE(enter(line, 6000)) << line << "\n" << screen();
        std::string text = rows_before_prompt();
        text.pop_back();
        text = text.substr(text.rfind('\n') + 1);
        EXPECT_EQ(text.substr(0, message.size()), message) << line << "\n" << screen();
        EXPECT_EQ(output("PRINT 6*7"), " 42\n") << "after " << line;
    }
};

TEST_F(BasicLimits, FreeMemoryAfterNew)
{
    const std::string text = output("PRINT FRE(0)");
    EXPECT_GE(std::stoi(text), 28000) << text;
}

TEST_F(BasicLimits, OutOfMemoryForArraysAndStack)
{
    const std::vector<uint8_t> before = outside_basic();
    expect_error("DIM A(10000)", "Out of memory");
    expect_error("DIM A%(30000)", "Out of memory");
    expect_error("DIM A(200,200)", "Out of memory");
    expect_error("DIM B(5000):DIM C(1000)", "Out of memory");
    ASSERT_TRUE(enter("CLEAR"));
    ASSERT_TRUE(enter_lines({"10 GOSUB 10"}));
    expect_error("RUN", "Out of memory in 10");
    ASSERT_TRUE(enter_lines({"10 WHILE 1:GOTO 10"}));
    expect_error("RUN", "Out of memory in 10");
    ASSERT_TRUE(enter_lines({"10 N=N+1:GOSUB 20", "20 FOR J=1 TO 2:GOSUB 10"}));
    expect_error("RUN", "Out of memory in ");
    EXPECT_GT(std::stoi(output("PRINT N")), 100) << screen();
    ASSERT_TRUE(enter_lines({"10 DEF FNR(X)=FNR(X)+1", "20 PRINT FNR(1)"}));
    expect_error("RUN", "Out of memory in 20");
    ASSERT_TRUE(enter("NEW"));
    // Nearly all memory taken by an array, then a deep expression.
    ASSERT_TRUE(enter("DIM A(5580)"));
    expect_error("PRINT ((((((((((((((((((((((((((((((((((((((((((((((((1))))))))))))))))))))))))))))))))))))))))))))))", "Out of memory");
    expect_error("PRINT -------------------------------------------------------------------------1", "Out of memory");
    expect_error("PRINT LEN(LEFT$(LEFT$(LEFT$(LEFT$(LEFT$(LEFT$(LEFT$(LEFT$(LEFT$(LEFT$(LEFT$(LEFT$(LEFT$(LEFT$(LEFT$(LEFT$(LEFT$(LEFT$(\"A\",1),1),1),1),1),1),1),1),1),1),1),1),1),1),1),1),1),1))", "Out of memory");
    expect_error("CLEAR 60000", "Out of memory");
    EXPECT_EQ(changed(before, outside_basic()), "");
}

TEST_F(BasicLimits, OutOfMemoryForTheProgram)
{
    ASSERT_TRUE(enter("CLEAR 27500"));
    const std::string body(200, 'X');
    bool full = false;
    for (int line = 10; line < 200 && !full; line += 10) {
        ASSERT_TRUE(enter(std::to_string(line) + " REM " + body));
        full = screen().find("Out of memory") != std::string::npos;
    }
    EXPECT_TRUE(full) << screen();
    EXPECT_EQ(output("PRINT 6*7"), " 42\n");
    EXPECT_EQ(output("LIST 10").substr(0, 10), "10 REM XXX");
    ASSERT_TRUE(enter("NEW"));
    ASSERT_TRUE(enter("10 PRINT \"SMALL\""));
    EXPECT_EQ(output("RUN"), "SMALL\n");
}

TEST_F(BasicLimits, HugeNumbersAndLongLines)
{
    expect_error("PRINT 1E39", "Overflow");
    expect_error("A%=32768", "Overflow");
    expect_error("PRINT 2^200", "Overflow");
    expect_error("PRINT STRING$(200,65)+STRING$(100,66)", "String too long");
    // A line that tokenizes longer than KBUF: 120 short constants of 1.5 take 7 bytes each.
    std::string many = "PRINT 1.5";
    while (many.size() < 240) many += "+1.5";
    expect_error(many, "Line buffer overflow");
    EXPECT_EQ(output("PRINT 123456789012"), " 1.23456789E+11\n");
}

TEST_F(BasicLimits, RandomLinesNeverHangOrCrash)
{
    const std::vector<uint8_t> before = outside_basic();
    const std::vector<std::string> words = {
        "PRINT ", "FOR ", "TO ", "STEP ", "NEXT ", "GOTO ", "GOSUB ", "RETURN", "IF ", "THEN ", "ELSE ", "DIM ",
        "WHILE ", "WEND", "ON ", "READ ", "DATA ", "DEF FN", "LEFT$(", "MID$(", "INT(", "SQR(", "LOG(", "ABS(",
        "A", "B", "I", "X$", "Y%", "Z(", "1", "0", "255", "70000", "1E38", "-", "+", "*", "/", "^", "\\", "(", ")",
        "=", "<", ">", ",", ";", ":", "\"", "AND ", "OR ", "NOT ", "MOD ", " ", "\"AB\"", "RESTORE", "SWAP ",
        "ERROR ", "RESUME ", "CLEAR", "ERASE ", "LET ", "DEFINT ", "REM"};
    std::mt19937 random(20240305);
    for (int n = 0; n < 150; ++n) {
        std::string line;
        const int count = 1 + static_cast<int>(random() % 12);
        for (int k = 0; k < count; ++k)
            line += words[random() % words.size()];
        if (!enter(line, 300)) {
            press_stop();
            ASSERT_TRUE(wait_ready(300)) << "no way back from: " << line << "\n" << screen();
        }
        ASSERT_EQ(output("PRINT 6*7"), " 42\n") << "after: " << line << "\n" << screen();
    }
    EXPECT_EQ(changed(before, outside_basic()), "");
}
