// PLAY and BEEP of bank 2 on the whole machine: the square waves measured
// at the sound converter, to the processor cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bank2_machine.h"
#include "machine/memory_map.h"
#include "shell/audio.h"

namespace {

// Plays music text through bank 2 and works out pitch, length and silence from the cycles at which
// the sound level changes. play writes the text into RAM, calls the entry and leaves the level
// changes in edges and the length of the call in cycles; frequency and the tests then read these,
// so they describe the latest call. Octave, tempo and length stay in the machine from one play to
// the next within a test.
constexpr uint16_t music_text = 0x9200;
constexpr double cycles_per_second = 1e6;
constexpr long long unit_cycles = 4000;  // a length unit of 4 ms at T1

class Sound : public Bank2Machine {
protected:
    std::vector<Edge> edges;
    long long cycles = 0;

    // The text goes in by address in X and length in B, which is 8 bits wide, so it can hold at
    // most 255 characters.
    Bank2Result play(const std::string& text)
    {
        {
            // The lock covers only the writing and is released before the call runs the machine.
            EmulationLock lock;
            for (std::size_t i = 0; i < text.size(); ++i)
                poke(static_cast<uint16_t>(music_text + i), static_cast<uint8_t>(text[i]));
        }
        return call_sound(d_play, 0, static_cast<uint8_t>(text.size()), music_text, edges, cycles);
    }

    // The frequency of the tone from the first to the last rise of the
    // level in edges [from, to).
    double frequency(std::size_t from = 0, std::size_t to = SIZE_MAX) const
    {
        // The default end is SIZE_MAX, which is cut down to the number of edges here.
        to = std::min(to, edges.size());
        long long first = -1, last = -1;
        int rises = 0;
        for (std::size_t i = from; i < to; ++i)
            if (edges[i].level > 0) {
                if (first < 0)
                    first = edges[i].cycle;
                last = edges[i].cycle;
                ++rises;
            }
        // One rise marks no whole period, so a silent or too short range gives 0.
        if (rises < 2)
            return 0;
        // n rises enclose n - 1 periods: 5 rises over 9091 cycles give 4 x 1000000 / 9091 = 440
        // Hz.
        return (rises - 1) * cycles_per_second / double(last - first);
    }
};

double equal_temperament(int octave, int semitone_from_do)
{
    // LA is 9 semitones above DO, and octave 4 has it at 440 Hz. DO of octave 4 is then 440 x
    // 2^(-9/12) = 261.6 Hz.
    return 440.0 * std::pow(2.0, (octave - 4) + (semitone_from_do - 9) / 12.0);
}

TEST_F(Sound, NotesHaveTheirPitch)
{
    struct Case { std::string text; int octave, semitone; };
    // A sharp or flat may leave its octave: SI# of octave 5 is DO of octave 6, and DOb of octave 1
    // is SI of octave 0.
    const Case cases[] = {
        {"O4LA", 4, 9},   {"O4DO", 4, 0},   {"O5SI", 5, 11}, {"O1DO", 1, 0}, {"O3FA#", 3, 6},
        {"O2MIb", 2, 3},  {"o4so", 4, 7},  {"O5SI#", 6, 0}, {"O1DOb", 0, 11}, {"O3RE", 3, 2},
    };
    for (const Case& c : cases) {
        // a long note: its pitch measured over many periods
        const Bank2Result r = play("T20" + c.text);
        ASSERT_FALSE(r.carry) << c.text;
        const double want = equal_temperament(c.octave, c.semitone);
        const double got = frequency();
        EXPECT_NEAR(got / want, 1.0, 0.001) << c.text << ": " << got << " Hz for " << want;
    }
}

TEST_F(Sound, NotesLastTheirLength)
{
    struct Case { std::string text; long long units; };
    // A note lasts L x T units. A number straight after the note, as in LA48, takes the place of L
    // for it.
    const Case cases[] = {
        {"T5L24LA", 24 * 5}, {"T5L12LA", 12 * 5}, {"T10L24LA", 24 * 10}, {"T5LA48", 48 * 5},
        {"T1L96O5DO", 96}, {"T255L1O3SI", 255},
    };
    for (const Case& c : cases) {
        const Bank2Result r = play(c.text);
        ASSERT_FALSE(r.carry) << c.text;
        // Also guards front and back below, which must not be called on an empty vector.
        ASSERT_GE(edges.size(), 4u) << c.text;
        const double sounding = double(edges.back().cycle - edges.front().cycle);
        const double half_period = cycles_per_second / (2 * 440.0);
        // The first and last edges do not fall exactly on the note's ends, so two and a half
        // periods of LA, about 5700 cycles, are allowed.
        EXPECT_NEAR(sounding, double(c.units * unit_cycles), 2.5 * half_period * 2) << c.text;
        EXPECT_LT(double(cycles), double(c.units * unit_cycles) * 1.01 + 20000) << "the call waits for the end, no more";
    }
}

TEST_F(Sound, RestsAreSilentForTheirLength)
{
    const Bank2Result r = play("T5L24LAP24LA");
    ASSERT_FALSE(r.carry);
    // the longest gap between two edges is the rest
    long long gap = 0;
    // Index of the first edge after the longest gap, which splits the edges into the two notes.
    std::size_t at = 0;
    for (std::size_t i = 1; i < edges.size(); ++i)
        if (edges[i].cycle - edges[i - 1].cycle > gap) {
            gap = edges[i].cycle - edges[i - 1].cycle;
            at = i;
        }
    // the rest, give or take a period of LA and what is done between notes
    EXPECT_NEAR(double(gap), 24.0 * 5 * unit_cycles, 24.0 * 5 * unit_cycles / 100);
    // A level held high through the gap would have no edges either, so the level itself is
    // checked.
    EXPECT_EQ(edges[at - 1].level, 0) << "silent during the rest";
    EXPECT_NEAR(frequency(0, at), 440.0, 0.5);
    EXPECT_NEAR(frequency(at), 440.0, 0.5);
}

TEST_F(Sound, TheSettingsStayForTheNextPlay)
{
    ASSERT_FALSE(play("O2T3L6").carry);
    EXPECT_TRUE(edges.empty()) << "settings alone play nothing";
    ASSERT_FALSE(play("LA").carry);
    // Two octaves below 440 Hz: 440 / 4 = 110.
    EXPECT_NEAR(frequency(), 110.0, 0.2);
    const double sounding = double(edges.back().cycle - edges.front().cycle);
    // 6 x 3 units of 4000 cycles are 72000 cycles, give or take two periods of the low note.
    EXPECT_NEAR(sounding, 6.0 * 3 * unit_cycles, 2 * cycles_per_second / 110);
}

TEST_F(Sound, NotesFollowEachOtherClosely)
{
    ASSERT_FALSE(play("T5L24LALA").carry);
    long long gap = 0;
    for (std::size_t i = 1; i < edges.size(); ++i)
        gap = std::max(gap, edges[i].cycle - edges[i - 1].cycle);
    // Within LA the level changes about every 1136 cycles, so a longer gap can only come from the
    // join between the notes.
    EXPECT_LT(gap, 4000) << "at most a few milliseconds between two notes";
    EXPECT_NEAR(double(cycles), 2 * 24.0 * 5 * unit_cycles, 2 * 24.0 * 5 * unit_cycles / 100);
}

TEST_F(Sound, MusicTextErrorsAreIllegalFunctionCalls)
{
    // Values just outside O 1..5, L 1..96 and T 1..255, letters with their number missing, and
    // names that are no note. T256 would become 0 if only its low byte were kept.
    for (const std::string text : {"X", "O6", "O0", "L0", "L97", "T0", "T256", "DOL", "LA97", "DU", "O"}) {
        const Bank2Result r = play(text);
        EXPECT_TRUE(r.carry) << text;
        EXPECT_EQ(r.b, e_illegal_function) << text;
    }
    EXPECT_FALSE(play(" DO RE  MI ").carry) << "spaces are allowed";
    EXPECT_FALSE(play("").carry);
}

TEST_F(Sound, TheTickCountGoesOnWhileMusicPlays)
{
    const uint16_t before = word(0x6004);
    ASSERT_FALSE(play("T5L96LA").carry);  // 1.92 s: 96 ticks
    const uint16_t after = word(0x6004);
    // The subtraction is cut to 16 bits, so it holds when the count wraps: from 0xFFF0 to 0x0050
    // is still 96.
    EXPECT_NEAR(double(uint16_t(after - before)), 96.0, 2.0);
}

TEST_F(Sound, StopEndsTheMusicBetweenNotes)
{
    {
        EmulationLock lock;
        poke(0x6042, 0);  // an empty key buffer
        poke(0x6041, 0);
        // The key is already waiting when the music starts, so it is there to be found as soon as
        // the first note ends.
        io_registers[io_index(0xE7DF)] = 0x02;  // STOP waits in the keyboard registers
        io_registers[io_index(0xE7DE)] = 1;
    }
    ASSERT_FALSE(play("T5L24DOREMIFASOLASI").carry);
    // One note takes 24 x 5 x 4000 = 480000 cycles, so anything under 960000 rules out a second
    // full one. The call above also returned without carry: STOP is not an error.
    EXPECT_LT(cycles, 2 * 24 * 5 * unit_cycles) << "only the first note played";
}

TEST_F(Sound, BeepSounds)
{
    call_sound(d_beep, 0, 0, 0, edges, cycles);
    // Two edges make a period, so this asks for at least 25 of them, whatever the pitch.
    EXPECT_GT(edges.size(), 50u);
}

}  // namespace
