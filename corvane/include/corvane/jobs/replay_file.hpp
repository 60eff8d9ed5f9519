#pragma once
// A replay file as the commands read it, and the texts of its failures.
//
// Each failure has two texts. The message is what the user reads: a sentence
// that names the file (quoted, so that a failed-replay report elides it) and
// never shows the file's own bytes. The report text is what a failed-replay
// report carries: the parser's or the analysis's own text, without the file
// name, on which the report's filter of expected failures ("couldn't read
// file", "Insufficient data", "Crc mismatch", "Replay is corrupt") and its
// grouping of like failures work. The kind is the one a command that fails
// so answers with.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/files.hpp"
#include "corvane/errors/command_error.hpp"
#include "trovine/replay.hpp"
#include "trovine/result.hpp"

namespace corvane {

struct ReplayFailureText {
  ErrorKind kind;
  std::string message;
  std::string report;

  CommandError command_error() && { return {kind, std::move(message)}; }
};

// Io: couldn't read file "<path>": <reason>   (report: couldn't read file: <reason>)
ReplayFailureText read_failure(std::string_view path, std::string_view reason);

// NotAReplay: couldn't parse replay "<path>": <reason>. A failure inside the header's own
// framing and section (its size and CRC words, versions, class name and
// properties) says "it isn't a replay file": those texts would otherwise
// quote the first bytes of any file given as a replay (the header size is
// its first four). Report: couldn't parse replay: <parser text>.
ReplayFailureText parse_failure(std::string_view path, const trovine::ReplayParseError& error);

// Analysis: couldn't compute stats for "<path>": <reason>, the collection run's text
// ("couldn't compute stats: LumenTallyError { … variant: Kind … }" or
// "couldn't serialize collected stats: …") turned into a sentence that names
// the error's kind in words. Report: the collection run's text as it is.
ReplayFailureText stats_failure(std::string_view path, std::string_view collection_text);

// Analysis: couldn't convert the stats of "<path>": <the conversion's text> (report:
// the conversion's text).
ReplayFailureText conversion_failure(std::string_view path, std::string_view conversion_text);

// The whole file: only a regular file within the parser's size limit is read
// (a FIFO can't stall the caller, a huge file can't exhaust memory).
trovine::Result<std::vector<std::uint8_t>, ReplayFailureText> read_replay_bytes(const std::string& path);

// The header pass over a file's bytes: header and body sections, the network
// frames skipped.
trovine::Result<trovine::ParsedReplay, ReplayFailureText> parse_replay_header(std::string_view path,
                                                                             std::span<const std::uint8_t> bytes);

// A replay's header, read for the answers that need nothing else (a summary,
// a metrics cache hit).
struct ReplayHead {
  trovine::ParsedReplay header;  // its body sections are empty unless `whole`
  std::uint64_t file_size = 0;   // the size the file had when it was opened
  // The file's header section as it frames it (the size and CRC words and
  // header_size bytes), or, when `whole`, the whole file.
  std::vector<std::uint8_t> bytes;
  bool whole = false;
};

struct ReplayHeadFailure {
  ReplayFailureText text;
  bool parsed = false;  // false: the file couldn't be read; true: it read, and its header pass failed
};

// What a header read checks of the body beside the header. With BodySize
// the body section's size word is read as well, so that a file cut short
// inside its body answers as a damaged file; a reader that checks the file's
// size otherwise (a metrics cache entry records it) needs nothing of it.
enum class HeadCheck { HeaderOnly, BodySize };

// Reads the file's header section and parses it, the body left unread, when
// the file frames it soundly: the header section fits in the file, the
// header's properties end where the section does and, with BodySize, the
// body section it announces fits in what follows. Anything else (a damaged
// or cut file, one that isn't a replay) is read whole and given the header
// pass over the whole file, so that it answers exactly as that pass does.
// The file must be a regular file within the parser's size limit, as for
// read_replay_bytes.
trovine::Result<ReplayHead, ReplayHeadFailure> read_replay_head(const std::string& path, HeadCheck check);
// The same for a file already opened, which `path` names in the failures.
// `first_read` is how much of the file's start the first read takes: 8, the
// header section's size and CRC words, reads nothing beyond the header; more
// saves the second read (and, when the file isn't in the page cache, the
// second wait on the disk) of every header that fits in it. With `keep`, a
// header read from its section alone keeps only those properties (a file read
// whole keeps all).
trovine::Result<ReplayHead, ReplayHeadFailure> read_replay_head(const platform::ReadableFile& file,
                                                                std::string_view path, HeadCheck check,
                                                                std::uint64_t first_read = 8,
                                                                const trovine::PropertyKeys* keep = nullptr);

// A kind name of the analysis ("ActorIdAlreadyExists") in words ("actor id
// already exists").
std::string kind_in_words(std::string_view kind);

}  // namespace corvane
