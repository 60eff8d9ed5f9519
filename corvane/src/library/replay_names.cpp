/*
 * Works on the text of paths: picks out the last component as a file name, tests a name for the
 * replay extension in either letter case, and renders a path as text.
 */
#include "corvane/library/replay_names.hpp"

#include "corvane/text/ascii.hpp"

namespace corvane::library {

bool has_replay_extension(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  // Only the last dot counts, so "a.replay.bak" fails, and a name whose sole dot leads it, such as
  // ".replay", has no extension.
  if (dot == std::string_view::npos || dot == 0) return false;
  return text::ascii_iequals(file_name.substr(dot + 1), "replay");
}

std::optional<std::string> path_file_name(const std::filesystem::path& path) {
  const std::string& text = path.native();
  std::size_t end = text.size();
  while (true) {
    while (end > 0 && text[end - 1] == '/') --end;  // trailing separators
    if (end == 0) return std::nullopt;              // empty, or only the root
    const auto slash = text.rfind('/', end - 1);
    const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view name(text.data() + begin, end - begin);
    if (name == "..") return std::nullopt;
    // A "." after the first component is passed over; a lone "." names nothing.
    if (name == ".") {
      if (begin == 0) return std::nullopt;
      // For "a/b/." begin is 4, so the next pass strips the slash at 3 and returns "b".
      end = begin;
      continue;
    }
    return std::string(name);
  }
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace corvane::library
