// Rewind on the running firmware: the history taken once a second as the
// program's event loop takes it brings back, byte for byte, the snapshots
// saved 1, 5 and 60 seconds before, and the machine runs on from there as
// it ran the first time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "machine/rewind.h"
#include "machine/run_loop.h"
#include "machine/snapshot.h"
#include "support/scratch_directory.h"
#include "tools/headless/headless.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

::testing::AssertionResult is_file(const std::vector<uint8_t>& bytes, const fs::path& path)
{
    const std::vector<uint8_t> saved = read_file(path);
    if (!saved.empty() && bytes == saved)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the machine is not as " << path << " saved it";
}

TEST(Rewind, StepsBackToTheSnapshotsSavedOneFiveAndSixtySecondsBefore)
{
    ScratchDirectory dir("kavrel-rewind");
    ASSERT_TRUE(headless_start(HeadlessConfig{}));
    rewind_clear();
    // A BASIC program that counts on the screen for ever.
    headless_type("0", 60);
    headless_type("10 I=I+1:PRINT I;:GOTO 10\nRUN\n", 150);
    // Each second the history takes its snapshot, a file is saved beside it.
    std::map<int, fs::path> saved;
    std::map<int, long long> frame_of;
    int second = 0;
    while (second <= 70) {
        headless_run_frames(1);
        if (rewind_capture_if_due()) {
            frame_of[second] = frame_number;
            const fs::path file = "second-" + std::to_string(second) + ".kvs";
            ASSERT_TRUE(save_snapshot_file(file.string()));
            saved[second++] = file;
        }
    }
    ASSERT_FALSE(headless_typing());
    // The program changes the machine from one second to the next.
    EXPECT_FALSE(read_file(saved[10]) == read_file(saved[11]));
    EXPECT_EQ(rewind_kept(), rewind_snapshots);
    EXPECT_LE(rewind_memory(), rewind_memory_limit);

    // Just after second 70's snapshot: one step is a second back.
    ASSERT_TRUE(rewind_step_back());
    EXPECT_TRUE(is_file(save_snapshot(), saved[69]));
    for (int step = 0; step < 4; ++step)
        ASSERT_TRUE(rewind_step_back());
    EXPECT_TRUE(is_file(save_snapshot(), saved[65]));
    for (int step = 0; step < 55; ++step)
        ASSERT_TRUE(rewind_step_back());
    EXPECT_TRUE(is_file(save_snapshot(), saved[10]));
    EXPECT_EQ(frame_number, frame_of[10]);
    EXPECT_EQ(frame_of[10], frame_of[0] + 10 * rewind_interval_frames);

    // Released there, the machine runs on as it ran then: a second later it
    // is as the next second's snapshot saved it.
    const long long target = frame_number + rewind_interval_frames;
    while (frame_number < target)
        headless_run_frames(1);
    EXPECT_TRUE(is_file(save_snapshot(), saved[11]));
    headless_stop();
}

}  // namespace
