// save_json_file: asks the user where to save a JSON text the page built, and
// writes it there whole or not at all.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <span>

#include "corvane/library/library_commands.hpp"
#include "corvane/library/replay_names.hpp"
#include "corvane/platform/files.hpp"

namespace corvane::library {
namespace {

namespace fs = std::filesystem;

// Writes the bytes to a new file beside the target and renames it over the
// target, so that a failed write leaves an existing file as it was.
trovine::Result<void, std::string> replace_file(const fs::path& target, std::string_view contents) {
  static std::atomic<unsigned> counter{0};
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Appended piece by piece (GCC 12 at -O3 misjudges "literal" + std::string).
  std::string name = ".";
  name.append(target.filename().string()).append(".tmp-").append(std::to_string(::getpid()));
  name.append("-").append(std::to_string(counter++));
  const fs::path temporary = folder / name;
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
  if (auto written = platform::write_new_file_durably(temporary, bytes); !written) return written;
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return trovine::unexpected(platform::errno_text(error));
  }
  // The file is in place; a folder that can't be flushed doesn't undo that.
  [[maybe_unused]] auto synced = platform::sync_folder(folder);
  return {};
}

}  // namespace

Outcome<bool> save_json_file_job(shell::AppHandle& app, const std::string& suggested_name,
                                 const std::string& contents) {
  auto picked = app.pick_save_path(suggested_name);
  if (!picked) return failure(ErrorKind::InvalidArgument, "invalid path: " + picked.error());
  if (!*picked) return false;
  if (auto written = replace_file(**picked, contents); !written) {
    return failure(ErrorKind::Io,
                          "couldn't write file " + in_quotes((*picked)->native()) + ": " + written.error());
  }
  return true;
}

}  // namespace corvane::library
