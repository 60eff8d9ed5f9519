#pragma once
// For the crash-dump tests: the shared minidump reader and child-process
// helpers, private temp folders and running the helper program.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "crashdump_shared_support.hpp"

namespace crashdump_test {

// A private (0700) folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "cdt-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Starts the helper with `args` and `env`; its standard output and error go
// to the given files.
inline pid_t spawn_helper(const std::vector<std::string>& args, const std::vector<std::string>& env,
                          const std::filesystem::path& out, const std::filesystem::path& err) {
  return spawn_program(CORVANE_CRASHDUMP_HELPER, args, env, out, err);
}

}  // namespace crashdump_test
