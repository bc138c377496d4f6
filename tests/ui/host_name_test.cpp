// Host file names shown in the interface's Latin-1.
#include <string>

#include <gtest/gtest.h>

#include "ui/host_name.h"

namespace {

// A name that is valid UTF-8 throughout gives one byte per character, ? where Latin-1 has none;
// otherwise its bytes are kept. Control codes become ? either way.
TEST(HostName, Utf8NamesShowInLatinOneAndOtherNamesAsTheyStand)
{
    struct Case {
        const char* host;
        const char* shown;
        const char* why;
    };
    // \xc3\xa9 carries the bits 00011 and 101001, which join to U+00E9, the byte \xe9. In a new
    // row, split the literal where a hex digit follows an escape, or the escape takes it in.
    const Case cases[] = {
        {"snake.k7", "snake.k7", "plain ASCII"},
        {"with space \xc3\xa9.fd", "with space \xe9.fd", "UTF-8 e acute"},
        {"\xc3\xa0 \xc3\xbf \xc2\xa9.k7", "\xe0 \xff \xa9.k7", "UTF-8 letters up to U+00FF"},
        {"\xe6\x97\xa5\xe6\x9c\xac.rom", "??.rom", "two CJK characters, one ? each"},
        {"\xf0\x9f\x98\x80.k7", "?.k7", "a four-byte character"},
        {"\xe2\x82\xac.fd", "?.fd", "the euro sign is not Latin-1"},
        {"\xe9t\xe9.k7", "\xe9t\xe9.k7", "Latin-1 bytes, not UTF-8: as they stand"},
        {"end\xc3", "end\xc3", "a cut sequence: not UTF-8"},
        {"\xc0\xaf.k7", "\xc0\xaf.k7", "an overlong form: not UTF-8"},
        {"\xed\xa0\x80.k7", "\xed\xa0?.k7", "a surrogate: not UTF-8 (and \\x80 has no picture)"},
        {"tab\there.k7", "tab?here.k7", "a control character has no picture"},
        {"\xc2\x85.k7", "?.k7", "nor has a C1 control in UTF-8"},
        {"\x85.k7", "?.k7", "nor as a Latin-1 byte"},
        {"", "", "empty"},
    };
    // A failed EXPECT_EQ does not end the loop, so the later rows are still checked.
    for (const Case& c : cases)
        EXPECT_EQ(shown_name(c.host), c.shown) << c.why;
}

}  // namespace
