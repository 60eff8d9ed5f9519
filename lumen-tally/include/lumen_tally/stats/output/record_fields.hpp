#pragma once
// One description per stat record: its fields in declaration order, each the
// member it holds, its JSON name and whether a stored document may lack it.
// lumen-tally's record writers (record_json.hpp), the application's payload
// reader and writer and the interface's generated record types all follow
// it, so a new field of a record is its member plus one row of its
// description, beside each other in the record's header.
//
// How a field is written follows from the member's type, so a row cannot
// disagree with the member it names:
//   std::uint32_t, std::int32_t, std::uint64_t   an integer
//   float                                        a number (null when not finite)
//   bool                                         true or false
//   std::optional<T>                             T, or null when absent
//   LabeledCounts, LabeledFloatSums              {"entries": [...]}, left out when empty
//   RotationRole, ScoreboardSource               its text
//   ScoreboardCorrections                        the list of the members' texts
//   a described record                           its object
//
// A row made with LT_ADDED is a field that came after the first stored
// documents: a reader takes its default when it is missing. Optional values
// and labelled lists may always be missing; every other field is required.
//
// A row made with LT_FLAT is a described part whose fields stand in the
// record's own object, as if they were the record's own (one level deep).
// A row made with LT_HELD is a member the record keeps for the sums made of
// it but that no writer writes; a reader takes it when a document gives it.
//
// Each description is checked where it is compiled: it names every member of
// its record, and no name twice. Plain constants only (no JSON library), so
// that every reader of a record can include its description.

#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace lumen_tally {

template <class R, class T>
struct RecordField {
  using Record = R;
  using Type = T;
  T R::*member;
  std::string_view name;
  bool added_later = false;
  bool flattened = false;
  bool written = true;
};

enum class RecordFieldKind : unsigned char { Plain, Added, Flattened, Held };

template <class R, class T>
constexpr RecordField<R, T> record_field(T R::*member, std::string_view name,
                                         RecordFieldKind kind = RecordFieldKind::Plain) {
  return RecordField<R, T>{member, name, kind == RecordFieldKind::Added, kind == RecordFieldKind::Flattened,
                           kind != RecordFieldKind::Held};
}

// Specialised once per described record (LT_RECORD): `name` (the record's
// name in reading failures) and `fields`, a tuple of RecordField.
template <class R>
struct RecordFields;

template <class R>
concept DescribedRecord = requires {
  RecordFields<R>::name;
  RecordFields<R>::fields;
};

template <DescribedRecord R>
inline constexpr std::size_t record_field_count = std::tuple_size_v<std::remove_cvref_t<decltype(RecordFields<R>::fields)>>;

// Row I of R's description, usable where a constant is needed (a member
// pointer as a template argument, a flag in `if constexpr`).
template <DescribedRecord R, std::size_t I>
inline constexpr auto record_row = std::get<I>(RecordFields<R>::fields);

template <DescribedRecord R, std::size_t I>
using record_row_type = typename std::remove_cvref_t<decltype(record_row<R, I>)>::Type;

// fn(field) for each field of R, in declaration order.
template <DescribedRecord R, class Fn>
constexpr void for_each_record_field(Fn&& fn) {
  std::apply([&](const auto&... field) { (fn(field), ...); }, RecordFields<R>::fields);
}

// fn(std::integral_constant<std::size_t, I>{}) for each row I of R, in
// declaration order.
template <DescribedRecord R, class Fn>
constexpr void for_each_record_row(Fn&& fn) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (fn(std::integral_constant<std::size_t, I>{}), ...);
  }(std::make_index_sequence<record_field_count<R>>{});
}

// The keys of R's object: a row's name, or the keys of a flattened part.
template <DescribedRecord R>
constexpr std::size_t record_key_count() {
  std::size_t n = 0;
  for_each_record_row<R>([&](auto row) {
    if constexpr (record_row<R, decltype(row)::value>.flattened) {
      n += record_field_count<record_row_type<R, decltype(row)::value>>;
    } else {
      ++n;
    }
  });
  return n;
}

// No two keys of a record's object are the same (a repeated key would
// replace the earlier member's value in every writer); a flattened part is
// described itself and flattens nothing further.
template <DescribedRecord R>
constexpr bool record_field_names_unique() {
  std::string_view names[record_key_count<R>()];
  std::size_t n = 0;
  bool one_level = true;
  for_each_record_row<R>([&](auto row) {
    constexpr auto described = record_row<R, decltype(row)::value>;
    if constexpr (described.flattened) {
      for_each_record_field<record_row_type<R, decltype(row)::value>>([&](const auto& field) {
        one_level = one_level && !field.flattened;
        names[n++] = field.name;
      });
    } else {
      names[n++] = described.name;
    }
  });
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (names[i] == names[j]) return false;
    }
  }
  return one_level;
}

namespace record_fields_detail {

// Stands for any member in an aggregate initialisation (never evaluated).
struct AnyMember {
  template <class T>
  operator T&() const&& noexcept;
};

template <class R, std::size_t... I>
constexpr bool initialisable_with(std::index_sequence<I...>) {
  return requires { R{(static_cast<void>(I), AnyMember{})...}; };
}

template <class R, std::size_t N = 0>
constexpr std::size_t member_count() {
  if constexpr (initialisable_with<R>(std::make_index_sequence<N + 1>{})) {
    return member_count<R, N + 1>();
  } else {
    return N;
  }
}

}  // namespace record_fields_detail

// How many members the record (a plain aggregate) has: a description must
// have a row for each, or its writers would silently leave the member out.
template <class R>
inline constexpr std::size_t record_member_count = record_fields_detail::member_count<R>();

}  // namespace lumen_tally

// At namespace lumen_tally scope, right after the record:
//   LT_RECORD(PowerslideStats, LT_FIELD(total_duration), LT_FIELD(press_count))
#define LT_RECORD(Type, ...)                                                         \
  template <>                                                                        \
  struct RecordFields<Type> {                                                        \
    using Rec = Type;                                                                \
    static constexpr std::string_view name = #Type;                                  \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__);                     \
  };                                                                                 \
  static_assert(::lumen_tally::record_field_names_unique<Type>(), #Type " names a field twice or nests a flat part");        \
  static_assert(::lumen_tally::record_field_count<Type> == ::lumen_tally::record_member_count<Type>, \
                #Type " has a member its description does not name");
#define LT_FIELD(m) ::lumen_tally::record_field(&Rec::m, #m)
#define LT_ADDED(m) ::lumen_tally::record_field(&Rec::m, #m, ::lumen_tally::RecordFieldKind::Added)
#define LT_FLAT(m) ::lumen_tally::record_field(&Rec::m, #m, ::lumen_tally::RecordFieldKind::Flattened)
#define LT_HELD(m) ::lumen_tally::record_field(&Rec::m, #m, ::lumen_tally::RecordFieldKind::Held)
