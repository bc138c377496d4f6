/*
 * Times eight small BASIC programs in emulated cycles, so the speed of the host does not count.
 * The cost of typing RUN and getting the prompt back is measured first with a program that does
 * nothing and subtracted from each timing. A benchmark fails if it prints anything or is not
 * faster than its Applesoft time; the BBC Micro time is just printed beside the result.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "support/basic_session.h"

// The PCW benchmarks (the Kilobaud seven and the eighth), timed in
// emulated cycles at the nominal 1 MHz.
class BasicSpeed : public BasicSession {};

namespace {

struct Benchmark {
    std::vector<std::string> lines;
    double bbc_seconds;        // the BBC Micro's published time: the goal
    double applesoft_seconds;  // never slower than this
};

const std::vector<Benchmark>& benchmarks()
{
    static const std::vector<Benchmark> all = {
        {{"20 FOR K=1 TO 1000", "40 NEXT K"}, 0.8, 1.3},
        {{"20 K=0", "30 K=K+1", "50 IF K<1000 THEN 30"}, 3.1, 8.5},
        {{"20 K=0", "30 K=K+1", "40 A=K/K*K+K-K", "50 IF K<1000 THEN 30"}, 8.1, 16.0},
        {{"20 K=0", "30 K=K+1", "40 A=K/2*3+4-5", "50 IF K<1000 THEN 30"}, 8.7, 17.8},
        {{"20 K=0", "30 K=K+1", "40 A=K/2*3+4-5", "45 GOSUB 700", "50 IF K<1000 THEN 30", "60 END", "700 RETURN"}, 9.0, 19.1},
        {{"20 K=0", "25 DIM M(5)", "30 K=K+1", "40 A=K/2*3+4-5", "45 GOSUB 700", "46 FOR L=1 TO 5", "48 NEXT L",
          "50 IF K<1000 THEN 30", "60 END", "700 RETURN"},
         13.9, 28.6},
        {{"20 K=0", "25 DIM M(5)", "30 K=K+1", "40 A=K/2*3+4-5", "45 GOSUB 700", "46 FOR L=1 TO 5", "47 M(L)=A",
          "48 NEXT L", "50 IF K<1000 THEN 30", "60 END", "700 RETURN"},
         21.1, 44.8},
        {{"20 K=0", "30 K=K+1", "40 A=K^2", "45 B=LOG(K)", "46 C=SIN(K)", "50 IF K<1000 THEN 30"}, 49.9, 55.5},
    };
    return all;
}

}  // namespace

TEST_F(BasicSpeed, PcwBenchmarks)
{
    // What typing RUN and coming back to the prompt cost, taken off each time.
    ASSERT_TRUE(enter("10 REM"));
    // The count starts before RUN is typed and ends when the prompt is back, here and in the loop
    // alike, so that the two differences cover the same work.
    long long before = cycles();
    ASSERT_TRUE(enter("RUN"));
    const long long overhead = cycles() - before;
    int number = 1;
    for (const Benchmark& b : benchmarks()) {
        ASSERT_TRUE(enter("NEW"));
        ASSERT_TRUE(enter_lines(b.lines));
        before = cycles();
        ASSERT_TRUE(enter("RUN", 50 * 120)) << "benchmark " << number << "\n" << screen();
        // None of the programs prints, so the typed RUN must be the only row. An error that ended
        // the program early would otherwise pass for a very fast run.
        EXPECT_EQ(rows_before_prompt(find_row("RUN")), "RUN\n") << "benchmark " << number << "\n" << screen();
        // One million cycles make a second: 5,200,000 cycles with an overhead of 200,000 count as
        // 5.0 s.
        const double seconds = static_cast<double>(cycles() - before - overhead) / 1e6;
        std::printf("PCW benchmark %d: %.2f s (BBC Micro %.1f s, Applesoft %.1f s)\n", number, seconds,
                    b.bbc_seconds, b.applesoft_seconds);
        EXPECT_LT(seconds, b.applesoft_seconds) << "benchmark " << number;
        ++number;
    }
}
