// The minidump layout: little-endian records at 4-byte packing, every offset
// (RVA) counted from the start of the file.
#include "crash/minidump_writer.hpp"

#include <cpuid.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

// Builds a crash dump of a Linux x86-64 process from threads, modules and registers supplied by
// the caller, and holds helpers that gather such data. The gathering side parses the text of a
// maps file, reads the target's memory by pid and fills Module entries that point into that text.
// write_minidump then works in two passes: it computes the offset of each record, then emits the
// records through Emitter in the same order. Both passes must agree on sizes, and a final offset
// check fails the dump if they do not.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "minidumps are little-endian");

namespace corvane::crash::minidump {
namespace {

constexpr std::uint32_t kSignature = 0x504d444d;  // "MDMP"
constexpr std::uint32_t kVersion = 0xa793;
constexpr std::uint32_t kThreadListStream = 3;
constexpr std::uint32_t kModuleListStream = 4;
constexpr std::uint32_t kMemoryListStream = 5;
constexpr std::uint32_t kExceptionStream = 6;
constexpr std::uint32_t kSystemInfoStream = 7;
constexpr std::uint32_t kLinuxMapsStream = 0x47670009;
constexpr std::uint32_t kStreamCount = 6;
constexpr std::uint32_t kCodeViewElf = 0x4c457042;  // "BpEL"
constexpr std::uint16_t kArchitectureAmd64 = 9;
constexpr std::uint32_t kPlatformLinux = 0x8201;

// Bytes that write_minidump emits for the matching record; a field added there must be counted
// here, or later offsets shift. A module, for example, is 8 + 4 * 4 + 52 + 8 + 8 + 16 = 108.
constexpr std::uint32_t kHeaderSize = 32;
constexpr std::uint32_t kDirectoryEntrySize = 12;
constexpr std::uint32_t kSystemInfoSize = 56;
constexpr std::uint32_t kThreadSize = 48;
constexpr std::uint32_t kModuleSize = 108;
constexpr std::uint32_t kExceptionSize = 168;
constexpr std::uint32_t kMemoryDescriptorSize = 16;

// Context record offsets.
constexpr std::size_t kCtxFlags = 0x30, kCtxMxCsr = 0x34, kCtxSegCs = 0x38, kCtxEFlags = 0x44, kCtxRax = 0x78,
                      kCtxRsp = 0x98, kCtxRip = 0xf8, kCtxFltSave = 0x100;
constexpr std::uint32_t kContextAmd64 = 0x00100000, kContextControl = 1, kContextInteger = 2,
                        kContextSegments = 4, kContextFloatingPoint = 8;

// Rounds up to a multiple of to, which must not be zero: align_up(10, 4) is 12, and align_up(12,
// 4) stays 12.
constexpr std::uint64_t align_up(std::uint64_t value, std::uint64_t to) { return (value + to - 1) / to * to; }

template <typename T>
void put(std::uint8_t* at, T value) noexcept {
  std::memcpy(at, &value, sizeof value);
}

// UTF-16 length of a UTF-8 path (invalid bytes count as one replacement
// character each), and the decoding itself.
struct Utf8Reader {
  const unsigned char* p;
  const unsigned char* end;
  // The next code point, or U+FFFD for a bad sequence.
  std::uint32_t next() noexcept {
    unsigned c = *p++;
    if (c < 0x80) return c;
    int extra = c >= 0xf0 && c < 0xf5 ? 3 : c >= 0xe0 ? 2 : c >= 0xc2 && c < 0xe0 ? 1 : -1;
    // p has moved past the lead byte alone at this point, so after a broken or cut-off sequence
    // decoding resumes with the byte that follows it.
    if (extra < 0 || end - p < extra) return 0xfffd;
    // The mask keeps the payload bits of the lead byte. For 0xc3 0xa9, extra is 1 and the mask
    // 0x1f, so 3 << 6 | 0x29 gives 0xe9.
    std::uint32_t cp = c & (0x3f >> extra);
    for (int i = 0; i < extra; ++i) {
      if ((p[i] & 0xc0) != 0x80) return 0xfffd;
      cp = (cp << 6) | (p[i] & 0x3f);
    }
    p += extra;
    // Rejects overlong forms, surrogates and values past U+10FFFF, so string_record is never
    // handed a lone surrogate. Two-byte overlong forms were already excluded by the 0xc2 lower
    // bound.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xd800 && cp < 0xe000))) || (extra == 3 && (cp < 0x10000 || cp > 0x10ffff)))
      return 0xfffd;
    return cp;
  }
};

std::uint32_t utf16_units(const char* text, std::uint32_t size) noexcept {
  Utf8Reader r{reinterpret_cast<const unsigned char*>(text), reinterpret_cast<const unsigned char*>(text) + size};
  std::uint32_t units = 0;
  while (r.p < r.end) units += r.next() >= 0x10000 ? 2 : 1;
  return units;
}

// MINIDUMP_STRING: its size in the file.
std::uint64_t string_record_size(const char* text, std::uint32_t size) noexcept {
  // Length field, UTF-16 units and a two-byte terminator: the path "/a" takes 4 + 4 + 2 = 10
  // bytes. The count must come from the same decoding that string_record uses.
  return 4 + 2 * std::uint64_t{utf16_units(text, size)} + 2;
}

bool write_all(int fd, const void* data, std::size_t size) noexcept {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Buffered sequential output that knows its offset.
class Emitter {
 public:
  explicit Emitter(int fd) noexcept : fd_(fd) {}
  std::uint64_t offset() const noexcept { return offset_; }
  bool ok() const noexcept { return ok_; }
  // offset_ counts bytes accepted into the buffer, not bytes written. After a failed flush ok_
  // stays false and further calls do nothing, so write_minidump can emit without checking and test
  // the result once at the end.
  void bytes(const void* data, std::size_t size) noexcept {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0 && ok_) {
      std::size_t room = sizeof buffer_ - used_;
      std::size_t n = size < room ? size : room;
      std::memcpy(buffer_ + used_, p, n);
      used_ += n;
      p += n;
      size -= n;
      offset_ += n;
      if (used_ == sizeof buffer_) flush();
    }
  }
  template <typename T>
  void value(T v) noexcept {
    bytes(&v, sizeof v);
  }
  void zeros(std::uint64_t count) noexcept {
    static const std::uint8_t kZero[64] = {};
    while (count > 0 && ok_) {
      std::size_t n = count < sizeof kZero ? static_cast<std::size_t>(count) : sizeof kZero;
      bytes(kZero, n);
      count -= n;
    }
  }
  // Going backwards means that more was emitted than the layout allowed, so the output is marked
  // as failed.
  void pad_to(std::uint64_t at) noexcept {
    if (at < offset_) ok_ = false;
    else zeros(at - offset_);
  }
  void location(std::uint64_t size, std::uint64_t rva) noexcept {
    value(static_cast<std::uint32_t>(size));
    value(static_cast<std::uint32_t>(rva));
  }
  void string_record(const char* text, std::uint32_t size) noexcept {
    value(2 * utf16_units(text, size));
    Utf8Reader r{reinterpret_cast<const unsigned char*>(text), reinterpret_cast<const unsigned char*>(text) + size};
    while (r.p < r.end) {
      std::uint32_t cp = r.next();
      if (cp >= 0x10000) {
        // Surrogate pair: U+1F600 leaves 0xf600, whose top ten bits give 0xd83d and whose low ten
        // bits give 0xde00.
        cp -= 0x10000;
        value(static_cast<std::uint16_t>(0xd800 + (cp >> 10)));
        value(static_cast<std::uint16_t>(0xdc00 + (cp & 0x3ff)));
      } else {
        value(static_cast<std::uint16_t>(cp));
      }
    }
    value(std::uint16_t{0});
  }
  bool flush() noexcept {
    if (ok_ && used_ > 0) ok_ = write_all(fd_, buffer_, used_);
    used_ = 0;
    return ok_;
  }

 private:
  int fd_;
  std::uint8_t buffer_[4096];
  std::size_t used_ = 0;
  std::uint64_t offset_ = 0;
  bool ok_ = true;
};

// Space for a module's name and its build id record. Path "/a" with a 20-byte build id takes 12 +
// 24 = 36 bytes.
std::uint64_t module_aux_size(const Module& m) noexcept {
  return align_up(string_record_size(m.path, m.path_size), 4) + align_up(4 + std::uint64_t{m.build_id_size}, 8);
}

// Stops at the first character that is not a lowercase hex digit and leaves p there. No digits, or
// more than sixteen, clears ok; it is never set to true here, so one flag can cover several calls.
std::uint64_t parse_hex(const char*& p, const char* end, bool& ok) noexcept {
  std::uint64_t v = 0;
  const char* start = p;
  while (p < end) {
    char c = *p;
    unsigned d = c >= '0' && c <= '9' ? unsigned(c - '0') : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10) : 16;
    if (d == 16) break;
    if (p - start >= 16) {
      ok = false;
      return 0;
    }
    v = v << 4 | d;
    ++p;
  }
  if (p == start) ok = false;
  return v;
}

void skip_field(const char*& p, const char* end) noexcept {
  while (p < end && *p != ' ') ++p;
  while (p < end && *p == ' ') ++p;
}

// Reads the GNU build id note of the ELF image mapped at `base` in `pid`.
std::uint32_t read_build_id(pid_t pid, std::uint64_t base, std::uint8_t (&out)[kMaxBuildId]) noexcept {
  Elf64_Ehdr eh;
  if (read_memory(pid, base, &eh, sizeof eh) != sizeof eh) return 0;
  // The limits bound the work on a damaged image: at most 256 program headers, in a table that
  // starts no more than 1 MiB in.
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum == 0 || eh.e_phnum > 256 || eh.e_phoff > (1u << 20))
    return 0;
  auto phdr = [&](unsigned i, Elf64_Phdr& ph) {
    return read_memory(pid, base + eh.e_phoff + std::uint64_t{i} * sizeof ph, &ph, sizeof ph) == sizeof ph;
  };
  // Notes are found by virtual address, so the load bias is needed. If the segment at file offset
  // 0 has p_vaddr 0x400000 and is mapped there, the bias is 0; with p_vaddr 0 it equals base.
  std::uint64_t bias = base;
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    if (!phdr(i, ph)) return 0;
    if (ph.p_type == PT_LOAD && ph.p_offset == 0) {
      bias = base - ph.p_vaddr;
      break;
    }
  }
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    if (!phdr(i, ph)) return 0;
    if (ph.p_type != PT_NOTE) continue;
    std::uint64_t size = ph.p_filesz < (1u << 16) ? ph.p_filesz : (1u << 16);
    std::uint64_t at = 0;
    while (at + sizeof(Elf64_Nhdr) <= size) {
      Elf64_Nhdr nh;
      std::uint64_t note = bias + ph.p_vaddr + at;
      if (read_memory(pid, note, &nh, sizeof nh) != sizeof nh) break;
      std::uint64_t name_size = align_up(nh.n_namesz, 4), desc_size = align_up(nh.n_descsz, 4);
      if (nh.n_type == NT_GNU_BUILD_ID && nh.n_namesz == 4 && nh.n_descsz > 0 && nh.n_descsz <= kMaxBuildId) {
        char name[4];
        if (read_memory(pid, note + sizeof nh, name, 4) == 4 && std::memcmp(name, "GNU", 4) == 0 &&
            read_memory(pid, note + sizeof nh + 4, out, nh.n_descsz) == nh.n_descsz)
          return nh.n_descsz;
      }
      // Grows by at least the note header, so the loop ends even when both sizes are zero.
      at += sizeof nh + name_size + desc_size;
    }
  }
  return 0;
}

bool same_path(const MapsEntry& e, const Module& m) noexcept {
  return e.path_size == m.path_size && std::memcmp(e.path, m.path, m.path_size) == 0;
}

}  // namespace

// Starts from zeros, so fields without a source, such as the debug registers, read as zero. fp may
// be null; the floating-point flag is then left out, giving flags of 0x100007 instead of 0x10000f.
void context_from_registers(const user_regs_struct& gp, const user_fpregs_struct* fp, Context& out) noexcept {
  std::memset(out, 0, kContextSize);
  std::uint32_t flags = kContextAmd64 | kContextControl | kContextInteger | kContextSegments;
  if (fp != nullptr) flags |= kContextFloatingPoint;
  put(out + kCtxFlags, flags);
  if (fp != nullptr) put(out + kCtxMxCsr, fp->mxcsr);
  // The order is fixed by the record: six 16-bit selectors from 0x38 end at 0x44, where eflags
  // begins.
  const std::uint16_t segs[6] = {static_cast<std::uint16_t>(gp.cs), static_cast<std::uint16_t>(gp.ds),
                                 static_cast<std::uint16_t>(gp.es), static_cast<std::uint16_t>(gp.fs),
                                 static_cast<std::uint16_t>(gp.gs), static_cast<std::uint16_t>(gp.ss)};
  std::memcpy(out + kCtxSegCs, segs, sizeof segs);
  put(out + kCtxEFlags, static_cast<std::uint32_t>(gp.eflags));
  // Order matters here too: from 0x78 in steps of eight, rsp (index 4) lands on 0x98 and rip
  // (index 16) on 0xf8, the offsets that the two context readers use.
  const std::uint64_t regs[17] = {gp.rax, gp.rcx, gp.rdx, gp.rbx, gp.rsp, gp.rbp, gp.rsi, gp.rdi, gp.r8,
                                  gp.r9,  gp.r10, gp.r11, gp.r12, gp.r13, gp.r14, gp.r15, gp.rip};
  std::memcpy(out + kCtxRax, regs, sizeof regs);
  // The saved floating-point area has the FXSAVE layout in both.
  static_assert(sizeof(user_fpregs_struct) == 512);
  if (fp != nullptr) std::memcpy(out + kCtxFltSave, fp, sizeof *fp);
}

// Translates signal-handler registers into the ptrace form so that context_from_registers does the
// layout. ds and es have no source here and stay zero; a null fpregs yields a record without
// floating-point state.
void context_from_ucontext(const void* ucontext, Context& out) noexcept {
  const auto* uc = static_cast<const ucontext_t*>(ucontext);
  const greg_t* g = uc->uc_mcontext.gregs;
  user_regs_struct gp{};
  gp.r8 = g[REG_R8], gp.r9 = g[REG_R9], gp.r10 = g[REG_R10], gp.r11 = g[REG_R11];
  gp.r12 = g[REG_R12], gp.r13 = g[REG_R13], gp.r14 = g[REG_R14], gp.r15 = g[REG_R15];
  gp.rdi = g[REG_RDI], gp.rsi = g[REG_RSI], gp.rbp = g[REG_RBP], gp.rbx = g[REG_RBX];
  gp.rdx = g[REG_RDX], gp.rax = g[REG_RAX], gp.rcx = g[REG_RCX], gp.rsp = g[REG_RSP];
  gp.rip = g[REG_RIP], gp.eflags = g[REG_EFL];
  // cs, gs, fs and ss in 16-bit parts of one slot.
  auto csgsfs = static_cast<std::uint64_t>(g[REG_CSGSFS]);
  // A slot of 0x002b000000000033 gives cs 0x33 and ss 0x2b, with gs and fs zero.
  gp.cs = csgsfs & 0xffff, gp.gs = (csgsfs >> 16) & 0xffff, gp.fs = (csgsfs >> 32) & 0xffff,
  gp.ss = (csgsfs >> 48) & 0xffff;
  user_fpregs_struct fp;
  const user_fpregs_struct* fpp = nullptr;
  if (uc->uc_mcontext.fpregs != nullptr) {
    static_assert(sizeof(*uc->uc_mcontext.fpregs) == sizeof fp);
    std::memcpy(&fp, uc->uc_mcontext.fpregs, sizeof fp);
    fpp = &fp;
  }
  context_from_registers(gp, fpp, out);
}

std::uint64_t context_stack_pointer(const Context& context) noexcept {
  std::uint64_t v;
  std::memcpy(&v, context + kCtxRsp, sizeof v);
  return v;
}

std::uint64_t context_instruction_pointer(const Context& context) noexcept {
  std::uint64_t v;
  std::memcpy(&v, context + kCtxRip, sizeof v);
  return v;
}

// If uname fails, the text and version keep their SystemText defaults; cpu_count is set either way
// and is at least 1.
void describe_system(SystemText& out) noexcept {
  out = SystemText{};
  struct utsname u;
  if (::uname(&u) == 0) {
    const char* parts[] = {u.sysname, u.release, u.version, u.machine};
    std::size_t at = 0;
    for (const char* part : parts) {
      for (const char* c = part; *c != '\0' && at + 1 < sizeof out.os; ++c) out.os[at++] = *c;
      if (at + 1 < sizeof out.os) out.os[at++] = ' ';
    }
    if (at > 0) --at;
    out.os_size = static_cast<std::uint32_t>(at);
    const char* p = u.release;
    std::uint32_t* fields[] = {&out.major, &out.minor, &out.build};
    // Release 6.8.0-45 gives 6, 8 and 0, stopping at the dash. The cap on *f keeps the result
    // below 1000000000, so it cannot overflow 32 bits.
    for (std::uint32_t* f : fields) {
      while (*p >= '0' && *p <= '9' && *f < 100000000) *f = *f * 10 + static_cast<std::uint32_t>(*p++ - '0');
      if (*p != '.') break;
      ++p;
    }
  }
  long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
  out.cpu_count = cpus > 0 ? static_cast<std::uint32_t>(cpus) : 1;
}

// Returns false before writing anything if the dump would outgrow 32-bit offsets, and otherwise
// after a failed write or a size mismatch, which can leave a partial file. fd stays open. A null
// system, a null context and an empty stack are accepted.
bool write_minidump(int fd, const Dump& d) noexcept {
  static const SystemText kNoSystem{};
  const SystemText& sys = d.system != nullptr ? *d.system : kNoSystem;
  // Layout first: every record's offset.
  std::uint64_t at = kHeaderSize;
  // With an empty OS text the directory is at 32, system information at 32 + 6 * 12 = 104, the OS
  // string at 160, and the thread list at align_up(160 + 6, 8) = 168.
  const std::uint64_t directory = at;
  at += kStreamCount * kDirectoryEntrySize;
  const std::uint64_t system_info = at;
  at += kSystemInfoSize;
  const std::uint64_t os_string = at;
  at = align_up(at + string_record_size(sys.os, sys.os_size), 8);
  const std::uint64_t thread_list = at;
  const std::uint64_t thread_list_size = 4 + std::uint64_t{kThreadSize} * d.thread_count;
  at = align_up(at + thread_list_size, 8);
  const std::uint64_t module_list = at;
  const std::uint64_t module_list_size = 4 + std::uint64_t{kModuleSize} * d.module_count;
  at = align_up(at + module_list_size, 8);
  const std::uint64_t module_aux = at;
  for (std::uint32_t i = 0; i < d.module_count; ++i) at += module_aux_size(d.modules[i]);
  const std::uint64_t exception = at;
  at += kExceptionSize;
  std::uint32_t stacks = 0;
  // Threads without stack bytes get no memory descriptor, so the list is sized by this count and
  // not by thread_count.
  for (std::uint32_t i = 0; i < d.thread_count; ++i) stacks += d.threads[i].stack_size > 0 ? 1 : 0;
  const std::uint64_t memory_list = at;
  const std::uint64_t memory_list_size = 4 + std::uint64_t{kMemoryDescriptorSize} * stacks;
  at += memory_list_size;
  const std::uint64_t maps = at;
  at = align_up(at + d.maps_size, 16);
  const std::uint64_t contexts = at;  // the exception's first, then one per thread
  at += kContextSize * (1 + std::uint64_t{d.thread_count});
  const std::uint64_t stack_data = at;
  for (std::uint32_t i = 0; i < d.thread_count; ++i) at = align_up(at + d.threads[i].stack_size, 16);
  // RVAs are 32-bit; checking the end of the file covers every record in front of it.
  if (at > 0xffffffffu) return false;

  Emitter e(fd);
  e.value(kSignature);
  e.value(kVersion);
  e.value(kStreamCount);
  e.value(static_cast<std::uint32_t>(directory));
  e.value(std::uint32_t{0});  // checksum
  e.value(static_cast<std::uint32_t>(::time(nullptr)));
  e.value(std::uint64_t{0});  // flags

  // The three arrays are parallel: one index describes one stream, so they must be changed
  // together.
  const std::uint32_t stream_types[kStreamCount] = {kSystemInfoStream, kThreadListStream, kModuleListStream,
                                                    kExceptionStream,  kMemoryListStream, kLinuxMapsStream};
  const std::uint64_t stream_sizes[kStreamCount] = {kSystemInfoSize, thread_list_size,  module_list_size,
                                                    kExceptionSize,  memory_list_size, d.maps_size};
  const std::uint64_t stream_rvas[kStreamCount] = {system_info, thread_list, module_list, exception, memory_list, maps};
  for (std::uint32_t i = 0; i < kStreamCount; ++i) {
    e.value(stream_types[i]);
    e.location(stream_sizes[i], stream_rvas[i]);
  }

  // SystemInfo.
  unsigned a = 0, b = 0, c = 0, dx = 0;
  std::uint32_t vendor[3] = {}, version = 0, features = 0;
  if (__get_cpuid(0, &a, &b, &c, &dx) != 0) vendor[0] = b, vendor[1] = dx, vendor[2] = c;
  if (__get_cpuid(1, &a, &b, &c, &dx) != 0) version = a, features = dx;
  e.value(kArchitectureAmd64);
  // A version of 0x000906ea gives family 6 here and 0x0e0a in the next field; the complete value
  // is written further down.
  e.value(static_cast<std::uint16_t>((version >> 8) & 0xf));  // family
  e.value(static_cast<std::uint16_t>(((version >> 4) & 0xf) << 8 | (version & 0xf)));  // model, stepping
  e.value(static_cast<std::uint8_t>(sys.cpu_count > 255 ? 255 : sys.cpu_count));
  e.value(std::uint8_t{0});  // product type
  e.value(sys.major);
  e.value(sys.minor);
  e.value(sys.build);
  e.value(kPlatformLinux);
  e.value(static_cast<std::uint32_t>(os_string));
  e.value(std::uint16_t{0});  // suite mask
  e.value(std::uint16_t{0});
  e.bytes(vendor, sizeof vendor);
  e.value(version);
  e.value(features);
  e.value(std::uint32_t{0});
  e.string_record(sys.os, sys.os_size);
  e.pad_to(thread_list);

  e.value(d.thread_count);
  {
    // stack_at must advance exactly as in the layout, the memory list and the final stack loop, so
    // that thread and memory records point to the same stored bytes.
    std::uint64_t stack_at = stack_data;
    for (std::uint32_t i = 0; i < d.thread_count; ++i) {
      const Thread& t = d.threads[i];
      e.value(t.tid);
      e.zeros(12);  // suspend count, priority class, priority
      e.value(std::uint64_t{0});  // thread environment block
      e.value(t.stack_start);
      e.location(t.stack_size, t.stack_size > 0 ? stack_at : 0);
      e.location(kContextSize, contexts + kContextSize * (1 + std::uint64_t{i}));
      stack_at = align_up(stack_at + t.stack_size, 16);
    }
  }
  e.pad_to(module_list);

  e.value(d.module_count);
  {
    std::uint64_t aux = module_aux;
    for (std::uint32_t i = 0; i < d.module_count; ++i) {
      const Module& m = d.modules[i];
      // Name and build id lie outside the fixed-size record, in the module_aux area; aux walks
      // that area in the order in which the next loop fills it.
      std::uint64_t name = aux;
      std::uint64_t cv = aux + align_up(string_record_size(m.path, m.path_size), 4);
      aux += module_aux_size(m);
      e.value(m.base);
      e.value(static_cast<std::uint32_t>(m.size > 0xffffffffu ? 0xffffffffu : m.size));
      e.value(std::uint32_t{0});  // checksum
      e.value(std::uint32_t{0});  // time stamp
      e.value(static_cast<std::uint32_t>(name));
      e.zeros(52);  // version information
      e.location(4 + m.build_id_size, cv);
      e.location(0, 0);  // misc record
      e.zeros(16);
    }
  }
  e.pad_to(module_aux);
  for (std::uint32_t i = 0; i < d.module_count; ++i) {
    const Module& m = d.modules[i];
    std::uint64_t start = e.offset();
    e.string_record(m.path, m.path_size);
    e.pad_to(start + align_up(string_record_size(m.path, m.path_size), 4));
    std::uint64_t cv = e.offset();
    // Written even for a module without a build id, whose record is then these four bytes and
    // padding.
    e.value(kCodeViewElf);
    e.bytes(m.build_id, m.build_id_size);
    e.pad_to(cv + align_up(4 + std::uint64_t{m.build_id_size}, 8));
  }

  e.pad_to(exception);
  e.value(d.exception.tid);
  e.value(std::uint32_t{0});
  e.value(d.exception.signal);
  e.value(static_cast<std::uint32_t>(d.exception.code));
  e.value(std::uint64_t{0});  // nested record
  e.value(d.exception.address);
  e.value(std::uint32_t{0});  // parameter count
  e.value(std::uint32_t{0});
  e.zeros(15 * 8);
  e.location(kContextSize, contexts);

  e.value(stacks);
  {
    std::uint64_t stack_at = stack_data;
    for (std::uint32_t i = 0; i < d.thread_count; ++i) {
      const Thread& t = d.threads[i];
      if (t.stack_size > 0) {
        e.value(t.stack_start);
        e.location(t.stack_size, stack_at);
      }
      stack_at = align_up(stack_at + t.stack_size, 16);
    }
  }
  e.bytes(d.maps, d.maps_size);

  e.pad_to(contexts);
  // A missing context still takes its full space as zeros, since the offsets already written count
  // on it.
  if (d.exception.context != nullptr) e.bytes(*d.exception.context, kContextSize);
  else e.zeros(kContextSize);
  for (std::uint32_t i = 0; i < d.thread_count; ++i) {
    if (d.threads[i].context != nullptr) e.bytes(*d.threads[i].context, kContextSize);
    else e.zeros(kContextSize);
  }
  for (std::uint32_t i = 0; i < d.thread_count; ++i) {
    e.bytes(d.threads[i].stack, d.threads[i].stack_size);
    e.pad_to(align_up(e.offset(), 16));
  }
  // flush comes first, because bytes still in the buffer count in offset() before they reach the
  // file.
  return e.flush() && e.offset() == at;
}

// The line "1000-3000 r--p 00000000 08:01 42 /lib/x" gives start 0x1000, end 0x3000, readable,
// offset 0 and path "/lib/x". The path points into line without a terminator; it is the whole rest
// of the line, spaces included, and is empty for an anonymous mapping. An empty or reversed range
// is refused.
bool parse_maps_line(const char* line, std::size_t size, MapsEntry& out) noexcept {
  const char* p = line;
  const char* end = line + size;
  bool ok = true;
  out = MapsEntry{};
  out.start = parse_hex(p, end, ok);
  if (!ok || p >= end || *p++ != '-') return false;
  out.end = parse_hex(p, end, ok);
  if (!ok || p >= end || *p != ' ' || out.end <= out.start) return false;
  ++p;
  if (end - p < 4) return false;
  out.readable = p[0] == 'r';
  skip_field(p, end);  // permissions
  out.offset = parse_hex(p, end, ok);
  if (!ok) return false;
  skip_field(p, end);  // offset's rest
  skip_field(p, end);  // device
  skip_field(p, end);  // inode
  out.path = p;
  out.path_size = static_cast<std::uint32_t>(end - p);
  return true;
}

// Ranges are half-open: 0x3000 is outside 1000-3000. Lines that do not parse are passed over.
// After false, out holds whatever the last line left there.
bool find_mapping(const char* maps, std::size_t maps_size, std::uint64_t address, MapsEntry& out) noexcept {
  const char* p = maps;
  const char* end = maps + maps_size;
  while (p < end) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (eol == nullptr) eol = end;
    if (parse_maps_line(p, static_cast<std::size_t>(eol - p), out) && address >= out.start && address < out.end)
      return true;
    p = eol + 1;
  }
  return false;
}

// Paths in out point into maps, which must outlive them. Once capacity is reached new images are
// left out, though the last one can still grow.
std::uint32_t collect_modules(pid_t pid, const char* maps, std::size_t maps_size, Module* out,
                              std::uint32_t capacity) noexcept {
  std::uint32_t count = 0;
  const char* p = maps;
  const char* end = maps + maps_size;
  while (p < end) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (eol == nullptr) eol = end;
    MapsEntry e;
    bool parsed = parse_maps_line(p, static_cast<std::size_t>(eol - p), e);
    p = eol + 1;
    if (!parsed || e.path_size == 0 || e.path[0] != '/') continue;
    // Later mappings of the image recorded last extend it, gaps included: 1000-2000 and then
    // 3000-5000 give base 0x1000 and size 0x4000. Lines without a path in between do not break the
    // run.
    if (count > 0 && same_path(e, out[count - 1]) && e.start >= out[count - 1].base) {
      out[count - 1].size = e.end - out[count - 1].base;
      continue;
    }
    // A new module needs a readable mapping of file offset 0 that begins with the ELF magic;
    // mapped data files are skipped.
    char magic[SELFMAG];
    if (count == capacity || e.offset != 0 || !e.readable || read_memory(pid, e.start, magic, SELFMAG) != SELFMAG ||
        std::memcmp(magic, ELFMAG, SELFMAG) != 0)
      continue;
    Module& m = out[count++];
    m = Module{};
    m.base = e.start;
    m.size = e.end - e.start;
    m.path = e.path;
    m.path_size = e.path_size;
    m.build_id_size = read_build_id(pid, m.base, m.build_id);
  }
  return count;
}

// Returns how many bytes from the start were read, so callers compare it with size. Reading page
// by page keeps what precedes an unreadable page: 0x20 bytes at 0x1ff0 are read as 0x10 and 0x10,
// and if the page at 0x2000 is missing the result is 0x10.
std::size_t read_memory(pid_t pid, std::uint64_t address, void* out, std::size_t size) noexcept {
  constexpr std::uint64_t kPage = 4096;
  std::size_t done = 0;
  while (done < size) {
    std::uint64_t at = address + done;
    if (at < address) break;  // wrapped
    std::size_t chunk = static_cast<std::size_t>(kPage - at % kPage);
    if (chunk > size - done) chunk = size - done;
    struct iovec local = {static_cast<std::uint8_t*>(out) + done, chunk};
    struct iovec remote = {reinterpret_cast<void*>(at), chunk};
    ssize_t n = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
    if (static_cast<std::size_t>(n) < chunk) break;
  }
  return done;
}

// Zero can mean an unreadable or an empty file. A longer file is cut at capacity, and no
// terminator is added. The loop is needed because one read may return less than the file holds, as
// with /proc files.
std::size_t read_small_file(const char* path, char* out, std::size_t capacity) noexcept {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t used = 0;
  while (used < capacity) {
    ssize_t n = ::read(fd, out + used, capacity - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return used;
}

// Fills out only after sixteen random bytes have arrived; on false it is left untouched.
bool random_uuid(char (&out)[37]) noexcept {
  std::uint8_t bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    long n = ::syscall(SYS_getrandom, bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  // Sets the version 4 and variant bits: 0xab becomes 0x4b in byte 6, and 0xff becomes 0xbf in
  // byte 8.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  static const char kHex[] = "0123456789abcdef";
  std::size_t at = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    // Gives groups of 8-4-4-4-12 digits: 32 digits, four dashes and the terminator fill the 37
    // bytes.
    if (i == 4 || i == 6 || i == 8 || i == 10) out[at++] = '-';
    out[at++] = kHex[bytes[i] >> 4];
    out[at++] = kHex[bytes[i] & 0xf];
  }
  out[at] = '\0';
  return true;
}

}  // namespace corvane::crash::minidump
