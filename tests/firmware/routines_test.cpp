// Firmware routines run on the bare processor over a flat 64 KB RAM that
// holds internal bank 3 at $0000-$3FFF and a monitor bank at $E000-$FFFF:
// the date parser, the entries that lead to the services' trap bytes, the
// monitor's number reading, the day of the week and the date text.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "cpu6809/cpu.h"
#include "firmware_files.h"
#include "support/flat_memory.h"

namespace {

// Each test puts its inputs in the registers and in `flat_memory`, starts a ROM address with
// `call()`, and checks registers and memory once a trap opcode stops the processor. The return
// address on the stack points at a trap opcode of its own, so one integer tells a finished routine
// from one that asks for a service. At a service trap the test plays the service, setting
// registers or the status byte, and `run()` goes on from there. `SetUp` loads the banks again
// before each test and each table row, while loops inside a test keep the state of earlier turns.
constexpr uint16_t sentinel = 0x9000;  // return address; holds an opcode that traps
constexpr uint8_t sentinel_opcode = 0x87;  // a trap with no service
// The stack grows down from here, away from the sentinel above it.
constexpr uint16_t stack_top = 0x8F00;

// System RAM addresses of the firmware's work area.
constexpr uint16_t date_day = 0x6014, date_month = 0x6015, date_year = 0x6016, date_ok = 0x6017;
constexpr uint16_t disk_cmd = 0x6048, disk_unit = 0x6049, disk_status = 0x604E;
constexpr uint16_t sys_lang = 0x6002, text_buf = 0x6150;

class Routines : public ::testing::Test {
protected:
    void SetUp() override { load(0); }

    // The sentinel is written after the banks, and the processor is initialised once memory is
    // complete. A test may call this again to work with the other monitor.
    void load(int monitor)
    {
        flat_memory_install(false, 0);
        flat_memory_load(0x0000, internal_bank(3));
        flat_memory_load(0xE000, monitor_bank(monitor));
        flat_memory[sentinel] = sentinel_opcode;
        cpu_init();
    }

    // Calls `address` as a subroutine and runs until a trap opcode; gives
    // its code (sentinel_opcode when the routine returned).
    int call(uint16_t address)
    {
        // Imitates a JSR: S drops by two and the return address lies at $8EFE, so the routine's
        // RTS lands on the sentinel and brings S back to $8F00. S is set afresh here, so calls can
        // be repeated.
        cpu.S = stack_top;
        cpu.S = static_cast<uint16_t>(cpu.S - 2);
        flat_memory_set_word(cpu.S, sentinel);
        cpu.PC = address;
        return run();
    }

    // Goes on until the next trap opcode.
    int run()
    {
        // The bound turns a routine that loops for ever into a failed test. The 0 given then
        // matches neither the sentinel nor a service code, so the caller's check fails as well.
        for (int steps = 0; steps < 2000000; ++steps) {
            const int r = cpu_step();
            // A trap comes back from `cpu_step` as its negated code: -$87 here becomes $87. PC has
            // already passed the opcode.
            if (r < 0)
                return -r;
        }
        ADD_FAILURE() << "no trap reached";
        return 0;
    }

    // PC is one past the sentinel because its opcode has been fetched. S must be exactly where it
    // began: a routine that left a byte pushed, or pulled one too many, fails here.
    bool returned() const { return cpu.PC == sentinel + 1 && cpu.S == stack_top; }

    // Writes no terminator; a test that needs one puts it in the text or stores it itself.
    void put_text(uint16_t address, const std::string& text)
    {
        for (unsigned char c : text)
            flat_memory[address++] = c;
    }

    // The limit of 100 characters stops the reading when the routine left no zero byte.
    std::string text_at(uint16_t address)
    {
        std::string s;
        while (flat_memory[address] != 0 && s.size() < 100)
            s += static_cast<char>(flat_memory[address++]);
        return s;
    }

    // These addresses come from the symbols of monitor 0, so they hold only while `load(0)` is in
    // effect.
    static uint16_t mon(const char* name) { return firmware_symbol("monitor0", name); }
    static uint16_t bank3(const char* name) { return firmware_symbol("internal3", name); }
};

// ---------------------------------------------------------------- date parser

struct DateCase {
    const char* text;  // $1F is written as '|'
    bool valid;
    // The year has two digits, as in memory. A refused text expects zeros, since the parser must
    // wipe the earlier date.
    int day, month, year;
};

// The day comes first: 12-13-24 fails on month 13. Single digits are accepted, three are not, and
// 29 February passes for 24 but not for 23.
const DateCase date_cases[] = {
    {"05-03-24|", true, 5, 3, 24},
    {"31-12-99|", true, 31, 12, 99},
    {"01-01-00|", true, 1, 1, 0},
    {"29-02-24|", true, 29, 2, 24},
    {"5-3-24|", true, 5, 3, 24},
    {"29-02-23|", false, 0, 0, 0},
    {"31-04-24|", false, 0, 0, 0},
    {"00-01-24|", false, 0, 0, 0},
    {"12-13-24|", false, 0, 0, 0},
    {"12-00-24|", false, 0, 0, 0},
    {"05/03/24|", false, 0, 0, 0},
    {"05-03-24", false, 0, 0, 0},  // no terminator: the next byte is 0
    {"123-01-01|", false, 0, 0, 0},
    {"ab-cd-ef|", false, 0, 0, 0},
    {"|", false, 0, 0, 0},
};

class DateParser : public Routines, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateParser, SetsTheDateOrRefusesTheText)
{
    const DateCase& c = GetParam();
    std::string text = c.text;
    for (char& ch : text)
        if (ch == '|')
            ch = 0x1F;
    put_text(0x7000, text);
    // a date from before, which a bad text must not leave in place
    flat_memory[date_day] = 9;
    flat_memory[date_month] = 9;
    flat_memory[date_year] = 9;
    flat_memory[date_ok] = 1;
    cpu.X = 0x7000;
    // An arbitrary pattern, to show that the parser gives D back unchanged; its verdict is in the
    // carry, clear for a valid date.
    cpu.D = 0x1234;
    ASSERT_EQ(call(0x29C8), sentinel_opcode);
    EXPECT_TRUE(returned());
    EXPECT_EQ(cpu.X, 0x7000);
    EXPECT_EQ(cpu.D, 0x1234);
    EXPECT_EQ((cpu.CC & CC_C) == 0, c.valid) << c.text;
    EXPECT_EQ(flat_memory[date_ok], c.valid ? 1 : 0) << c.text;
    EXPECT_EQ(flat_memory[date_day], c.day) << c.text;
    EXPECT_EQ(flat_memory[date_month], c.month) << c.text;
    EXPECT_EQ(flat_memory[date_year], c.year) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Table, DateParser, ::testing::ValuesIn(date_cases));

// The caller passes no address: the entry reads its text at a fixed place inside bank 3, which the
// test can overwrite because the bank lies in flat RAM.
TEST_F(Routines, InitialisationThroughTheJumpTableReadsTheDateAt2B90)
{
    put_text(0x2B90, "17-08-26\x1F");
    cpu.D = 0x4455;
    cpu.X = 0x1111;
    cpu.Y = 0x2222;
    cpu.U = 0x3333;
    ASSERT_EQ(call(0x3FF6), sentinel_opcode);
    EXPECT_TRUE(returned());
    EXPECT_EQ(flat_memory[date_day], 17);
    EXPECT_EQ(flat_memory[date_month], 8);
    EXPECT_EQ(flat_memory[date_year], 26);
    EXPECT_EQ(flat_memory[date_ok], 1);
    EXPECT_EQ(cpu.D, 0x4455);
    EXPECT_EQ(cpu.X, 0x1111);
    EXPECT_EQ(cpu.Y, 0x2222);
    EXPECT_EQ(cpu.U, 0x3333);
}

// ---------------------------------------------------------------- tape routine

TEST_F(Routines, TapeRoutineReadsThroughTheReadTrap)
{
    // A is the high byte of D, so this sets A to 1, which selects reading, and B to $77.
    cpu.D = 0x0177;
    EXPECT_EQ(call(0x3FF3), 0x42);
    EXPECT_EQ(cpu.PC, 0x3339);
    // the service puts the byte in A; the RTS after the trap goes back
    cpu.set_A(0x9C);
    EXPECT_EQ(run(), sentinel_opcode);
    EXPECT_TRUE(returned());
    EXPECT_EQ(cpu.A(), 0x9C);
}

TEST_F(Routines, TapeRoutineWritesTheByteOfBThroughTheWriteTrap)
{
    // Values on both sides of 1 and the largest byte all lead to writing. At the trap A must hold
    // the byte that came in B.
    for (uint8_t a : {0x00, 0x02, 0xFF}) {
        cpu.set_A(a);
        cpu.set_B(0x5A);
        EXPECT_EQ(call(0x3FF3), 0x45) << int(a);
        EXPECT_EQ(cpu.PC, 0x32F2);
        EXPECT_EQ(cpu.A(), 0x5A);
        EXPECT_EQ(run(), sentinel_opcode);
        EXPECT_TRUE(returned());
    }
}

// ---------------------------------------------------------------- disk entries

TEST_F(Routines, FormatEntryReachesTheFormatTrapForEveryUnitButFour)
{
    // 5 and 200 get through as well: this entry turns away 4 alone, whereas the command entry at
    // $E809 also refuses unit 7.
    for (uint8_t unit : {0, 1, 2, 3, 5, 200}) {
        flat_memory[disk_unit] = unit;
        flat_memory[disk_status] = 0x99;
        cpu.D = 0x1234;
        cpu.X = 0x5678;
        cpu.Y = 0x9ABC;
        cpu.U = 0xDEF0;
        cpu.set_DP(0x42);
        cpu.CC = CC_N | CC_V;
        EXPECT_EQ(call(0xE00A), 0x18) << int(unit);
        EXPECT_EQ(cpu.PC, 0xE4C9);
        EXPECT_EQ(flat_memory[disk_status], 0) << "the status starts clear";
        // whatever the service does to the registers, the return restores them
        cpu.D = 0;
        cpu.X = 0;
        // Carry is set as a failing service might leave it. The check of CC below shows that it
        // does not reach the caller.
        cpu.CC = CC_C | CC_Z;
        EXPECT_EQ(run(), sentinel_opcode);
        EXPECT_TRUE(returned());
        EXPECT_EQ(cpu.D, 0x1234);
        EXPECT_EQ(cpu.X, 0x5678);
        EXPECT_EQ(cpu.Y, 0x9ABC);
        EXPECT_EQ(cpu.U, 0xDEF0);
        EXPECT_EQ(cpu.DP(), 0x42);
        EXPECT_EQ(cpu.CC, CC_N | CC_V);
    }
}

TEST_F(Routines, FormatEntryRefusesUnitFourWithoutTheService)
{
    flat_memory[disk_unit] = 4;
    cpu.X = 0x5678;
    cpu.CC = 0;
    // `call()` stops at the first trap, so getting the sentinel here proves that the format trap
    // was not reached.
    EXPECT_EQ(call(0xE00A), sentinel_opcode);
    EXPECT_TRUE(returned());
    EXPECT_EQ(flat_memory[disk_status], 0x34);
    EXPECT_EQ(cpu.X, 0x5678);
}

struct DiskCase {
    const char* what;
    uint8_t command, unit;
    int trap;       // 0: the command returns without reaching a service
    uint16_t trap_pc;
};

const DiskCase disk_cases[] = {
    {"read", 1, 0, 0x14, 0xE3A8},
    {"write", 2, 1, 0x15, 0xE178},
    {"format", 3, 2, 0x18, 0xE4C9},
    {"format of a unit that does not exist", 3, 4, 0, 0},
    {"format of a unit past the last", 3, 7, 0, 0},
    {"unknown command", 9, 0, 0, 0},
    {"command 0", 0, 0, 0, 0},
};

class DiskCommand : public Routines, public ::testing::WithParamInterface<DiskCase> {};

TEST_P(DiskCommand, ClearsTheStatusAndReachesItsService)
{
    const DiskCase& c = GetParam();
    flat_memory[disk_cmd] = c.command;
    flat_memory[disk_unit] = c.unit;
    flat_memory[disk_status] = 0x77;
    // Carry and status both start with the wrong value for a success, so the routine has to change
    // them itself.
    cpu.CC = CC_C;
    cpu.set_A(0x3C);
    const int trap = call(0xE809);
    if (c.trap) {
        ASSERT_EQ(trap, c.trap) << c.what;
        EXPECT_EQ(cpu.PC, c.trap_pc) << c.what;
        EXPECT_EQ(flat_memory[disk_status], 0) << c.what;
        // Format is exempt because its final carry is worked out from the status byte after the
        // service, as the next test shows.
        if (c.trap != 0x18) {
            EXPECT_EQ(cpu.CC & CC_C, 0) << c.what << ": the service is reached with C clear";
        }
        EXPECT_EQ(run(), sentinel_opcode);  // a service that succeeds leaves C clear
        EXPECT_EQ(cpu.CC & CC_C, 0) << c.what;
    } else {
        ASSERT_EQ(trap, sentinel_opcode) << c.what;
        EXPECT_EQ(flat_memory[disk_status], 0x34) << c.what;
        EXPECT_NE(cpu.CC & CC_C, 0) << c.what;
    }
    EXPECT_TRUE(returned());
    EXPECT_EQ(cpu.A(), 0x3C) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, DiskCommand, ::testing::ValuesIn(disk_cases));

// Between the trap and the return only the status byte changes, so the carry can only come from
// it.
TEST_F(Routines, FormatCommandReportsTheStatusTheServiceLeft)
{
    flat_memory[disk_cmd] = 3;
    flat_memory[disk_unit] = 0;
    ASSERT_EQ(call(0xE809), 0x18);
    flat_memory[disk_status] = 0x46;  // the service's "no disk"
    EXPECT_EQ(run(), sentinel_opcode);
    EXPECT_NE(cpu.CC & CC_C, 0);
}

// ---------------------------------------------------------------- printer, light pen

TEST_F(Routines, PrinterEntryReachesItsTrapWithCSet)
{
    // a printer that cannot take the byte leaves CC alone: C must say so
    cpu.CC = 0;
    cpu.set_B('A');
    EXPECT_EQ(call(0xE80C), 0x51);
    EXPECT_EQ(cpu.PC, 0xFB84);
    EXPECT_NE(cpu.CC & CC_C, 0);
    EXPECT_EQ(cpu.B(), 'A');
}

TEST_F(Routines, LightPenEntriesReachTheirTraps)
{
    EXPECT_EQ(call(0xE80F), 0x4B);
    EXPECT_EQ(cpu.PC, 0xFAA2);
    // $F193 is an entry of the other monitor, so that bank must be loaded before the call.
    load(1);
    EXPECT_EQ(call(0xF193), 0x4E);
}

struct ButtonCase {
    uint8_t a;        // what the service leaves in A
    uint8_t service_cc;  // flags the service sets
    bool pressed;
};

class LightPenButton : public Routines, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(LightPenButton, TurnsAIntoCarryAndRestoresTheMasks)
{
    const ButtonCase& c = GetParam();
    for (uint8_t cc : {uint8_t{0}, uint8_t{CC_I}, uint8_t{CC_F | CC_I | CC_E}}) {
        cpu.CC = cc;
        ASSERT_EQ(call(0xFA6C), 0x52);
        EXPECT_EQ(cpu.PC, 0xFA73);
        EXPECT_EQ(cpu.CC & (CC_I | CC_F), CC_I | CC_F) << "interrupts masked around the trap";
        cpu.set_A(c.a);
        // The flags are added with OR, so the masks set by the routine survive until it restores
        // them.
        cpu.CC |= c.service_cc;
        ASSERT_EQ(run(), sentinel_opcode);
        EXPECT_TRUE(returned());
        EXPECT_EQ(cpu.A(), c.a);
        EXPECT_EQ((cpu.CC & CC_C) != 0, c.pressed);
        EXPECT_EQ(cpu.CC & (CC_E | CC_F | CC_I), cc & (CC_E | CC_F | CC_I));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LightPenButton,
                         ::testing::Values(ButtonCase{0, CC_Z | CC_C, true}, ButtonCase{3, 0, false}));

// ---------------------------------------------------------------- monitor: numbers

struct HexCase {
    const char* text;
    bool ok;
    uint16_t value;
    int length;  // characters read
};

// The limit counts digits, not the value: 00012 would fit in 16 bits but has five. The slash is
// the character just below 0, and G the one just after F, which tests the edges of the digit
// ranges.
const HexCase hex_cases[] = {
    {"1234", true, 0x1234, 4}, {"0", true, 0, 1},        {"abcd", true, 0xABCD, 4},
    {"FfFf", true, 0xFFFF, 4}, {"7000 12", true, 0x7000, 4}, {"00012", false, 0, 0},
    {"12345", false, 0, 0},    {"12G", false, 0, 0},     {"G", false, 0, 0},
    {"", false, 0, 0},         {"-1", false, 0, 0},      {"9/", false, 0, 0},
};

class MonitorHex : public Routines, public ::testing::WithParamInterface<HexCase> {};

TEST_P(MonitorHex, ReadsOneToFourDigitsThenASpaceOrTheEnd)
{
    const HexCase& c = GetParam();
    put_text(0x7000, c.text);
    flat_memory[0x7000 + std::string(c.text).size()] = 0;
    cpu.X = 0x7000;
    ASSERT_EQ(call(mon("parse_hex")), sentinel_opcode);
    EXPECT_EQ((cpu.CC & CC_C) == 0, c.ok) << c.text;
    // D and X are checked for an accepted number only. X then points at the character that ended
    // it: for "7000 12" that is the space at $7004.
    if (c.ok) {
        EXPECT_EQ(cpu.D, c.value) << c.text;
        EXPECT_EQ(cpu.X, 0x7000 + c.length) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MonitorHex, ::testing::ValuesIn(hex_cases));

// ---------------------------------------------------------------- start screen: the date

int host_weekday(int day, int month, int year)
{
    std::tm t{};
    t.tm_mday = day;
    t.tm_mon = month - 1;
    t.tm_year = year - 1900;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    std::mktime(&t);
    return t.tm_wday;
}

TEST_F(Routines, WeekdayOfEveryDateFrom2000To2099)
{
    static const int days_in[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const uint16_t weekday = bank3("weekday");
    int checked = 0;
    for (int year = 2000; year < 2100; ++year) {
        for (int month = 1; month <= 12; ++month) {
            // Divisibility by 4 is enough in this range, since 2000 is a leap year and 2100 is not
            // reached.
            const int last = month == 2 && year % 4 != 0 ? 28 : days_in[month - 1];
            for (int day = 1; day <= last; ++day) {
                flat_memory[date_day] = static_cast<uint8_t>(day);
                flat_memory[date_month] = static_cast<uint8_t>(month);
                flat_memory[date_year] = static_cast<uint8_t>(year - 2000);
                ASSERT_EQ(call(weekday), sentinel_opcode);
                ASSERT_EQ(cpu.A(), host_weekday(day, month, year)) << day << "/" << month << "/" << year;
                ++checked;
            }
        }
    }
    // 100 years of 365 days and 25 leap days, for 2000 to 2096, make 36525. This guards against
    // loops that skip dates.
    EXPECT_EQ(checked, 36525);
}

struct DateTextCase {
    int lang, day, month, year;
    bool ok;
    const char* text;
};

// French writes the first of the month as "1er", English as a plain number. A year of 0 means 2000
// when the date is valid. The literal for December is split because the c and e after \x80 would
// be read as more hex digits.
const DateTextCase date_text_cases[] = {
    {0, 5, 3, 24, true, "Nous sommes le mardi 5 mars 2024"},
    {1, 5, 3, 24, true, "Today is Tuesday, 5 March 2024"},
    {0, 1, 8, 26, true, "Nous sommes le samedi 1er ao\x87t 2026"},
    {1, 1, 8, 26, true, "Today is Saturday, 1 August 2026"},
    {0, 21, 12, 26, true, "Nous sommes le lundi 21 d\x80" "cembre 2026"},
    {1, 29, 2, 0, true, "Today is Tuesday, 29 February 2000"},
    {0, 0, 0, 0, false, "Date inconnue"},
    {1, 0, 0, 0, false, "Date unknown"},
};

class StartScreenDate : public Routines, public ::testing::WithParamInterface<DateTextCase> {};

TEST_P(StartScreenDate, SaysTheDateInTheLanguage)
{
    const DateTextCase& c = GetParam();
    flat_memory[sys_lang] = static_cast<uint8_t>(c.lang);
    flat_memory[date_day] = static_cast<uint8_t>(c.day);
    flat_memory[date_month] = static_cast<uint8_t>(c.month);
    flat_memory[date_year] = static_cast<uint8_t>(c.year);
    flat_memory[date_ok] = c.ok ? 1 : 0;
    ASSERT_EQ(call(bank3("date_text")), sentinel_opcode);
    EXPECT_EQ(text_at(text_buf), c.text);
}

INSTANTIATE_TEST_SUITE_P(Table, StartScreenDate, ::testing::ValuesIn(date_text_cases));

}  // namespace
