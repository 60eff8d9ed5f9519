#pragma once
// One-line debug text of every record and enumeration of the replay model, the
// plain text of ids and frame times, and the object-name lookup of reports.
//
// debug_text(value, sink) appends the value's text to the sink and returns
// whether every write succeeded; it stops at the first failed write.
// debug_string(value) is the same text as a std::string.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trovine/attribute_value.hpp"
#include "trovine/frames.hpp"
#include "trovine/header_property.hpp"
#include "trovine/ids.hpp"
#include "trovine/player_id.hpp"

namespace trovine {

class TextSink {
 public:
  virtual ~TextSink() = default;
  // Returns false when the write failed; writers stop at once.
  virtual bool write(std::string_view text) = 0;
};

// Writing into memory never fails.
class StringSink final : public TextSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  bool write(std::string_view text) override {
    out_.append(text);
    return true;
  }

 private:
  std::string& out_;
};

// The fixed text that stands for a private-match password in every text form:
// the debug text prints it quoted like any text, the JSON form as its string.
inline constexpr std::string_view kPasswordMask = "********";

// Building blocks.
bool debug_text(bool v, TextSink& sink);
bool debug_text(std::uint8_t v, TextSink& sink);
bool debug_text(std::uint16_t v, TextSink& sink);
bool debug_text(std::uint32_t v, TextSink& sink);
bool debug_text(std::uint64_t v, TextSink& sink);
bool debug_text(std::int8_t v, TextSink& sink);
bool debug_text(std::int32_t v, TextSink& sink);
bool debug_text(std::int64_t v, TextSink& sink);
bool debug_text(float v, TextSink& sink);
bool debug_text(std::string_view text, TextSink& sink);  // quoted-text rule
inline bool debug_text(const std::string& text, TextSink& sink) { return debug_text(std::string_view(text), sink); }
// Without this a literal would convert to bool rather than to a text.
inline bool debug_text(const char* text, TextSink& sink) { return debug_text(std::string_view(text), sink); }

// Ids.
bool debug_text(ActorId v, TextSink& sink);
bool debug_text(ObjectId v, TextSink& sink);
bool debug_text(StreamId v, TextSink& sink);

// Player ids.
bool debug_text(const PlayerId& v, TextSink& sink);
bool debug_text(const Ps4Id& v, TextSink& sink);
bool debug_text(const PsyNetId& v, TextSink& sink);
bool debug_text(const SwitchId& v, TextSink& sink);
bool debug_text(const UniqueId& v, TextSink& sink);

// Attribute records.
bool debug_text(const Vector3f& v, TextSink& sink);
bool debug_text(const Vector3i& v, TextSink& sink);
bool debug_text(const Quaternion& v, TextSink& sink);
bool debug_text(const Rotation& v, TextSink& sink);
bool debug_text(const ActiveActor& v, TextSink& sink);
bool debug_text(const AppliedDamage& v, TextSink& sink);
bool debug_text(const DamageState& v, TextSink& sink);
bool debug_text(const CamSettings& v, TextSink& sink);
bool debug_text(const ClubColors& v, TextSink& sink);
bool debug_text(const Demolish& v, TextSink& sink);
bool debug_text(const DemolishExtended& v, TextSink& sink);
bool debug_text(const DemolishFx& v, TextSink& sink);
bool debug_text(const Explosion& v, TextSink& sink);
bool debug_text(const ExtendedExplosion& v, TextSink& sink);
bool debug_text(const Loadout& v, TextSink& sink);
bool debug_text(const TeamLoadout& v, TextSink& sink);
bool debug_text(const MusicStinger& v, TextSink& sink);
bool debug_text(const Pickup& v, TextSink& sink);
bool debug_text(const PickupNew& v, TextSink& sink);
bool debug_text(const Welded& v, TextSink& sink);
bool debug_text(const TeamPaint& v, TextSink& sink);
bool debug_text(const RigidBody& v, TextSink& sink);
bool debug_text(const Reservation& v, TextSink& sink);
bool debug_text(const PrivateMatchSettings& v, TextSink& sink);
bool debug_text(const ProductValue& v, TextSink& sink);
bool debug_text(const Product& v, TextSink& sink);
bool debug_text(const LoadoutsOnline& v, TextSink& sink);
bool debug_text(const StatEvent& v, TextSink& sink);
bool debug_text(const RepStatTitle& v, TextSink& sink);
bool debug_text(const PickupInfo& v, TextSink& sink);
bool debug_text(const Impulse& v, TextSink& sink);
bool debug_text(const ReplicatedBoost& v, TextSink& sink);
bool debug_text(const LogoData& v, TextSink& sink);
bool debug_text(const HonorDuelChallenge& v, TextSink& sink);
bool debug_text(const AttributeValue& v, TextSink& sink);
bool debug_text(const CompactAttribute& v, TextSink& sink);
bool debug_text(const UpdatedAttribute& v, TextSink& sink);

// Header properties: a property, a property list, a list of property lists.
bool debug_text(const HeaderProperty& v, TextSink& sink);
bool debug_text(const PropertyList& v, TextSink& sink);
bool debug_text(const std::vector<PropertyList>& v, TextSink& sink);

// Optional and list kinds over the types above.
template <class T>
bool debug_text(const std::optional<T>& v, TextSink& sink) {
  if (!v) return sink.write("None");
  return sink.write("Some(") && debug_text(*v, sink) && sink.write(")");
}

template <class List>
bool debug_list_text(const List& v, TextSink& sink) {
  if (!sink.write("[")) return false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i && !sink.write(", ")) return false;
    if (!debug_text(v[i], sink)) return false;
  }
  return sink.write("]");
}
template <class T, class A>
bool debug_text(const std::vector<T, A>& v, TextSink& sink) {
  return debug_list_text(v, sink);
}
template <class T>
bool debug_text(const FrameVector<T>& v, TextSink& sink) {
  return debug_list_text(v, sink);
}

template <class T, std::size_t N>
bool debug_text(const std::array<T, N>& v, TextSink& sink) {
  if (!sink.write("[")) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (i && !sink.write(", ")) return false;
    if (!debug_text(v[i], sink)) return false;
  }
  return sink.write("]");
}

// A set prints its members in the order given, between braces.
template <class It>
bool debug_text_set(It first, It last, TextSink& sink) {
  if (!sink.write("{")) return false;
  for (It it = first; it != last; ++it) {
    if (it != first && !sink.write(", ")) return false;
    if (!debug_text(*it, sink)) return false;
  }
  return sink.write("}");
}

template <class T>
std::string debug_string(const T& v) {
  std::string out;
  StringSink sink(out);
  (void)debug_text(v, sink);
  return out;
}

// Appends the debug text of a float32 (the float rule) / of a quoted text.
void append_debug_float(std::string& out, float v);
void append_quoted_text(std::string& out, std::string_view text);

// Named appenders of the texts that the analysis error texts embed.
void attribute_debug_text(std::string& out, const AttributeValue& v);
void updated_attribute_debug_text(std::string& out, const UpdatedAttribute& v);
void i32_debug_text(std::string& out, std::int32_t v);
void f32_debug_text(std::string& out, float v);

// The bare decimal int32 of an id; the plain float rule for frame times.
std::string plain_text(ActorId v);
std::string plain_text(ObjectId v);
std::string plain_text(StreamId v);
std::string plain_text(float v);

// The name at the index, or "Out of bounds" for a negative index or one past the end.
std::string object_name_text(const std::vector<std::string>& objects, std::int32_t index);

}  // namespace trovine
