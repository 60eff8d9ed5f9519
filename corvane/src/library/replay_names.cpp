#include "corvane/library/replay_names.hpp"

#include <cstdint>
#include <span>

#include "corvane/text/ascii.hpp"
#include "trovine/text_encoding.hpp"

namespace corvane::library {

bool has_replay_extension(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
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
      end = begin;
      continue;
    }
    return std::string(name);
  }
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  auto rest = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  while (!rest.empty()) {
    trovine::Utf8Report report;
    if (trovine::validate_utf8(rest, report)) {
      out.append(reinterpret_cast<const char*>(rest.data()), rest.size());
      break;
    }
    out.append(reinterpret_cast<const char*>(rest.data()), report.valid_up_to);
    out.append("\xEF\xBF\xBD");
    const std::size_t skip = report.valid_up_to + (report.error_len ? *report.error_len : rest.size() - report.valid_up_to);
    rest = rest.subspan(skip);
  }
  return out;
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace corvane::library
