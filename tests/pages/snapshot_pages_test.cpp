// Snapshots as a user reaches them: the options menu's "Save snapshot" and
// "Restore snapshot" (the list of the snapshot folder), the keys F6, F7 and
// F8, the status bar's notice and the boxes that tell what went wrong.
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <SDL.h>

#include "machine/keyboard.h"
#include "machine/memory_map.h"
#include "machine/reset.h"
#include "machine/rewind.h"
#include "machine/run_loop.h"
#include "machine/snapshot.h"
#include "pages_support.h"
#include "services/tape.h"
#include "shell/common/text_typing.h"
#include "shell/snapshots.h"
#include "ui/media_list.h"

namespace {

namespace fs = std::filesystem;

// The boxes and notices the snapshots show, as they are asked for (each is
// also drawn as the program draws it).
std::vector<MessageBoxText> boxes;
std::vector<std::string> notices;
void (*draw_box)(const MessageBoxText&) = nullptr;
void (*draw_notice)(const std::string&) = nullptr;

// A byte of system RAM that no firmware routine of the start screen
// touches: it tells the snapshots apart.
constexpr std::size_t marker = 0x4000 + 0x3F00;

class SnapshotPages : public PagesTest {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        power_on();
        rewind_clear();
        hide_status_notice();
        boxes.clear();
        notices.clear();
        draw_box = interface_calls.show_message_box;
        draw_notice = interface_calls.show_notice;
        interface_calls.show_message_box = [](const MessageBoxText& box) {
            boxes.push_back(box);
            draw_box(box);
        };
        interface_calls.show_notice = [](const std::string& text) {
            notices.push_back(text);
            draw_notice(text);
        };
    }
    void TearDown() override
    {
        interface_calls.show_message_box = draw_box;
        interface_calls.show_notice = draw_notice;
        rewind_clear();
        PagesTest::TearDown();
    }
};

void press_key(int sym, int code)
{
    on_key_down(sym, code);
    on_key_up(sym, code);
}

// F6, F7, F8 (the dummy video driver reports set-1 scan codes).
void press_f6() { press_key(SDLK_F6, host_key_save_snapshot); }
void press_f7() { press_key(SDLK_F7, host_key_restore_snapshot); }

std::vector<std::string> snapshot_names()
{
    std::vector<std::string> names;
    for (const SnapshotFile& file : snapshot_files())
        names.push_back(file.name);
    return names;
}

// A snapshot file of the machine with `mark` in the marker byte, written
// `age` seconds ago.
void saved_snapshot(const std::string& name, uint8_t mark, int age)
{
    fs::create_directories(snapshot_folder);
    const uint8_t was = ram[marker];
    ram[marker] = mark;
    const fs::path path = fs::path(snapshot_folder) / name;
    ASSERT_TRUE(save_snapshot_file(path.string()));
    ram[marker] = was;
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age));
}

void run_samples(uint64_t samples)
{
    uint8_t sample = 0;
    for (uint64_t i = 0; i < samples; ++i)
        audio_callback(nullptr, &sample, 1);
}

void run_frames(int frames) { run_samples(static_cast<uint64_t>(frames) * 441); }

TEST_F(SnapshotPages, SaveSnapshotWritesANewFileNamedByDateAndTimeAndTheBarShowsIt)
{
    const std::regex dated(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(-\d+)?\.kvs)");
    for (const int language : {0, 1}) {
        settings.language = language;
        make_media("game.k7", 2000);
        open_tape("game.k7");
        ram[marker] = static_cast<uint8_t>(0x40 + language);
        open_menu_row(4);
        EXPECT_EQ(ui_mode, ui_none);
        ASSERT_EQ(notices.size(), 1u);
        const std::vector<std::string> names = snapshot_names();
        ASSERT_EQ(names.size(), static_cast<std::size_t>(language + 1));
        // Saved twice in one second: the second takes a number.
        EXPECT_TRUE(std::regex_match(names.front(), dated)) << names.front();
        const std::string said = language == 0 ? "Instantan\xe9 enregistr\xe9 : " : "Snapshot saved: ";
        EXPECT_EQ(notices[0], said + names.front());
        EXPECT_TRUE(shows_text(status_bar_surface, status_notice_field(), notices[0], white_field));
        // The file holds the machine as it was.
        const std::vector<uint8_t> bytes = read_bytes(std::string(snapshot_folder) + "/" + names.front());
        EXPECT_TRUE(bytes == save_snapshot());
        notices.clear();
    }
    // After its time the notice goes and the media names come back.
    SDL_Delay(status_notice_ms + 20);
    interface_calls.idle();
    EXPECT_EQ(status_notice_field().w, 0);
    EXPECT_TRUE(shows_text(status_bar_surface, status_name_text_field(0), "game.k7", white_field));
}

TEST_F(SnapshotPages, RestoreSnapshotListsTheFilesNewestFirstWithTheirDateAndMedia)
{
    make_media("game.k7", 2000);
    make_media("work.fd", 327680);
    saved_snapshot("old.kvs", 1, 300);
    open_tape("game.k7");
    saved_snapshot("middle.kvs", 2, 200);
    open_disk("work.fd");
    saved_snapshot("new.kvs", 3, 100);
    fs::create_directory(fs::path(snapshot_folder) / "folder.kvs");
    make_media("notes.txt");
    open_tape("");
    open_disk("");

    for (const int language : {0, 1}) {
        settings.language = language;
        open_menu_row(5);
        ASSERT_EQ(ui_mode, ui_snapshot_list);
        // As wide as its widest row, standing under "Options".
        const int width = panel_rect.w;
        EXPECT_GE(width, 200);
        EXPECT_LE(width, 400);
        EXPECT_EQ(panel_rect.x, 672 - width - 2);
        EXPECT_EQ(panel_rect.y, 20);
        EXPECT_EQ(panel_rect.h, 3 * 16 + 26);
        const SDL_Rect heading = make_rect(10, 4, width - 12, 14);
        EXPECT_TRUE(shows_text(panel_surface, heading, language == 0 ? "Restaurer un instantan\xe9" : "Restore snapshot",
                               grey_field));
        const std::vector<SnapshotFile> files = snapshot_files();
        ASSERT_EQ(files.size(), 3u);
        const char* names[] = {"new.kvs", "middle.kvs", "old.kvs"};
        const char* media[] = {"  game.k7  work.fd", "  game.k7", ""};
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(files[r].name, names[r]);
            std::tm local{};
            localtime_r(&files[r].written, &local);
            char date[32];
            std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
            const std::string row = std::string(date) + media[r];
            EXPECT_EQ(snapshot_row_text(files[r].name, files[r].written), row);
            EXPECT_TRUE(shows_text(panel_surface, make_rect(10, 20 + 16 * r, width - 12, 14), row,
                                   grey_field))
                << row;
        }
    }

    // The heading does nothing; a row restores its snapshot.
    click_at(panel_rect.x + 100, 24 + 7);
    EXPECT_EQ(ui_mode, ui_snapshot_list);
    click_at(panel_rect.x + 100, 40 + 16 + 7);
    EXPECT_EQ(ui_mode, ui_none);
    EXPECT_EQ(ram[marker], 2);
    EXPECT_EQ(tape_name, "game.k7");
    EXPECT_EQ(disk_name, "");
    EXPECT_TRUE(shows_text(status_bar_surface, status_notice_field(), "Snapshot restored: middle.kvs", white_field));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SnapshotPages, WithoutSnapshotsABoxSaysSo)
{
    for (const int language : {0, 1}) {
        settings.language = language;
        const char* said = language == 0 ? "Aucun instantan\xe9 dans le dossier snapshots" : "No snapshot in the snapshots folder";
        boxes.clear();
        open_menu_row(5);
        EXPECT_EQ(ui_mode, ui_message_box);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].lines, std::vector<std::string>{said});
        ui_mode = ui_none;
        press_f7();
        EXPECT_EQ(ui_mode, ui_message_box);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].lines, std::vector<std::string>{said});
        ui_mode = ui_none;
    }
}

// A snapshot the machine cannot take is refused with a box that says why;
// the machine, its media and the status bar stay as they were.
TEST_F(SnapshotPages, ARefusedSnapshotSaysWhyAndLeavesTheMachineAsItWas)
{
    saved_snapshot("good.kvs", 7, 10);
    const std::vector<uint8_t> good = read_bytes(std::string(snapshot_folder) + "/good.kvs");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* french;
        const char* english;
    };
    std::vector<uint8_t> newer = good;
    newer[8] = 9;
    std::vector<uint8_t> cut(good.begin(), good.begin() + 1000);
    const Case cases[] = {
        {"cut short", cut, "Instantan\xe9 endommag\xe9 ou incomplet", "The snapshot is damaged or incomplete"},
        {"a later version", newer, "Instantan\xe9 d'une version plus r\xe9" "cente de KAVREL",
         "The snapshot comes from a newer KAVREL"},
    };
    make_media("game.k7", 2000);
    open_tape("game.k7");
    run_frames(5);
    for (const Case& c : cases) {
        for (const int language : {0, 1}) {
            SCOPED_TRACE(c.what);
            settings.language = language;
            write_bytes(std::string(snapshot_folder) + "/zz.kvs", c.bytes);
            const std::vector<uint8_t> before = save_snapshot();
            boxes.clear();
            press_f7();  // the newest is the refused one
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].title, language == 0 ? "Erreur" : "Error");
            EXPECT_EQ(boxes[0].lines, (std::vector<std::string>{language == 0 ? c.french : c.english, "snapshots/zz.kvs"}));
            EXPECT_TRUE(save_snapshot() == before);
            EXPECT_EQ(tape_name, "game.k7");
            ui_mode = ui_none;
        }
    }
    // Other firmware: the machine's own images are not the snapshot's.
    write_bytes(std::string(snapshot_folder) + "/zz.kvs", good);
    const uint64_t own = loaded_firmware_hash;
    loaded_firmware_hash ^= 1;
    boxes.clear();
    press_f7();
    loaded_firmware_hash = own;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].lines[0], "The snapshot was taken with other firmware");
    EXPECT_NE(ram[marker], 7);
}

TEST_F(SnapshotPages, MediaThatAreGoneAreNamedAndTheirDrivesLeftEmpty)
{
    settings.language = 1;
    make_media("game.k7", 2000);
    make_media("work.fd", 327680);
    open_tape("game.k7");
    open_disk("work.fd");
    saved_snapshot("then.kvs", 5, 10);
    open_tape("");
    open_disk("");
    fs::remove(std::string(media_folder) + "/game.k7");
    press_f7();
    EXPECT_EQ(ram[marker], 5);
    EXPECT_EQ(tape_name, "");
    EXPECT_EQ(disk_name, "work.fd");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Snapshot");
    EXPECT_EQ(boxes[0].lines, (std::vector<std::string>{"Not found, drive left empty:", "software/game.k7"}));
    EXPECT_TRUE(shows_text(status_bar_surface, status_name_text_field(1), "work.fd", white_field));
    EXPECT_TRUE(shows_text(status_bar_surface, status_name_field(0), "", white_field));
}

TEST_F(SnapshotPages, F6SavesF7RestoresTheNewestAndKeysHeldThenAreLetGo)
{
    ram[marker] = 0x21;
    key_state[42] = key_held;  // held in the snapshot
    press_f6();
    key_state[42] = key_released;
    ASSERT_EQ(snapshot_names().size(), 1u);
    ram[marker] = 0x22;
    press_f7();
    EXPECT_EQ(ram[marker], 0x21);
    // The host holds no key now: the restored machine holds none either.
    EXPECT_EQ(key_state[42], key_released);
    EXPECT_EQ(notices.back(), "Instantan\xe9 restaur\xe9 : " + snapshot_names().front());
}

// A paste under way when a snapshot is restored types nothing more into
// the restored machine.
TEST_F(SnapshotPages, RestoringDropsWhatAPasteHadStillToType)
{
    run_frames(100);
    press_f6();
    ASSERT_EQ(snapshot_names().size(), 1u);
    text_typing_queue("ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    run_frames(3);
    ASSERT_TRUE(text_typing_active());
    press_f7();
    run_frames(20);
    EXPECT_FALSE(text_typing_active());
    EXPECT_EQ(key_codes_waiting(), 0);
}

TEST_F(SnapshotPages, F8HeldStepsBackASecondAtATimeAndReleasedRunsOn)
{
    std::vector<uint8_t> seconds[3];
    for (auto& second : seconds) {
        ram[marker] = static_cast<uint8_t>(&second - seconds);
        run_samples(rewind_interval_samples);
        ASSERT_TRUE(rewind_capture_if_due());
        second = save_snapshot();
    }
    run_frames(10);
    on_key_down(SDLK_F8, host_key_rewind);
    EXPECT_TRUE(rewinding());
    EXPECT_EQ(emulation_paused, 1);
    EXPECT_EQ(ram[marker], 2);
    // Held: one step more each quarter of a second.
    SDL_Delay(rewind_step_ms + 10);
    snapshots_idle();
    EXPECT_EQ(ram[marker], 1);
    snapshots_idle();
    EXPECT_EQ(ram[marker], 1);
    on_key_up(SDLK_F8, host_key_rewind);
    EXPECT_FALSE(rewinding());
    EXPECT_EQ(emulation_paused, 0);
    EXPECT_TRUE(save_snapshot() == seconds[1]);
}

// F6 and F7 belong to the machine once a layout gives them to a TO9+ key,
// and on a mapping page they are shown, not acted on.
TEST_F(SnapshotPages, ALayoutThatUsesTheKeysTakesThemOver)
{
    key_map[host_key_save_snapshot] = 2;  // TO9+ key Y
    on_key_down(SDLK_F6, host_key_save_snapshot);
    EXPECT_EQ(key_state[2], key_held);
    on_key_up(SDLK_F6, host_key_save_snapshot);
    EXPECT_TRUE(snapshot_names().empty());
    reset_key_map();

    open_menu_row(1);
    ASSERT_EQ(ui_mode, ui_keyboard_page);
    press_f6();
    EXPECT_TRUE(snapshot_names().empty());
    EXPECT_EQ(last_key_code, host_key_save_snapshot);
}

}  // namespace
