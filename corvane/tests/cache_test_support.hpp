#pragma once
// Scratch folders and raw cache files for the cache and job tests.

#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace corvane::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-cache-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ec;
    // Give back write access that a test took away, so everything goes.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory() && !it->is_symlink()) ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(path_.c_str(), 0755);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One zstd frame of `text`, its content size declared in the header.
inline std::string zstd_frame(std::string_view text) {
  std::string frame(ZSTD_compressBound(text.size()), '\0');
  const std::size_t n = ZSTD_compress(frame.data(), frame.size(), text.data(), text.size(), 3);
  frame.resize(ZSTD_isError(n) ? 0 : n);
  return frame;
}

// One zstd frame of `text` written as a stream, with no content size declared
// (and its content checksum).
inline std::string zstd_stream_frame(std::string_view text) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 0);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  std::string out;
  std::string staging(ZSTD_CStreamOutSize(), '\0');
  ZSTD_inBuffer in{text.data(), text.size(), 0};
  for (;;) {
    ZSTD_outBuffer o{staging.data(), staging.size(), 0};
    const std::size_t left = ZSTD_compressStream2(cctx, &o, &in, ZSTD_e_end);
    out.append(staging.data(), o.pos);
    if (ZSTD_isError(left) || left == 0) break;
  }
  ZSTD_freeCCtx(cctx);
  return out;
}

// One zstd frame of `text` with its content checksum, as cache entries hold
// their record.
inline std::string zstd_checksummed_frame(std::string_view text) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  std::string frame(ZSTD_compressBound(text.size()), '\0');
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 3);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  const std::size_t n = ZSTD_compress2(cctx, frame.data(), frame.size(), text.data(), text.size());
  ZSTD_freeCCtx(cctx);
  frame.resize(ZSTD_isError(n) ? 0 : n);
  return frame;
}

// The bytes after the skippable frames at their start.
inline std::string_view after_skippable_frames(std::string_view bytes) {
  const auto word = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
  };
  while (bytes.size() >= 8 && (word(0) & 0xFFFFFFF0u) == 0x184D2A50u) {
    bytes.remove_prefix(std::min<std::size_t>(bytes.size(), 8 + std::size_t{word(4)}));
  }
  return bytes;
}

// What a decompressor makes of the bytes: the content of their one frame,
// skippable frames passed over.
inline std::string zstd_text(std::string_view bytes) {
  const std::string_view frame = after_skippable_frames(bytes);
  const unsigned long long size = ZSTD_getFrameContentSize(frame.data(), frame.size());
  if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN) return {};
  std::string text(size, '\0');
  const std::size_t n = ZSTD_decompress(text.data(), text.size(), bytes.data(), bytes.size());
  if (ZSTD_isError(n)) return {};
  text.resize(n);
  return text;
}

// A cache entry written by hand, as the layout has it: the preamble in a
// skippable frame ("CVMC", version 1, the id's length, the file size, the
// header hash, the id), then `frame`.
inline std::string cache_entry(std::string_view id, std::uint64_t file_size, const std::array<std::uint8_t, 32>& hash,
                               std::string_view frame) {
  std::string out;
  const auto le = [&](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  le(0x184D2A5E, 4);
  le(48 + id.size(), 4);
  out.append("CVMC");
  le(1, 2);
  le(id.size(), 2);
  le(file_size, 8);
  out.append(reinterpret_cast<const char*>(hash.data()), hash.size());
  out.append(id);
  out.append(frame);
  return out;
}

}  // namespace corvane::testing
