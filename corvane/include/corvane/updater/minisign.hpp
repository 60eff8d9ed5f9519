#pragma once
// Minisign signatures: Ed25519 over the file's bytes ("Ed") or over their
// BLAKE2b-512 hash ("ED"), with a second signature over the signature and
// its trusted comment. Keys and signatures are read in their file forms, or
// as the standard base64 of those files (as the update server and the build
// hand them over).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "trovine/result.hpp"

namespace corvane::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
  // The key id as the minisign tool prints it: upper-case hex, without
  // leading zeros.
  std::string key_id_text() const;
};

struct Signature {
  bool prehashed = false;  // "ED": the signature is over the BLAKE2b-512 of the bytes
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
  std::string key_id_text() const;
};

// A public-key file, its base64 form, or the bare key line.
trovine::Result<PublicKey, std::string> parse_public_key(std::string_view text);
// A signature file or its base64 form.
trovine::Result<Signature, std::string> parse_signature(std::string_view text);

// Checks `signature` over exactly `data` with `key`: the key ids must be the
// same, the signature and the trusted comment's signature must both hold.
trovine::Result<void, std::string> verify(const PublicKey& key, const Signature& signature, std::string_view data);

// Both read and checked in one go.
trovine::Result<void, std::string> verify_signature(std::string_view public_key_text, std::string_view signature_text,
                                                    std::string_view data);

}  // namespace corvane::updater
