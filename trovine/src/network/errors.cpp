/*
 * Turns a failed network decode into readable text, written piece by piece to a TextSink.
 * frame_failure_text picks the wording by error alternative; a frame failure goes on to
 * write_frame_failed, which writes the error's own text, adds a diagnosis for stream errors and
 * ends with write_failure_report. The facts beyond the error itself come from the
 * DecodeFailureSnapshot, which is only read. Writers pass a bool back through && chains and early
 * returns, so one refused write ends the whole text. The overloads returning a string run the same
 * writers over a StringSink.
 */
#include "network/errors.hpp"

#include <algorithm>
#include <string>

#include "trovine/network/tables.hpp"

namespace trovine {
namespace {

// Guards the subscripts of the objects list. The sign is tested before the cast because -1 as
// std::size_t would become the largest value instead of staying recognisably negative.
bool in_objects(const std::vector<std::string>& objects, std::int32_t index) noexcept {
  return index >= 0 && static_cast<std::size_t>(index) < objects.size();
}

bool write_int(TextSink& sink, std::int64_t v) { return sink.write(std::to_string(v)); }

// The fold over && writes the parts from left to right and stops at the first one that fails, so
// later parts are not attempted.
template <class... Parts>
bool write_all(TextSink& sink, const Parts&... parts) {
  return (sink.write(parts) && ...);
}

// Names at the object ids of every binding of the stream id, over all tables,
// sorted by bytes without repeats.
std::vector<std::string_view> names_bound_to(const DecodeFailureSnapshot& s, StreamId stream) {
  std::vector<std::string_view> names;
  for (const auto& table : s.stream_tables) {
    // Objects without a stream table have an empty optional here and contribute no name.
    if (!table) continue;
    const StreamBinding* b = table->find(stream);
    if (!b || !in_objects(s.objects, b->object_id.value)) continue;
    names.push_back(s.objects[static_cast<std::size_t>(b->object_id.value)]);
  }
  // std::unique drops only adjacent repeats, so the sort has to come first. It also makes the
  // output independent of the order of the tables.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Writes two lists from one set of names: first those for which find_attribute_kind has no kind,
// then all of them in parentheses. With names A, B, C where only A has a kind, the lists read [B,
// C] and [(A), (B), (C)].
bool write_search_part(const DecodeFailureSnapshot& s, StreamId stream, TextSink& sink) {
  const auto names = names_bound_to(s, stream);
  if (!sink.write("searching all attributes with the same stream id, unknown attributes: [")) return false;
  // Names can be skipped in this loop, so the position in the list can't tell whether a separator
  // is due; the flag falls only once a name has been written.
  bool first = true;
  for (auto name : names) {
    if (find_attribute_kind(name)) continue;
    if (!first && !sink.write(", ")) return false;
    if (!sink.write(name)) return false;
    first = false;
  }
  if (!sink.write("], all attributes with that stream id: [")) return false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i && !sink.write(", ")) return false;
    if (!write_all(sink, "(", names[i], ")")) return false;
  }
  return sink.write("]. ");
}

// Where the failing stream id came from: the actor's own binding, or a search
// over every object's table for the same stream id.
bool write_stream_diagnosis(const DecodeFailureSnapshot& s, ObjectId object, StreamId stream, TextSink& sink) {
  const bool inside = in_objects(s.objects, object.value);
  const std::string_view actor_name =
      inside ? std::string_view(s.objects[static_cast<std::size_t>(object.value)]) : std::string_view("<none>");
  const StreamBinding* own = nullptr;
  // The table list is indexed by object but has its own length, which may be shorter than the
  // objects list, so it needs its own bound check.
  if (inside && static_cast<std::size_t>(object.value) < s.stream_tables.size()) {
    const auto& table = s.stream_tables[static_cast<std::size_t>(object.value)];
    if (table) own = table->find(stream);
  }
  // Reached when the object index is out of range, the object has no table, or its table lacks the
  // stream id. The search over the other tables then shows which attributes use the same id
  // elsewhere.
  if (!own) {
    return write_all(sink, "did not find attribute id (", plain_text(stream), ") on ", actor_name,
                     " in object hierarchy: ") &&
           write_search_part(s, stream, sink);
  }
  // The binding is known but its kind can't be decoded, so the attribute's name is enough and no
  // search follows. The name comes from the binding's object id, not from the actor's object.
  if (own->kind == AttributeKind::NotImplemented) {
    const std::string_view name = in_objects(s.objects, own->object_id.value)
                                      ? std::string_view(s.objects[static_cast<std::size_t>(own->object_id.value)])
                                      : std::string_view("<unknown>");
    return write_all(sink, "attribute: ", name, "\n");
  }
  return write_all(sink, "found attribute (", kind_name(own->kind), ") on ", actor_name, " in network cache data. ") &&
         write_search_part(s, stream, sink);
}

bool write_frame_failed(const network_error::FrameDecodeFailed& failed, TextSink& sink) {
  // Stands in for a null snapshot, so the code below needs no null checks: names fall back to
  // placeholders and the report shows frame 0 with zero times.
  static const DecodeFailureSnapshot kEmpty;
  const DecodeFailureSnapshot& s = failed.snapshot ? *failed.snapshot : kEmpty;
  const auto& error = failed.error;
  if (!sink.write("Error decoding frame: ") || !frame_error_text(error, sink)) return false;
  // The text of UnknownStream already ends in a newline, so the ". " separator is left out for it;
  // the other texts end mid-line.
  const bool unknown_stream = std::holds_alternative<frame_error::UnknownStream>(error);
  if (!unknown_stream && !sink.write(". ")) return false;
  if (const auto* e = std::get_if<frame_error::UnknownStream>(&error)) {
    if (!write_stream_diagnosis(s, e->object_id, e->stream_id, sink)) return false;
  } else if (const auto* e = std::get_if<frame_error::AttributeFailure>(&error)) {
    if (!write_stream_diagnosis(s, e->object_id, e->stream_id, sink)) return false;
  } else if (const auto* e = std::get_if<frame_error::ObjectWithoutAttributes>(&error)) {
    // The error's own text gives only the ids, so the object's name is added in parentheses when
    // the index is valid.
    if (in_objects(s.objects, e->object_id.value) &&
        !write_all(sink, "(", s.objects[static_cast<std::size_t>(e->object_id.value)], ")")) {
      return false;
    }
  }
  return sink.write("\n") && write_failure_report(s, sink);
}

}  // namespace

bool frame_error_text(const FrameDecodeError& error, TextSink& sink) {
  using namespace frame_error;
  // The last branch takes whatever the tests above it leave, which is AttributeFailure alone. An
  // alternative added to the variant needs its own branch, or it lands there and compiles only if
  // it has the same members.
  return std::visit(
      [&sink](const auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, DataExhausted>) {
          return write_all(sink, "not enough data to decode ", e.field);
        } else if constexpr (std::is_same_v<E, BadFrameTime>) {
          return write_all(sink, "time is out of range: ", plain_text(e.time));
        } else if constexpr (std::is_same_v<E, BadFrameDelta>) {
          return write_all(sink, "delta is out of range: ", plain_text(e.delta));
        } else if constexpr (std::is_same_v<E, SpawnObjectOutOfRange>) {
          return write_all(sink, "new actor object id out of range: ", plain_text(e.object_id));
        } else if constexpr (std::is_same_v<E, UpdateForUnknownActor>) {
          return write_all(sink, "attribute update references unknown actor: ", plain_text(e.actor_id));
        } else if constexpr (std::is_same_v<E, ObjectWithoutAttributes>) {
          return write_all(sink, "no known attributes found for actor id / object id: ", plain_text(e.actor_id),
                           " / ", plain_text(e.object_id));
        } else if constexpr (std::is_same_v<E, UnknownStream>) {
          return write_all(sink, "attribute unknown or not implemented:\n", "----------\n", "actor id: ",
                           plain_text(e.actor_id), "\n", "actor object id: ", plain_text(e.object_id), "\n",
                           "attribute stream id: ", plain_text(e.stream_id), "\n");
        } else {
          return write_all(sink, "attribute decoding error encountered: ", e.error.to_string(),
                           " for actor id / actor object id / attribute id: ", plain_text(e.actor_id), " / ",
                           plain_text(e.object_id), " / ", plain_text(e.stream_id));
        }
      },
      error.variant());
}

std::string frame_error_text(const FrameDecodeError& error) {
  std::string out;
  StringSink sink(out);
  (void)frame_error_text(error, sink);
  return out;
}

std::string FrameDecodeError::to_string() const { return frame_error_text(*this); }

bool frame_failure_text(const NetworkParseError& error, TextSink& sink) {
  using namespace network_error;
  return std::visit(
      [&sink](const auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, StreamObjectOutOfRange>) {
          return sink.write("Stream id of ") && write_int(sink, e.stream_id) &&
                 sink.write(" references out of range object index: ") && write_int(sink, e.object_index);
        } else if constexpr (std::is_same_v<E, FrameCountTooLarge>) {
          return sink.write("Too many frames to decode: ") && write_int(sink, e.num_frames);
        } else {
          // FrameDecodeFailed is the one alternative left, and the only one whose text carries a
          // failure report.
          return write_frame_failed(e, sink);
        }
      },
      error.variant());
}

std::string frame_failure_text(const NetworkParseError& error) {
  std::string out;
  StringSink sink(out);
  (void)frame_failure_text(error, sink);
  return out;
}

std::string NetworkParseError::to_string() const { return frame_failure_text(*this); }

bool write_failure_report(const DecodeFailureSnapshot& s, TextSink& sink) {
  // The time and delta shown belong to the last completed frame, while the number written is the
  // count of completed frames, which is the zero-based index of the frame that failed. After three
  // completed frames the line says frame 3 with the times of frame 2.
  const ReplayFrame* last = s.frames.empty() ? nullptr : &s.frames.back();
  if (!sink.write("Current frame: ") || !write_int(sink, static_cast<std::int64_t>(s.frames.size())) ||
      !write_all(sink, " (time: ", plain_text(last ? last->time : 0.0f), " delta: ",
                 plain_text(last ? last->delta : 0.0f), ")\n")) {
    return false;
  }
  // Updates and spawns sit in separate lists with no order between them, so an update wins
  // whenever there is one. The decoder appends an entry only once it has been read, so this is the
  // last success before the failure, not the failing item.
  if (!s.updated_actors.empty()) return write_last_update(s, s.updated_actors.back(), sink);
  if (!s.new_actors.empty()) return write_last_spawn(s, s.new_actors.back(), sink);
  if (!sink.write("- No actor information decoded\n")) return false;
  // The test compares before it decrements, so the unsigned index runs from size - 1 down to 0 and
  // stops without wrapping; with no frames the body never runs.
  for (std::size_t i = s.frames.size(); i-- > 0;) {
    const ReplayFrame& f = s.frames[i];
    // Frames that only deleted actors, or did nothing, are passed over.
    if (f.updated_actors.empty() && f.new_actors.empty()) continue;
    if (!sink.write("Retrace frame: ") || !write_int(sink, static_cast<std::int64_t>(i)) ||
        !write_all(sink, " (time: ", plain_text(f.time), ", delta: ", plain_text(f.delta), ")\n")) {
      return false;
    }
    if (!f.updated_actors.empty()) return write_last_update(s, f.updated_actors.back(), sink);
    return write_last_spawn(s, f.new_actors.back(), sink);
  }
  return true;
}

bool write_last_update(const DecodeFailureSnapshot& s, const UpdatedAttribute& u, TextSink& sink) {
  if (!write_all(sink, "\n", "Last actor update:\n", "------------------\n", "actor id: ", plain_text(u.actor_id),
                 "\n")) {
    return false;
  }
  if (auto it = s.actors.find(u.actor_id); it != s.actors.end()) {
    if (!write_all(sink, "object id: ", plain_text(it->second), "\n", "object name: ",
                   object_name_text(s.objects, it->second.value), "\n")) {
      return false;
    }
  } else if (!sink.write("object id: <none>\n")) {
    return false;
  }
  // This object id is the attribute's own, taken from the stream binding; the one written above is
  // the actor's.
  return write_all(sink, "attribute stream id: ", plain_text(u.stream_id), "\n", "attribute object id: ",
                   plain_text(u.object_id), "\n", "attribute object name: ",
                   object_name_text(s.objects, u.object_id.value), "\n", "attribute: ") &&
         debug_text(u.attribute, sink) && sink.write("\n");
}

bool write_last_spawn(const DecodeFailureSnapshot& s, const ActorSpawn& a, TextSink& sink) {
  if (!write_all(sink, "\n", "Last new actor:\n", "---------------\n", "actor id: ", plain_text(a.actor_id), "\n",
                 "name id: ")) {
    return false;
  }
  // The name id is optional because the decoder reads it only for some replay versions. Either way
  // the condition is true when the write failed.
  if (a.name_id ? !write_int(sink, *a.name_id) : !sink.write("<none>")) return false;
  return write_all(sink, "\n", "object id: ", plain_text(a.object_id), "\n", "object name: ",
                   object_name_text(s.objects, a.object_id.value), "\n", "location: ") &&
         debug_text(a.initial_trajectory.location, sink) && write_all(sink, "\n", "rotation: ") &&
         debug_text(a.initial_trajectory.rotation, sink) && sink.write("\n");
}

}  // namespace trovine
