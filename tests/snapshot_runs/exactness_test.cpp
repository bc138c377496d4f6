// Snapshots across processes: N frames, a snapshot, a new kavrel-headless
// restoring it and running M frames end exactly where N + M frames in one
// run do, byte for byte: the whole machine (the snapshot files of both
// ends), the picture, the printer's output, the sound and the media files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

#include "machine/snapshot_format.h"
#include "services/media.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

const std::string tools = std::string(KAVREL_BINARY_DIR) + "/tools/";

std::vector<uint8_t> read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

::testing::AssertionResult same_file(const fs::path& a, const fs::path& b)
{
    const std::vector<uint8_t> x = read_file(a);
    const std::vector<uint8_t> y = read_file(b);
    if (x == y)
        return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < x.size() && i < y.size() && x[i] == y[i])
        ++i;
    return ::testing::AssertionFailure() << a << " (" << x.size() << " bytes) and " << b << " (" << y.size()
                                         << " bytes) first differ at " << i;
}

// Runs a command; true when it ends with status 0.
bool run(const std::string& command)
{
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A BASIC listing of `lines` numbered PRINT lines: a tape file that takes
// hundreds of frames to load.
std::string long_listing(int lines)
{
    std::string text;
    for (int i = 1; i <= lines; ++i)
        text += std::to_string(10 * i) + " PRINT \"LINE NUMBER " + std::to_string(i) + " OF A LONG PROGRAM\";" +
                std::to_string(i) + "*" + std::to_string(i) + "\n";
    return text;
}

// What the program is busy with when the snapshot is taken, checked so that
// the table keeps testing what it says when timings change.
enum class Busy { starting, printing, drawing, playing, loading_tape, writing_disk };

// What is typed from frame 150 on, after the start screen's key for BASIC
// at frame 60.
struct Program {
    const char* what;
    std::string typed;
    Busy busy;
    long long n, m;  // frames before and after the snapshot
};

const std::vector<Program> programs = {
    {"the start screen, saved at power-on", "", Busy::starting, 0, 120},
    {"the start screen, saved while it starts", "", Busy::starting, 7, 60},
    {"BASIC printing on the screen and the printer",
     "10 FOR I=1 TO 150:PRINT I;:LPRINT I;:NEXT\nRUN\n", Busy::printing, 220, 300},
    {"graphics", "10 SCREEN 7,0,0:CLS\n20 FOR R=4 TO 96 STEP 4:CIRCLE(160,100),R,R/4 MOD 8:NEXT\n"
                 "30 FOR X=0 TO 319 STEP 8:LINE(X,199)-(160,100),X/40:NEXT\nRUN\n", Busy::drawing, 350, 400},
    {"music", "10 PLAY \"T5O4L24DO DO DO RE MI48 RE48\":PLAY \"DO MI RE RE DO96\"\nRUN\n", Busy::playing, 370, 300},
    {"a tape load in progress", "LOAD \"CASS:BIG\"\n", Busy::loading_tape, 300, 600},
    {"a disk file open, being written",
     "10 OPEN \"O\",#1,\"0:DATA\"\n20 FOR I=1 TO 400:PRINT #1,\"RECORD\";I:NEXT\n30 CLOSE #1\nRUN\n",
     Busy::writing_disk, 300, 500},
};

// The tape's position in a snapshot file.
long tape_position_in(const std::vector<uint8_t>& bytes)
{
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::size_t length = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | bytes[at + 7] << 24;
        if (std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 4)) ==
                "MEDI" &&
            at + 8 + length <= bytes.size()) {
            SnapshotReader media_section(bytes.data() + at + 8, length);
            SavedMedia media;
            return read_media_state(media_section, media) ? media.tape_position : -1;
        }
        at += 8 + length;
    }
    return -1;
}

// Whether the samples hold more than one level: a tone is playing.
bool sounds(const std::vector<uint8_t>& samples)
{
    return std::adjacent_find(samples.begin(), samples.end(), std::not_equal_to<>()) != samples.end();
}

struct Folder {
    ScratchDirectory scratch{"kavrel-exactness", false};
    fs::path path() const { return scratch.path(); }
};

// Puts the program's media into the folder's software/.
void prepare(const Folder& folder, const Program& program)
{
    fs::create_directories(folder.path() / "software");
    if (program.busy == Busy::loading_tape) {
        write_text(folder.path() / "big.txt", long_listing(400));
        ASSERT_TRUE(run(tools + "kavrel-k7 make " + (folder.path() / "software/big.k7").string() +
                        " --name BIG.BAS --listing " + (folder.path() / "big.txt").string()));
    }
    if (program.busy == Busy::writing_disk) {
        ASSERT_TRUE(run(tools + "kavrel-fd format " + (folder.path() / "software/work.fd").string()));
    }
    write_text(folder.path() / "typed.txt", program.typed);
}

// kavrel-headless in the folder with the program's media and typing.
std::string headless(const Folder& folder, const Program& program, long long frames, const std::string& more)
{
    std::string command = tools + "kavrel-headless --cwd " + folder.path().string() + " --frames " +
                          std::to_string(frames) + " --size 672x432 --unprotect";
    if (program.busy == Busy::loading_tape)
        command += " --tape big.k7";
    if (program.busy == Busy::writing_disk)
        command += " --disk work.fd";
    return command + " " + more;
}

std::string typing(const Folder& folder, const Program& program)
{
    if (program.typed.empty())
        return "";
    return "--type-at 60 --type 0 --type-at 150 --type-file " + (folder.path() / "typed.txt").string();
}

std::string in(const Folder& folder, const char* name) { return (folder.path() / name).string(); }

void PrintTo(const Program& program, std::ostream* out) { *out << program.what; }

class Exactness : public ::testing::TestWithParam<Program> {};

TEST_P(Exactness, NFramesThenASnapshotRestoredInANewProcessThenMFramesAreNPlusMFrames)
{
    const Program& program = GetParam();
    Folder whole, halves;
    prepare(whole, program);
    prepare(halves, program);
    ASSERT_FALSE(HasFatalFailure());

    // N + M frames in one run.
    ASSERT_TRUE(run(headless(whole, program, program.n + program.m, typing(whole, program)) + " --save-state " +
                    in(whole, "end.kvs") + " --shot " + in(whole, "end.bmp") + " --sound " + in(whole, "sound")));
    // N frames, then M frames in a new process from the snapshot. The second
    // opens no media of its own: the snapshot's come back by name.
    ASSERT_TRUE(run(headless(halves, program, program.n, typing(halves, program)) + " --save-state " +
                    in(halves, "middle.kvs") + " --sound " + in(halves, "sound.1") + " --shot " + in(halves, "middle.bmp")));
    if (program.busy == Busy::writing_disk) {
        fs::copy_file(halves.path() / "software/work.fd", halves.path() / "middle.fd");
    }
    if (program.busy == Busy::printing)
        fs::copy_file(halves.path() / "kavrel-printer.txt", halves.path() / "middle.txt");
    ASSERT_TRUE(run(tools + "kavrel-headless --cwd " + halves.path().string() + " --size 672x432 --frames " +
                    std::to_string(program.m) + " --load-state " + in(halves, "middle.kvs") + " --save-state " +
                    in(halves, "end.kvs") + " --shot " + in(halves, "end.bmp") + " --sound " + in(halves, "sound.2")));

    EXPECT_TRUE(same_file(whole.path() / "end.kvs", halves.path() / "end.kvs"));
    EXPECT_TRUE(same_file(whole.path() / "end.bmp", halves.path() / "end.bmp"));
    std::vector<uint8_t> sound = read_file(halves.path() / "sound.1");
    const std::vector<uint8_t> second = read_file(halves.path() / "sound.2");
    sound.insert(sound.end(), second.begin(), second.end());
    EXPECT_EQ(sound.size(), read_file(whole.path() / "sound").size());
    EXPECT_TRUE(sound == read_file(whole.path() / "sound"));
    EXPECT_TRUE(same_file(whole.path() / "kavrel-printer.txt", halves.path() / "kavrel-printer.txt"));
    EXPECT_TRUE(same_file(whole.path() / "software/big.k7", halves.path() / "software/big.k7"));
    EXPECT_TRUE(same_file(whole.path() / "software/work.fd", halves.path() / "software/work.fd"));

    // The machine was busy with the program when the snapshot was taken, and
    // went on with it after.
    const std::vector<uint8_t> middle = read_file(halves.path() / "middle.kvs");
    EXPECT_FALSE(middle == read_file(halves.path() / "end.kvs"));
    switch (program.busy) {
    case Busy::starting:
        break;
    case Busy::printing: {
        // The printer had some of the numbers then, all of them at the end.
        const std::vector<uint8_t> then = read_file(halves.path() / "middle.txt");
        const std::vector<uint8_t> printed = read_file(halves.path() / "kavrel-printer.txt");
        EXPECT_NE(std::string(then.begin(), then.end()).find(" 1 "), std::string::npos);
        EXPECT_EQ(std::string(then.begin(), then.end()).find(" 150 "), std::string::npos);
        EXPECT_NE(std::string(printed.begin(), printed.end()).find(" 150 "), std::string::npos);
        break;
    }
    case Busy::drawing:
        EXPECT_FALSE(same_file(halves.path() / "middle.bmp", halves.path() / "end.bmp"));
        break;
    case Busy::playing: {
        // A tone in the last tenth of a second before and the first after.
        const std::vector<uint8_t> first = read_file(halves.path() / "sound.1");
        ASSERT_GE(first.size(), 2205u);
        ASSERT_GE(second.size(), 2205u);
        EXPECT_TRUE(sounds(std::vector<uint8_t>(first.end() - 2205, first.end())));
        EXPECT_TRUE(sounds(std::vector<uint8_t>(second.begin(), second.begin() + 2205)));
        break;
    }
    case Busy::loading_tape: {
        const long position = tape_position_in(middle);
        EXPECT_GT(position, 0);
        EXPECT_LT(position, static_cast<long>(fs::file_size(halves.path() / "software/big.k7")));
        // loaded whole
        EXPECT_EQ(tape_position_in(read_file(halves.path() / "end.kvs")),
                  static_cast<long>(fs::file_size(halves.path() / "software/big.k7")));
        break;
    }
    case Busy::writing_disk:
        EXPECT_FALSE(same_file(halves.path() / "middle.fd", halves.path() / "software/work.fd"));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Exactness, ::testing::ValuesIn(programs),
                         [](const ::testing::TestParamInfo<Program>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

}  // namespace

namespace {

// Runs a command; its exit status, and its error output in `errors`.
int status_of(const std::string& command, const fs::path& errors)
{
    // A run that waits is ended (status 124) rather than waited for.
    const int status = std::system(("timeout 60 " + command + " >/dev/null 2>" + errors.string()).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string text_of(const fs::path& path)
{
    const std::vector<uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(HeadlessStates, ARefusedSnapshotEndsTheRunAndAMissingMediumIsNamed)
{
    Folder folder;
    const std::string tool = tools + "kavrel-headless --cwd " + folder.path().string() + " --frames 5 ";
    const fs::path errors = folder.path() / "errors.txt";
    fs::create_directories(folder.path() / "software");
    write_text(folder.path() / "software/game.k7", std::string(3000, 'x'));
    ASSERT_EQ(status_of(tool + "--tape game.k7 --save-state " + in(folder, "good.kvs"), errors), 0);

    // Not there, not a snapshot, cut short, from a later version: refused.
    std::vector<uint8_t> good = read_file(folder.path() / "good.kvs");
    write_text(folder.path() / "text.kvs", "hello");
    write_text(folder.path() / "cut.kvs", std::string(good.begin(), good.begin() + 5000));
    std::vector<uint8_t> newer = good;
    newer[8] = 2;
    write_text(folder.path() / "newer.kvs", std::string(newer.begin(), newer.end()));
    // Neither a FIFO nor a directory is waited on or read.
    ASSERT_EQ(mkfifo((folder.path() / "fifo.kvs").c_str(), 0600), 0);
    fs::create_directory(folder.path() / "folder.kvs");
    const struct {
        const char* file;
        const char* said;
    } refused[] = {
        {"none.kvs", "cannot read it"},
        {"fifo.kvs", "cannot read it"},
        {"folder.kvs", "cannot read it"},
        {"text.kvs", "damaged; refused"},
        {"cut.kvs", "damaged; refused"},
        {"newer.kvs", "newer version of the format; refused"},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(status_of(tool + "--load-state " + in(folder, r.file) + " --save-state " + in(folder, "out.kvs"), errors), 1)
            << r.file;
        EXPECT_NE(text_of(errors).find(r.said), std::string::npos) << r.file << ": " << text_of(errors);
        EXPECT_FALSE(fs::exists(folder.path() / "out.kvs")) << r.file;
    }

    // The tape is gone: the run goes on with the recorder empty, and says so.
    fs::remove(folder.path() / "software/game.k7");
    EXPECT_EQ(status_of(tool + "--load-state " + in(folder, "good.kvs") + " --save-state " + in(folder, "out.kvs"), errors), 0);
    EXPECT_NE(text_of(errors).find("software/game.k7 not found, its drive is left empty"), std::string::npos)
        << text_of(errors);
    EXPECT_TRUE(fs::exists(folder.path() / "out.kvs"));
}

}  // namespace
