// Programs saved tokenized by an earlier build (tests/fixtures/tokens): they
// load and list as they did then, and typing their listing in stores the
// very bytes they hold, so no token has changed its value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "firmware/basic_keywords.h"
#include "services/disk.h"
#include "services/printer.h"
#include "shell/audio.h"
#include "shell/settings.h"
#include "host_files.h"
#include "support/basic_session.h"

namespace {

const std::filesystem::path fixtures = std::filesystem::path(KAVREL_SOURCE_DIR) / "tests" / "fixtures" / "tokens";

// The fixtures' names (NAME.BAS beside NAME.LST), in order.
std::vector<std::string> fixture_names()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures))
        if (entry.path().extension() == ".BAS")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of a tokenized program file: each line's number and body (the
// bytes after the number, up to its 0). The links are addresses in memory,
// which may differ from build to build, and are left out. A body's 0 ends
// it unless it belongs to a constant, whose marker byte says how long it is.
std::vector<std::pair<unsigned, std::string>> stored_lines(const std::string& file)
{
    constexpr char num_byte = 1, num_word = 2, num_float = 3;
    constexpr std::size_t float_text_length = 6;  // after the marker: the packed value, then the length
    std::vector<std::pair<unsigned, std::string>> lines;
    std::size_t at = 0;
    while (at + 4 <= file.size() && (file[at] != 0 || file[at + 1] != 0)) {
        const unsigned number = static_cast<uint8_t>(file[at + 2]) * 256u + static_cast<uint8_t>(file[at + 3]);
        std::size_t end = at + 4;
        while (end < file.size() && file[end] != 0) {
            if (file[end] == num_byte)
                end += 2;
            else if (file[end] == num_word)
                end += 3;
            else if (file[end] == num_float && end + float_text_length < file.size())
                end += 1 + float_text_length + static_cast<uint8_t>(file[end + float_text_length]);
            else
                ++end;
        }
        if (end >= file.size())
            break;
        lines.emplace_back(number, file.substr(at + 4, end - at - 4));
        at = end + 1;
    }
    return lines;
}

// The tokens in a program's bodies: a token byte, or TOK_PREFIX and a
// function as one value above 255.
std::vector<unsigned> tokens_in(const std::vector<std::pair<unsigned, std::string>>& lines)
{
    constexpr char num_byte = 1, num_word = 2, num_float = 3;
    constexpr std::size_t float_text_length = 6;
    std::vector<unsigned> tokens;
    for (const auto& [number, body] : lines) {
        for (std::size_t at = 0; at < body.size();) {
            const uint8_t byte = static_cast<uint8_t>(body[at]);
            if (byte == num_byte || byte == num_word)
                at += 1 + byte;
            else if (byte == num_float)
                at += 1 + float_text_length + static_cast<uint8_t>(body[at + float_text_length]);
            else if (byte == basic_keywords::token_prefix && at + 1 < body.size()) {
                tokens.push_back(256u + static_cast<uint8_t>(body[at + 1]));
                at += 2;
            } else {
                if (byte >= basic_keywords::token_first)
                    tokens.push_back(byte);
                ++at;
            }
        }
    }
    return tokens;
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

class SavedTokens : public BasicSession {
protected:
    bool english() const override { return true; }
    void SetUp() override
    {
        BasicSession::SetUp();
        settings.disk_write_protect = 0;
        disk = media("d.fd").string();
        ASSERT_EQ(run_tool("kavrel-fd", "format " + disk), 0);
        for (const std::string& name : fixture_names()) {
            const std::string bas = (fixtures / (name + ".BAS")).string();
            ASSERT_EQ(run_tool("kavrel-fd", "add " + disk + " --name " + name + ".BAS --raw " + bas + " --type basic"), 0);
        }
        EmulationLock lock;
        open_disk("d.fd");
    }
    void TearDown() override
    {
        {
            EmulationLock lock;
            open_disk("none");
        }
        close_printer_file();
        settings = Settings{};
        BasicSession::TearDown();
    }

    // What LLIST prints of the program in memory, its CR LF as LF.
    std::string printed_listing()
    {
        close_printer_file();
        std::filesystem::remove(folder / printer_file_name);
        EXPECT_TRUE(enter("LLIST", 6000));
        close_printer_file();
        std::string text;
        for (const char c : read_file(folder / printer_file_name))
            if (c != '\r')
                text += c;
        return text;
    }

    std::string disk;
};

}  // namespace

TEST_F(SavedTokens, EarlierProgramsLoadAndListAsTheyDid)
{
    for (const std::string& name : fixture_names()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(enter("LOAD \"" + name + "\"", 6000));
        EXPECT_EQ(rows_before_prompt(0).find("rror"), std::string::npos) << screen();
        EXPECT_EQ(printed_listing(), read_file(fixtures / (name + ".LST")));
    }
}

TEST_F(SavedTokens, TypingTheirListingStoresTheSameBytes)
{
    for (const std::string& name : fixture_names()) {
        SCOPED_TRACE(name);
        const std::string listing = read_file(fixtures / (name + ".LST"));
        ASSERT_TRUE(enter("NEW"));
        ASSERT_TRUE(enter_lines(split_lines(listing)));
        ASSERT_TRUE(enter("SAVE \"RETYPED\"", 6000));
        const std::string shown = rows_before_prompt(0);
        EXPECT_EQ(shown.substr(shown.rfind("SAVE")), "SAVE \"RETYPED\"\n") << screen();
        const std::string out = (folder / "retyped.bas").string();
        {
            EmulationLock lock;
            open_disk("none");
        }
        ASSERT_EQ(run_tool("kavrel-fd", "extract " + disk + " RETYPED.BAS " + out), 0);
        ASSERT_EQ(run_tool("kavrel-fd", "delete " + disk + " RETYPED.BAS"), 0);
        {
            EmulationLock lock;
            open_disk("d.fd");
        }
        const auto saved = stored_lines(read_file(fixtures / (name + ".BAS")));
        ASSERT_EQ(saved.size(), split_lines(listing).size());
        EXPECT_EQ(stored_lines(read_file(out)), saved);
    }
}

// A keyword added to the table goes into a new fixture (saved by the build
// that adds it), so that every stored token is held by one.
TEST_F(SavedTokens, EveryStoredKeywordIsInAFixture)
{
    std::vector<unsigned> held;
    for (const std::string& name : fixture_names()) {
        const auto tokens = tokens_in(stored_lines(read_file(fixtures / (name + ".BAS"))));
        held.insert(held.end(), tokens.begin(), tokens.end());
    }
    for (const basic_keywords::Keyword& k : basic_keywords::keywords) {
        if (!k.stored)
            continue;
        const unsigned token = k.kind == basic_keywords::Kind::function ? 256u + k.token : k.token;
        EXPECT_NE(std::find(held.begin(), held.end(), token), held.end()) << k.text << " is in no fixture";
    }
}
