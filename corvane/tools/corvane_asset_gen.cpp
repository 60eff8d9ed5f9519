// corvane-asset-gen: turns the interface's build output into the embedded
// asset table.
//
//   corvane-asset-gen <built folder> <out.cpp> <out.bin>
//
// Every file below the folder becomes one entry, keyed by "/" + its path
// below the folder, its bytes stored as one Brotli stream (quality 11, 22-bit
// window). The script hashes for the page's content-security policy are
// computed from the same bytes: a global one for every ".js" file, and per
// ".html" page one for each inline script (the bytes between the opening and
// the closing tag, exactly). The bodies go into <out.bin> one after another;
// <out.cpp> pulls that file in with the assembler's .incbin (a couple of MB
// of array literals would cost the compiler far more) and holds the keys,
// offsets, hashes and a perfect-hash slot table over the keys.
//
// Outputs are written only when their bytes change, so an unchanged interface
// compiles nothing again.

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "corvane/shell/asset_provider.hpp"
#include "html_inline_scripts.hpp"

namespace fs = std::filesystem;

namespace {

struct GenFile {
  std::string key;
  std::string bytes;
  std::string stored;  // the Brotli stream
};

struct GenPage {
  std::string key;
  std::vector<std::string> hashes;
};

// Every file, and no folder, holds more than this: the interface is a few MB.
constexpr std::uintmax_t kMaxFileBytes = 256u << 20;

std::optional<std::string> read_file(const fs::path& path, std::string& error) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) {
    error = "couldn't read " + path.string() + ": " + ec.message();
    return std::nullopt;
  }
  if (size > kMaxFileBytes) {
    error = path.string() + " is larger than " + std::to_string(kMaxFileBytes) + " bytes";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) || in.peek() != EOF) {
    error = "couldn't read " + path.string() + " (changed while read?)";
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::string> brotli(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
  std::size_t out_size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &out_size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return std::nullopt;
  }
  out.resize(out_size);
  return out;
}

// "'sha256-" + base64 of the digest + "'".
std::string script_hash(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

std::string cpp_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

// An assembler string (for the .incbin path).
std::string asm_string(std::string_view text) {
  std::string out = "\\\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += "\\\\\\";
    out += c;
  }
  return out + "\\\"";
}

struct GenSlots {
  std::uint64_t seed = 0;
  std::vector<std::uint16_t> slots;
};

// The first seed, over a table of at least twice as many slots as keys, under
// which no two keys share a slot.
std::optional<GenSlots> perfect_hash(const std::vector<GenFile>& files) {
  std::size_t size = 1;
  while (size < files.size() * 2) size <<= 1;
  for (; size <= (std::size_t{1} << 15); size <<= 1) {
    for (std::uint64_t seed = 0; seed < 100000; ++seed) {
      GenSlots out{seed, std::vector<std::uint16_t>(size, corvane::shell::kNoAssetSlot)};
      bool clash = false;
      for (std::size_t i = 0; i < files.size() && !clash; ++i) {
        auto& slot = out.slots[corvane::shell::asset_hash(files[i].key, seed) & (size - 1)];
        if (slot != corvane::shell::kNoAssetSlot) clash = true;
        slot = static_cast<std::uint16_t>(i);
      }
      if (!clash) return out;
    }
  }
  return std::nullopt;
}

bool write_if_changed(const fs::path& path, const std::string& bytes, std::string& error) {
  std::string old_error;
  if (fs::exists(path)) {
    if (auto old = read_file(path, old_error); old && *old == bytes) return true;
  }
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      error = "couldn't write " + tmp.string();
      return false;
    }
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    error = "couldn't write " + path.string() + ": " + ec.message();
    return false;
  }
  return true;
}

std::string generate(const std::vector<GenFile>& files, const std::vector<std::string>& globals,
                     const std::vector<GenPage>& pages, const GenSlots& slots, const fs::path& blob_path,
                     std::string_view blob_digest) {
  std::ostringstream o;
  o << "// Generated by corvane-asset-gen from the interface's build output; do not edit.\n"
    << "// Bodies: " << blob_path.filename().string() << ", sha256 " << blob_digest << "\n"
    << "#include <cstdint>\n\n#include \"corvane/shell/asset_provider.hpp\"\n\n"
    << "__asm__(\".section .rodata.corvane_assets,\\\"a\\\",@progbits\\n\"\n"
    << "        \".balign 16\\n\"\n"
    << "        \".globl corvane_embedded_asset_bodies\\n\"\n"
    << "        \".hidden corvane_embedded_asset_bodies\\n\"\n"
    << "        \".type corvane_embedded_asset_bodies, @object\\n\"\n"
    << "        \"corvane_embedded_asset_bodies:\\n\"\n"
    << "        \".incbin " << asm_string(fs::absolute(blob_path).string()) << "\\n\"\n"
    << "        \".size corvane_embedded_asset_bodies, . - corvane_embedded_asset_bodies\\n\"\n"
    << "        \".previous\\n\");\n\n"
    << "extern \"C\" const std::uint8_t corvane_embedded_asset_bodies[];\n\n"
    << "namespace corvane::shell {\nnamespace {\n\n"
    << "const AssetEntry kAssetEntries[] = {\n";
  std::size_t offset = 0;
  for (const auto& f : files) {
    o << "    {" << cpp_string(f.key) << ", {corvane_embedded_asset_bodies + " << offset << ", " << f.stored.size()
      << "}, " << f.bytes.size() << "u, " << corvane::shell::asset_hash(f.bytes, 0) << "ull},\n";
    offset += f.stored.size();
  }
  o << "};\n\n";
  auto hash_list = [&](const std::string& name, const std::vector<std::string>& hashes) {
    o << "const ScriptHash " << name << "[] = {\n";
    for (const auto& h : hashes) o << "    {" << cpp_string(h) << ", false},\n";
    if (hashes.empty()) o << "    {\"\", false},\n";
    o << "};\n";
  };
  hash_list("kGlobalHashes", globals);
  for (std::size_t i = 0; i < pages.size(); ++i) hash_list("kPageHashes" + std::to_string(i), pages[i].hashes);
  o << "\nconst PageHashes kPages[] = {\n";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    o << "    {" << cpp_string(pages[i].key) << ", kPageHashes" << i << "},\n";
  }
  if (pages.empty()) o << "    {\"\", {}},\n";
  o << "};\n\nconst std::uint16_t kKeySlots[] = {";
  for (std::size_t i = 0; i < slots.slots.size(); ++i) o << (i % 16 ? " " : "\n    ") << slots.slots[i] << ",";
  o << "\n};\n\n}  // namespace\n\n"
    << "const AssetTable& embedded_asset_table() {\n"
    << "  static const AssetTable table{\n"
    << "      kAssetEntries,\n"
    << "      std::span<const ScriptHash>(kGlobalHashes, " << globals.size() << "),\n"
    << "      std::span<const PageHashes>(kPages, " << pages.size() << "),\n"
    << "      " << slots.seed << "u,\n"
    << "      kKeySlots,\n"
    << "  };\n  return table;\n}\n\n}  // namespace corvane::shell\n";
  return o.str();
}

int fail(const std::string& message) {
  std::cerr << "corvane-asset-gen: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return fail("usage: corvane-asset-gen <built folder> <out.cpp> <out.bin>");
  if (sodium_init() < 0) return fail("libsodium didn't initialise");
  const fs::path root = argv[1];
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return fail(root.string() + " isn't a folder");

  std::vector<GenFile> files;
  std::string error;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    auto bytes = read_file(it->path(), error);
    if (!bytes) return fail(error);
    std::string key;
    for (const auto& part : fs::relative(it->path(), root, ec)) key += "/" + part.string();
    files.push_back({std::move(key), std::move(*bytes), {}});
  }
  if (ec) return fail("couldn't list " + root.string() + ": " + ec.message());
  if (files.empty()) return fail(root.string() + " holds no files");
  if (files.size() >= corvane::shell::kNoAssetSlot) return fail("too many files");
  std::sort(files.begin(), files.end(), [](const GenFile& a, const GenFile& b) { return a.key < b.key; });

  std::vector<std::string> globals;
  std::vector<GenPage> pages;
  std::string blob;
  for (auto& f : files) {
    auto stored = brotli(f.bytes);
    if (!stored) return fail("couldn't compress " + f.key);
    f.stored = std::move(*stored);
    blob += f.stored;
    const auto ends_with = [&](std::string_view ext) {
      return f.key.size() >= ext.size() && f.key.compare(f.key.size() - ext.size(), ext.size(), ext) == 0;
    };
    if (ends_with(".js")) globals.push_back(script_hash(f.bytes));
    if (ends_with(".html")) {
      auto scripts = corvane::tools::inline_scripts(f.bytes, error);
      if (!scripts) return fail(f.key + ": " + error);
      GenPage page{f.key, {}};
      for (auto s : *scripts) page.hashes.push_back(script_hash(s));
      if (!page.hashes.empty()) pages.push_back(std::move(page));
    }
  }
  auto slots = perfect_hash(files);
  if (!slots) return fail("found no seed that gives every key a slot of its own");

  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(blob.data()), blob.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);

  const fs::path cpp_path = argv[2];
  const fs::path blob_path = argv[3];
  if (!write_if_changed(blob_path, blob, error)) return fail(error);
  if (!write_if_changed(cpp_path, generate(files, globals, pages, *slots, blob_path, hex), error)) return fail(error);

  std::size_t decoded = 0;
  for (const auto& f : files) decoded += f.bytes.size();
  std::cout << "corvane-asset-gen: " << files.size() << " files, " << decoded << " bytes decoded, " << blob.size()
            << " stored\n";
  return 0;
}
