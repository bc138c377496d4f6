// The kavrel-asm command: options, image extent and the files it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/asm/command.h"

namespace {

namespace fs = std::filesystem;

// Runs the assembler command inside the test process and checks its return code and the files it
// leaves. Each test works in a directory named after itself, emptied before it starts, so
// leftovers of an earlier run cannot satisfy a check. The codes expected are 0 for success, 1 for
// a source or image that fails, and 2 for bad arguments. Files are written and read in binary, so
// images compare byte for byte.
class Command : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::path(KAVREL_BINARY_DIR) / "tests" / "asm_command" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir / "inc");
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    void write(const std::string& name, const std::string& text) {
        std::ofstream out(dir / name, std::ios::binary);
        out << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int run(std::vector<std::string> args) { return kavrel_asm_command(args, "usage\n"); }
};

TEST_F(Command, ImageSpansTheWrittenBytesByDefault) {
    write("a.asm", " ORG $E000\n FCB 1\n ORG $E003\n FCB 2\n");
    ASSERT_EQ(run({path("a.asm"), "-o", path("a.bin")}), 0);
    // $E001 and $E002 are never written and take the default fill, $FF.
    EXPECT_EQ(read("a.bin"), std::string("\x01\xFF\xFF\x02", 4));
}

TEST_F(Command, BaseSizeAndFill) {
    write("a.asm", " ORG $E001\n FCB 1\n");
    ASSERT_EQ(run({path("a.asm"), "-o", path("a.bin"), "--base", "$E000", "--size", "4", "--fill", "0"}), 0);
    // The one byte lands at $E001 - $E000 = 1, with fill around it. The explicit length is needed
    // because the literal starts with a zero byte.
    EXPECT_EQ(read("a.bin"), std::string("\x00\x01\x00\x00", 4));
    ASSERT_EQ(run({path("a.asm"), "-o", path("b.bin"), "--base", "0xE000", "--size", "0x2000"}), 0);
    EXPECT_EQ(read("b.bin").size(), 0x2000u);
}

TEST_F(Command, BytesOutsideTheImageAreAnError) {
    // Only the first byte, at $DFFF, lies below the base; the second is inside, so one stray byte
    // is enough to fail.
    write("a.asm", " ORG $DFFF\n FCB 1,2\n");
    // Planted so that its absence afterwards proves a removal, not merely that nothing was
    // written.
    write("a.bin", "old");
    EXPECT_EQ(run({path("a.asm"), "-o", path("a.bin"), "--base", "$E000", "--size", "$2000"}), 1);
    EXPECT_FALSE(fs::exists(dir / "a.bin")) << "no stale image is left behind";
}

TEST_F(Command, AssemblyErrorsFailAndWriteNoImage) {
    write("a.asm", " FROB\n");
    EXPECT_EQ(run({path("a.asm"), "-o", path("a.bin")}), 1);
    EXPECT_FALSE(fs::exists(dir / "a.bin"));
    // An unreadable source fails like a bad one, with 1, since the arguments themselves are well
    // formed.
    EXPECT_EQ(run({path("missing.asm"), "-o", path("a.bin")}), 1);
}

TEST_F(Command, IncludeDirsListingAndSymbols) {
    write("inc/defs.inc", "ENTRY EQU $E010\n");
    write("a.asm", " INCLUDE \"defs.inc\"\n ORG ENTRY\nstart JMP start\n");
    ASSERT_EQ(run({path("a.asm"), "-o", path("a.bin"), "-I", path("inc"), "--list", path("a.lst"), "--symbols",
                   path("a.sym")}),
              0);
    // JMP extended is $7E followed by the address, high byte first; $E010 comes from the included
    // file, so the bytes also prove that the include was found.
    EXPECT_EQ(read("a.bin"), std::string("\x7E\xE0\x10", 3));
    EXPECT_NE(read("a.lst").find("E010  7E E0 10"), std::string::npos) << read("a.lst");
    EXPECT_EQ(read("a.sym"), "ENTRY EQU $E010\nstart EQU $E010\n");
    // The directory may also be joined to -I in one argument.
    ASSERT_EQ(run({path("a.asm"), "-o", path("b.bin"), "-I" + path("inc")}), 0);
}

TEST_F(Command, BadUsage) {
    write("a.asm", " NOP\n");
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(run({path("a.asm")}), 2);
    EXPECT_EQ(run({path("a.asm"), "-o"}), 2);
    // $10000 is one past the 16-bit addresses, as 256 below is one past a byte.
    EXPECT_EQ(run({path("a.asm"), "-o", path("a.bin"), "--base", "$10000"}), 2);
    EXPECT_EQ(run({path("a.asm"), "-o", path("a.bin"), "--fill", "256"}), 2);
    EXPECT_EQ(run({path("a.asm"), "-o", path("a.bin"), "--size", "x"}), 2);
    EXPECT_EQ(run({path("a.asm"), "-o", path("a.bin"), "--frob"}), 2);
    EXPECT_EQ(run({path("a.asm"), path("a.asm"), "-o", path("a.bin")}), 2);
    EXPECT_EQ(run({"--help"}), 0);
}

TEST_F(Command, ImagePastTheTopIsAnError) {
    write("a.asm", " ORG $F000\n NOP\n");
    // $F000 + $2000 = $11000 runs past $FFFF although the NOP itself fits. Each value is valid
    // alone, hence 1 and not 2.
    EXPECT_EQ(run({path("a.asm"), "-o", path("a.bin"), "--base", "$F000", "--size", "$2000"}), 1);
}

}  // namespace
