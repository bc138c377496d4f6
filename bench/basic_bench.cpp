// BASIC benchmark: the eight PCW benchmark programs typed into the open
// firmware's BASIC, headless, each timed in emulated seconds at the
// nominal 1 MHz (processor cycles from the moment the firmware takes the
// ENT of RUN until BASIC, its prompt shown, waits for a key again, over
// 1,000,000), beside the published figures of BBC BASIC on
// the BBC Micro and of Applesoft on the Apple II; then LOAD of an ASCII
// listing from a disk, timed the same way.
//   bench_basic all | PART...   (pcw, ahl, functions, load)
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <stdlib.h>

#include "kavrel_version.h"
#include "services/media.h"
#include "services/formats/disk.h"
#include "shell/audio.h"
#include "tools/headless/headless.h"
#include "tools/headless/screen_text.h"
#include "scratch_machine.h"

namespace {

struct Benchmark {
    const char* program;  // lines ended by '\n', typed as they stand
    double bbc_micro;     // seconds
    double applesoft;
    const char* k_after = " 1000";  // what PRINT K shows after the run
    // Tests 5 to 7, typed as they stand, have no END before 700 RETURN:
    // after the loop they run into it and stop on RETURN without GOSUB.
    bool ends_on_return = false;
};

constexpr const char* return_error = " 3  700";  // PRINT ERR;ERL: RETURN without GOSUB in 700

const Benchmark benchmarks[] = {
    {"20 FOR K=1 TO 1000\n40 NEXT K\n", 0.8, 1.3, " 1001"},
    {"20 K=0\n30 K=K+1\n50 IF K<1000 THEN 30\n", 3.1, 8.5},
    {"20 K=0\n30 K=K+1\n40 A=K/K*K+K-K\n50 IF K<1000 THEN 30\n", 8.1, 16.0},
    {"20 K=0\n30 K=K+1\n40 A=K/2*3+4-5\n50 IF K<1000 THEN 30\n", 8.7, 17.8},
    {"20 K=0\n30 K=K+1\n40 A=K/2*3+4-5\n45 GOSUB 700\n50 IF K<1000 THEN 30\n700 RETURN\n", 9.0, 19.1, " 1000", true},
    {"20 K=0\n25 DIM M(5)\n30 K=K+1\n40 A=K/2*3+4-5\n45 GOSUB 700\n46 FOR L=1 TO 5\n48 NEXT L\n"
     "50 IF K<1000 THEN 30\n700 RETURN\n",
     13.9, 28.6, " 1000", true},
    {"20 K=0\n25 DIM M(5)\n30 K=K+1\n40 A=K/2*3+4-5\n45 GOSUB 700\n46 FOR L=1 TO 5\n47 M(L)=A\n48 NEXT L\n"
     "50 IF K<1000 THEN 30\n700 RETURN\n",
     21.1, 44.8, " 1000", true},
    {"20 K=0\n30 K=K+1\n40 A=K^2\n45 B=LOG(K)\n47 C=SIN(K)\n50 IF K<1000 THEN 30\n", 49.9, 55.5},
};

constexpr const char* prompt = "Ok";
constexpr const char* basic_key = "0";  // the start screen's entry for BASIC
constexpr long long boot_frames = 60;
constexpr long long answer_frames = 500;  // 10 s for BASIC to show its prompt
constexpr long long run_limit_frames = 50 * 300;  // a test gets 300 emulated seconds

// The lowest row whose text is exactly `text`, or -1.
int lowest_row(const std::string& text)
{
    for (int row = screen_text_rows - 1; row >= 0; --row)
        if (screen_row(row) == text)
            return row;
    return -1;
}

void show_screen() { std::fputs(screen_text(true).c_str(), stderr); }

// Types `text` and runs until it has been typed and `frames` more.
void type_and_wait(const std::string& text, long long frames)
{
    headless_type(text, headless_totals().frames + 1);
    while (headless_typing())
        headless_run_frames(1);
    headless_run_frames(frames);
}

// Runs frame by frame until a row below the lowest row showing `command`
// holds the prompt; `answer` is what the rows between say, empty when
// nothing. False when no prompt comes within `limit` frames.
bool wait_for_answer(const std::string& command, long long limit, std::string& answer)
{
    for (long long f = 0; f < limit; ++f) {
        headless_run_frames(1);
        const int command_row = lowest_row(command);
        const int prompt_row = lowest_row(prompt);
        if (command_row < 0 || prompt_row <= command_row)
            continue;
        answer.clear();
        for (int row = command_row + 1; row < prompt_row; ++row)
            answer += (answer.empty() ? "" : " / ") + screen_row(row);
        return true;
    }
    return false;
}

struct Outcome {
    double seconds = -1;  // < 0: no figure
    std::string fault;    // what went wrong, empty when nothing
};

// Types the program into a cleared screen and runs it: the seconds from
// the ENT of RUN to the prompt, and in `answer` what the rows between RUN
// and the prompt say.
Outcome timed_run(const std::string& program, std::string& answer)
{
    Outcome outcome;
    // A clear screen for each run: its RUN is the only one shown.
    type_and_wait("CLS\nNEW\n" + program, 25);
    type_and_wait("RUN", 5);
    headless_type("\n", headless_totals().frames);
    // The ENT is taken (the key-in routine stops waiting: the time the key
    // waited for the 50 Hz key poll is not BASIC's), the program runs, and
    // the key-in routine waits again under the prompt.
    const bool taken = headless_run_until([] { return !headless_firmware_waits_for_key(); }, answer_frames);
    const long long start = headless_totals().cycles;
    if (!taken || !headless_run_until(headless_firmware_waits_for_key, run_limit_frames)) {
        outcome.fault = taken ? "BASIC did not come back within " + std::to_string(run_limit_frames / 50) + " emulated seconds"
                              : "the ENT of RUN was not taken";
        return outcome;
    }
    const double seconds = static_cast<double>(headless_totals().cycles - start) / 1e6;
    if (!wait_for_answer("RUN", answer_frames, answer)) {
        outcome.fault = "no prompt after RUN";
        return outcome;
    }
    outcome.seconds = seconds;
    return outcome;
}

// Runs a PCW test and checks that it went through its 1000 rounds.
Outcome run_benchmark(const Benchmark& benchmark)
{
    std::string answer;
    Outcome outcome = timed_run(benchmark.program, answer);
    if (!outcome.fault.empty())
        return outcome;
    const double seconds = outcome.seconds;
    outcome.seconds = -1;
    if (benchmark.ends_on_return) {
        const std::string message = answer;
        type_and_wait("PRINT ERR;ERL\n", 0);
        if (!wait_for_answer("PRINT ERR;ERL", answer_frames, answer) || answer != return_error) {
            outcome.fault = "RUN answered \"" + message + "\", and PRINT ERR;ERL \"" + answer + "\", not \"" +
                            return_error + "\" (RETURN without GOSUB in 700)";
            return outcome;
        }
    } else if (!answer.empty()) {
        outcome.fault = "RUN answered \"" + answer + "\"";
        return outcome;
    }
    type_and_wait("PRINT K\n", 0);
    if (!wait_for_answer("PRINT K", answer_frames, answer) || answer != benchmark.k_after) {
        outcome.fault = "PRINT K after the run gave \"" + answer + "\", not \"" + benchmark.k_after + "\"";
        return outcome;
    }
    outcome.seconds = seconds;
    return outcome;
}

// Ahl's benchmark (Creative Computing, 1983) typed as published: the
// accuracy figure (0 with exact arithmetic) and the random figure are the
// two lines it prints. Ahl's list gave 13 s for the fastest machine of the
// time, about 2 minutes for most Microsoft BASICs.
constexpr const char* ahl_program =
    "100 REM Ahl's Simple Benchmark\n"
    "110 FOR N=1 TO 100: A=N\n"
    "120 FOR I=1 TO 10\n"
    "130 A=SQR(A): R=R+RND(1)\n"
    "140 NEXT I\n"
    "150 FOR I=1 TO 10\n"
    "160 A=A^2: R=R+RND(1)\n"
    "170 NEXT I\n"
    "180 S=S+A: NEXT N\n"
    "190 PRINT ABS(1010-S/5)\n"
    "200 PRINT ABS(1000-R)\n";
constexpr double ahl_fastest_1983 = 13;

struct AhlOutcome {
    Outcome run;
    std::string accuracy, random;  // the two figures as printed
};

AhlOutcome run_ahl()
{
    AhlOutcome outcome;
    std::string answer;
    outcome.run = timed_run(ahl_program, answer);
    if (!outcome.run.fault.empty())
        return outcome;
    const std::size_t split = answer.find(" / ");
    if (split == std::string::npos || answer.find(" / ", split + 1) != std::string::npos) {
        outcome.run.fault = "RUN answered \"" + answer + "\", not two figures";
        return outcome;
    }
    outcome.accuracy = answer.substr(0, split);
    outcome.random = answer.substr(split + 3);
    return outcome;
}

// One call of each numeric function as a program sees it: a loop of
// `function_rounds` calls over varied arguments, less the same loop with
// the argument alone, in milliseconds a call.
constexpr int function_rounds = 100;
struct FunctionCase {
    const char* name;
    const char* call;      // with I the loop's count
    const char* argument;  // the same without the function
};
const FunctionCase function_cases[] = {
    {"SQR", "SQR(I*9.7)", "I*9.7"},
    {"SIN", "SIN(I/7)", "I/7"},
    {"COS", "COS(I/7)", "I/7"},
    {"TAN", "TAN(I/7)", "I/7"},
    {"ATN", "ATN(I/10-5)", "I/10-5"},
    {"EXP", "EXP(I/11-4)", "I/11-4"},
    {"LOG", "LOG(I*3.7)", "I*3.7"},
    {"^", "(I/13)^2.5", "I/13"},
    {"*", "I*1.37", "I"},
    {"/", "I/1.37", "I"},
};

std::string function_loop(const char* expression)
{
    return "10 FOR I=1 TO " + std::to_string(function_rounds) + ":A=" + expression + ":NEXT\n";
}

// Milliseconds a call, or < 0 with `fault` set.
double time_function(const FunctionCase& c, std::string& fault)
{
    std::string answer;
    const Outcome with = timed_run(function_loop(c.call), answer);
    if (with.fault.empty() && !answer.empty())
        fault = std::string(c.call) + ": RUN answered \"" + answer + "\"";
    const Outcome without = timed_run(function_loop(c.argument), answer);
    if (!with.fault.empty() || !without.fault.empty())
        fault = std::string(c.call) + ": " + (with.fault.empty() ? without.fault : with.fault);
    if (!fault.empty())
        return -1;
    return (with.seconds - without.seconds) * 1000 / function_rounds;
}

// The listing LOAD reads: listing_lines lines, each counting itself in K
// when the program runs, with the statements, functions, strings and
// constants of an ordinary program around.
constexpr int listing_lines = 200;
constexpr const char* listing_name = "LISTING.BAS";
constexpr const char* listing_disk = "bench.fd";

std::string listing_text()
{
    static const char* const bodies[] = {
        "K=K+1:IF K<0 THEN PRINT \"NEVER\";A$;SIN(K)*2.5:GOTO 10",
        "K=K+1:A$=LEFT$(\"HELLO\",2)+CHR$(65):B=INT(K/3)*3",
        "K=K+1:FOR I=1 TO 2:C=C+I:NEXT I",
        "K = K + 1 : DATA 1,2,\"THREE\" : X=1.5E3 ' and a remark",
    };
    std::string text;
    for (int n = 1; n <= listing_lines; ++n)
        text += std::to_string(n * 10) + " " + bodies[n % 4] + "\r";
    return text;
}

// The disk with the listing, in the machine's media folder below `folder`.
bool make_listing_disk(const std::string& folder)
{
    Bytes face = formatted_face();
    DirectoryEntry entry;
    std::string problem;
    const std::string text = listing_text();
    if (!parse_file_name(listing_name, entry.header, problem))
        return false;
    entry.header.file_type = file_type_basic;
    entry.header.mode = file_mode_text;
    if (!add_disk_file(face, entry, Bytes(text.begin(), text.end()), problem))
        return false;
    std::filesystem::create_directories(std::filesystem::path(folder) / media_folder);
    std::ofstream out(std::filesystem::path(folder) / media_folder / listing_disk, std::ios::binary);
    out.write(reinterpret_cast<const char*>(face.data()), static_cast<std::streamsize>(face.size()));
    return static_cast<bool>(out);
}

// LOAD of the listing, timed as a RUN is, then checked by running it.
Outcome run_load(const std::string& folder)
{
    Outcome outcome;
    if (!make_listing_disk(folder)) {
        outcome.fault = "the listing's disk could not be made";
        return outcome;
    }
    {
        EmulationLock lock;
        open_disk(listing_disk);
    }
    const std::string command = "LOAD \"LISTING\"";
    type_and_wait("CLS\nNEW\n", 25);
    type_and_wait(command, 5);
    headless_type("\n", headless_totals().frames);
    const bool taken = headless_run_until([] { return !headless_firmware_waits_for_key(); }, answer_frames);
    const long long start = headless_totals().cycles;
    if (!taken || !headless_run_until(headless_firmware_waits_for_key, run_limit_frames)) {
        outcome.fault = taken ? "BASIC did not come back within " + std::to_string(run_limit_frames / 50) + " emulated seconds"
                              : "the ENT of LOAD was not taken";
        return outcome;
    }
    const double seconds = static_cast<double>(headless_totals().cycles - start) / 1e6;
    std::string answer;
    if (!wait_for_answer(command, answer_frames, answer) || !answer.empty()) {
        outcome.fault = "LOAD answered \"" + answer + "\"";
        return outcome;
    }
    const std::string counted = " " + std::to_string(listing_lines);
    type_and_wait("RUN\n", 0);
    if (!wait_for_answer("RUN", run_limit_frames, answer) || !answer.empty()) {
        outcome.fault = "RUN after the load answered \"" + answer + "\"";
        return outcome;
    }
    type_and_wait("PRINT K\n", 0);
    if (!wait_for_answer("PRINT K", answer_frames, answer) || answer != counted) {
        outcome.fault = "PRINT K after the run gave \"" + answer + "\", not \"" + counted + "\"";
        return outcome;
    }
    outcome.seconds = seconds;
    return outcome;
}

// The parts of the benchmark a run asks for, by name.
constexpr std::array<const char*, 4> part_names = {"pcw", "ahl", "functions", "load"};
struct Parts {
    std::array<bool, part_names.size()> wanted{};
    bool operator[](std::string_view name) const
    {
        for (std::size_t i = 0; i < part_names.size(); ++i)
            if (name == part_names[i])
                return wanted[i];
        return false;
    }
};

// The parts named on the command line ("all": every one); false when a
// name is none of them or none is given.
bool read_parts(int argc, char** argv, Parts& parts)
{
    for (int a = 1; a < argc; ++a) {
        const std::string_view name = argv[a];
        bool known = false;
        for (std::size_t i = 0; i < part_names.size(); ++i)
            if (name == "all" || name == part_names[i])
                parts.wanted[i] = known = true;
        if (!known)
            return false;
    }
    return argc > 1;
}

}  // namespace

int main(int argc, char** argv)
{
    Parts parts;
    if (!read_parts(argc, argv, parts)) {
        std::fprintf(stderr,
                     "usage: bench_basic all | PART...\n"
                     "  pcw        the eight PCW benchmark programs, beside BBC BASIC's and Applesoft's times\n"
                     "  ahl        Ahl's benchmark, its time and its accuracy and randomness figures\n"
                     "  functions  one call of each numeric function, in milliseconds\n"
                     "  load       LOAD of an ASCII listing from a disk\n"
                     "  all        every part, in that order\n" KAVREL_VERSION_LINE);
        return 2;
    }
    HeadlessConfig config;
    config.frame_skip = 64;  // the timing is emulated: drawing only costs host time
    const std::string folder = start_scratch_machine(config);
    if (folder.empty())
        return 1;
    headless_run_frames(boot_frames);

    int status = 0;
    type_and_wait(basic_key, 0);
    bool answered = false;
    for (long long f = 0; f < answer_frames && !answered; ++f) {
        headless_run_frames(1);
        answered = lowest_row(prompt) >= 0;
    }
    if (!answered) {
        std::fprintf(stderr, "bench_basic: BASIC does not answer: no \"%s\" prompt %lld frames after the key %s; the screen:\n",
                     prompt, answer_frames, basic_key);
        show_screen();
        status = 1;
    }

    std::vector<Outcome> outcomes;
    if (status == 0 && parts["pcw"]) {
        for (const Benchmark& benchmark : benchmarks) {
            outcomes.push_back(run_benchmark(benchmark));
            if (!outcomes.back().fault.empty()) {
                std::fprintf(stderr, "bench_basic: test %zu: %s; the screen:\n", outcomes.size(),
                             outcomes.back().fault.c_str());
                show_screen();
                status = 1;
            }
        }
    }

    if (parts["pcw"]) {
        std::printf("PCW benchmarks in KAVREL BASIC: emulated seconds at 1 MHz\n");
        std::printf("test  KAVREL  BBC Micro  Applesoft\n");
        for (std::size_t i = 0; i < std::size(benchmarks); ++i) {
            if (i < outcomes.size() && outcomes[i].seconds >= 0)
                std::printf("%4zu  %6.2f  %9.1f  %9.1f\n", i + 1, outcomes[i].seconds, benchmarks[i].bbc_micro,
                            benchmarks[i].applesoft);
            else
                std::printf("%4zu  %6s  %9.1f  %9.1f\n", i + 1, i < outcomes.size() ? "fault" : "-", benchmarks[i].bbc_micro,
                            benchmarks[i].applesoft);
        }
        std::printf("Tests 5 to 7 end, as typed, on RETURN without GOSUB in 700 (no END before it).\n");
        double total = 0;
        for (const Outcome& o : outcomes)
            total += o.seconds;
        if (status == 0)
            std::printf("Total of the eight: %.2f s (BBC Micro %.1f s)\n", total, [] {
                double sum = 0;
                for (const Benchmark& b : benchmarks)
                    sum += b.bbc_micro;
                return sum;
            }());
    }

    if (status == 0 && parts["ahl"]) {
        const AhlOutcome ahl = run_ahl();
        if (!ahl.run.fault.empty()) {
            std::fprintf(stderr, "bench_basic: Ahl's benchmark: %s; the screen:\n", ahl.run.fault.c_str());
            show_screen();
            status = 1;
        } else {
            std::printf("Ahl's benchmark: %.2f s (the fastest of 1983: %.0f s), accuracy%s, random%s\n",
                        ahl.run.seconds, ahl_fastest_1983, ahl.accuracy.c_str(), ahl.random.c_str());
        }
    }

    if (status == 0 && parts["functions"]) {
        std::printf("One call as a program sees it (%d calls less the loop without them), ms:\n", function_rounds);
        for (const FunctionCase& c : function_cases) {
            std::string fault;
            const double ms = time_function(c, fault);
            if (!fault.empty()) {
                std::fprintf(stderr, "bench_basic: %s; the screen:\n", fault.c_str());
                show_screen();
                status = 1;
                break;
            }
            std::printf("  %-4s %6.2f  (%s)\n", c.name, ms, c.call);
        }
    }

    if (status == 0 && parts["load"]) {
        const Outcome load = run_load(folder);
        if (!load.fault.empty()) {
            std::fprintf(stderr, "bench_basic: LOAD: %s; the screen:\n", load.fault.c_str());
            show_screen();
            status = 1;
        } else {
            std::printf("LOAD of a %d-line ASCII listing from disk: %.2f s (%.1f ms a line)\n", listing_lines,
                        load.seconds, load.seconds * 1000 / listing_lines);
        }
    }
    headless_stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
