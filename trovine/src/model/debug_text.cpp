/*
 * Writes ids, records, attributes and header properties as readable debug text into a TextSink.
 * The debug_text overloads call one another down to numbers, floats and quoted strings, while
 * small helpers add the shapes around them: braces for records, parentheses for wrapped values,
 * brackets for lists. Each step returns whether the sink took the text, and && chains stop at the
 * first refusal, so a sink can end the output early and keep what it has. The functions at the end
 * append to or return strings instead.
 */
#include "trovine/debug_text.hpp"

#include <charconv>
#include <string>
#include <utility>
#include <variant>

#include "model/record_fields.hpp"
#include "model/text_rules.hpp"

namespace trovine {
namespace {

template <class I>
bool write_integer(I v, TextSink& sink) {
  // Room for the longest 64-bit value, -9223372036854775808 with its 20 characters, so to_chars
  // cannot run out of space. It writes no terminator, hence the length taken from res.ptr.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return sink.write(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

// Writes the fields of a record as "a: .., b: .."; a failed write stops the
// visit, so nothing more is written after it.
class FieldText {
 public:
  // Keeps a reference, so the sink must outlive the visitor. A visitor serves one record, because
  // first_ is never set back.
  explicit FieldText(TextSink& sink) : sink_(sink) {}

  template <class T>
  bool operator()(std::string_view name, const T& value) {
    // The value's type selects the debug_text overload, which is how records nested in records get
    // printed.
    return key(name) && debug_text(value, sink_);
  }
  // The mask stands in the password's place, quoted like any text.
  bool operator()(std::string_view name, fields::MaskedPassword) {
    // This overload receives no password to print, only a marker type, so the text can't contain
    // the real one.
    return key(name) && debug_text(kPasswordMask, sink_);
  }
  // The object index is an object id of the replay: shown as one, reinterpreted as int32.
  bool operator()(std::string_view name, fields::ProductObjectIndex index) {
    // An index above 2147483647 therefore shows as negative: 4294967295 gives ObjectId(-1).
    return key(name) && debug_text(ObjectId{static_cast<std::int32_t>(index.value)}, sink_);
  }

 private:
  bool key(std::string_view name) {
    // The flag is cleared before anything is written, so only the first field goes without a
    // comma: fields a and b give "a: 1, b: 2".
    const bool first = std::exchange(first_, false);
    return (first || sink_.write(", ")) && sink_.write(name) && sink_.write(": ");
  }

  TextSink& sink_;
  bool first_ = true;
};

// Writes the field values alone, by position: "a, b, ..".
class ValueText {
 public:
  // Like the visitor above, made for a single payload and bound to a sink that must outlive it.
  explicit ValueText(TextSink& sink) : sink_(sink) {}

  template <class T>
  bool operator()(std::string_view, const T& value) {
    // The field's name is dropped, so a reader has only the order of the field list to go by;
    // changing that order changes the text.
    const bool first = std::exchange(first_, false);
    return (first || sink_.write(", ")) && debug_text(value, sink_);
  }

 private:
  TextSink& sink_;
  bool first_ = true;
};

// "Name { a: .., b: .. }"
template <class R>
bool record_text(std::string_view name, const R& record, TextSink& sink) {
  // A fresh visitor for each record, so a nested record starts without a comma whatever came
  // before it in the outer one.
  FieldText field(sink);
  return sink.write(name) && sink.write(" { ") && fields::visit_fields(record, field) && sink.write(" }");
}
template <fields::NamedRecord R>
bool record_text(const R& record, TextSink& sink) {
  // Takes the name from the record's type. The overload above is for callers that choose the name
  // themselves, as the Certified product value does.
  return record_text(fields::name_of<R>(), record, sink);
}

// "Name(value)"
template <class T>
bool tuple_text(std::string_view name, const T& value, TextSink& sink) {
  // Only the wrapper is written here; the value prints by the rules of its own type. An ActorId of
  // 5 gives "ActorId(5)".
  return sink.write(name) && sink.write("(") && debug_text(value, sink) && sink.write(")");
}

// "a, b, .." of a tuple-like payload.
template <class T>
bool value_list_text(const T& payload, TextSink& sink) {
  // Adds no parentheses, since the callers that print the whole attribute already put them around
  // the payload.
  return fields::visit_fields(payload, ValueText(sink));
}

// ---- Player id payloads -------------------------------------------------------

struct PlayerIdPayload {
  // One operator per alternative of the player id, so an alternative that none of them accepts
  // stops the std::visit from compiling. Alternatives with an id member print that id alone; the
  // others print through their own debug_text.
  TextSink& sink;
  bool operator()(const Ps4Id& v) const { return debug_text(v, sink); }
  bool operator()(const PsyNetId& v) const { return debug_text(v, sink); }
  bool operator()(const pid::SplitScreen& v) const { return debug_text(v.id, sink); }
  bool operator()(const pid::Steam& v) const { return debug_text(v.id, sink); }
  bool operator()(const SwitchId& v) const { return debug_text(v, sink); }
  bool operator()(const pid::Xbox& v) const { return debug_text(v.id, sink); }
  bool operator()(const pid::QQ& v) const { return debug_text(v.id, sink); }
  bool operator()(const pid::Epic& v) const { return debug_text(v.id, sink); }
};

// ---- Attribute payloads -------------------------------------------------------

// A record payload prints as its record; a boxed one the same (an empty box of
// a required payload prints the record's default value).
template <class T>
bool attribute_payload(const T& v, TextSink& sink) {
  // The fallback for payloads without an overload of their own below. An alternative that has no
  // debug_text fails to compile here.
  return debug_text(v, sink);
}
template <class T>
bool attribute_payload(const Box<T>& v, TextSink& sink) {
  // More specialized than the template above, so boxes come here. The box itself leaves no trace
  // in the text, and an empty one can't be told from one that holds default values.
  return v ? debug_text(*v, sink) : debug_text(T{}, sink);
}
// Plain functions win over the templates on an exact match. These unwrap the single value, so the
// text reads "Boolean(true)" with no inner record or field name.
bool attribute_payload(const attr::Boolean& v, TextSink& sink) { return debug_text(v.value, sink); }
bool attribute_payload(const attr::Byte& v, TextSink& sink) { return debug_text(v.value, sink); }
bool attribute_payload(const attr::Enum& v, TextSink& sink) { return debug_text(v.value, sink); }
// Several fields but no record name: the values follow one another inside the attribute's
// parentheses, as for GameMode and Title.
bool attribute_payload(const attr::FlaggedByte& v, TextSink& sink) { return value_list_text(v, sink); }
bool attribute_payload(const attr::Float& v, TextSink& sink) { return debug_text(v.value, sink); }
bool attribute_payload(const attr::GameMode& v, TextSink& sink) { return value_list_text(v, sink); }
bool attribute_payload(const attr::Int& v, TextSink& sink) { return debug_text(v.value, sink); }
bool attribute_payload(const attr::Int64& v, TextSink& sink) { return debug_text(v.value, sink); }
bool attribute_payload(const attr::Location& v, TextSink& sink) { return debug_text(v.value, sink); }
bool attribute_payload(const attr::PlayerHistoryKey& v, TextSink& sink) { return debug_text(v.value, sink); }
bool attribute_payload(const attr::QWord& v, TextSink& sink) { return debug_text(v.value, sink); }
bool attribute_payload(const attr::Title& v, TextSink& sink) { return value_list_text(v, sink); }
bool attribute_payload(const attr::String& v, TextSink& sink) { return debug_text(v.value, sink); }
bool attribute_payload(const attr::PartyLeader& v, TextSink& sink) {
  // A missing leader is a legitimate value and stays visible: the whole attribute reads
  // "PartyLeader(None)", or "PartyLeader(Some(..))" when there is an id.
  if (!v.id) return sink.write("None");
  return sink.write("Some(") && debug_text(*v.id, sink) && sink.write(")");
}
bool attribute_payload(const attr::PrivateMatch& v, TextSink& sink) {
  // Missing settings print as a default-constructed record, not as None, which keeps the shape of
  // the text the same in both cases.
  return v.settings ? debug_text(*v.settings, sink) : debug_text(PrivateMatchSettings{}, sink);
}
bool attribute_payload(const attr::LoadoutOnline& v, TextSink& sink) { return debug_text(v.lists, sink); }

// ---- Header property payloads -------------------------------------------------

struct PropertyPayload {
  // Unlike attribute payloads, each operator writes the variant name itself, because Byte and
  // Struct print as records with braces and the others as "Name(value)". The HeaderProperty
  // overload therefore adds nothing around the visit.
  TextSink& sink;
  bool operator()(const prop::Array& v) const { return tuple_text("Array", v.lists, sink); }
  bool operator()(const prop::Bool& v) const { return tuple_text("Bool", v.value, sink); }
  bool operator()(const prop::Byte& v) const { return record_text(v, sink); }
  bool operator()(const prop::Float& v) const { return tuple_text("Float", v.value, sink); }
  bool operator()(const prop::Int& v) const { return tuple_text("Int", v.value, sink); }
  bool operator()(const prop::Name& v) const { return tuple_text("Name", v.value, sink); }
  bool operator()(const prop::QWord& v) const { return tuple_text("QWord", v.value, sink); }
  bool operator()(const prop::Str& v) const { return tuple_text("Str", v.value, sink); }
  bool operator()(const prop::Struct& v) const { return record_text(v, sink); }
};

}  // namespace

// ---- Building blocks ----------------------------------------------------------

bool debug_text(bool v, TextSink& sink) { return sink.write(v ? "true" : "false"); }
// The 8-bit types print as numbers, not characters: 65 gives "65" and not "A".
bool debug_text(std::uint8_t v, TextSink& sink) { return write_integer(v, sink); }
bool debug_text(std::uint16_t v, TextSink& sink) { return write_integer(v, sink); }
bool debug_text(std::uint32_t v, TextSink& sink) { return write_integer(v, sink); }
bool debug_text(std::uint64_t v, TextSink& sink) { return write_integer(v, sink); }
bool debug_text(std::int8_t v, TextSink& sink) { return write_integer(v, sink); }
bool debug_text(std::int32_t v, TextSink& sink) { return write_integer(v, sink); }
bool debug_text(std::int64_t v, TextSink& sink) { return write_integer(v, sink); }

bool debug_text(float v, TextSink& sink) {
  // The float rules append to a string, so the text is built first and reaches the sink in one
  // write. The string overload below does the same.
  std::string out;
  text_rules::append_debug_float(out, v);
  return sink.write(out);
}

// Pass a std::string_view or std::string. Between this overload and the bool one, C++ prefers bool
// for a plain char pointer, which would print "true".
bool debug_text(std::string_view text, TextSink& sink) {
  std::string out;
  text_rules::append_quoted_text(out, text);
  return sink.write(out);
}

// ---- Ids ----------------------------------------------------------------------

bool debug_text(ActorId v, TextSink& sink) { return tuple_text("ActorId", v.value, sink); }
bool debug_text(ObjectId v, TextSink& sink) { return tuple_text("ObjectId", v.value, sink); }
bool debug_text(StreamId v, TextSink& sink) { return tuple_text("StreamId", v.value, sink); }

// ---- Player ids ---------------------------------------------------------------

bool debug_text(const PlayerId& v, TextSink& sink) {
  // The split-screen suffix follows the closing parenthesis and appears only for a non-zero index,
  // so an id with index 0 has no suffix at all.
  return sink.write(player_id_variant_name(v.kind())) && sink.write("(") &&
         std::visit(PlayerIdPayload{sink}, v.variant()) && sink.write(")") &&
         (v.split_screen_index == 0 || sink.write(split_screen_suffix(v.split_screen_index)));
}

// ---- Records ------------------------------------------------------------------

// Every named record prints through its field list.
#define TROVINE_RECORD_DEBUG_TEXT(R) \
  bool debug_text(const R& v, TextSink& sink) { return record_text(v, sink); }
// A type listed here must satisfy fields::NamedRecord, as its name and fields come from there. A
// new field in that list shows up in the text without a change here.
TROVINE_RECORD_DEBUG_TEXT(Ps4Id)
TROVINE_RECORD_DEBUG_TEXT(PsyNetId)
TROVINE_RECORD_DEBUG_TEXT(SwitchId)
TROVINE_RECORD_DEBUG_TEXT(UniqueId)
TROVINE_RECORD_DEBUG_TEXT(Vector3f)
TROVINE_RECORD_DEBUG_TEXT(Vector3i)
TROVINE_RECORD_DEBUG_TEXT(Quaternion)
TROVINE_RECORD_DEBUG_TEXT(Rotation)
TROVINE_RECORD_DEBUG_TEXT(ActiveActor)
TROVINE_RECORD_DEBUG_TEXT(AppliedDamage)
TROVINE_RECORD_DEBUG_TEXT(DamageState)
TROVINE_RECORD_DEBUG_TEXT(CamSettings)
TROVINE_RECORD_DEBUG_TEXT(ClubColors)
TROVINE_RECORD_DEBUG_TEXT(Demolish)
TROVINE_RECORD_DEBUG_TEXT(DemolishExtended)
TROVINE_RECORD_DEBUG_TEXT(DemolishFx)
TROVINE_RECORD_DEBUG_TEXT(Explosion)
TROVINE_RECORD_DEBUG_TEXT(ExtendedExplosion)
TROVINE_RECORD_DEBUG_TEXT(Loadout)
TROVINE_RECORD_DEBUG_TEXT(TeamLoadout)
TROVINE_RECORD_DEBUG_TEXT(MusicStinger)
TROVINE_RECORD_DEBUG_TEXT(Pickup)
TROVINE_RECORD_DEBUG_TEXT(PickupNew)
TROVINE_RECORD_DEBUG_TEXT(Welded)
TROVINE_RECORD_DEBUG_TEXT(TeamPaint)
TROVINE_RECORD_DEBUG_TEXT(RigidBody)
TROVINE_RECORD_DEBUG_TEXT(Reservation)
TROVINE_RECORD_DEBUG_TEXT(PrivateMatchSettings)
TROVINE_RECORD_DEBUG_TEXT(Product)
TROVINE_RECORD_DEBUG_TEXT(LoadoutsOnline)
TROVINE_RECORD_DEBUG_TEXT(StatEvent)
TROVINE_RECORD_DEBUG_TEXT(RepStatTitle)
TROVINE_RECORD_DEBUG_TEXT(PickupInfo)
TROVINE_RECORD_DEBUG_TEXT(Impulse)
TROVINE_RECORD_DEBUG_TEXT(ReplicatedBoost)
TROVINE_RECORD_DEBUG_TEXT(LogoData)
TROVINE_RECORD_DEBUG_TEXT(HonorDuelChallenge)
TROVINE_RECORD_DEBUG_TEXT(UpdatedAttribute)
#undef TROVINE_RECORD_DEBUG_TEXT

bool debug_text(const ProductValue& v, TextSink& sink) {
  // Fetched once, outside the visitor, from the table that follows the variant's order.
  const char* name = product_value_variant_name(v);
  return std::visit(
      [&](const auto& p) -> bool {
        using P = std::decay_t<decltype(p)>;
        // These two carry nothing worth showing, so the bare name is the whole text, without
        // parentheses.
        if constexpr (std::is_same_v<P, product::NoColor> || std::is_same_v<P, product::Absent>) {
          return sink.write(name);
        } else if constexpr (std::is_same_v<P, product::Certified>) {
          // Printed with braces and field names under the variant's name, where the remaining
          // alternatives show one value in parentheses.
          return record_text(name, p, sink);
        } else {
          return tuple_text(name, p.value, sink);
        }
      },
      v);
}

bool debug_text(const AttributeValue& v, TextSink& sink) {
  // The variant name goes outside and the payload inside, so a record payload shows its own name
  // again within the parentheses.
  return sink.write(attribute_variant_name(v.index())) && sink.write("(") &&
         std::visit([&](const auto& payload) { return attribute_payload(payload, sink); }, v.variant()) &&
         sink.write(")");
}

bool debug_text(const CompactAttribute& v, TextSink& sink) {
  // Shares the name table and attribute_payload with the overload above, so the same value gives
  // the same text in either form. Keep the punctuation of the two in step.
  return sink.write(attribute_variant_name(v.index())) && sink.write("(") &&
         v.visit([&](const auto& payload) { return attribute_payload(payload, sink); }) && sink.write(")");
}

// ---- Header properties --------------------------------------------------------

bool debug_text(const HeaderProperty& v, TextSink& sink) { return std::visit(PropertyPayload{sink}, v.variant()); }

bool debug_text(const PropertyList& v, TextSink& sink) {
  if (!sink.write("[")) return false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // The separator goes before each entry but the first, so an empty list gives "[]" and no comma
    // trails.
    if (i && !sink.write(", ")) return false;
    // Entries print as pairs, "(key, value)", in list order; a key that occurs twice is printed
    // twice.
    if (!(sink.write("(") && debug_text(v[i].key, sink) && sink.write(", ") && debug_text(v[i].value, sink) &&
          sink.write(")"))) {
      return false;
    }
  }
  return sink.write("]");
}

bool debug_text(const std::vector<PropertyList>& v, TextSink& sink) {
  if (!sink.write("[")) return false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i && !sink.write(", ")) return false;
    // The inner overload writes its own brackets: two empty lists give "[[], []]".
    if (!debug_text(v[i], sink)) return false;
  }
  return sink.write("]");
}

// ---- Strings, plain text, object names ----------------------------------------

void append_debug_float(std::string& out, float v) { text_rules::append_debug_float(out, v); }
void append_quoted_text(std::string& out, std::string_view text) { text_rules::append_quoted_text(out, text); }

void attribute_debug_text(std::string& out, const AttributeValue& v) {
  // Appends to what `out` already holds; nothing is cleared first. The two functions below work
  // the same way.
  StringSink sink(out);
  (void)debug_text(v, sink);
}
void updated_attribute_debug_text(std::string& out, const UpdatedAttribute& v) {
  StringSink sink(out);
  (void)debug_text(v, sink);
}
void i32_debug_text(std::string& out, std::int32_t v) {
  StringSink sink(out);
  (void)debug_text(v, sink);
}
void f32_debug_text(std::string& out, float v) { text_rules::append_debug_float(out, v); }

// Plain text is the bare number: an ActorId of 5 gives "5" here and "ActorId(5)" as debug text.
std::string plain_text(ActorId v) { return std::to_string(v.value); }
std::string plain_text(ObjectId v) { return std::to_string(v.value); }
std::string plain_text(StreamId v) { return std::to_string(v.value); }
std::string plain_text(float v) {
  std::string out;
  // Uses the plain float rule, not the debug one, so the two texts of one value need not be the
  // same.
  text_rules::append_plain_float(out, v);
  return out;
}

std::string object_name_text(const std::vector<std::string>& objects, std::int32_t index) {
  // The sign is tested before the cast, so the size comparison sees only non-negative values. With
  // three objects, 0 to 2 give a name, while -1 and 3 give the fixed text.
  if (index < 0 || static_cast<std::size_t>(index) >= objects.size()) return "Out of bounds";
  return objects[static_cast<std::size_t>(index)];
}

}  // namespace trovine
