#pragma once
// The module tables of the two payload sections: a module is one entry, and
// the entry's kind says how its object in the collected statistics is read.
// The reading order, the writing order and the failure order all follow the
// tables (payload_team_section.cpp, payload_player_section.cpp).

#include <tuple>

#include "corvane/payload/payload_readers.hpp"
#include "record_tables.hpp"

namespace corvane::payload_detail {

template <auto Member>
using MemberType = typename MemberOf<decltype(Member)>::Type;

// A team module: its two records as the document holds them.
template <auto Member>
struct PairModule {
  static constexpr auto member = Member;
  std::string_view key;
  using Record = MemberType<Member>;  // TeamPair<...>
  static ReadResult<Record> read(const Json& module) { return read_record<Record>(module); }
};

// A match-level module: one record made into two views.
template <auto Member, class MatchRecord, auto View>
struct ViewModule {
  static constexpr auto member = Member;
  std::string_view key;
  using Record = MemberType<Member>;
  static ReadResult<Record> read(const Json& module) {
    auto wrapper = read_record<StatsPayload<MatchRecord>>(module);
    if (!wrapper) return fail(std::move(wrapper).error());
    return Record{View(wrapper->stats, true), View(wrapper->stats, false)};
  }
};

// A player module: its "player_stats" list.
template <auto Member>
struct PlayerModule {
  static constexpr auto member = Member;
  std::string_view key;
  using Record = typename MemberType<Member>::value_type;  // PlayerStatsEntry<...>
  static ReadResult<MemberType<Member>> read(const Json& module) {
    auto wrapper = read_record<PlayerStatsPayload<decltype(Record::stats)>>(module);
    if (!wrapper) return fail(std::move(wrapper).error());
    return std::move(wrapper->player_stats);
  }
};

// Reads every module of a section's table in order into `section`; the first
// failure is returned formatted with the module's key.
template <class Section, class Modules>
Status read_section(const Json& modules, ModuleRequirement required, const Modules& table, Section& section) {
  Status status;
  std::apply(
      [&](const auto&... module) {
        const auto read_one = [&](const auto& m) -> bool {
          const bool present = modules.is_object() && modules.contains(m.key);
          if (!present && !required(m.key)) return true;  // a module not built yet
          auto value = m.read(member_or_null(modules, m.key));
          if (!value) {
            status = fail("couldn't parse " + std::string(m.key) + " stats: " + std::move(value).error());
            return false;
          }
          section.*(std::remove_cvref_t<decltype(m)>::member) = std::move(*value);
          return true;
        };
        (read_one(module) && ...);
      },
      table);
  return status;
}

// A module's payload key: its name in camel case with "Stats" appended.
inline std::string module_payload_key(std::string_view module_key) {
  std::string key;
  key.reserve(module_key.size() + 5);
  bool upper = false;
  for (const char c : module_key) {
    if (c == '_') {
      upper = true;
      continue;
    }
    key += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  key += "Stats";
  return key;
}

inline void write_module_key(ObjectWriter& object, std::string_view module_key) {
  object.key(module_payload_key(module_key));
}

// "  <payloadKey>: <type of the module's value>;\n" for each module of a
// section's table, in the table's order.
template <class Modules, class TypeOf>
void append_section_type_script(TypeScriptTypes& types, std::string& out, const Modules& table, TypeOf type_of) {
  std::apply(
      [&](const auto&... module) {
        const auto line = [&](const auto& m) {
          out += "  ";
          out += module_payload_key(m.key);
          out += ": ";
          type_of(types, out, m);
          out += ";\n";
        };
        (line(module), ...);
      },
      table);
}

}  // namespace corvane::payload_detail
