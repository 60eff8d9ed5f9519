// The player section: one list of player entries per player module.

#include "section_modules.hpp"

namespace corvane {
namespace payload_detail {
namespace {

// One entry per player module row, in registry order; the section is read
// and written in key order (for_each_module).
#define CV_PLAYER_ENTRY_LT_PLAYER_LIST(Record) CV_LIST_ENTRY(Record,
// The trailing comma separates this entry from the next argument of tuple_cat.
#define CV_LIST_ENTRY(Record, name) std::make_tuple(PlayerModule<Record>{&PayloadPlayerSection::name, #name}),
#define CV_PLAYER_ENTRY_LT_NO_PLAYER CV_NO_ENTRY(
// Expands to nothing, not even a comma, so a module without a player list leaves no trace in the
// table.
#define CV_NO_ENTRY(name)
// Pastes the row's player column onto a prefix. The macro this names leaves a call open, and
// `name)` closes it: a column LT_PLAYER_LIST(Record) in the row touch becomes
// CV_LIST_ENTRY(Record, touch).
#define CV_PLAYER_ENTRY(name, state, frame, flags, dispatch, builder, team, player) CV_PLAYER_ENTRY_##player name)
// The empty tuple at the end takes up the last entry's trailing comma.
constexpr auto kPlayerModules = std::tuple_cat(LUMEN_TALLY_STATS_MODULES(CV_PLAYER_ENTRY) std::tuple<>{});
#undef CV_PLAYER_ENTRY
#undef CV_NO_ENTRY
#undef CV_PLAYER_ENTRY_LT_NO_PLAYER
#undef CV_LIST_ENTRY
#undef CV_PLAYER_ENTRY_LT_PLAYER_LIST

}  // namespace

// Goes through the same table as the reader, so a module added to the registry with a player list
// is both read and written.
void write_player_section(std::string& out, const PayloadPlayerSection& section) {
  ObjectWriter object{out};
  out += '{';
  for_each_module<kPlayerModules>([&](const auto& m) {
    const auto& list = section.*(m.member);
    write_module_key(object, m.key);
    Codec<std::remove_cvref_t<decltype(list)>>::write(out, list);
    return true;
  });
  out += '}';
}

// Describes the `stats` type inside a list's entries, not the entry itself. The section named in
// decltype is never built.
void player_section_type_script(TypeScriptTypes& types, std::string& out, std::vector<std::string>& keys) {
  append_section_type_script<kPlayerModules>(types, out, keys, [](TypeScriptTypes& t, std::string& o, const auto& m) {
    using Entry = typename std::remove_cvref_t<decltype(PayloadPlayerSection{}.*(m.member))>::value_type;
    Codec<decltype(Entry::stats)>::type_script(t, o);
  });
}

}  // namespace payload_detail

// Expands to one move per registry row with a player list, leaving the lists in `records` moved
// from. Section and records must use the same member name for a module, or this doesn't compile.
PayloadPlayerSection take_player_modules(lumen_tally::CollectedPlayerRecords& records) {
  PayloadPlayerSection section;
// Drops the record type, as the move needs only the member's name; the call left open is closed as
// in the table above.
#define CV_TAKE_PLAYER_LT_PLAYER_LIST(Record) CV_TAKE_LIST(
#define CV_TAKE_LIST(name) section.name = std::move(records.name);
#define CV_TAKE_PLAYER_LT_NO_PLAYER CV_TAKE_NONE(
#define CV_TAKE_NONE(name)
#define CV_TAKE_PLAYER(name, state, frame, flags, dispatch, builder, team, player) CV_TAKE_PLAYER_##player name)
  LUMEN_TALLY_STATS_MODULES(CV_TAKE_PLAYER)
#undef CV_TAKE_PLAYER
#undef CV_TAKE_NONE
#undef CV_TAKE_PLAYER_LT_NO_PLAYER
#undef CV_TAKE_LIST
#undef CV_TAKE_PLAYER_LT_PLAYER_LIST
  return section;
}

// After a failure only the error is returned; modules read before it are discarded with the
// section.
PayloadRead<PayloadPlayerSection> read_player_modules(const nlohmann::json& modules, ModuleRequirement required) {
  PayloadPlayerSection section;
  if (auto status = payload_detail::read_section<payload_detail::kPlayerModules>(modules, required, section);
      !status) {
    return trovine::unexpected(std::move(status).error());
  }
  return section;
}

}  // namespace corvane
