// The printer through the firmware: the printer page and the kernel's
// print entry, read back from kavrel-printer.txt in the working folder,
// which later runs append to; and a printer that cannot be reached.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_machine.h"
#include "services/printer.h"

namespace {

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// The printer page's test page on 5 March 2024.
Bytes test_page()
{
    Bytes page = text_bytes("KAVREL\r\nNous sommes le mardi 5 mars 2024\r\n");
    for (int c = 0x20; c < 0x7F; ++c)
        page.push_back(static_cast<uint8_t>(c));
    append(page, text_bytes("\r\n"));
    return page;
}

// Prints the bytes from $7100 to $7103 through the kernel's print entry;
// $7200 = 1 when each was printed, $FF as soon as one was not.
const char* const print_four_bytes = R"(
        LDX #$7100
.next   LDB ,X+
        JSR K_PRINT
        BCS .failed
        CMPX #$7104
        BNE .next
        LDA #1
        STA $7200
        RTS
.failed LDA #$FF
        STA $7200
        RTS
)";

const Bytes four_bytes = {0x00, 0xFF, 0x0D, 0x41};

class Printer : public EndToEnd {
protected:
    std::filesystem::path printer_output() const { return folder / printer_file_name; }
};

TEST_F(Printer, PageAndKernelEntryAppendToWhatEarlierRunsPrinted)
{
    write_file(printer_output(), text_bytes("EARLIER\r\n"));
    type("4", 0);
    ASSERT_GE(run_until([] { return find_row("ENT \x83 la fin de chacune.") >= 0; }, 200), 0) << screen();
    type("caf\x80\n", 30);  // caps lock is on; the accented letter is printed in Latin-1
    Bytes expected = text_bytes("EARLIER\r\n");
    append(expected, test_page());
    append(expected, text_bytes("CAF\xE9\r\n"));
    EXPECT_EQ(read_file(printer_output()), expected);
    press(key_stop, false);
    ASSERT_GE(run_until(start_screen_shown, 100), 0) << screen();

    // another session of the program: the file is opened again
    close_printer_file();
    enter_monitor();
    type_bytes(0x7000, assembled(print_four_bytes, 0x7000));
    type_bytes(0x7100, four_bytes);
    ASSERT_TRUE(monitor_command("G 7000\n"));
    EXPECT_EQ(system_byte(0x7200), 1) << screen();
    append(expected, four_bytes);
    EXPECT_EQ(read_file(printer_output()), expected);
}

TEST_F(Printer, APrinterThatCannotBeReachedIsSaidAndPrintsNothing)
{
    // a folder where the printer file should be: it cannot be opened
    std::filesystem::create_directory(printer_output());
    type("4", 0);
    ASSERT_GE(run_until(key_wait_shown, 200), 0) << screen();
    EXPECT_GE(find_row("L'imprimante ne r\x80pond pas"), 0) << screen();
    type(" ", 0);
    ASSERT_GE(run_until(start_screen_shown, 100), 0) << screen();

    enter_monitor();
    type_bytes(0x7000, assembled(print_four_bytes, 0x7000));
    ASSERT_TRUE(monitor_command("G 7000\n"));
    EXPECT_EQ(system_byte(0x7200), 0xFF) << screen();
    EXPECT_TRUE(std::filesystem::is_directory(printer_output()));
}

}  // namespace
