#pragma once
// The update server's answer: which version it offers, where its download
// lies and the download's signature, either as top-level members or under
// `platforms["<target>-<arch>"]`, with optional release notes and date.

#include <optional>
#include <string>
#include <string_view>

#include "corvane/updater/version.hpp"
#include "trovine/result.hpp"

namespace corvane::updater {

struct UpdateOffer {
  ReleaseVersion version;
  std::string version_text;          // as the server wrote it
  std::optional<std::string> notes;  // plain text, as the server wrote it
  std::optional<std::string> date;   // `pub_date`, as the server wrote it
  std::string url;                   // an https address
  std::string signature;             // minisign signature text or its base64 form
  std::string raw_json;              // the whole answer
};

// Reads the answer for the platform key `platform` ("linux-x86_64"). Fails
// on anything but a JSON object with a semantic `version`, an https `url`
// and a non-empty `signature`.
trovine::Result<UpdateOffer, std::string> parse_manifest(std::string_view json_text, std::string_view platform);

}  // namespace corvane::updater
