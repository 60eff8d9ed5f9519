#pragma once
// Process-wide interner of label texts. Stat labels are texts that live for
// the whole process; label texts read back from cache files arrive as owned
// strings and are turned into such texts here, one stored copy per distinct
// text (exact bytes, case-sensitive). Safe to call from any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace lumen_tally {

// Consumes the text and returns a view of the one stored copy with the same
// bytes, valid until the process ends. The argument's storage becomes that
// copy (shrunk to its length) when the text is new, and is released otherwise.
// The empty text keeps no storage.
std::string_view intern_static_str(std::string text);

// Number of distinct texts stored so far (diagnostics and tests).
std::size_t interned_text_count();

}  // namespace lumen_tally
