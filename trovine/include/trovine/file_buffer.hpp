#pragma once
// A whole file's bytes, for a process that reads one replay and parses it.
// A large regular file is mapped read-only from the page cache, all its pages
// entered up front, so its bytes are neither copied nor given fresh zeroed
// pages. Where it can't be mapped, its bytes are read into a block mapped at a
// huge-page boundary and advised for huge pages: bringing a few megabytes in
// then costs one page fault per 2 MiB instead of one per 4 KiB, and on a
// virtual machine those faults are most of what a short run spends on its
// input. Errors and the size cap are those of read_file_bytes.
//
// The mapping is the file itself, not a copy: bytes another process writes
// into the file meanwhile show through (every read is bounded by the buffer's
// size, fixed when it was mapped, so such bytes can make a parse fail or come
// out otherwise but never read outside the mapping), and a file cut short
// raises SIGBUS at the first page past its new end. A process holding a
// mapped buffer decides what that signal does (the command-line tool reports
// a read error).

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
  // Whether the bytes are the file's own mapping or sit in a mapped block
  // (else on the heap: a small file, one whose size isn't known up front, or
  // a system that refused both).
  bool mapped() const noexcept { return file_ != nullptr || block_ != nullptr; }
  // Whether they are the file's own mapping.
  bool file_mapped() const noexcept { return file_ != nullptr; }

 private:
  friend Result<FileBuffer, std::string> read_file_buffer(const std::string& path);

  const std::uint8_t* file_ = nullptr;  // the file's mapping, size_ bytes
  std::byte* block_ = nullptr;
  std::size_t block_size_ = 0;
  std::size_t size_ = 0;
  std::vector<std::uint8_t> heap_;
};

Result<FileBuffer, std::string> read_file_buffer(const std::string& path);

}  // namespace trovine
