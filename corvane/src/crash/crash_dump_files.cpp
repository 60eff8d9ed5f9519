// The folders of the crash dumps and of the server's socket.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "corvane/platform/files.hpp"
#include "crash/crash_dump_internal.hpp"

namespace corvane::crash {
namespace {

// A folder of this user that nobody else may enter or write.
bool is_private_folder(const struct stat& st) noexcept {
  // The mask 077 picks the group and other bits: 0700 passes, while 0750 leaves 050 and fails.
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::filesystem::path temp_folder(const char* temp_dir) {
  // A relative folder is ignored, as it would depend on the working directory.
  if (temp_dir != nullptr && temp_dir[0] == '/') return temp_dir;
  return "/tmp";
}

}  // namespace

std::filesystem::path dump_folder() {
  auto local = platform::app_local_data_dir();
  if (local) return *local / "Crashes";
  // The user id keeps users who share one temp folder apart.
  return temp_folder(std::getenv("TMPDIR")) / ("corvane-crashes-" + std::to_string(::geteuid()));
}

int open_dump_folder(const std::filesystem::path& folder, bool create) {
  if (create) {
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    // An existing entry is no error here; open_private_folder then decides whether it is
    // acceptable. A parent that couldn't be created shows up as a failure of this mkdir.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  }
  return open_private_folder(folder.c_str());
}

int open_private_folder(const char* folder) noexcept {
  int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  // The check reads the opened descriptor, not the path, so the folder checked is the one
  // returned. The caller closes it.
  if (::fstat(fd, &st) != 0 || !is_private_folder(st)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::string> choose_socket_path(const char* runtime_dir, const char* temp_dir) {
  char uuid[37];
  if (!minidump::random_uuid(uuid)) return std::nullopt;
  const std::string name = std::string("temp-socket-") + uuid;
  struct stat st;
  if (runtime_dir != nullptr && runtime_dir[0] == '/' && ::stat(runtime_dir, &st) == 0 && is_private_folder(st)) {
    std::string path = (std::filesystem::path(runtime_dir) / name).string();
    if (path.size() > kMaxSocketPath) return std::nullopt;
    return path;
  }
  std::string folder = (temp_folder(temp_dir) / "corvane-crash-XXXXXX").string();
  // Too long already: no folder is made.
  if (folder.size() + 1 + name.size() > kMaxSocketPath) return std::nullopt;
  if (::mkdtemp(folder.data()) == nullptr) return std::nullopt;
  return folder + "/" + name;
}

bool is_dump_file_name(std::string_view name) {
  if (name.size() != 36 + 4 || name.substr(36) != ".dmp") return false;
  for (std::size_t i = 0; i < 36; ++i) {
    char c = name[i];
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // Only lowercase digits in 8-4-4-4-12 groups pass, so an accepted name can't contain a slash.
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace corvane::crash
