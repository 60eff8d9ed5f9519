#pragma once
// Installing a verified update on Linux: the program's own file (the
// AppImage when it runs from one) is replaced by the new one, atomically,
// where this user may replace it. A program under a system folder, or one
// this user can't replace, is left to the system's package manager.

#include <filesystem>
#include <string_view>

#include "trovine/result.hpp"

namespace corvane::updater {

// The file that an update replaces: $APPIMAGE when the program runs from
// inside that AppImage's mount ($APPDIR), else the running executable. Fails
// when the running file was removed or replaced since the program started.
trovine::Result<std::filesystem::path, std::string> own_program_file();

// Why `path` may not be replaced by this program (empty result: it may). The
// path is resolved first; under /usr, /bin, /sbin, /lib, /lib64, /opt, /snap,
// /nix or /gnu, not a regular file, not this user's, or in a folder this user
// can't write, the text says that the update must come from the system's
// package manager.
trovine::Result<std::filesystem::path, std::string> replaceable_path(const std::filesystem::path& path);

// Whether `bytes` are a program for this machine (an ELF file of its class
// and processor).
bool runs_here(std::string_view bytes);

// Writes `bytes` to a new file in `path`'s folder and renames it over `path`,
// flushed to the disk on the way. The new file takes the old one's permission
// bits without setuid, setgid or sticky bits. On failure `path` is unchanged
// and the new file is removed.
trovine::Result<void, std::string> replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace corvane::updater
