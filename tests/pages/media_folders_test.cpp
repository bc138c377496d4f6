// The media lists' folders and new media, and the status bar's write
// protection marks: sub-folders entered and left, only regular files as
// media, a new blank tape or disk made in the folder shown and loaded
// writable, the mark that shows and switches a drive's protection, and a
// read-only file loaded write-protected for good.
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "machine/reset.h"
#include "pages_support.h"
#include "services/disk.h"
#include "services/formats/disk.h"
#include "services/tape.h"
#include "ui/media_list.h"
#include "ui/settings_page.h"

namespace {

namespace fs = std::filesystem;

class MediaFolders : public PagesTest {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        power_on();
        settings.language = 1;
    }
};

// Row r of the open list (r = -1 is "[unload]"), in box coordinates.
SDL_Rect list_row(int r) { return make_rect(10, 20 + 16 * r, panel_rect.w - 12, 14); }

void press_row(int r) { click_at(panel_rect.x + 100, panel_rect.y + 20 + 16 * r + 7); }

std::vector<std::string> listed_names()
{
    std::vector<std::string> names;
    for (int i = 0; i < media_count; ++i)
        names.push_back(media_names[static_cast<std::size_t>(i)]);
    return names;
}

std::string folder(const std::string& name) { return std::string(media_folder) + "/" + name; }

TEST_F(MediaFolders, ListsShowSubFoldersAndOnlyRegularFilesAsMedia)
{
    fs::create_directories(folder("games/deeper"));
    make_media("top.k7");
    make_media("games/a.k7");
    make_media("games/deeper/b.k7");
    fs::create_directory(folder("looks like a tape.k7"));
    ASSERT_EQ(mkfifo(folder("pipe.k7").c_str(), 0666), 0);
    fs::create_symlink("nowhere.k7", folder("broken.k7"));
    fs::create_symlink("top.k7", folder("linked.k7"));
    const std::string long_name(120, 'x');
    make_media("games/" + long_name + ".k7");

    click_status_icon(0);
    ASSERT_EQ(ui_mode, ui_tape_list);
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"games/", "looks like a tape.k7/", "linked.k7", "top.k7"}));
    EXPECT_TRUE(shows_text(panel_surface, list_row(0), "games/", grey_field));
    EXPECT_TRUE(shows_text(panel_surface, list_row(4), "[new tape]", grey_field));

    // Into "games": the parent's row first, then its folder and its tapes;
    // the long name shown shortened, opened whole.
    press_row(0);
    ASSERT_EQ(ui_mode, ui_tape_list);
    EXPECT_TRUE(shows_text(panel_surface, list_row(0), "[.. parent folder]", grey_field));
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"deeper/", "a.k7", long_name + ".k7"}));
    EXPECT_LE(panel_rect.x + panel_rect.w, 672);
    EXPECT_TRUE(shows_text(panel_surface, list_row(3),
                           fitted_text((long_name + ".k7").c_str(), font_sans_11, text_field_visible(list_row(3).w)),
                           grey_field));
    press_row(3);
    EXPECT_EQ(ui_mode, ui_none);
    EXPECT_EQ(tape_name, "games/" + long_name + ".k7");
    EXPECT_NE(tape_file, nullptr);

    // The list opens again where it was left; deeper, then up twice.
    click_status_icon(0);
    ASSERT_EQ(ui_mode, ui_tape_list);
    EXPECT_TRUE(shows_text(panel_surface, list_row(0), "[.. parent folder]", grey_field));
    press_row(1);  // deeper/
    EXPECT_EQ(listed_names(), std::vector<std::string>{"b.k7"});
    press_row(1);
    EXPECT_EQ(tape_name, "games/deeper/b.k7");
    EXPECT_TRUE(shows_text(status_bar_surface, status_name_text_field(0), "b.k7", white_field));
    click_status_icon(0);
    press_row(0);  // up: games
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"deeper/", "a.k7", long_name + ".k7"}));
    press_row(0);  // up: the media folder
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"games/", "looks like a tape.k7/", "linked.k7", "top.k7"}));
    EXPECT_TRUE(shows_text(panel_surface, list_row(-1), "[unload]", grey_field));

    // A folder that went away: the list starts again at the media folder.
    press_row(0);
    ui_mode = ui_none;
    fs::remove_all(folder("games"));
    click_status_icon(0);
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"looks like a tape.k7/", "linked.k7", "top.k7"}));
}

TEST_F(MediaFolders, ANewBlankMediumIsMadeInTheFolderShownAndLoadedWritable)
{
    fs::create_directories(folder("work"));
    ASSERT_EQ(settings.tape_write_protect, 1);
    ASSERT_EQ(settings.disk_write_protect, 1);
    for (const int language : {0, 1}) {
        settings.language = language;
        // A tape: an empty image, new-1 then new-2, in the folder shown
        // (entered once: the list opens again where it was left).
        click_status_icon(0);
        if (language == 0)
            press_row(0);  // work/
        ASSERT_EQ(ui_mode, ui_tape_list);
        EXPECT_TRUE(shows_text(panel_surface, list_row(1 + language),
                               language ? "[new tape]" : "[nouvelle cassette]", grey_field));
        press_row(1 + language);
        EXPECT_EQ(ui_mode, ui_none);
        const std::string tape = "work/new-" + std::to_string(1 + language) + ".k7";
        EXPECT_EQ(tape_name, tape);
        EXPECT_NE(tape_file, nullptr);
        EXPECT_EQ(fs::file_size(folder(tape)), 0u);
        EXPECT_EQ(settings.tape_write_protect, 0);
        settings.tape_write_protect = 1;
    }
    // A disk: one formatted face, which the disk service takes.
    click_status_icon(1);
    press_row(0);  // work/
    ASSERT_EQ(ui_mode, ui_disk_list);
    press_row(1);
    EXPECT_EQ(disk_name, "work/new-1.fd");
    EXPECT_NE(disk_file, nullptr);
    EXPECT_EQ(settings.disk_write_protect, 0);
    const std::vector<uint8_t> image = read_bytes(folder("work/new-1.fd"));
    EXPECT_EQ(image.size(), static_cast<std::size_t>(disk_face_size));
    EXPECT_TRUE(image == formatted_face());
    // The media folder itself: made when missing.
    click_status_icon(1);
    press_row(-1);  // unload (the list is still in work/)
    click_status_icon(1);
    press_row(0);  // up
    EXPECT_TRUE(shows_text(panel_surface, list_row(-1), "[unload]", grey_field));
    press_row(1);  // work/ is row 0, [new disk] row 1
    EXPECT_EQ(disk_name, "new-1.fd");

    // Nothing is ever replaced, and a folder that cannot be written says so.
    fs::permissions(folder("work"), fs::perms::owner_read | fs::perms::owner_exec);
    click_status_icon(1);
    press_row(0);
    press_row(2);  // [new disk], after new-1.fd
    if (geteuid() != 0) {  // the super-user writes anywhere
        EXPECT_EQ(ui_mode, ui_message_box);
        EXPECT_EQ(disk_name, "new-1.fd");
    }
    fs::permissions(folder("work"), fs::perms::owner_all);
}

TEST_F(MediaFolders, TheProtectionMarkShowsAndSwitchesADrivesProtection)
{
    make_media("game.k7");
    make_media("work.fd", 327680);
    redraw_status_bar();
    // No medium, no mark.
    EXPECT_EQ(status_protection_mark(0).w, 0);
    EXPECT_EQ(status_protection_mark(1).w, 0);
    EXPECT_EQ(status_protection_mark(2).w, 0);
    open_tape("game.k7");
    open_disk("work.fd");
    redraw_status_bar();
    for (const int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        int& protect = kind == 0 ? settings.tape_write_protect : settings.disk_write_protect;
        const SDL_Rect mark = status_protection_mark(kind);
        const SDL_Rect field = status_name_field(kind);
        ASSERT_GT(mark.w, 0);
        EXPECT_EQ(mark.x + mark.w, field.x + field.w);  // at the field's right end
        EXPECT_EQ(status_name_text_field(kind).w, mark.x - field.x);
        EXPECT_EQ(picture_mismatches(status_bar_surface, mark.x, mark.y, ui_images[image_protected].normal), 0);
        // A press on it: written to, the open padlock; again: protected.
        click_at(mark.x + mark.w / 2, mark.y + mark.h / 2);
        EXPECT_EQ(protect, 0);
        EXPECT_EQ(picture_mismatches(status_bar_surface, mark.x, mark.y, ui_images[image_writable].normal), 0);
        // The settings page shows the change too, at once.
        open_menu_row(0);
        ASSERT_EQ(ui_mode, ui_settings_page);
        click_at(mark.x + mark.w / 2, mark.y + mark.h / 2);
        EXPECT_EQ(protect, 1);
        EXPECT_EQ(ui_mode, ui_settings_page);  // the page stays
        EXPECT_TRUE(shows_text(panel_surface, make_rect(10, 112 + 20 * kind, 194, 15),
                               std::string(kind == 0 ? "k7" : "fd") + " read only", white_field));
        ui_mode = ui_none;
    }
    // The marks do not stand apart from the names' fields: the icons keep
    // their places.
    EXPECT_EQ(status_icon_x(status_hotspots[1]), 186);
    EXPECT_EQ(status_icon_x(status_hotspots[2]), 316);
}

// A tape or disk the host marks read-only loads from its list all the same,
// write-protected with a notice; taking the protection off, by its padlock
// or on the settings page, is refused with a box saying why, in the
// language shown.
TEST_F(MediaFolders, AReadOnlyFileLoadsWriteProtectedAndCannotBeUnprotected)
{
    struct Texts {
        int language;
        const char* title;
        const char* notice;
        const char* refused;
        const char* remedy;
    };
    const Texts texts[] = {
        {1, "Error", "Read-only, write-protected:", "Read-only file, the medium stays write-protected:",
         "Make it writable (chmod u+w), then load it again"},
        {0, "Erreur", "En lecture seule, prot\xe9g\xe9 :",
         "Fichier en lecture seule, le support reste prot\xe9g\xe9 en \xe9" "criture :",
         "Rendez-le modifiable (chmod u+w), puis chargez-le \xe0 nouveau"},
    };
    make_media("ro.k7");
    make_media("ro.fd");
    for (const char* name : {"ro.k7", "ro.fd"})
        fs::permissions(folder(name), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const Texts& t : texts) {
        for (const int kind : {0, 1}) {
            SCOPED_TRACE(std::to_string(t.language) + " " + std::to_string(kind));
            settings.language = t.language;
            const std::string name = kind == 0 ? "ro.k7" : "ro.fd";
            int& protect = kind == 0 ? settings.tape_write_protect : settings.disk_write_protect;
            protect = 0;
            ShownMessages shown;
            click_status_icon(kind);
            ASSERT_EQ(ui_mode, kind == 0 ? ui_tape_list : ui_disk_list);
            ASSERT_EQ(listed_names(), std::vector<std::string>{name});
            press_row(0);
            EXPECT_EQ(ui_mode, ui_none);
            EXPECT_EQ(kind == 0 ? tape_name : disk_name, name);
            EXPECT_EQ(protect, 1);
            EXPECT_EQ(shown.notices, std::vector<std::string>{std::string(t.notice) + " " + name});
            EXPECT_TRUE(shown.boxes.empty());
            redraw_status_bar();
            const SDL_Rect mark = status_protection_mark(kind);
            ASSERT_GT(mark.w, 0);
            const auto expect_refused = [&](const char* how) {
                SCOPED_TRACE(how);
                EXPECT_EQ(protect, 1);
                EXPECT_EQ(ui_mode, ui_message_box);
                ASSERT_EQ(shown.boxes.size(), 1u);
                EXPECT_EQ(shown.boxes[0].title, t.title);
                EXPECT_EQ(shown.boxes[0].lines,
                          (std::vector<std::string>{t.refused, std::string(media_folder) + "/" + name, t.remedy}));
                shown.boxes.clear();
                ui_mode = ui_none;
            };
            // The padlock (once the notice has gone from the bar).
            hide_status_notice();
            click_at(mark.x + mark.w / 2, mark.y + mark.h / 2);
            expect_refused("padlock");
            EXPECT_EQ(picture_mismatches(status_bar_surface, mark.x, mark.y, ui_images[image_protected].normal), 0);
            // The settings page's button that writes to it.
            open_menu_row(0);
            ASSERT_EQ(ui_mode, ui_settings_page);
            click_picture(settings_hotspots[static_cast<std::size_t>(2 * (4 + kind))]);
            expect_refused("settings page");
            // Putting it on stays allowed.
            EXPECT_TRUE(set_write_protection(kind, 1));
        }
    }
    // The image was never written: a writable one loaded after it may be.
    EXPECT_TRUE(read_bytes(folder("ro.fd")).empty());
    make_media("rw.k7");
    open_tape("rw.k7");
    redraw_status_bar();
    const SDL_Rect mark = status_protection_mark(0);
    click_at(mark.x + mark.w / 2, mark.y + mark.h / 2);
    EXPECT_EQ(settings.tape_write_protect, 0);
}

}  // namespace
