// The cpu6809-run tool, run as a program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// KAVREL_BINARY_DIR must expand to a string literal, because it is joined to the rest of the path
// at compile time.
const std::string tool = KAVREL_BINARY_DIR "/tools/cpu6809-run";

struct ToolRun {
    std::string out;
    // Stays -1 when the pipe cannot be opened, and is set to -1 when the tool does not exit
    // normally. Real exit codes are 0 to 255, so they cannot be mistaken for it.
    int status = -1;
};

// The arguments go through the shell unquoted so that one string can carry several. A number such
// as $2000 therefore needs single quotes from the caller, or the shell would expand $2. Error
// output is dropped, so out holds standard output alone.
ToolRun run_tool(const std::string& arguments) {
    ToolRun run;
    std::string command = "'" + tool + "' " + arguments + " 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    // The pipe is read to its end first, so the tool cannot block on a full pipe while pclose
    // waits for it.
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The same name gives the same file, which is truncated on each call. The stream closes on return,
// so the bytes are written out before the caller starts the tool.
std::string write_program(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("kavrel_cpu_run_" + name + ".bin");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// LDX #$2000 ; LDB #10 ; loop STB ,X+ ; DECB ; BNE loop ; LDD #$1234 ; trap $10 $14
const std::vector<uint8_t> fill_program = {0x8E, 0x20, 0x00, 0xC6, 0x0A, 0xE7, 0x80, 0x5A,
                                           0x26, 0xFB, 0xCC, 0x12, 0x34, 0x10, 0x14};

}  // namespace

TEST(Cpu6809Run, RunsToTheFirstTrapAndDumps) {
    std::string file = write_program("fill", fill_program);
    // Mixes the three number notations; 32768 shows up as S=8000. The loop stores B before
    // decrementing it, giving 0A down to 01, and the last two dumped bytes are memory it did not
    // reach.
    ToolRun run = run_tool("--load '$1000' " + file + " --pc 0x1000 --s 32768 --dump '$2000' 12");
    EXPECT_EQ(run.status, 0);
    // 3 + 2 + 10 * (6 + 2 + 3) + 3 cycles over 33 instructions.
    EXPECT_EQ(run.out,
              "PC=100F A=12 B=34 X=200A Y=0000 U=0000 S=8000 DP=00 CC=10 cycles=118 instructions=33 trap=1014\n"
              "0A 09 08 07 06 05 04 03 02 01 00 00\n");
}

TEST(Cpu6809Run, StopsAfterMaxInstructions) {
    std::string file = write_program("fill", fill_program);
    // Four instructions are LDX, LDB, STB and DECB: 3 + 2 + 6 + 2 = 13 cycles, with PC left on the
    // BNE at $1008. Reaching the limit still exits with 0 and reports trap 0000.
    ToolRun run = run_tool("--load 4096 " + file + " --pc '$1000' --max 4");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "PC=1008 A=00 B=09 X=2001 Y=0000 U=0000 S=0000 DP=00 CC=10 cycles=13 instructions=4 trap=0000\n");
}

TEST(Cpu6809Run, StartsAtTheResetVectorAndLoadsInOrder) {
    std::string code = write_program("code", {0x86, 0x5A, 0x14});  // LDA #$5A ; trap $14
    std::string vector = write_program("vector", {0x30, 0x00});
    std::string patch = write_program("patch", {0x77});
    // The vector at $FFFE is read high byte first, giving $3000. The patch replaces the LDA
    // operand $5A at $3001 with $77, so A=77 proves that a later load overwrites an earlier one.
    ToolRun run = run_tool("--load 0xFFFE " + vector + " --load '$3000' " + code + " --load '$3001' " + patch);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "PC=3003 A=77 B=00 X=0000 Y=0000 U=0000 S=0000 DP=00 CC=10 cycles=2 instructions=1 trap=0014\n");
}

TEST(Cpu6809Run, RefusesAFileThatDoesNotFit) {
    std::string file = write_program("fill", fill_program);  // 15 bytes
    // The last byte lands on $FFF1 + 14 = $FFFF; one address higher it would need $10000. A limit
    // of 0 keeps the program from running, so only the load decides the status.
    ToolRun fits = run_tool("--load '$FFF1' " + file + " --max 0");
    EXPECT_EQ(fits.status, 0);
    ToolRun refused = run_tool("--load '$FFF2' " + file + " --max 0");
    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(refused.out, "");
    ToolRun missing = run_tool("--load 0 /nonexistent/kavrel.bin");
    EXPECT_NE(missing.status, 0);
    EXPECT_EQ(missing.out, "");
}

TEST(Cpu6809Run, RejectsBadNumbers) {
    // In order: a trailing non-digit, a value above 16 bits, an option without its value, a dump
    // running past $FFFF, and a load without a file name.
    for (const char* args : {"--pc 12G", "--pc '$10000'", "--max", "--dump '$FFFF' 2", "--load '$0'"}) {
        ToolRun run = run_tool(args);
        EXPECT_NE(run.status, 0) << args;
        EXPECT_EQ(run.out, "") << args;
    }
}
