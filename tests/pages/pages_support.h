// Shared set-up of the page tests: the interface fixture, a fresh working
// directory per test, the media loaders and the standard key layouts, and
// pointer helpers that press what the user would press.
#pragma once

#include <optional>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/scratch_directory.h"
#include "services/formats/cartridge.h"
#include "services/media.h"
#include "shell/app.h"
#include "shell/host_keys.h"
#include "shell/messages.h"
#include "shell/settings.h"
#include "support/ui_fixture.h"
#include "ui/drawing.h"
#include "ui/images.h"
#include "ui/panel.h"
#include "ui/status_bar.h"

inline const SDL_Color grey_field = overlay_colour(colour_light_grey);
inline const SDL_Color white_field = overlay_colour(colour_white);
inline const SDL_Color title_field = overlay_colour(colour_title_blue);

class PagesTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        directory_.emplace("kavrel-pages");
        ASSERT_FALSE(directory_->path().empty());
        install_media_loaders();
        reset_key_map();
        reset_joystick_map();
        last_key_code = 0;
        last_key_sym = 0;
    }
    void TearDown() override
    {
        open_tape("");
        open_disk("");
        tape_name.clear();
        disk_name.clear();
        cartridge_name.clear();
        if (settings_file) {
            std::fclose(settings_file);
            settings_file = nullptr;
        }
        ui_mode = ui_none;
        settings = Settings{};
        directory_.reset();
        UiTest::TearDown();
    }

private:
    std::optional<ScratchDirectory> directory_;
};

inline void write_bytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> read_bytes(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A media file in "software" (the folder is created when missing).
// A file of the media folder: `size` bytes of $5A, or, without a size, one
// that a list accepts for its kind: an empty ".fd" (a blank disk), a 16 KB
// ".rom" with a valid cartridge header, 16 bytes for anything else.
inline void make_media(const std::string& name, std::optional<std::size_t> size = std::nullopt)
{
    std::filesystem::create_directories(media_folder);
    const auto ends_with = [&](std::string_view suffix) {
        return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    std::vector<uint8_t> bytes(size.value_or(16), 0x5A);
    if (!size && ends_with(".fd"))
        bytes.clear();
    if (!size && ends_with(".rom")) {
        bytes.assign(cartridge_bank_size, 0x5A);
        std::string problem;
        write_cartridge_header(bytes, "TEST", 0x0000, problem);
    }
    write_bytes(std::string(media_folder) + "/" + name, bytes);
}

// Presses at a point of the open box.
inline void click_in_box(int bx, int by)
{
    click_at(panel_rect.x + bx, panel_rect.y + by);
}

// Presses the middle of a picture placed on the open box.
inline void click_picture(const HotSpot& spot)
{
    const SDL_Surface* picture = ui_images[spot.image].normal;
    ASSERT_NE(picture, nullptr);
    click_in_box(spot.x + picture->w / 2, spot.y + picture->h / 2);
}

// Presses the middle of a status bar icon.
inline void click_status_icon(int index)
{
    const HotSpot& icon = status_hotspots[index];
    click_at(status_icon_x(icon) + icon.w / 2, status_icon_y(icon) + icon.h / 2);
}

// "Options", then row 0 (settings), 1 (keyboard), 2 (joysticks) or
// 3 (disassembly) of the menu.
inline void open_menu_row(int row)
{
    click_status_icon(3);
    ASSERT_EQ(ui_mode, ui_options_menu);
    click_at(panel_rect.x + 50, 24 + 16 * row + 7);
}

// The text is shown in the field of the surface, on `background`.
inline ::testing::AssertionResult shows_text(SDL_Surface* surface, SDL_Rect field, const std::string& text,
                                             SDL_Color background, TTF_Font* font = nullptr, bool bold = false)
{
    if (!surface)
        return ::testing::AssertionFailure() << "no surface";
    int ink = 0;
    const int wrong = text_mismatches(surface, field, text.c_str(), font ? font : font_sans_11, bold, background, &ink);
    if (wrong == 0 && (ink > 0 || text.empty()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels disagree with \"" << text << "\" (" << ink << " ink)";
}

// While one lives, the message boxes and the status bar notices the program
// shows are recorded (and still drawn as the program draws them).
class ShownMessages {
public:
    ShownMessages()
    {
        boxes.clear();
        notices.clear();
        draw_box_ = interface_calls.show_message_box;
        draw_notice_ = interface_calls.show_notice;
        interface_calls.show_message_box = [](const MessageBoxText& box) {
            boxes.push_back(box);
            draw_box_(box);
        };
        interface_calls.show_notice = [](const std::string& text) {
            notices.push_back(text);
            draw_notice_(text);
        };
    }
    ~ShownMessages()
    {
        interface_calls.show_message_box = draw_box_;
        interface_calls.show_notice = draw_notice_;
    }
    ShownMessages(const ShownMessages&) = delete;
    ShownMessages& operator=(const ShownMessages&) = delete;

    static inline std::vector<MessageBoxText> boxes;
    static inline std::vector<std::string> notices;

private:
    static inline void (*draw_box_)(const MessageBoxText&) = nullptr;
    static inline void (*draw_notice_)(const std::string&) = nullptr;
};
