#include "shell/window_module.hpp"

#include <dlfcn.h>

#include <system_error>

namespace corvane::shell {
namespace {

constexpr const char* kEntry = "corvane_window_module";

trovine::Result<const WindowModule*, std::string> load_beside_program() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return trovine::unexpected("couldn't find the program's own folder: " + error.message());
  const std::string file = (program.parent_path() / kWindowModuleFile).string();
  // Every symbol bound now: a module that doesn't fit the program fails
  // here, with the loader's reason, not later in the middle of the window.
  // Global, as when the toolkit was linked into the program: the plugins
  // that GTK, GIO and GL load later see its libraries as before.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    return trovine::unexpected("couldn't load the window module " + file + ": " + (reason ? reason : "unknown error"));
  }
  using Entry = const WindowModule* (*)();
  auto entry = reinterpret_cast<Entry>(::dlsym(handle, kEntry));
  if (entry == nullptr) return trovine::unexpected(file + " has no entry " + kEntry);
  return entry();
}

}  // namespace

trovine::Result<const WindowModule*, std::string> load_window_module() {
  // Never unloaded: the window's threads and callbacks live until the
  // process ends.
  static const auto loaded = load_beside_program();
  return loaded;
}

}  // namespace corvane::shell
