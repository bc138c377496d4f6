/*
 * Turns the machine's picture into a PNG on disk. save_screenshot_now picks a dated name, takes
 * the surface from picture_rows and gives write_png the rectangle under the status bar; write_png
 * packs the pixels into RGB rows and writes them out. A null surface, a rectangle outside it and a
 * failed write all come back as false and end in the same error box.
 */
#include "shell/screenshot.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include <png.h>

#include "machine/machine_settings.h"
#include "shell/dated_names.h"
#include "shell/interface.h"
#include "shell/messages.h"
#include "shell/window.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* screenshot_suffix = ".png";

// The colour component of a pixel under a channel mask, as 8 bits.
uint8_t component(uint32_t pixel, uint32_t mask, uint8_t shift, uint8_t loss)
{
    // With mask 0x00FF0000, shift 16 and loss 0, pixel 0xFF123456 gives 0x12. A narrower channel
    // is scaled up by its loss: five bits holding 31, with loss 3, give 248.
    return static_cast<uint8_t>(((pixel & mask) >> shift) << loss);
}

}  // namespace

bool png_name(const std::string& path)
{
    // For a shorter name size() - 4 would wrap round and substr would throw.
    if (path.size() < 4)
        return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == screenshot_suffix;
}

bool write_png(const std::string& path, SDL_Surface* surface, SDL_Rect rect)
{
    // Pixels are read below as 32-bit words, so other depths are refused. The sums are made in int
    // and do not wrap at the rectangle's 16 bits.
    if (!surface || surface->format->BytesPerPixel != 4 || rect.w == 0 || rect.h == 0 ||
        rect.x < 0 || rect.y < 0 || rect.x + rect.w > surface->w || rect.y + rect.h > surface->h)
        return false;
    const SDL_PixelFormat* f = surface->format;
    std::vector<uint8_t> rgb(3u * rect.w * rect.h);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) < 0)
        return false;
    for (int y = 0; y < rect.h; ++y) {
        // The pitch counts bytes and may exceed the row's pixels, so the row is found in bytes
        // before the cast to words.
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                            static_cast<std::ptrdiff_t>(rect.y + y) * surface->pitch);
        uint8_t* out = &rgb[3u * static_cast<std::size_t>(y) * rect.w];
        for (int x = 0; x < rect.w; ++x) {
            const uint32_t pixel = row[rect.x + x];
            *out++ = component(pixel, f->Rmask, f->Rshift, f->Rloss);
            *out++ = component(pixel, f->Gmask, f->Gshift, f->Gloss);
            *out++ = component(pixel, f->Bmask, f->Bshift, f->Bloss);
        }
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = rect.w;
    image.height = rect.h;
    image.format = PNG_FORMAT_RGB;
    // Written beside the name and renamed onto it: a file of that name is
    // always a whole picture.
    const std::string part = path + ".part";
    if (!png_image_write_to_file(&image, part.c_str(), 0, rgb.data(), 3 * static_cast<png_int_32>(rect.w), nullptr)) {
        png_image_free(&image);
        std::remove(part.c_str());
        return false;
    }
    std::error_code error;
    fs::rename(part, path, error);
    if (error) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

void save_screenshot_now()
{
    // The error is not looked at: without the folder write_png fails, and the box tells it.
    std::error_code error;
    fs::create_directory(screenshot_folder, error);
    const std::string name = new_dated_name(screenshot_folder, screenshot_suffix);
    SDL_Surface* picture = picture_rows();
    const SDL_Rect rect{0, static_cast<Sint16>(status_bar_height), static_cast<Uint16>(settings.window_width),
                        static_cast<Uint16>(settings.window_height)};
    if (!write_png((fs::path(screenshot_folder) / name).string(), picture, rect)) {
        show_message_lines(msg_error_title, {message(msg_screenshot_not_written), std::string(screenshot_folder) + "/" + name});
        return;
    }
    interface_calls.show_notice(std::string(message(msg_screenshot_saved)) + " " + name);
}
