// Reading and checking minisign keys and signatures with libsodium.
#include "corvane/updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace corvane::updater {
namespace {

// This prefix ends at the colon, but kTrusted includes its blank: parse_signature takes the
// comment from right after it, and one byte more or less would break the global signature check in
// verify.
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// sodium_init returns 1 when the library was already initialised, so only a negative result is a
// failure. The static runs it once, even with several threads.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Strict standard base64 (padding required); `ignore` lists characters
// skipped anywhere in the text.
std::optional<std::vector<std::uint8_t>> base64(std::string_view text, const char* ignore = nullptr) {
  if (!sodium_ready()) return std::nullopt;
  // Three bytes for each full group of four characters, plus three for a partial one. A
  // 56-character key line reserves 45 bytes and is then trimmed to its 42.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium can succeed after decoding only the front of the text, so the
  // pointer must also have reached the end.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), ignore, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The returned views point into `text`, which must outlive them. Empty lines at the end are
// dropped but those in between are kept, so the callers' exact line counts tolerate trailing
// newlines and nothing else.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// The file text: as given, or decoded from its base64 form.
std::optional<std::string> file_text(std::string_view text) {
  // The prefix tells the two forms apart, since base64 has no colon. The decoded form must start
  // with the same prefix.
  if (text.starts_with(kUntrusted)) return std::string(text);
  auto decoded = base64(text, " \t\r\n");
  if (!decoded) return std::nullopt;
  // Built in place: GCC 12 misreads a moved short string as an overrun.
  std::optional<std::string> out(std::in_place, decoded->begin(), decoded->end());
  if (!out->starts_with(kUntrusted)) return std::nullopt;
  return out;
}

std::string id_text(const std::array<std::uint8_t, 8>& id) {
  // Printed as the little-endian number it is, without leading zeros, the way
  // the signing tool prints it in a key's comment.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Highest byte first: the bytes EF CD AB followed by five zeros give 0000000000ABCDEF, returned
  // as ABCDEF.
  for (int i = 7; i >= 0; --i) {
    out.push_back(kHex[id[i] >> 4]);
    out.push_back(kHex[id[i] & 15]);
  }
  const std::size_t first = out.find_first_not_of('0');
  return first == std::string::npos ? std::string("0") : out.substr(first);
}

trovine::Result<PublicKey, std::string> key_from_line(std::string_view line) {
  auto bytes = base64(line);
  // The 42 bytes are the two-letter algorithm mark "Ed", the 8-byte key id and the 32-byte Ed25519
  // key, which fixes the copy offsets 2 and 10 below.
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return trovine::unexpected(std::string("the update key is not a minisign public key"));
  }
  PublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

}  // namespace

std::string PublicKey::key_id_text() const { return id_text(key_id); }
std::string Signature::key_id_text() const { return id_text(key_id); }

trovine::Result<PublicKey, std::string> parse_public_key(std::string_view text) {
  if (!text.starts_with(kUntrusted)) {
    // A bare key line is tried first, with no whitespace allowed around it. A whole key file in
    // base64 fails that attempt and is decoded by file_text below.
    if (auto key = key_from_line(text)) return key;
  }
  auto file = file_text(text);
  if (!file) return trovine::unexpected(std::string("the update key is not a minisign public key"));
  auto parts = lines(*file);
  if (parts.size() != 2) return trovine::unexpected(std::string("the update key is not a minisign public key"));
  return key_from_line(parts[1]);
}

trovine::Result<Signature, std::string> parse_signature(std::string_view text) {
  const auto refused = [] { return trovine::unexpected(std::string("the signature is not a minisign signature")); };
  auto file = file_text(text);
  if (!file) return refused();
  auto parts = lines(*file);
  // Four lines in fixed order: untrusted comment, signature, trusted comment, global signature.
  if (parts.size() != 4 || !parts[2].starts_with(kTrusted)) return refused();
  auto signature = base64(parts[1]);
  auto global = base64(parts[3]);
  // The signature line holds 2 bytes of algorithm, 8 of key id and 64 of signature, 74 in all; the
  // global one is a plain 64-byte signature. The fixed-size copies below depend on these lengths.
  if (!signature || signature->size() != 74 || !global || global->size() != 64) return refused();
  Signature out;
  const char a = static_cast<char>((*signature)[0]);
  const char b = static_cast<char>((*signature)[1]);
  if (a != 'E' || (b != 'd' && b != 'D')) {
    return trovine::unexpected(std::string("the signature's algorithm is not one this program knows"));
  }
  // "ED" means the signature covers a hash of the data, "Ed" the data itself; verify picks its
  // branch by this flag.
  out.prehashed = b == 'D';
  std::memcpy(out.key_id.data(), signature->data() + 2, 8);
  std::memcpy(out.signature.data(), signature->data() + 10, 64);
  out.trusted_comment = std::string(parts[2].substr(kTrusted.size()));
  std::memcpy(out.global_signature.data(), global->data(), 64);
  return out;
}

trovine::Result<void, std::string> verify(const PublicKey& key, const Signature& signature, std::string_view data) {
  if (!sodium_ready()) return trovine::unexpected(std::string("the signature check couldn't start"));
  // The id comparison gives a clearer message for a wrong key; it proves nothing about the data,
  // which the two signature checks below do.
  if (signature.key_id != key.key_id) {
    return trovine::unexpected("the update is signed with key " + signature.key_id_text() +
                               ", not with this program's key " + key.key_id_text());
  }
  int checked = -1;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  if (signature.prehashed) {
    // The hash is unkeyed BLAKE2b at its full 64 bytes. The length is part of the algorithm's
    // input, so another buffer size would give a different hash and make prehashed signatures
    // fail.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, bytes, data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature.signature.data(), hash, sizeof hash, key.key.data());
  } else {
    checked = crypto_sign_verify_detached(signature.signature.data(), bytes, data.size(), key.key.data());
  }
  if (checked != 0) return trovine::unexpected(std::string("the update's signature doesn't match its download"));
  // The global signature covers the 64 signature bytes followed by the trusted comment. Without
  // this second check the comment could be altered while the data signature still matched.
  std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) !=
      0) {
    return trovine::unexpected(std::string("the signature's trusted comment doesn't match its signature"));
  }
  return {};
}

// Does everything from the texts in one call. Updater::install calls the parsers and verify
// separately instead, so that a malformed key or signature is refused before the download.
trovine::Result<void, std::string> verify_signature(std::string_view public_key_text, std::string_view signature_text,
                                                    std::string_view data) {
  auto key = parse_public_key(public_key_text);
  if (!key) return trovine::unexpected(key.error());
  auto signature = parse_signature(signature_text);
  if (!signature) return trovine::unexpected(signature.error());
  return verify(*key, *signature, data);
}

}  // namespace corvane::updater
