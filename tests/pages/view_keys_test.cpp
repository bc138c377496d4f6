// Screenshots, full screen and fast-forward as the program does them (the
// dummy video driver has a 1024 x 768 display): the PNG file decoded back
// and compared with the frame buffer, with a menu open over the picture;
// the bar and the picture centred in full screen, the pointer mapped to
// them through the event loop; fast-forward's notice, presents and key
// repeat.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <png.h>

#include "machine/keyboard.h"
#include "machine/reset.h"
#include "machine/run_loop.h"
#include "pages_support.h"
#include "support/sdl_events.h"
#include "shell/audio.h"
#include "shell/fast_forward.h"
#include "shell/host_shortcuts.h"
#include "shell/screenshot.h"
#include "shell/window.h"
#include "ui/settings_page.h"

namespace {

namespace fs = std::filesystem;

const std::vector<MessageBoxText>& boxes = ShownMessages::boxes;
std::vector<std::string>& notices = ShownMessages::notices;

void run_frames(int frames)
{
    uint8_t sample = 0;
    for (int i = 0; i < frames * 441; ++i)
        audio_callback(nullptr, &sample, 1);
}

void tap(int sym, int code)
{
    on_key_down(sym, code);
    on_key_up(sym, code);
}

class ViewKeys : public PagesTest {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        power_on();
        shown_.emplace();
    }
    void TearDown() override
    {
        set_fast_forward(false);
        if (full_screen())
            toggle_full_screen();
        shown_.reset();
        hide_status_notice();
        PagesTest::TearDown();
    }
    std::optional<ShownMessages> shown_;
};

struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

Decoded decode_png(const std::string& path)
{
    Decoded out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return out;
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    return out;
}

// The pixels of the decoded picture that differ from the rectangle of the
// surface at (x, y).
int mismatches(const Decoded& picture, SDL_Surface* surface, int x, int y)
{
    int wrong = 0;
    for (int row = 0; row < picture.height; ++row)
        for (int column = 0; column < picture.width; ++column) {
            const SDL_Color shown = pixel_colour(surface, x + column, y + row);
            const uint8_t* p = &picture.rgb[3u * (static_cast<std::size_t>(row) * picture.width + column)];
            wrong += shown.r != p[0] || shown.g != p[1] || shown.b != p[2];
        }
    return wrong;
}

std::vector<std::string> screenshot_names();

// The screenshot file added since `before` ("" for none or several).
std::string added_since(const std::vector<std::string>& before)
{
    std::string added;
    for (const std::string& name : screenshot_names())
        if (std::find(before.begin(), before.end(), name) == before.end()) {
            if (!added.empty())
                return "";
            added = name;
        }
    return added;
}

std::vector<std::string> screenshot_names()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(screenshot_folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// F12 and the menu's row save the picture, and only the picture: the menu
// open over it and the status bar are left out.
TEST_F(ViewKeys, AScreenshotIsThePictureAloneAsAPngFile)
{
    const std::regex dated(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(-\d+)?\.png)");
    run_frames(120);  // the start screen
    present_window_whole();
    const std::vector<uint32_t> before = [] {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 432; ++y)
            for (int x = 0; x < 672; ++x)
                pixels.push_back(raw_pixel(screen_surface, x, status_bar_height + y));
        return pixels;
    }();
    for (const int language : {0, 1}) {
        settings.language = language;
        notices.clear();
        click_status_icon(3);  // the menu over the picture's top right
        ASSERT_EQ(ui_mode, ui_options_menu);
        present_window_whole();
        const std::vector<std::string> earlier = screenshot_names();
        tap(SDLK_F12, host_key_screenshot);
        ASSERT_EQ(notices.size(), 1u);
        ASSERT_EQ(screenshot_names().size(), static_cast<std::size_t>(1 + 2 * language));
        const std::string name = added_since(earlier);
        EXPECT_TRUE(std::regex_match(name, dated)) << name;
        EXPECT_EQ(notices[0], std::string(language ? "Screenshot saved: " : "Capture enregistr\xe9" "e : ") + name);
        const Decoded shot = decode_png(std::string(screenshot_folder) + "/" + name);
        ASSERT_EQ(shot.width, 672);
        ASSERT_EQ(shot.height, 432);
        // The frame buffer holds the picture again, as the file does; the
        // part under the menu is the picture's, as it was before the menu.
        EXPECT_EQ(mismatches(shot, screen_surface, 0, status_bar_height), 0);
        int changed = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 672 - 180; x < 672; ++x)
                changed += before[static_cast<std::size_t>(y * 672 + x)] != raw_pixel(screen_surface, x, status_bar_height + y);
        EXPECT_EQ(changed, 0);

        // The menu's row: the menu closes first.
        const std::vector<std::string> then = screenshot_names();
        click_status_icon(3);
        click_at(panel_rect.x + 50, 24 + 16 * 8 + 7);
        EXPECT_EQ(ui_mode, ui_none);
        ASSERT_EQ(screenshot_names().size(), static_cast<std::size_t>(2 + 2 * language));
        EXPECT_EQ(mismatches(decode_png(std::string(screenshot_folder) + "/" + added_since(then)), screen_surface, 0,
                             status_bar_height),
                  0);
    }
    // A folder that cannot be made: a box says so, nothing is left behind.
    fs::remove_all(screenshot_folder);
    write_bytes(screenshot_folder, {1});
    tap(SDLK_F12, host_key_screenshot);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].lines[0], message(msg_screenshot_not_written));
    // A layout that gives F12 to a TO9+ key takes it over.
    fs::remove(screenshot_folder);
    key_map[host_key_screenshot] = 2;
    tap(SDLK_F12, host_key_screenshot);
    EXPECT_FALSE(fs::exists(screenshot_folder));
}

void run_events()
{
    push_quit();
    run_event_loop();
}

// Full screen: the bar and the largest picture of the machine's proportions
// centred on the display, the rest black; the pointer on the display is the
// light pen and presses the bar where they show; F11 again brings the window
// back, and the settings file keeps the window's size.
TEST_F(ViewKeys, FullScreenCentresTheBarAndThePictureAndMapsThePointer)
{
    tap(SDLK_F11, host_key_fullscreen);
    ASSERT_TRUE(full_screen());
    SDL_Surface* display = SDL_GetVideoSurface();
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->w, 1024);
    ASSERT_EQ(display->h, 768);
    // 1024 wide, 1024 x 216 / 336 high, with the bar: 45 rows above and below.
    EXPECT_EQ(settings.window_width, 1024);
    EXPECT_EQ(settings.window_height, 658);
    EXPECT_EQ(window_offset_x(), 0);
    EXPECT_EQ(window_offset_y(), 45);
    EXPECT_EQ(screen_surface->w, 1024);
    EXPECT_EQ(screen_surface->h, 678);
    run_frames(60);
    present_window_whole();
    const SDL_Color black{0, 0, 0, 0};
    EXPECT_TRUE(same_colour(pixel_colour(display, 500, 44), black));
    EXPECT_TRUE(same_colour(pixel_colour(display, 500, 45 + 678), black));
    EXPECT_FALSE(same_colour(pixel_colour(display, 500, 45 + 5), black));   // the bar
    EXPECT_FALSE(same_colour(pixel_colour(display, 500, 45 + 20 + 2), black));  // the picture's border
    EXPECT_TRUE(picture_mismatches(display, 1024 - 69, 45 + 2, ui_images[image_options].normal) == 0);

    // The pointer over the picture is the light pen, in the picture's units.
    push_motion(512, 45 + 20 + 329);
    run_events();
    EXPECT_EQ(light_pen_x, 512 * 672 / 1024 - 16);
    EXPECT_EQ(light_pen_y, 329 * 216 / 658 - 8);
    // "Options" where it shows on the display.
    push_motion(1024 - 69 + 25, 45 + 10);
    push_button(SDL_MOUSEBUTTONDOWN);
    push_button(SDL_MOUSEBUTTONUP);
    run_events();
    EXPECT_EQ(ui_mode, ui_options_menu);
    EXPECT_EQ(panel_rect.x, 1024 - 178);
    // The settings file would keep the window's size.
    keep_windowed_size_in_settings();
    EXPECT_EQ(settings.window_width, 672);
    EXPECT_EQ(settings.window_height, 432);
    settings.window_width = 1024;
    settings.window_height = 658;

    // The menu's row leaves full screen as F11 does.
    click_at(panel_rect.x + 50, 24 + 16 * 9 + 7);
    EXPECT_FALSE(full_screen());
    EXPECT_EQ(settings.window_width, 672);
    EXPECT_EQ(settings.window_height, 432);
    EXPECT_EQ(SDL_GetVideoSurface()->w, 672);
    EXPECT_EQ(window_offset_y(), 0);
    // A zoom button leaves full screen too, for the size it asks.
    tap(SDLK_F11, host_key_fullscreen);
    ASSERT_TRUE(full_screen());
    open_menu_row(0);
    ASSERT_EQ(ui_mode, ui_settings_page);
    click_picture(settings_hotspots[3]);  // smaller: from 1024 wide, 672
    EXPECT_FALSE(full_screen());
    EXPECT_EQ(settings.window_width, 672);
}

// Fast-forward while F10 is held: the bar says so with the speed reached,
// the window is presented at most every 20 ms, held keys do not repeat;
// released, all is as before.
TEST_F(ViewKeys, FastForwardShowsItsSpeedLimitsPresentsAndHoldsOffTheKeyRepeat)
{
    settings.language = 1;
    on_key_down(SDLK_F10, host_key_fast_forward);
    EXPECT_TRUE(fast_forwarding());
    EXPECT_TRUE(key_repeat_suspended.load());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Fast forward");
    // Machine time passes much faster than host time.
    const Uint32 start = SDL_GetTicks();
    while (SDL_GetTicks() - start < fast_forward_measure_ms + 20)
        run_frames(10);
    interface_calls.idle();
    fast_forward_idle();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].rfind("Fast forward x", 0), 0u) << notices[1];
    EXPECT_GT(std::stod(notices[1].substr(14)), 2.0) << notices[1];
    EXPECT_EQ(fast_forward_text(12.34), "Fast forward x12.3");

    // Presents: at most one every 20 ms, whatever the frames ask.
    const long long presents = window_presents;
    const Uint32 begun = SDL_GetTicks();
    while (SDL_GetTicks() - begun < 100)
        present_frame(true);
    const long long made = window_presents - presents;
    EXPECT_GE(made, 1);
    EXPECT_LE(made, 100 / static_cast<long long>(fast_present_ms) + 1);

    on_key_up(SDLK_F10, host_key_fast_forward);
    EXPECT_FALSE(fast_forwarding());
    EXPECT_FALSE(key_repeat_suspended.load());
}

}  // namespace
