#pragma once
// The inline scripts of an HTML page, for the script hashes of its
// content-security policy. Header-only: the asset generator and its tests
// include it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::tools {

namespace html_detail {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool starts_with_ci(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

}  // namespace html_detail

// The bodies of the inline scripts of an HTML page: every <script> element
// without a src attribute, from the end of its opening tag to "</script".
// Comments and other elements are skipped as plain text; a script tag that
// never closes is an error (the page would be cut).
inline std::optional<std::vector<std::string_view>> inline_scripts(std::string_view html, std::string& error) {
  using html_detail::is_space;
  using html_detail::starts_with_ci;
  std::vector<std::string_view> scripts;
  std::size_t at = 0;
  while (true) {
    if (at >= html.size()) break;
    std::size_t open = std::string_view::npos;
    for (std::size_t i = at; i < html.size(); ++i) {
      if (html[i] == '<' && html.compare(i, 4, "<!--") == 0) {
        const auto end = html.find("-->", i + 4);
        if (end == std::string_view::npos) break;
        i = end + 2;
        continue;
      }
      if (html[i] == '<' && starts_with_ci(html, i + 1, "script") &&
          (i + 7 >= html.size() || is_space(html[i + 7]) || html[i + 7] == '>' || html[i + 7] == '/')) {
        open = i;
        break;
      }
    }
    if (open == std::string_view::npos) break;
    // The opening tag's attributes, quoted values skipped whole.
    std::size_t i = open + 7;
    bool has_src = false;
    while (i < html.size() && html[i] != '>') {
      if (is_space(html[i]) || html[i] == '/') {
        ++i;
        continue;
      }
      const std::size_t name_start = i;
      while (i < html.size() && !is_space(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/') ++i;
      const std::size_t name_len = i - name_start;
      if (name_len == 3 && starts_with_ci(html, name_start, "src")) has_src = true;
      while (i < html.size() && is_space(html[i])) ++i;
      if (i < html.size() && html[i] == '=') {
        ++i;
        while (i < html.size() && is_space(html[i])) ++i;
        if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
          const auto close = html.find(html[i], i + 1);
          if (close == std::string_view::npos) {
            error = "unterminated attribute value in a script tag";
            return std::nullopt;
          }
          i = close + 1;
        } else {
          while (i < html.size() && !is_space(html[i]) && html[i] != '>') ++i;
        }
      }
    }
    if (i >= html.size()) {
      error = "unterminated script tag";
      return std::nullopt;
    }
    const std::size_t body = i + 1;
    std::size_t close = body;
    while (true) {
      close = html.find("</", close);
      if (close == std::string_view::npos) {
        error = "a script element without its closing tag";
        return std::nullopt;
      }
      if (starts_with_ci(html, close + 2, "script")) break;
      close += 2;
    }
    if (!has_src) scripts.push_back(html.substr(body, close - body));
    at = close + 8;
    if (at > html.size()) at = html.size();
  }
  return scripts;
}

}  // namespace corvane::tools
