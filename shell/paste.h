// Host text typed on the emulated keyboard: the clipboard's text (paste)
// and the text files of the media folder, through the typing that the
// headless runner and the web page use too (shell/common/text_typing.h).
// The machine takes the keys at the pace a person types (the typing moves
// on between two audio buffers), at any processor speed.
#pragma once

#include <string>
#include <string_view>

// The most text typed at once: more would take hours to type.
constexpr std::size_t most_typed_bytes = 256 * 1024;

// Queues UTF-8 text after what is still being typed, a line break (LF, CR
// LF or CR) as ENT. A character the TO9+ keyboard cannot type is skipped,
// and a box says how many were and which. A text over most_typed_bytes is
// refused with a box. The boxes carry the title message given. Between two
// processor steps.
void type_host_text(std::string_view text, int title);

// Types the clipboard's text; a box when it holds none or none answered.
void paste_clipboard();

// Types the media folder's text file `name` (a name as the media lists
// give it); a box when it cannot be read.
void type_text_file(const std::string& name);

// The text files the "Type a text file" list shows, by suffix.
inline constexpr const char* text_file_suffixes[] = {".bas", ".txt"};
