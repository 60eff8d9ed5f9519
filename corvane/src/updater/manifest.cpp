// Reading the update server's answer.
#include "corvane/updater/manifest.hpp"

#include <nlohmann/json.hpp>

#include "net/https_client.hpp"

namespace corvane::updater {
namespace {

using Json = nlohmann::json;

// Release notes are shown as they are, as text; very long ones are cut (at
// a character boundary).
constexpr std::size_t kMaxNotes = 16 * 1024;

// text[end] is the first byte to be dropped; while it is a continuation byte, the cut moves back.
// For a three-byte character at 16382 to 16384, the cut moves from 16384 to 16382 and drops that
// character whole.
std::string cut_notes(std::string text) {
  if (text.size() <= kMaxNotes) return text;
  std::size_t end = kMaxNotes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// A value of another type counts as absent: a numeric "notes" is ignored, while a numeric
// "version" makes parse_manifest refuse the answer.
std::optional<std::string> optional_text(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

trovine::Result<UpdateOffer, std::string> parse_manifest(std::string_view json_text, std::string_view platform) {
  // With exceptions off, malformed JSON yields a discarded value, which the object test below
  // refuses too.
  const auto manifest = Json::parse(json_text, nullptr, false);
  if (!manifest.is_object()) return trovine::unexpected(std::string("the update server's answer is not a JSON object"));
  UpdateOffer offer;
  auto version = optional_text(manifest, "version");
  if (!version) return trovine::unexpected(std::string("the update server's answer has no version"));
  auto parsed = parse_version(*version);
  if (!parsed) return trovine::unexpected("the update server's version " + *version + " is not a semantic version");
  offer.version = std::move(*parsed);
  offer.version_text = *version;
  if (auto notes = optional_text(manifest, "notes")) offer.notes = cut_notes(std::move(*notes));
  offer.date = optional_text(manifest, "pub_date");

  // Without "platforms" the address and signature are read from the top level. With it they come
  // from the matching entry alone, and there is no falling back to the top level.
  const Json* download = &manifest;
  if (auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    if (!platforms->is_object()) return trovine::unexpected(std::string("the update server's `platforms` is not an object"));
    auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end() || !entry->is_object()) {
      return trovine::unexpected("the update offers no download for " + std::string(platform));
    }
    download = &*entry;
  }
  auto url = optional_text(*download, "url");
  if (!url) return trovine::unexpected(std::string("the update offers no download address"));
  if (!net::is_https_url(*url)) return trovine::unexpected("the update's download address " + *url + " is not https");
  auto signature = optional_text(*download, "signature");
  if (!signature || signature->empty()) return trovine::unexpected(std::string("the update's download is not signed"));
  offer.url = std::move(*url);
  offer.signature = std::move(*signature);
  // Written again from the parsed value, so spacing and key order can differ from what the server
  // sent.
  offer.raw_json = manifest.dump();
  return offer;
}

}  // namespace corvane::updater
