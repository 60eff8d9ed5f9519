// Replacing the program's own file with a verified update.
#include "corvane/updater/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corvane/platform/files.hpp"

namespace corvane::updater {
namespace {

namespace fs = std::filesystem;

// Folders whose programs belong to the system's package manager.
constexpr std::string_view kSystemFolders[] = {"/usr", "/bin", "/sbin", "/lib", "/lib64", "/opt", "/snap", "/nix", "/gnu"};

// Matches whole path components: "/usr" covers /usr and /usr/bin but not /usrlocal, because the
// character after the folder must be a slash.
bool under(const fs::path& path, std::string_view folder) {
  const std::string text = path.string();
  return text.starts_with(folder) && (text.size() == folder.size() || text[folder.size()] == '/');
}

std::string package_manager_text(const fs::path& path) {
  return "corvane at " + path.string() + " can't be updated by itself; the update must come from the system's package "
         "manager";
}

}  // namespace

trovine::Result<fs::path, std::string> own_program_file() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return trovine::unexpected("couldn't find the program's own file: " + error.message());
  // Linux appends this suffix to the link once the running file is unlinked, which a rename over
  // it also does. After a successful replace_file the old process therefore ends up here until it
  // is restarted.
  if (exe.string().ends_with(" (deleted)")) {
    return trovine::unexpected(std::string("the program's file was replaced or removed since it started; restart it first"));
  }
  const char* app_image = std::getenv("APPIMAGE");
  const char* app_dir = std::getenv("APPDIR");
  // In an AppImage the executable sits inside a mounted image, so the file to replace is the
  // image. Child processes inherit both variables, so they count only if this executable really
  // lies under the mount they name.
  if (app_image != nullptr && app_dir != nullptr && app_image[0] == '/' && app_dir[0] == '/') {
    const fs::path mount = fs::weakly_canonical(app_dir, error);
    if (!error && under(exe, mount.string()) && fs::is_regular_file(app_image, error)) return fs::path(app_image);
  }
  return exe;
}

trovine::Result<fs::path, std::string> replaceable_path(const fs::path& path) {
  std::error_code error;
  // Links are resolved first: a link in a home folder to a program under /usr is judged by the
  // real place, and the later rename replaces the file, not the link.
  const fs::path real = fs::canonical(path, error);
  if (error) return trovine::unexpected("couldn't resolve " + path.string() + ": " + error.message());
  for (auto folder : kSystemFolders) {
    if (under(real, folder)) return trovine::unexpected(package_manager_text(real));
  }
  struct stat info {};
  if (::lstat(real.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    return trovine::unexpected(package_manager_text(real));
  }
  const fs::path folder = real.parent_path();
  struct stat folder_info {};
  // The replacement is a new file plus a rename, so the folder must be writable and searchable;
  // the program file's own write bit doesn't matter.
  if (::access(folder.c_str(), W_OK | X_OK) != 0 || ::stat(folder.c_str(), &folder_info) != 0) {
    return trovine::unexpected(package_manager_text(real));
  }
  // In a sticky folder (like /tmp) only the file's owner may rename over it,
  // which the check above already asks for.
  return real;
}

// Looks only at the ELF header: byte 4 is the word size, byte 5 the byte order, bytes 18 and 19
// the machine. The size test comes first, so these offsets exist. Bytes 3E 00 in a little-endian
// file give 0x3E, which is 62, x86-64.
bool runs_here(std::string_view bytes) {
  if (bytes.size() < 64 || bytes.substr(0, 4) != "\x7f" "ELF") return false;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
#if defined(__x86_64__)
  constexpr unsigned kMachine = 62;
#elif defined(__aarch64__)
  constexpr unsigned kMachine = 183;
#else
  // Zero switches the machine comparison off; word size and byte order are still compared.
  constexpr unsigned kMachine = 0;
#endif
  const bool is64 = byte(4) == 2;
  const bool little = byte(5) == 1;
  const unsigned machine = little ? byte(18) | (byte(19) << 8) : (byte(18) << 8) | byte(19);
  return is64 == (sizeof(void*) == 8) && little == (std::endian::native == std::endian::little) &&
         (kMachine == 0 || machine == kMachine);
}

// Writes the whole update to a temporary file in the same folder and renames it over `path`. Being
// in one folder keeps the rename within one file system, where it is atomic, and a failure before
// it leaves the old program in place.
trovine::Result<void, std::string> replace_file(const fs::path& path, std::string_view bytes) {
  struct stat old {};
  if (::stat(path.c_str(), &old) != 0) {
    return trovine::unexpected("couldn't read " + path.string() + ": " + platform::errno_text(errno));
  }
  // Files left by an install that was cut short (the program killed while
  // writing) go first.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(path.parent_path(), error)) {
    if (entry.path().filename().string().starts_with(".corvane-update-") && entry.is_regular_file(error)) {
      fs::remove(entry.path(), error);
    }
  }
  std::string name = (path.parent_path() / ".corvane-update-XXXXXX").string();
  platform::UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.valid()) {
    return trovine::unexpected("couldn't write the update beside " + path.string() + ": " + platform::errno_text(errno));
  }
  const auto fail = [&](const std::string& what) {
    // The text is built before the unlink, which may change errno.
    const std::string text = what + ": " + platform::errno_text(errno);
    ::unlink(name.c_str());
    return trovine::unexpected(text);
  };
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd.get(), bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("couldn't write the update beside " + path.string());
    at += static_cast<std::size_t>(n);
  }
  // Permission bits carry over without setuid, setgid or sticky, and the owner can at least read
  // and run the file: 0755 stays 0755, 0640 becomes 0740.
  const mode_t mode = (old.st_mode & 0777) | S_IRUSR | S_IXUSR;
  if (::fchmod(fd.get(), mode) != 0) return fail("couldn't make the update runnable");
  // The contents must reach the disk before the rename; otherwise a power cut could leave the
  // program's name on an incomplete file.
  if (::fsync(fd.get()) != 0) return fail("couldn't flush the update to the disk");
  if (const int closed = fd.close_now(); closed != 0) {
    // close_now returns the error number, while `fail` reads errno.
    errno = closed;
    return fail("couldn't write the update beside " + path.string());
  }
  if (::rename(name.c_str(), path.c_str()) != 0) return fail("couldn't replace " + path.string());
  // The rename is done; a folder that can't be flushed only delays it.
  (void)platform::sync_folder(path.parent_path());
  return {};
}

}  // namespace corvane::updater
