// The tape, disk and cartridge lists, driven from the status bar icons: what
// the folder scan lists, the pages of twenty, loading and unloading.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cpu6809/cpu.h"
#include "machine/memory_map.h"
#include "machine/reset.h"
#include "services/disk.h"
#include "services/formats/disk.h"
#include "pages_support.h"
#include "services/tape.h"
#include "ui/media_list.h"

namespace {

// The base fixture gives a working directory without media files, so a test here sees exactly what
// it creates. The machine is powered on last, once media loaders and key layouts are in place.
class MediaList : public PagesTest {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check power_on would run on a half-built fixture.
        ASSERT_FALSE(HasFatalFailure());
        power_on();
    }
};

// Copies the result of the last scan into strings, so a test can still compare against it after a
// later click has scanned the folder again.
std::vector<std::string> listed_names()
{
    std::vector<std::string> names;
    for (int i = 0; i < media_count; ++i)
        names.emplace_back(media_names[i].data());
    return names;
}

// Row r of the open list (r = -1 is "[unload]"), in box coordinates.
SDL_Rect list_row(int r)
{
    // Rows are 16 pixels apart and row 0 starts at box y 20, so "[unload]" lies at y 4 and row 19
    // at y 324. The field is 14 high, which keeps it clear of the next row.
    return make_rect(10, 20 + 16 * r, 188, 14);
}

// Presses the middle of list row r.
void press_row(int r)
{
    // panel_rect is read at the moment of the press because its height and place change with the
    // list shown. With the box at window y 20, row 20 is pressed at 20 + 20 + 320 + 7 = 367.
    click_at(panel_rect.x + 100, panel_rect.y + 20 + 16 * r + 7);
}

std::string numbered(int i, const char* suffix = ".k7")
{
    char name[32];
    // Zero padding makes byte order equal to numeric order, so file i appears on row i % 20 of its
    // page. The names are also far shorter than the 31 characters at which the scan cuts them.
    std::snprintf(name, sizeof name, "game%03d%s", i, suffix);
    return name;
}

// Without a file of the kind (or any media folder), every drive's list
// still opens: the tape and disk lists to make a new medium, the
// cartridge list with "[unload]" alone, so that a medium whose file went
// away can still be taken out.
TEST_F(MediaList, WithoutFilesEveryListOpens)
{
    settings.language = 1;
    click_status_icon(0);
    ASSERT_EQ(ui_mode, ui_tape_list);
    EXPECT_EQ(panel_rect.h, 16 + 26);
    EXPECT_TRUE(shows_text(panel_surface, list_row(-1), "[unload]", grey_field));
    EXPECT_TRUE(shows_text(panel_surface, list_row(0), "[new tape]", grey_field));
    ui_mode = ui_none;
    click_status_icon(2);
    ASSERT_EQ(ui_mode, ui_cartridge_list);
    EXPECT_EQ(panel_rect.h, 26);
    EXPECT_TRUE(shows_text(panel_surface, list_row(-1), "[unload]", grey_field));
    ui_mode = ui_none;
    make_media("disk.fd");
    make_media("notes.txt");
    click_status_icon(0);
    EXPECT_EQ(ui_mode, ui_tape_list);
    EXPECT_EQ(media_count, 0);

    // A list replaces the menu, as with files.
    click_status_icon(3);
    ASSERT_EQ(ui_mode, ui_options_menu);
    click_status_icon(2);
    EXPECT_EQ(ui_mode, ui_cartridge_list);
    click_status_icon(1);
    EXPECT_EQ(ui_mode, ui_disk_list);
    ui_mode = ui_none;

    // Media loaded, then their files taken away: each list still takes
    // its medium out.
    make_media("c.rom");
    make_media("t.k7");
    click_status_icon(2);
    press_row(0);
    ASSERT_EQ(cartridge_name, "c.rom");
    open_tape("t.k7");
    ASSERT_EQ(tape_name, "t.k7");
    std::filesystem::remove(std::string(media_folder) + "/c.rom");
    std::filesystem::remove(std::string(media_folder) + "/t.k7");
    std::filesystem::remove(std::string(media_folder) + "/disk.fd");
    for (const int kind : {2, 0}) {
        SCOPED_TRACE(kind);
        click_status_icon(kind);
        ASSERT_EQ(ui_mode, ui_media_lists + kind);
        EXPECT_EQ(media_count, 0);
        press_row(-1);
        EXPECT_EQ(ui_mode, ui_none);
    }
    EXPECT_EQ(cartridge_name, "");
    EXPECT_EQ(tape_name, "");
}

TEST_F(MediaList, TwentyFilesMakeOnePageWithoutPageRow)
{
    for (int i = 0; i < 20; ++i)
        make_media(numbered(i));
    for (int language : {0, 1}) {
        settings.language = language;
        click_status_icon(0);
        ASSERT_EQ(ui_mode, ui_tape_list);
        EXPECT_EQ(panel_rect.x, 56);
        EXPECT_EQ(panel_rect.y, 20);
        EXPECT_EQ(panel_rect.w, 200);
        EXPECT_EQ(panel_rect.h, 346 + 16);  // and the new tape's row
        EXPECT_TRUE(shows_text(panel_surface, list_row(-1), language ? "[unload]" : "[d\xe9" "charger]", grey_field));
        for (int r = 0; r < 20; ++r)
            EXPECT_TRUE(shows_text(panel_surface, list_row(r), numbered(r), grey_field)) << r;
        EXPECT_TRUE(shows_text(panel_surface, list_row(20), language ? "[new tape]" : "[nouvelle cassette]", grey_field));
    }
}

TEST_F(MediaList, TwentyOneFilesMakeTwoPages)
{
    settings.language = 1;
    for (int i = 0; i < 21; ++i)
        make_media(numbered(i, ".fd"));
    click_status_icon(1);
    ASSERT_EQ(ui_mode, ui_disk_list);
    EXPECT_EQ(panel_rect.x, 186);
    EXPECT_EQ(panel_rect.h, 16 * 21 + 42);  // the new disk's row after the names
    EXPECT_TRUE(shows_text(panel_surface, list_row(19), numbered(19, ".fd"), grey_field));
    EXPECT_TRUE(shows_text(panel_surface, list_row(20), "[new disk]", grey_field));
    EXPECT_TRUE(shows_text(panel_surface, list_row(21), "[next...]", grey_field));

    press_row(21);
    ASSERT_EQ(ui_mode, ui_disk_list);
    EXPECT_EQ(list_first, 20);
    EXPECT_EQ(panel_rect.h, 16 * 2 + 42);
    EXPECT_TRUE(shows_text(panel_surface, list_row(0), numbered(20, ".fd"), grey_field));
    EXPECT_TRUE(shows_text(panel_surface, list_row(2), "[back to first...]", grey_field));

    press_row(2);
    ASSERT_EQ(ui_mode, ui_disk_list);
    EXPECT_EQ(list_first, 0);
    EXPECT_EQ(panel_rect.h, 16 * 21 + 42);
    EXPECT_TRUE(shows_text(panel_surface, list_row(0), numbered(0, ".fd"), grey_field));

    // French page rows.
    settings.language = 0;
    press_row(21);
    EXPECT_TRUE(shows_text(panel_surface, list_row(2), "[retour au d\xe9" "but...]", grey_field));
    press_row(2);
    EXPECT_TRUE(shows_text(panel_surface, list_row(21), "[suite...]", grey_field));
}

TEST_F(MediaList, PressesBelowTheLastRowDoNothing)
{
    for (int i = 0; i < 21; ++i)
        make_media(numbered(i));
    click_status_icon(0);
    ASSERT_EQ(ui_mode, ui_tape_list);
    // The page row ends at window y 391; the box goes on to 397.
    click_at(100, 394);
    EXPECT_EQ(ui_mode, ui_tape_list);
    EXPECT_EQ(list_first, 0);
    EXPECT_EQ(tape_name, "");

    // With one page the margin below the last name is no page row either.
    std::filesystem::remove(std::string(media_folder) + "/" + numbered(20));
    click_status_icon(0);
    ASSERT_EQ(ui_mode, ui_tape_list);
    ASSERT_EQ(panel_rect.h, 346 + 16);
    click_at(100, 20 + 343 + 16);
    EXPECT_EQ(ui_mode, ui_tape_list);
    EXPECT_EQ(tape_name, "");
}

TEST_F(MediaList, MoreThanFiveHundredFilesKeepTheFirstFiveHundred)
{
    std::set<std::string> made;
    for (int i = 0; i < 501; ++i) {
        made.insert(numbered(i, ".rom"));
        make_media(numbered(i, ".rom"));
    }
    click_status_icon(2);
    ASSERT_EQ(ui_mode, ui_cartridge_list);
    ASSERT_EQ(media_count, 500);
    const std::vector<std::string> names = listed_names();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 500u);
    for (const std::string& name : names)
        EXPECT_EQ(made.count(name), 1u) << name;

    // Pages of 20: the 25th is the last.
    for (int page = 1; page < 25; ++page)
        press_row(20);
    ASSERT_EQ(list_first, 480);
    EXPECT_EQ(list_end, 500);
    press_row(0);  // the page's first name: loaded, the list closes
    EXPECT_EQ(ui_mode, ui_none);
    EXPECT_EQ(cartridge_name, names[480]);
}

// A long name is listed whole, the list grows wide enough to show it
// whole, and choosing it loads it.
TEST_F(MediaList, LongNamesAreListedShownAndOpenedWhole)
{
    settings.language = 1;
    const std::string long_name = "a tape whose name runs on for quite a few more letters than 31.k7";
    make_media(long_name);
    make_media("abcdefghijklmnopqrstuvwxyz01.k7x.k7");
    make_media("short.k7");
    scan_media_dir(media_folder, ".k7");
    EXPECT_EQ(listed_names(), (std::vector<std::string>{long_name, "abcdefghijklmnopqrstuvwxyz01.k7x.k7", "short.k7"}));

    click_status_icon(0);
    ASSERT_EQ(ui_mode, ui_tape_list);
    int w = 0, h = 0;
    ASSERT_EQ(TTF_SizeText(font_sans_11, long_name.c_str(), &w, &h), 0);
    EXPECT_GT(panel_rect.w, 200);
    const SDL_Rect row = make_rect(10, 20, panel_rect.w - 12, 14);
    EXPECT_LE(w, text_field_visible(row.w));
    EXPECT_LE(panel_rect.x + panel_rect.w, 672);
    EXPECT_TRUE(shows_text(panel_surface, row, long_name, grey_field));
    press_row(0);
    EXPECT_EQ(ui_mode, ui_none);
    EXPECT_EQ(tape_name, long_name);
    EXPECT_NE(tape_file, nullptr);

    // Wider than the window: the list spans it, the name ends with "...".
    ui_set_window(336, 216);
    click_status_icon(0);
    ASSERT_EQ(ui_mode, ui_tape_list);
    EXPECT_EQ(panel_rect.x, 0);
    EXPECT_EQ(panel_rect.w, 336);
    const SDL_Rect narrow = make_rect(10, 20, 336 - 12, 14);
    const std::string fitted = fitted_text(long_name.c_str(), font_sans_11, text_field_visible(narrow.w));
    EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
    EXPECT_TRUE(shows_text(panel_surface, narrow, fitted, grey_field));
    // "short.k7" is on the same page, whole.
    EXPECT_TRUE(shows_text(panel_surface, make_rect(10, 52, 336 - 12, 14), "short.k7", grey_field));
}

// UTF-8 host names show in Latin-1 (a character it lacks as "?") in the list
// and in the status bar; the file opens by its host name.
TEST_F(MediaList, Utf8NamesShowInLatinOneAndStillOpen)
{
    const std::string accented = "with space \xc3\xa9.fd";  // "é" in UTF-8
    const std::string foreign = "\xd0\x96\xe2\x82\xac.fd";    // Cyrillic Zhe and the euro sign
    make_media(accented);
    make_media(foreign);
    click_status_icon(1);
    ASSERT_EQ(ui_mode, ui_disk_list);
    EXPECT_TRUE(shows_text(panel_surface, list_row(0), "with space \xe9.fd", grey_field));
    EXPECT_TRUE(shows_text(panel_surface, list_row(1), "??.fd", grey_field));
    press_row(0);
    EXPECT_EQ(disk_name, accented);
    // (the field leaves room for the protection mark)
    const SDL_Rect field = status_name_text_field(1);
    EXPECT_TRUE(shows_text(status_bar_surface, field,
                           fitted_text("with space \xe9.fd", font_sans_11, text_field_visible(field.w)), white_field));
    click_status_icon(1);
    press_row(1);
    EXPECT_EQ(disk_name, foreign);
    EXPECT_TRUE(shows_text(status_bar_surface, status_name_text_field(1), "??.fd", white_field));
}

TEST_F(MediaList, SuffixIgnoresCaseAndNamesSortByteWise)
{
    make_media("apple.k7");
    make_media("GAME.K7");
    make_media("Zed.k7");
    make_media("\xe9t\xe9.k7");  // a Latin-1 name sorts after every ASCII one
    make_media("mixed.K7");
    make_media("tape.k7.bak");
    make_media("k7");
    std::filesystem::create_directories(std::string(media_folder) + "/folder.k7");
    scan_media_dir(media_folder, ".k7");
    // The folder comes first, as a folder.
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"folder.k7/", "GAME.K7", "Zed.k7", "apple.k7", "mixed.K7",
                                                        "\xe9t\xe9.k7"}));
    scan_media_dir(media_folder, ".ROM");
    EXPECT_EQ(listed_names(), std::vector<std::string>{"folder.k7/"});
    scan_media_dir("no such folder", ".k7");
    EXPECT_EQ(media_count, 0);
}

TEST_F(MediaList, ChoosingANameLoadsItAndShowsItInTheStatusBar)
{
    settings.language = 1;
    make_media("alpha.k7", 2048);
    make_media("beta.k7", 1024);
    click_status_icon(0);
    ASSERT_EQ(ui_mode, ui_tape_list);
    press_row(1);
    EXPECT_EQ(ui_mode, ui_none);
    EXPECT_EQ(tape_name, "beta.k7");
    EXPECT_NE(tape_file, nullptr);
    EXPECT_TRUE(shows_text(status_bar_surface, status_name_text_field(0), "beta.k7", white_field));
    EXPECT_TRUE(shows_text(status_bar_surface, tape_counter_field(), "000/002", white_field));

    make_media("disk.fd");
    click_status_icon(1);
    ASSERT_EQ(ui_mode, ui_disk_list);
    press_row(0);
    EXPECT_EQ(disk_name, "disk.fd");
    EXPECT_TRUE(shows_text(status_bar_surface, status_name_text_field(1), "disk.fd", white_field));
}

// What disk image sizes are taken: empty (a blank disk) or whole sectors
// from the directory track of face 0 to four faces.
TEST(DiskImageSize, EmptyOrWholeSectorsFromTheDirectoryTrackToFourFaces)
{
    struct Case {
        long size;
        bool allowed;
    };
    for (const Case c : {Case{0, true}, Case{1, false}, Case{100, false}, Case{256, false}, Case{86016 - 256, false},
                         Case{86016, true}, Case{163840, true}, Case{327680, true}, Case{327680 + 1, false},
                         Case{4 * 327680, true}, Case{4 * 327680 + 256, false}, Case{-1, false}})
        EXPECT_EQ(disk_image_size_allowed(c.size), c.allowed) << c.size;
}

// A chosen file that cannot be a disk, or is no memo cartridge, is refused
// with the error box saying why; what was loaded stays, the machine goes on.
TEST_F(MediaList, FilesThatCannotBeADiskOrACartridgeAreRefusedWhenChosen)
{
    struct Expected {
        int language;
        const char* title;
        const char* disk;
        const char* cartridge;
    };
    const Expected languages[] = {
        {1, "Error", "Disk refused", "Cartridge refused"},
        {0, "Erreur", "Disquette refus\xe9" "e", "Cartouche refus\xe9" "e"},
    };
    make_media("good.fd");
    make_media("good.rom");
    make_media("short.fd", 1000);
    make_media("huge.fd", 4 * 327680 + 256);
    make_media("text.rom", 20000);  // no header
    std::vector<uint8_t> wrong_sum(16384, 0x5A);
    std::string problem;
    ASSERT_TRUE(write_cartridge_header(wrong_sum, "SUM", 0x0000, problem));
    wrong_sum[0x3FFD] ^= 1;
    write_bytes(std::string(media_folder) + "/sum.rom", wrong_sum);
    make_media("tiny.rom", 100);

    auto choose = [](int kind, const std::string& name) {
        click_status_icon(kind);
        ASSERT_EQ(ui_mode, ui_media_lists + kind);
        for (int j = 0; j < media_count; ++j)
            if (media_names[j] == name) {
                press_row(j);
                return;
            }
        FAIL() << name << " not listed";
    };
    choose(1, "good.fd");
    choose(2, "good.rom");
    ASSERT_EQ(disk_name, "good.fd");
    ASSERT_EQ(cartridge_name, "good.rom");
    std::FILE* const disk = disk_file;
    const auto cartridge = cartridge_memory;
    for (const Expected& e : languages) {
        settings.language = e.language;
        for (const char* name : {"short.fd", "huge.fd"}) {
            SCOPED_TRACE(name);
            choose(1, name);
            ASSERT_EQ(ui_mode, ui_message_box);
            EXPECT_TRUE(shows_text(panel_surface, make_rect(10, 5, panel_rect.w - 32, 15), e.title, title_field, nullptr, true));
            EXPECT_TRUE(shows_text(panel_surface, make_rect(10, 31, panel_rect.w - 20, 15), "58", grey_field));
            EXPECT_EQ(std::string(message(58)).rfind(e.disk, 0), 0u);
            EXPECT_EQ(disk_name, "good.fd");
            EXPECT_EQ(disk_file, disk);
        }
        for (const char* name : {"text.rom", "sum.rom", "tiny.rom"}) {
            SCOPED_TRACE(name);
            cpu.PC = 0x1234;  // a reset would move it
            choose(2, name);
            ASSERT_EQ(ui_mode, ui_message_box);
            EXPECT_TRUE(shows_text(panel_surface, make_rect(10, 31, panel_rect.w - 20, 15), "59", grey_field));
            EXPECT_EQ(std::string(message(59)).rfind(e.cartridge, 0), 0u);
            EXPECT_EQ(cartridge_name, "good.rom");
            EXPECT_TRUE(cartridge_memory == cartridge);
            EXPECT_EQ(cpu.PC, 0x1234);
        }
    }
    // The message wraps inside the box, which grows to hold it: every line
    // shows whole.
    settings.language = 0;
    choose(2, "text.rom");
    const std::vector<std::string> lines = wrap_text(message(59), font_sans_11, text_field_visible(300 - 20));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_GE(panel_rect.h, 31 + 13 * (1 + static_cast<int>(lines.size())));
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(shows_text(panel_surface, make_rect(10, 44 + 13 * static_cast<int>(i), 280, 15), lines[i], grey_field))
            << lines[i];
}

// Unloading each kind, with a file named by a single space in the folder.
TEST_F(MediaList, UnloadUnloadsEvenWithAFileNamedSpace)
{
    // kind is both the status icon index and the offset from ui_media_lists, which relies on the
    // list modes following the icon order. name points at the global that loading fills and
    // unloading must empty.
    struct Kind {
        int kind;
        const char* file;
        std::string* name;
    };
    make_media(" ");
    const Kind kinds[] = {{0, "t.k7", &tape_name}, {1, "d.fd", &disk_name}, {2, "c.rom", &cartridge_name}};
    for (const Kind& k : kinds) {
        make_media(k.file);
        click_status_icon(k.kind);
        ASSERT_EQ(ui_mode, ui_media_lists + k.kind);
        press_row(0);
        // Must hold before unloading is tried, or the empty name expected below would prove
        // nothing.
        ASSERT_EQ(*k.name, k.file);

        click_status_icon(k.kind);
        ASSERT_EQ(ui_mode, ui_media_lists + k.kind);
        press_row(-1);
        EXPECT_EQ(ui_mode, ui_none);
        EXPECT_EQ(*k.name, "") << k.file;
        // For an empty text shows_text accepts zero ink, so this requires the whole name field to
        // be plain background.
        EXPECT_TRUE(shows_text(status_bar_surface, make_rect(k.kind == 0 ? 80 : k.kind == 1 ? 210 : 362, 2, 100, 15), "",
                               white_field));
    }
    EXPECT_EQ(tape_file, nullptr);
}

TEST_F(MediaList, AFolderThatShrankStartsAgainAtTheFirstPage)
{
    for (int i = 0; i < 41; ++i)
        make_media(numbered(i));
    click_status_icon(0);
    press_row(21);
    ASSERT_EQ(list_first, 20);
    // Down to 15 files while the second page is shown.
    for (int i = 15; i < 41; ++i)
        std::filesystem::remove(std::string(media_folder) + "/" + numbered(i));
    press_row(21);
    ASSERT_EQ(ui_mode, ui_tape_list);
    EXPECT_EQ(media_count, 15);
    EXPECT_EQ(list_first, 0);
    EXPECT_EQ(list_end, 15);
    EXPECT_EQ(panel_rect.h, 16 * 16 + 26);
    EXPECT_TRUE(shows_text(panel_surface, list_row(0), numbered(0), grey_field));
    EXPECT_TRUE(shows_text(panel_surface, list_row(14), numbered(14), grey_field));
}

}  // namespace
