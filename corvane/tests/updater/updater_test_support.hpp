#pragma once
// Test keys and signatures made by Debian's minisign tool, in a folder of the
// test's own; the secret keys never leave it.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace corvane::updater::testing {

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string base64_of(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

inline std::string bytes_of_base64(std::string_view text) {
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    int digit = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
    if (digit < 0) break;
    value = (value << 6) | static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((value >> bits) & 0xFF));
    }
  }
  return out;
}

// A folder removed with the object.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("corvane-updater-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// One minisign key pair without a password.
class MinisignKey {
 public:
  // Why no key could be made (the test then skips); empty when there is one.
  std::string unavailable;

  explicit MinisignKey(std::string name = "key") {
    public_file_ = folder_.path() / (name + ".pub");
    secret_file_ = folder_.path() / (name + ".key");
    const std::string command = "minisign -G -W -f -p '" + public_file_.string() + "' -s '" + secret_file_.string() +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) unavailable = "the minisign tool is absent or could not make a key";
  }

  // The public-key file's text and its base64 form (as the build hands it over).
  std::string public_file_text() const { return read_text(public_file_); }
  std::string public_base64() const { return base64_of(public_file_text()); }
  const std::filesystem::path& public_file() const { return public_file_; }

  // Signs `file` (prehashed, or in the legacy form over the bytes) and
  // answers the signature file's text; empty when the tool failed.
  std::string sign(const std::filesystem::path& file, bool legacy = false,
                   const std::string& trusted_comment = "test release") const {
    const auto signature = folder_.path() / (file.filename().string() + (legacy ? ".legacy" : ".prehashed"));
    const std::string command = std::string("minisign -S ") + (legacy ? "-l " : "") + "-s '" + secret_file_.string() +
                                "' -m '" + file.string() + "' -x '" + signature.string() + "' -t '" + trusted_comment +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return read_text(signature);
  }

 private:
  ScratchFolder folder_;
  std::filesystem::path public_file_;
  std::filesystem::path secret_file_;
};

}  // namespace corvane::updater::testing
