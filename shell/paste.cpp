/*
 * Text from the clipboard or from a file of the media folder takes the same path: it is fetched
 * whole, checked for length, then queued to be typed on the emulated keyboard. Each source reports
 * its own failure in a message box, and the shared step reports text that is too long or
 * characters that were skipped.
 */
#include "shell/paste.h"

#include <cstdio>
#include <optional>
#include <vector>

#include <sys/stat.h>

#include "services/media.h"
#include "shell/clipboard.h"
#include "shell/common/text_typing.h"
#include "shell/interface.h"
#include "shell/messages.h"
#include "shell/window.h"

namespace {

// The bytes of a regular file of the media folder, at most
// most_typed_bytes + 1 of them (one more tells that it is too long).
std::optional<std::string> read_media_text(const std::string& name)
{
    if (!media_name_allowed(name))
        return std::nullopt;
    const std::string path = std::string(media_folder) + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    // A directory, a pipe or a device is no text file: a pipe would block.
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        std::fclose(file);
        return std::nullopt;
    }
    std::string text(most_typed_bytes + 1, '\0');
    const std::size_t got = std::fread(text.data(), 1, text.size(), file);
    // The error flag is read before fclose, which ends the stream's life. A short read at the end
    // of the file is no failure, so an empty file gives an empty string, not nullopt.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return std::nullopt;
    text.resize(got);
    return text;
}

}  // namespace

void type_host_text(std::string_view text, int title)
{
    // Exactly most_typed_bytes still passes; one byte more and the whole text is refused, with
    // nothing queued.
    if (text.size() > most_typed_bytes) {
        show_message_lines(title, {message(msg_text_too_long)});
        return;
    }
    std::size_t count = 0;
    const std::u32string skipped = text_typing_queue(text, &count);
    if (count == 0)
        return;
    char line[160];
    // The message itself is the format string, so its text in each language must take exactly one
    // int. The result is cut at 159 characters.
    std::snprintf(line, sizeof line, message(msg_characters_skipped), static_cast<int>(count));
    show_message_lines(title, {line, named_characters(skipped, true)});
}

void paste_clipboard()
{
    const std::optional<std::string> text = clipboard_text();
    if (!text) {
        show_message_lines(msg_paste, {message(msg_no_clipboard)});
        return;
    }
    if (text->empty()) {
        show_message_lines(msg_paste, {message(msg_clipboard_empty)});
        return;
    }
    type_host_text(*text, msg_paste);
}

void type_text_file(const std::string& name)
{
    const std::optional<std::string> text = read_media_text(name);
    if (!text) {
        show_message_lines(msg_type_text_file, {message(msg_text_file_unreadable), std::string(media_folder) + "/" + name});
        return;
    }
    type_host_text(*text, msg_type_text_file);
}
