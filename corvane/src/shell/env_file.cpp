/*
 * Sets environment variables from a .env file, skipping names the target already has a value for.
 * load_env_file lists the folders, and load_env_file_from takes the first file that read_env_file
 * accepts. apply_env_text cuts the text before the first unreadable line and hands it to
 * EnvTextReader, which applies each assignment through EnvTarget as soon as it is parsed, so later
 * lines can refer to earlier ones. A faulty line ends the reading, but what was set before it
 * stays.
 */
#include "shell/env_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>
#include <algorithm>
#include <cstdint>
#include <span>

#include "corvane/platform/files.hpp"
#include "shell/text_utf8.hpp"
#include "trovine/parse_error.hpp"
#include "trovine/text_encoding.hpp"

namespace corvane::shell {
namespace {

// A ".env" file is a few lines; anything larger is not one.
constexpr std::size_t kMaxEnvFileBytes = 1 << 20;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Reads one environment-file text; every member function that can fail
// returns false and leaves `pos_` where the fault is.
class EnvTextReader {
 public:
  EnvTextReader(std::string_view text, const EnvTarget& target) : text_(text), target_(target) {}

  // Each pass handles a line end, a comment or one assignment. A failed assignment ends the loop,
  // since the position is then inside a faulty line; the variables applied so far stay set.
  EnvTextOutcome run() {
    EnvTextOutcome outcome;
    while (true) {
      while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
      if (pos_ >= text_.size()) break;
      const char c = text_[pos_];
      if (c == '\n' || c == '\r') {
        ++pos_;
        continue;
      }
      if (c == '#') {
        skip_to_line_end();
        continue;
      }
      std::string name;
      std::string value;
      if (!read_assignment(name, value)) {
        outcome.stopped_early = true;
        break;
      }
      // A name that already has a value is skipped, so the environment wins over the file, and of
      // "A=1" and a later "A=2" the first wins. Skipped names don't count as applied.
      if (env_name_refused(name) || target_.get(name)) continue;
      target_.set(name, value);
      ++outcome.applied;
    }
    return outcome;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  // A carriage return ends a line too, so a CR LF pair reads as a line end followed by an empty
  // line.
  bool at_line_end() const { return at_end() || peek() == '\n' || peek() == '\r'; }
  void skip_blanks() {
    while (!at_end() && is_blank(peek())) ++pos_;
  }
  void skip_to_line_end() {
    while (!at_line_end()) ++pos_;
  }

  std::string read_name() {
    std::string name;
    if (at_end() || !is_name_start(peek())) return name;
    while (!at_end() && is_name_char(peek())) name += text_[pos_++];
    return name;
  }

  bool read_assignment(std::string& name, std::string& value) {
    name = read_name();
    // "export" is a keyword only before a blank: "export A=1" sets A, while "export=1" sets a
    // variable named export.
    if (name == "export" && !at_end() && is_blank(peek())) {
      skip_blanks();
      name = read_name();
    }
    if (name.empty()) return false;
    skip_blanks();
    if (at_end() || peek() != '=') return false;
    ++pos_;
    skip_blanks();
    if (!at_end() && peek() == '\'') {
      if (!read_single_quoted(value)) return false;
    } else if (!at_end() && peek() == '"') {
      if (!read_double_quoted(value)) return false;
    } else {
      return read_bare(value);
    }
    // After a quoted value only blanks and a comment may follow.
    skip_blanks();
    if (!at_end() && peek() == '#') skip_to_line_end();
    return at_line_end();
  }

  bool read_single_quoted(std::string& value) {
    ++pos_;
    // Everything up to the next quote is taken as it is, line breaks, backslashes and '$'
    // included.
    const std::size_t close = text_.find('\'', pos_);
    if (close == std::string_view::npos) return false;
    value.assign(text_.substr(pos_, close - pos_));
    pos_ = close + 1;
    return true;
  }

  bool read_double_quoted(std::string& value) {
    ++pos_;
    while (!at_end()) {
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      // A backslash that is the last byte of the text isn't an escape; it is added below, and the
      // loop then ends without a closing quote.
      if (c == '\\' && pos_ + 1 < text_.size()) {
        const char next = text_[pos_ + 1];
        pos_ += 2;
        switch (next) {
          case 'n': value += '\n'; break;
          case 't': value += '\t'; break;
          case 'r': value += '\r'; break;
          case '"': case '\\': case '$': value += next; break;
          default: value += '\\'; value += next; break;
        }
        continue;
      }
      if (c == '$') {
        if (!read_reference(value)) return false;
        continue;
      }
      value += c;
      ++pos_;
    }
    return false;  // no closing quote
  }

  bool read_bare(std::string& value) {
    while (!at_line_end()) {
      const char c = peek();
      // A '#' after a blank (or at the start) begins a comment.
      if (c == '#' && (value.empty() || is_blank(value.back()))) {
        skip_to_line_end();
        break;
      }
      if (c == '$') {
        if (!read_reference(value)) return false;
        continue;
      }
      value += c;
      ++pos_;
    }
    while (!value.empty() && is_blank(value.back())) value.pop_back();
    return true;
  }

  // At a '$': a reference $NAME or ${NAME}, replaced by the variable's value
  // (empty when unset); a '$' that starts neither stays as it is.
  bool read_reference(std::string& value) {
    ++pos_;
    if (!at_end() && peek() == '{') {
      ++pos_;
      const std::string name = read_name();
      // Only a plain name fits between the braces: "${A" or "${A:-x}" fails and ends the reading
      // of the file.
      if (name.empty() || at_end() || peek() != '}') return false;
      ++pos_;
      value += target_.get(name).value_or("");
      return true;
    }
    const std::string name = read_name();
    if (name.empty()) {
      value += '$';
      return true;
    }
    value += target_.get(name).value_or("");
    return true;
  }

  std::string_view text_;
  const EnvTarget& target_;
  std::size_t pos_ = 0;
};

// The text up to the start of the line that holds the first byte that is not
// UTF-8 (or a NUL, which no variable can hold); whether anything was cut.
std::string_view readable_prefix(std::string_view text, bool& cut) {
  std::size_t bad = text.find('\0');
  trovine::Utf8Report report;
  if (!trovine::validate_utf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), report)) {
    // Takes the earlier of the NUL and the bad UTF-8; npos, the largest value, loses to a real
    // position.
    bad = std::min(bad, report.valid_up_to);
  }
  cut = bad != std::string_view::npos;
  if (!cut) return text;
  // In "A=1", a line feed, "B=" and a bad byte at 6, the last line feed before it is at 3, so the
  // first four bytes are kept. At 0 nothing comes before it, and bad - 1 would wrap around.
  const std::size_t line_end = bad == 0 ? std::string_view::npos : text.rfind('\n', bad - 1);
  return line_end == std::string_view::npos ? text.substr(0, 0) : text.substr(0, line_end + 1);
}

std::optional<std::filesystem::path> executable_folder() {
  std::array<char, 4096> buffer{};
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  // readlink cuts a long path silently, so a result that fills the buffer may be incomplete and
  // counts as a failure.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size() - 1) return std::nullopt;
  return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length))).parent_path();
}

// Absent lets the search go on to the next folder; Refused ends it.
enum class EnvFileCheck { Absent, Refused, Read };

// Opens `<folder>/.env` without following a link, and reads it when it is a
// regular file of this user that neither group nor others may write.
EnvFileCheck read_env_file(const std::filesystem::path& folder, std::string& text) {
  const std::filesystem::path path = folder / ".env";
  // O_NONBLOCK keeps the open from waiting on a FIFO named .env. O_NOFOLLOW makes a link fail with
  // ELOOP, which counts as Refused.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) return errno == ENOENT || errno == ENOTDIR ? EnvFileCheck::Absent : EnvFileCheck::Refused;
  struct stat info {};
  // Asks about the open descriptor, not the path, so the checks hold for the very file that is
  // read.
  if (::fstat(fd.get(), &info) != 0) return EnvFileCheck::Refused;
  if (S_ISDIR(info.st_mode)) return EnvFileCheck::Absent;  // a folder named .env doesn't count
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
      static_cast<std::uint64_t>(info.st_size) > kMaxEnvFileBytes) {
    return EnvFileCheck::Refused;
  }
  text.clear();
  std::array<char, 8192> buffer{};
  // The size is checked again while reading, as the file can grow after fstat. Exactly 1048576
  // bytes still pass, because the loop runs once more and sees the end.
  while (text.size() <= kMaxEnvFileBytes) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return EnvFileCheck::Refused;
    }
    if (got == 0) return EnvFileCheck::Read;
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return EnvFileCheck::Refused;
}

}  // namespace

EnvTarget process_env_target() {
  return EnvTarget{
      [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        // A value that isn't UTF-8 counts as unset, so the setter below has to be able to
        // overwrite it.
        if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
        return std::string(value);
      },
      [](const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); },
  };
}

bool env_name_refused(std::string_view name) {
  // Compared in upper case, so "http_proxy" is refused like "HTTP_PROXY".
  const std::string upper = upper_ascii(name);
  const auto starts = [&](std::string_view prefix) { return upper.rfind(prefix, 0) == 0; };
  const auto ends = [&](std::string_view suffix) {
    return upper.size() >= suffix.size() && upper.compare(upper.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  // Proxies (HTTP_PROXY, HTTPS_PROXY, ALL_PROXY, NO_PROXY, ...).
  if (ends("_PROXY") || upper == "PROXY") return true;
  // Certificate stores and TLS switches (SSL_CERT_FILE, SSL_CERT_DIR,
  // SSL_VERIFY, CURL_CA_BUNDLE, ...), and the dynamic loader.
  if (starts("SSL") || starts("CURL_") || starts("TLS") || starts("LD_") || starts("GIO_")) return true;
  return upper == "REQUESTS_CA_BUNDLE" || upper == "NODE_EXTRA_CA_CERTS" || upper == "OPENSSL_CONF";
}

EnvTextOutcome apply_env_text(std::string_view text, const EnvTarget& target) {
  // A UTF-8 byte order mark would otherwise stand where the first name has to start.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  bool cut = false;
  const std::string_view readable = readable_prefix(text, cut);
  EnvTextOutcome outcome = EnvTextReader(readable, target).run();
  outcome.stopped_early = outcome.stopped_early || cut;
  return outcome;
}

std::optional<std::filesystem::path> load_env_file_from(std::span<const std::filesystem::path> folders,
                                                        const EnvTarget& target) {
  for (const auto& folder : folders) {
    std::string text;
    switch (read_env_file(folder, text)) {
      case EnvFileCheck::Absent:
        continue;
      case EnvFileCheck::Refused:
        return std::nullopt;
      case EnvFileCheck::Read:
        // The outcome is dropped, so the path is returned even when the reading stopped early.
        apply_env_text(text, target);
        return folder / ".env";
    }
  }
  return std::nullopt;
}

void load_env_file() {
  // The configuration folder comes before the program's own, so its file wins when both have one.
  // setenv must not run beside getenv in other threads, so this call belongs before threads start.
  std::vector<std::filesystem::path> folders;
  if (auto config = platform::app_config_dir()) folders.push_back(*config);
  if (auto exe = executable_folder()) folders.push_back(*exe);
  load_env_file_from(folders, process_env_target());
}

}  // namespace corvane::shell
