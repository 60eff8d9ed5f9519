#pragma once
// How the shell answers the web view's requests for its own origin: the key a
// path stands for (with the fallbacks), the content type and, for pages, the
// content-security policy completed with the page's script hashes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::shell {

class AssetSource;

struct ServedAsset {
  std::string key;  // the key that answered (after the fallbacks)
  std::vector<std::uint8_t> body;
  std::string content_type;
  std::optional<std::string> csp;  // pages only
};

// The key a request path gives: its non-empty segments joined by "/" with one
// "/" in front; an empty path stands for "/index.html". None for a path with
// a "." or ".." segment or a NUL byte.
std::optional<std::string> key_for_path(std::string_view path);

// The content type: from the body's signature (PNG, WOFF, WOFF2), else from
// the key's extension; "application/octet-stream" when neither tells.
std::string content_type_for(std::string_view key, std::span<const std::uint8_t> body);

// The policy with a `script-src` of 'self' and the page's hashes (global ones
// first) added.
std::string page_policy(std::string_view configured, const std::vector<std::string>& hashes);

// The answer to a request path: the key, then key + ".html", key +
// "/index.html", then "/index.html"; none when nothing answers.
std::optional<ServedAsset> serve_asset(const AssetSource& assets, std::string_view path,
                                       std::string_view configured_policy);

}  // namespace corvane::shell
