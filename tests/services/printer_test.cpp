/*
 * Drives the printer service as the emulated machine does: a byte in B, flags in CC, one dispatch
 * of trap_printer, then a look at CC and at the host file. Carry clear afterwards means the byte
 * was written, carry still set means it was not. The service keeps its file open in printer_file
 * from one byte to the next, and the fixture closes it after each test.
 */
#include <csignal>
#include <string>

#include <sys/resource.h>

#include "service_fixture.h"
#include "services/printer.h"
#include "services/traps.h"

namespace {

class PrinterTest : public ServiceTest {
protected:
    void print(char c, uint8_t cc = CC_C | CC_N)
    {
        cpu.set_B(static_cast<uint8_t>(c));
        cpu.CC = cc;
        trap_dispatch(trap_printer);
    }

    std::string printed() const
    {
        const std::vector<uint8_t> bytes = read_bytes(directory / "kavrel-printer.txt");
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(PrinterTest, BytesAreAppendedAfterWhatTheFileHeldAndReachItAtOnce)
{
    write_bytes(directory / "kavrel-printer.txt", {'o', 'l', 'd', '\n'});
    print('A');
    EXPECT_EQ(cpu.CC, CC_N);
    EXPECT_EQ(printed(), "old\nA");
    print('B');
    EXPECT_EQ(printed(), "old\nAB");
    EXPECT_NE(printer_file, nullptr);
}

TEST_F(PrinterTest, ALaterRunAppendsToTheSameFile)
{
    print('1');
    print('2');
    // Drops the open stream, so '3' has to open the file again, and that opening must append
    // rather than truncate.
    close_printer_file();
    print('3');
    EXPECT_EQ(printed(), "123");
}

TEST_F(PrinterTest, EveryByteValueIsWrittenAsItIs)
{
    std::string all;
    for (int b = 0; b < 256; ++b) {
        print(static_cast<char>(b));
        all += static_cast<char>(b);
    }
    EXPECT_EQ(printed(), all);
}

TEST_F(PrinterTest, AFileThatCannotBeOpenedLosesTheByteAndTheNextOneTriesAgain)
{
    std::filesystem::create_directory(directory / "kavrel-printer.txt");
    print('A', CC_C);
    EXPECT_EQ(cpu.CC, CC_C);
    EXPECT_EQ(printer_file, nullptr);
    std::filesystem::remove(directory / "kavrel-printer.txt");
    print('B', CC_C);
    EXPECT_EQ(cpu.CC, 0);
    EXPECT_EQ(printed(), "B");
}

TEST_F(PrinterTest, AFailedWriteLeavesTheCarryAndIsRetriedLater)
{
    print('A');
    // Passing RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; once ignored, the
    // write fails with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limit = previous;
    // 'A' already fills this one byte, so 'B' at offset 1 is refused.
    limit.rlim_cur = 1;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    print('B', CC_C);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(cpu.CC, CC_C);
    print('C', CC_C);
    EXPECT_EQ(cpu.CC, 0);
    EXPECT_EQ(printed(), "AC");
}

}  // namespace
