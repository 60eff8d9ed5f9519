// Answers the web view's requests for the app's own origin from the page's
// files.
#include "corvane/gui/asset_serving.hpp"

#include <array>
#include <cstring>

#include "corvane/gui/shell_context.hpp"

namespace corvane::shell {
namespace {

bool starts_with_bytes(std::span<const std::uint8_t> body, std::string_view signature) {
  // The size test runs first, so memcmp never reads past the end of a body shorter than the
  // signature.
  return body.size() >= signature.size() && std::memcmp(body.data(), signature.data(), signature.size()) == 0;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

// Splits the path at slashes and joins the pieces again, so empty segments vanish: "/a//b/" gives
// "/a/b". One "." or ".." segment or one NUL byte refuses the whole path. An empty path or "/"
// becomes "/index.html".
std::optional<std::string> key_for_path(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == ".." || segment.find('\0') != std::string_view::npos) return std::nullopt;
    if (!segment.empty()) key.append("/").append(segment);
    start = end + 1;
  }
  if (key.empty()) key = "/index.html";
  return key;
}

// The body's leading bytes win over the key's extension, so a PNG stored as "/logo.js" is still
// "image/png". The extension table decides only when no signature matches.
std::string content_type_for(std::string_view key, std::span<const std::uint8_t> body) {
  static constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";
  if (starts_with_bytes(body, kPng)) return "image/png";
  if (starts_with_bytes(body, "wOFF") || starts_with_bytes(body, "wOF2")) return "application/font-woff";
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kByExtension{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".woff2", "font/woff2"},
  }};
  for (const auto& [extension, type] : kByExtension) {
    if (ends_with(key, extension)) return std::string(type);
  }
  return "application/octet-stream";
}

// Trailing blanks and semicolons go first, so the join has exactly one separator: "img-src 'self';
// " with hash h gives "img-src 'self'; script-src 'self' h". An empty policy gives the script-src
// part alone.
std::string page_policy(std::string_view configured, const std::vector<std::string>& hashes) {
  std::string policy(configured);
  while (!policy.empty() && (policy.back() == ' ' || policy.back() == ';')) policy.pop_back();
  if (!policy.empty()) policy.append("; ");
  policy.append("script-src 'self'");
  for (const auto& hash : hashes) policy.append(" ").append(hash);
  return policy;
}

std::optional<ServedAsset> serve_asset(const AssetSource& assets, std::string_view path,
                                       std::string_view configured_policy) {
  auto key = key_for_path(path);
  if (!key) return std::nullopt;
  // For "/help" the tries are "/help", "/help.html", "/help/index.html", then "/index.html", and
  // the first hit wins. The last one also answers unknown paths.
  const std::array<std::string, 4> candidates{*key, *key + ".html", *key + "/index.html", "/index.html"};
  for (const auto& candidate : candidates) {
    auto body = assets.get(candidate);
    if (!body) continue;
    ServedAsset served;
    served.key = candidate;
    served.content_type = content_type_for(candidate, *body);
    // The hashes are looked up under the key that was found, not the one asked for.
    if (ends_with(candidate, ".html")) served.csp = page_policy(configured_policy, assets.page_hashes(candidate));
    served.body = std::move(*body);
    return served;
  }
  return std::nullopt;
}

}  // namespace corvane::shell
