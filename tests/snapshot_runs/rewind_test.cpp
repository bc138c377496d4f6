// Rewind on the running firmware: the history taken once a second of host
// time as the program's event loop takes it brings back, byte for byte, the
// snapshots saved 1, 5 and 60 seconds before, and the machine runs on from
// there as it ran the first time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "machine/keyboard.h"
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

// At each processor speed the history keeps a second of host time between
// snapshots (one second of the sound card's samples: at 900 % nine seconds
// of the machine, at 10 % a tenth of one), and its minute.
class Rewind : public ::testing::TestWithParam<int> {};

TEST_P(Rewind, StepsBackToTheSnapshotsSavedOneFiveAndSixtySecondsBefore)
{
    const int speed = GetParam();
    ScratchDirectory dir("kavrel-rewind");
    HeadlessConfig config;
    config.cpu_speed = speed;
    ASSERT_TRUE(headless_start(config));
    rewind_clear();
    // A BASIC program that counts on the screen for ever.
    headless_type("0", 60);
    headless_type("10 I=I+1:PRINT I;:GOTO 10\nRUN\n", 150);
    // Each second the history takes its snapshot (looked at after every
    // sample, as the event loop does between buffers), a file is saved
    // beside it.
    std::map<int, fs::path> saved;
    std::map<int, uint64_t> sample_of;
    std::map<int, long long> frame_of;
    constexpr long long most_frames = 100000;
    for (int second = 0; second <= 70; ++second) {
        ASSERT_TRUE(headless_run_until([] { return rewind_capture_if_due(); }, most_frames)) << second;
        sample_of[second] = samples_run;
        frame_of[second] = frame_number;
        const fs::path file = "second-" + std::to_string(second) + ".kvs";
        ASSERT_TRUE(save_snapshot_file(file.string()));
        saved[second] = file;
    }
    ASSERT_FALSE(headless_typing());
    // A second of host time apart, whatever the speed: the machine's frames
    // between two follow the speed (50 a second at 100 %).
    for (int second = 11; second <= 70; ++second) {
        EXPECT_EQ(sample_of[second] - sample_of[second - 1], rewind_interval_samples) << second;
        EXPECT_NEAR(static_cast<double>(frame_of[second] - frame_of[second - 1]), 50.0 * speed / 1000, 1.0) << second;
    }
    // The program changes the machine from one second to the next.
    EXPECT_FALSE(read_file(saved[10]) == read_file(saved[11]));
    EXPECT_EQ(rewind_kept(), rewind_snapshots);
    EXPECT_LE(rewind_memory(), rewind_memory_limit);

    // Just after second 70's snapshot: one step is a second back.
    headless_run_frames(1);
    ASSERT_TRUE(rewind_step_back());
    EXPECT_TRUE(is_file(save_snapshot(), saved[70]));
    ASSERT_TRUE(rewind_step_back());
    EXPECT_TRUE(is_file(save_snapshot(), saved[69]));
    for (int step = 0; step < 4; ++step)
        ASSERT_TRUE(rewind_step_back());
    EXPECT_TRUE(is_file(save_snapshot(), saved[65]));
    for (int step = 0; step < 55; ++step)
        ASSERT_TRUE(rewind_step_back());
    EXPECT_TRUE(is_file(save_snapshot(), saved[10]));
    EXPECT_EQ(samples_run, sample_of[10]);
    EXPECT_EQ(frame_number, frame_of[10]);
    // The oldest kept: the minute before the newest.
    EXPECT_FALSE(rewind_step_back());

    // Released there, the machine runs on as it ran then: the history grows
    // again from here, and a second later the machine is as the next
    // second's snapshot saved it.
    EXPECT_TRUE(rewind_capture_if_due());
    ASSERT_TRUE(headless_run_until([] { return rewind_capture_if_due(); }, most_frames));
    EXPECT_EQ(samples_run, sample_of[11]);
    EXPECT_TRUE(is_file(save_snapshot(), saved[11]));
    EXPECT_EQ(rewind_kept(), 2);
    headless_stop();
}

INSTANTIATE_TEST_SUITE_P(Speeds, Rewind, ::testing::Values(1000, 9000, 100),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Speed" + std::to_string(info.param / 10);
                         });

}  // namespace
