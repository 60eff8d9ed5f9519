#pragma once
// Names in the replay folder: which names are replays, the file name of a
// path, and paths as text for messages and replies.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/text/message_text.hpp"

namespace corvane::library {

// True when the name's extension (the text after its last dot, that dot not
// being the first character) is "replay" in any ASCII letter case.
bool has_replay_extension(std::string_view file_name);

// The last component of a path when it is an ordinary name: trailing
// separators and "." components are passed over; a path that ends in its root
// or in ".." has none.
std::optional<std::string> path_file_name(const std::filesystem::path& path);

using text::lossy_utf8;
using text::in_quotes;

// The path as text, invalid UTF-8 replaced.
std::string path_text(const std::filesystem::path& path);

}  // namespace corvane::library
