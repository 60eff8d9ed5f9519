#pragma once
// A whole file's bytes in a block of their own, for a process that reads one
// replay and parses it. The block is mapped at a huge-page boundary and
// advised for huge pages: bringing a few megabytes in then costs one page
// fault per 2 MiB instead of one per 4 KiB, and on a virtual machine those
// faults are most of what a short run spends on its input. Errors and the
// size cap are those of read_file_bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "trovine/result.hpp"

namespace trovine {

class FileBuffer {
 public:
  FileBuffer() = default;
  FileBuffer(FileBuffer&& other) noexcept;
  FileBuffer& operator=(FileBuffer&& other) noexcept;
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;
  ~FileBuffer();

  std::span<const std::uint8_t> bytes() const noexcept;
  // Whether the bytes sit in a mapped block (else on the heap: a small file,
  // one whose size isn't known up front, or a system that refused the block).
  bool mapped() const noexcept { return block_ != nullptr; }

 private:
  friend Result<FileBuffer, std::string> read_file_buffer(const std::string& path);

  std::byte* block_ = nullptr;
  std::size_t block_size_ = 0;
  std::size_t size_ = 0;
  std::vector<std::uint8_t> heap_;
};

Result<FileBuffer, std::string> read_file_buffer(const std::string& path);

}  // namespace trovine
