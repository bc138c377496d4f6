// The machine's statements and functions typed into BASIC: the picture,
// the sound, the joysticks, the light pen and the printer file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "bank2_machine.h"
#include "machine/io_registers.h"
#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/pointer.h"
#include "services/printer.h"
#include "shell/audio.h"
#include "support/basic_session.h"

namespace {

// Types BASIC lines into the running machine and checks what they leave behind: pixels in the
// video memory, palette bytes, registers, text on the screen and bytes in the printer file. A
// drawing test enters a numbered program, runs it and then reads pixels, while short checks
// compare the text a direct line prints. The joysticks, the light pen and its button are state
// shared with the machine, so a test that changes them puts them back before it ends. The printer
// file is closed around each test because its folder belongs to that test.
int pixel(int x, int y) { return Bank2Machine::stored_colour(x, y); }

// Reads the whole file each time, so a caller can compare it with an earlier reading. A file that
// does not exist yet gives an empty string.
std::string printed(const std::filesystem::path& folder)
{
    // Binary mode keeps each CR LF pair as written; text mode on Windows would turn it into a
    // single LF and the comparisons below would fail.
    std::ifstream in(folder / "kavrel-printer.txt", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class MachineStatements : public BasicSession {
protected:
    // every test prints into its own folder's file
    void SetUp() override
    {
        // Comes before the session starts, so that a file left open by an earlier test is not
        // written to by this one.
        close_printer_file();
        BasicSession::SetUp();
    }
    void TearDown() override
    {
        close_printer_file();
        BasicSession::TearDown();
    }
};

// POINT is printed on row 0, away from everything drawn. A positive number prints a space on both
// sides and a negative one its sign first, hence two spaces between 1 and 6 but one before each
// -1.
TEST_F(MachineStatements, DrawingStatementsDrawWhereTheySay)
{
    // a program, so that no typed line covers the picture
    ASSERT_TRUE(enter_lines({
        "10 CLS",
        "20 PSET(10,40),1:LINE(0,50)-(319,50),2:BOX(20,60)-(60,90),3",
        "30 BOXF(100,60)-(120,80),5:CIRCLE(200,120),30,6:PAINT(200,120),6",
        "40 LINE(240,40)-(300,70),3,B:LINE(240,80)-(300,110),5,BF:PRESET(110,70)",
        "50 LOCATE 0,0:PRINT POINT(10,40);POINT(200,120);POINT(-1,0);POINT(0,200)",
    }));
    ASSERT_TRUE(enter("RUN"));
    EXPECT_EQ(trimmed_row(0), "1  6 -1 -1") << screen();
    EXPECT_EQ(pixel(10, 40), 1);
    EXPECT_EQ(pixel(0, 50), 2);
    EXPECT_EQ(pixel(319, 50), 2);
    EXPECT_EQ(pixel(20, 60), 3);
    EXPECT_EQ(pixel(60, 90), 3);
    EXPECT_EQ(pixel(100, 60), 5);
    EXPECT_EQ(pixel(120, 80), 5);
    // The rightmost point of the circle: 200 + 30 = 230.
    EXPECT_EQ(pixel(230, 120), 6) << "circle";
    EXPECT_EQ(pixel(200, 120), 6) << "painted inside";
    EXPECT_EQ(pixel(240, 40), 3);
    EXPECT_EQ(pixel(300, 70), 3);
    // (5,100) is touched by no statement of the program, so it gives the background without fixing
    // its number here.
    EXPECT_EQ(pixel(270, 55), pixel(5, 100)) << "a box is hollow";
    EXPECT_EQ(pixel(270, 95), 5) << "BF fills";
    // (110,70) lies inside the filled box (100,60)-(120,80), so it shows the background only if
    // PRESET cleared it.
    EXPECT_EQ(pixel(110, 70), pixel(5, 100)) << "PRESET: the background";
    EXPECT_EQ(Bank2Machine::shown(200, 120), 6);
}

TEST_F(MachineStatements, LinesGoOnFromTheLastPoint)
{
    ASSERT_TRUE(enter_lines({
        "10 CLS:PSET(10,100),1:LINE -(50,100),2",
        "20 LINE(0,120)-(30,120),3:LINE -(30,150),3",
        "30 BOX(60,60)-(80,80),5:LINE -(100,60),5",
        "40 CIRCLE(200,100),10,6:LINE -(220,100),6:BOXF -(230,110),3",
        "50 PLAY \"T1L1DO\":LINE -(240,110),1",
    }));
    ASSERT_TRUE(enter("RUN"));
    // Starts at 10: the line repaints the PSET point, which was colour 1, as its own first pixel.
    for (int x = 10; x <= 50; ++x)
        EXPECT_EQ(pixel(x, 100), 2) << x;
    for (int y = 120; y <= 150; ++y)
        EXPECT_EQ(pixel(30, y), 3) << y;
    // From (80,80) to (100,60) the line climbs one row per column, so it passes (80+10, 80-10).
    EXPECT_EQ(pixel(90, 70), 5) << "from the box's second corner";
    EXPECT_EQ(pixel(100, 60), 5);
    // Had the line started on the circle's edge at x = 210, this pixel would still be background.
    EXPECT_EQ(pixel(205, 100), 6) << "from the circle's centre";
    EXPECT_EQ(pixel(225, 105), 3) << "a filled box from the line's end";
    EXPECT_EQ(pixel(235, 110), 1) << "PLAY keeps the last point";
}

TEST_F(MachineStatements, WrongArgumentsAreIllegalFunctionCalls)
{
    // Several values are the first one past their limit: colour 16, palette entry 16, palette word
    // 4096, radius -1.
    for (const std::string line : {"PSET(9000,0)", "PSET(0,0),16", "BOX(0,0)-(9000,0)", "LINE(0,0)-(5,5),99,B", "CIRCLE(10,10),-1", "PALETTE 16,0", "PALETTE 0,4096",
                                   "PLAY \"DU\"", "PLAY \"O9\"", "PRINT STICK(2)", "SCREEN 16", "PAINT(10,10),1,16"}) {
        const std::string text = output(line);
        EXPECT_NE(text.find("Appel de fonction ill"), std::string::npos) << line << "\n" << screen();
    }
    // Missing parentheses fail while the statement is being parsed, so the message is the syntax
    // one and not that of a bad value.
    EXPECT_NE(output("PSET 10,10").find("syntaxe"), std::string::npos) << screen();
}

TEST_F(MachineStatements, PaletteAndScreen)
{
    ASSERT_TRUE(enter("PALETTE 3,&HA53:SCREEN 2,6,5"));
    // Each entry is a 16-bit word, low byte first, at twice its number: entry 3 is bytes 6 and 7,
    // and &HA53 splits into 53 and 0A.
    EXPECT_EQ(palette_bytes[6], 0x53);
    EXPECT_EQ(palette_bytes[7], 0x0A);
    EXPECT_EQ(peek(0x6008), 2);
    EXPECT_EQ(peek(0x6009), 6);
    EXPECT_EQ(io_registers[io_index(0xE7DD)] & 0x0F, 5);
    ASSERT_TRUE(enter("SCREEN ,3"));
    // An argument left out keeps its colour: text stays 2 while the background changes from 6 to
    // 3.
    EXPECT_EQ(peek(0x6008), 2);
    EXPECT_EQ(peek(0x6009), 3);
    ASSERT_TRUE(enter("SCREEN ,,1"));
    EXPECT_EQ(io_registers[io_index(0xE7DD)] & 0x0F, 1);
    EXPECT_EQ(peek(0x6009), 3);
}

TEST_F(MachineStatements, PlayWaitsForItsNotes)
{
    // a half note at T5: 48 x 5 units of 4 ms, 48 ticks of 1/50 s
    const std::string text = output("T=TIMER:PLAY \"T5L48LA\":PRINT TIMER-T");
    // std::stoi throws on an empty string, so the test stops here and shows the screen instead.
    ASSERT_FALSE(text.empty()) << screen();
    const int ticks = std::stoi(text);
    // The margin covers a start or an end between two ticks and the time BASIC itself takes.
    EXPECT_GE(ticks, 47);
    EXPECT_LE(ticks, 50);
    // a string expression, and the settings kept for the next PLAY
    const std::string more = output("A$=\"T10L24\":BEEP:T=TIMER:PLAY A$+\"DO\":PLAY \"RE\":PRINT TIMER-T");
    ASSERT_FALSE(more.empty()) << screen();
    // 24 x 10 units of 4 ms are 960 ms, or 48 ticks, for each note. The second PLAY names no
    // settings, so it lasts as long only if T10L24 was kept.
    EXPECT_NEAR(std::stoi(more), 2 * 48, 3);
    // STOP ends the music after the note that plays
    EXPECT_FALSE(enter("PLAY \"T20L24DOREMIFASOLASI\":PRINT 999", 30));
    press_stop();
    // The wait must end between one note and seven: one is 24 x 20 units of 4 ms = 1.92 s, seven
    // would be 13.44 s.
    EXPECT_TRUE(wait_ready(200)) << "about one note of 1.9 s, not seven";
    EXPECT_NE(rows_before_prompt().find("Arr"), std::string::npos) << screen();
    // The line break and the space matter: the typed line itself holds "PRINT 999" and is still on
    // the screen.
    EXPECT_EQ(rows_before_prompt().find("\n 999"), std::string::npos) << screen();
}

TEST_F(MachineStatements, SticksAndButtons)
{
    struct Case { std::vector<int> functions; int stick0, stick1; };
    // Functions 0 to 3 are the directions of stick 0 and 4 to 7 the same ones of stick 1.
    // Directions count from 1 to 8 around the circle, and two neighbours held together give the
    // number between: 0 alone is 1, 3 alone is 3, both are 2.
    const Case cases[] = {
        {{}, 0, 0},     {{0}, 1, 0},    {{0, 3}, 2, 0}, {{3}, 3, 0},    {{1, 3}, 4, 0},
        {{1}, 5, 0},    {{1, 2}, 6, 0}, {{2}, 7, 0},    {{0, 2}, 8, 0}, {{4}, 0, 1},
        {{5, 7}, 0, 4}, {{6}, 0, 7},
    };
    for (const Case& c : cases) {
        {
            // Both keys of a diagonal go in under one lock, and the scope ends before the machine
            // has to run the PRINT.
            EmulationLock lock;
            for (int f : c.functions)
                joystick_event(f, key_held);
        }
        EXPECT_EQ(output("PRINT STICK(0);STICK(1)"),
                  " " + std::to_string(c.stick0) + "  " + std::to_string(c.stick1) + "\n");
        {
            // Without the release the next case would add its directions to these.
            EmulationLock lock;
            for (int f : c.functions)
                joystick_event(f, key_released);
        }
    }
    EXPECT_EQ(output("PRINT STRIG(0);STRIG(1)"), " 0  0\n");
    {
        EmulationLock lock;
        joystick_event(8, key_held);
    }
    EXPECT_EQ(output("PRINT STRIG(0);STRIG(1)"), "-1  0\n");
    {
        EmulationLock lock;
        joystick_event(8, key_released);
        joystick_event(9, key_held);
    }
    EXPECT_EQ(output("PRINT STRIG(0);STRIG(1)"), " 0 -1\n");
    {
        EmulationLock lock;
        joystick_event(9, key_released);
    }
}

TEST_F(MachineStatements, LightPen)
{
    EXPECT_EQ(output("PRINT PTRIG"), " 0\n");
    // The pen's x counts two units per column, so 201 / 2 rounds down to 100; y counts one per
    // line.
    light_pen_x = 201;  // column 100 of 320
    light_pen_y = 57;
    mouse_button_down = 1;
    EXPECT_EQ(output("PRINT PTRIG"), "-1\n");
    // Y(2) shows that an array element can receive a coordinate as well as a plain variable.
    EXPECT_EQ(output("INPEN X,Y(2):PRINT X;Y(2)"), " 100  57\n") << screen();
    mouse_button_down = 0;
    // INPEN waits for the button
    EXPECT_FALSE(enter("INPEN A,B:PRINT A+B", 30));
    // The position is set before the button, so the press is not taken at the old place. Here 21 /
    // 2 = 10, and 10 + 5 = 15.
    light_pen_x = 21;
    light_pen_y = 5;
    mouse_button_down = 1;
    EXPECT_TRUE(wait_ready());
    mouse_button_down = 0;
    EXPECT_NE(rows_before_prompt().find(" 15"), std::string::npos) << screen();
    // off the picture the button is not enough
    light_pen_x = -5;
    mouse_button_down = 1;
    EXPECT_FALSE(enter("INPEN A,B:PRINT A+B", 30));
    // The button is still held, so moving onto the picture is enough to end the wait: 41 / 2 = 20,
    // and 20 + 5 = 25.
    light_pen_x = 41;
    EXPECT_TRUE(wait_ready());
    mouse_button_down = 0;
    EXPECT_NE(rows_before_prompt().find(" 25"), std::string::npos) << screen();
    // STOP while it waits
    EXPECT_FALSE(enter("INPEN A,B:PRINT 999", 30));
    press_stop();
    EXPECT_TRUE(wait_ready());
    EXPECT_NE(rows_before_prompt().find("Arr"), std::string::npos) << screen();
    EXPECT_EQ(rows_before_prompt().find("\n 999"), std::string::npos) << screen();
    light_pen_x = 0;
    light_pen_y = 0;
}

TEST_F(MachineStatements, LprintAndLlistGoToThePrinterFile)
{
    ASSERT_TRUE(enter("LPRINT 42;-7:LPRINT 1,2;:LPRINT 3"));
    // " 1 " and ten spaces fill 13 columns, where the comma puts the next number. The semicolon
    // after 2 holds the line open, so the 3 of the next LPRINT joins it.
    const std::string numbers = " 42 -7 \r\n 1 " + std::string(10, ' ') + " 2  3 \r\n";
    EXPECT_EQ(printed(folder), numbers) << "PRINT's zones, kept by the printer's own column";
    ASSERT_TRUE(enter("LPRINT \"KAVREL \";\"caf\";CHR$(128)"));
    EXPECT_EQ(printed(folder), numbers + "KAVREL caf\xE9\r\n") << "accented letters in Latin-1";
    ASSERT_TRUE(enter_lines({"10 PRINT \"X\"", "20 GOTO 10"}));
    ASSERT_TRUE(enter("LLIST"));
    EXPECT_EQ(printed(folder), numbers + "KAVREL caf\xE9\r\n10 PRINT \"X\"\r\n20 GOTO 10\r\n");
    // LIST's ranges
    struct Range { std::string command, listed; };
    const Range ranges[] = {{"LLIST 20", "20 GOTO 10\r\n"},
                            {"LLIST -10", "10 PRINT \"X\"\r\n"},
                            {"LLIST 15-", "20 GOTO 10\r\n"},
                            {"LLIST 10-20", "10 PRINT \"X\"\r\n20 GOTO 10\r\n"},
                            {"LLIST 11-19", ""}};
    for (const Range& r : ranges) {
        // The file only grows during the test, so what lies past its former length is what this
        // command sent; 11-19 matches no line and adds nothing.
        const std::string before = printed(folder);
        ASSERT_TRUE(enter(r.command));
        EXPECT_EQ(printed(folder).substr(before.size()), r.listed) << r.command;
    }
    // PRINT USING's fields
    const std::string before = printed(folder);
    ASSERT_TRUE(enter("LPRINT TAB(5);\"!\";:LPRINT USING \"##.#\";3.14159"));
    // TAB(5) gives five spaces, and the field ##.# is four characters wide, so 3.14159 becomes "
    // 3.1".
    EXPECT_EQ(printed(folder).substr(before.size()), "     ! 3.1\r\n");
    EXPECT_EQ(output("PRINT 1"), " 1\n") << "the screen is the output again";
}

TEST_F(MachineStatements, APrinterThatTakesNothingIsADeviceError)
{
    std::filesystem::create_directory(folder / "kavrel-printer.txt");  // cannot be opened to append
    EXPECT_NE(output("LPRINT 1").find("Erreur d'entr"), std::string::npos) << screen();
    // Gives LLIST a line to send, so that it has to use the printer.
    ASSERT_TRUE(enter("10 END"));
    EXPECT_NE(output("LLIST").find("Erreur d'entr"), std::string::npos) << screen();
    EXPECT_EQ(output("PRINT 2"), " 2\n") << "the screen is the output again";
}

}  // namespace
