#pragma once
// Envelopes from the page's crash client, as the native side accepts them:
// at most 1 MiB, parsed item by item, only crash events kept, their free
// text scrubbed, and the page's project address replaced by the built-in one.

#include <cstddef>
#include <string>
#include <string_view>

#include "trovine/result.hpp"

namespace corvane::crash {

inline constexpr std::size_t kMaxPageEnvelopeBytes = 1u << 20;

// Where the page's events go and what the native side stamps on them.
struct PageEnvelopeTarget {
  std::string dsn;
  std::string release;
  std::string environment;
};

// The envelope to send, or why none is sent.
trovine::Result<std::string, std::string> filter_page_envelope(std::string_view envelope,
                                                               const PageEnvelopeTarget& target);

// The page's `envelope` argument (JSON text: a string or an array of byte
// values) as bytes, bounded by the cap.
trovine::Result<std::string, std::string> page_envelope_bytes(std::string_view args_json);

// plugin:sentry|envelope: reads, filters and queues the envelope on the
// bound client. An error when there is none or the envelope is refused.
trovine::Result<void, std::string> send_page_envelope(std::string_view args_json);

}  // namespace corvane::crash
