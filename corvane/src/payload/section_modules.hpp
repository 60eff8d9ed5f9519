#pragma once
// The module tables of the two payload sections, made from the module rows
// (module_list.hpp): a module is one entry, and the entry's kind says how its
// object in the collected statistics is read. The reading order, the writing
// order and the failure order are all the byte order of the module names.

#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "corvane/payload/payload_readers.hpp"
#include "record_tables.hpp"

namespace corvane::payload_detail {

// A team module: its two records as the document holds them.
template <class Record>
struct PairModule {
  TeamPair<Record> PayloadTeamSection::* member;
  std::string_view key;
  static ReadResult<TeamPair<Record>> read(const Json& module) { return read_record<TeamPair<Record>>(module); }
};

// A match-level module: one record made into two views.
template <class MatchRecord, class View, auto kView>
struct ViewModule {
  TeamPair<View> PayloadTeamSection::* member;
  std::string_view key;
  static ReadResult<TeamPair<View>> read(const Json& module) {
    auto wrapper = read_record<StatsPayload<MatchRecord>>(module);
    if (!wrapper) return fail(std::move(wrapper).error());
    return TeamPair<View>{kView(wrapper->stats, true), kView(wrapper->stats, false)};
  }
};

// A player module: its "player_stats" list.
template <class Record>
struct PlayerModule {
  PlayerStatsList<Record> PayloadPlayerSection::* member;
  std::string_view key;
  static ReadResult<PlayerStatsList<Record>> read(const Json& module) {
    auto wrapper = read_record<PlayerStatsPayload<Record>>(module);
    if (!wrapper) return fail(std::move(wrapper).error());
    return std::move(wrapper->player_stats);
  }
};

// The indices of a section table's modules in the byte order of their keys,
// the order the section is read, written and typed in.
template <std::size_t N>
constexpr std::array<std::size_t, N> key_order(const std::array<std::string_view, N>& keys) {
  std::array<std::size_t, N> order{};
  for (std::size_t i = 0; i < N; ++i) order[i] = i;
  for (std::size_t i = 1; i < N; ++i) {
    for (std::size_t j = i; j > 0 && keys[order[j]] < keys[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);
  }
  return order;
}

// `visit` on every module of a section table (a tuple made from the module
// rows), in the byte order of the keys, while it returns true.
template <const auto& kTable, class Visit>
void for_each_module(Visit&& visit) {
  using Modules = std::remove_cvref_t<decltype(kTable)>;
  constexpr std::size_t kCount = std::tuple_size_v<Modules>;
  static constexpr std::array<std::size_t, kCount> kOrder = [] {
    std::array<std::string_view, kCount> keys{};
    std::apply(
        [&](const auto&... module) {
          std::size_t i = 0;
          ((keys[i++] = module.key), ...);
        },
        kTable);
    return key_order(keys);
  }();
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (visit(std::get<kOrder[I]>(kTable)) && ...);
  }(std::make_index_sequence<kCount>{});
}

// Reads every module of a section's table in order into `section`; the first
// failure is returned formatted with the module's key.
template <const auto& kTable, class Section>
Status read_section(const Json& modules, ModuleRequirement required, Section& section) {
  Status status;
  for_each_module<kTable>([&](const auto& m) -> bool {
    const bool present = modules.is_object() && modules.contains(m.key);
    if (!present && !required(m.key)) return true;  // a module not built yet
    auto value = m.read(member_or_null(modules, m.key));
    if (!value) {
      status = fail("couldn't parse " + std::string(m.key) + " stats: " + std::move(value).error());
      return false;
    }
    section.*(m.member) = std::move(*value);
    return true;
  });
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
// section's table, in the table's order; each payload key is added to `keys`.
template <const auto& kTable, class TypeOf>
void append_section_type_script(TypeScriptTypes& types, std::string& out, std::vector<std::string>& keys,
                                TypeOf type_of) {
  for_each_module<kTable>([&](const auto& m) {
    keys.push_back(module_payload_key(m.key));
    out += "  ";
    out += keys.back();
    out += ": ";
    type_of(types, out, m);
    out += ";\n";
    return true;
  });
}

}  // namespace corvane::payload_detail
