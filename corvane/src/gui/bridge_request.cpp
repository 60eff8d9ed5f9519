// Checks and reads the page's bridge messages.
#include "corvane/gui/bridge_request.hpp"

#include <sys/random.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <random>

namespace corvane::shell {

// The character after the origin must be a slash or nothing, so a longer host name that merely
// begins with the origin's text does not match.
bool is_app_uri(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  auto rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/';
}

// Checks the page's address, the size and the secret before any JSON is parsed. The length test
// against the token also keeps the index of the blank within the message.
trovine::Result<BridgeRequest, std::string> read_bridge_request(std::string_view message, std::string_view token,
                                                                std::string_view page_uri) {
  if (!is_app_uri(page_uri)) return trovine::unexpected(std::string(kForeignSenderText));
  if (message.size() > kMaxBridgeMessageBytes) return trovine::unexpected(std::string("the request is too large"));
  // The secret, a blank, then the request.
  if (token.empty() || message.size() <= token.size() || message.substr(0, token.size()) != token ||
      message[token.size()] != ' ') {
    return trovine::unexpected(std::string(kForeignSenderText));
  }
  // With exceptions off, bad JSON comes back as a discarded value, which is_object() also refuses.
  auto root = nlohmann::json::parse(message.substr(token.size() + 1), nullptr, false);
  if (!root.is_object()) return trovine::unexpected(std::string("malformed request"));
  auto cmd = root.find("cmd");
  if (cmd == root.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty() ||
      cmd->get_ref<const std::string&>().size() > 256) {
    return trovine::unexpected(std::string("malformed request: no command name"));
  }
  // Missing or null args leave the "{}" set here, so args_json is an object's text in every
  // accepted request.
  BridgeRequest request{cmd->get<std::string>(), "{}"};
  if (auto args = root.find("args"); args != root.end() && !args->is_null()) {
    if (!args->is_object()) {
      return trovine::unexpected("invalid args for command " + request.command + ": expected an object");
    }
    request.args_json = args->dump();
  }
  return request;
}

// Gathers 16 random bytes, continuing after short reads and interrupted calls, and writes each as
// two hex digits, 32 characters in all. The text therefore has no blank and no quote, which the
// message format and the channel script's string literal rely on.
std::string new_bridge_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // No system call: the library's own source of the system's randomness.
      std::random_device device;
      for (; got < sizeof bytes; ++got) bytes[got] = static_cast<unsigned char>(device());
    }
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    // The high half comes first: byte 0xA7 gives "a7".
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 15]);
  }
  return token;
}

}  // namespace corvane::shell
