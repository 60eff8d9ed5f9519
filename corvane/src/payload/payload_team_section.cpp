// The team section: one pair of records (or of per-team views of a
// match-level record) per team module.

#include "lumen_tally/stats/output/module_registry.hpp"
#include "section_modules.hpp"

namespace corvane {

// A module is required when this build's collection run writes it: its
// calculators are built and it is in the default module list. Every other
// module is read when the document holds it and left at its zero value when
// it does not.
bool module_required_in_this_build(std::string_view module_key) noexcept {
  return lumen_tally::builtin_module_available(module_key);
}

bool every_module_required(std::string_view) noexcept { return true; }

namespace payload_detail {
namespace {

// One entry per team module row, in registry order; the section is read and
// written in key order (for_each_module).
#define CV_TEAM_ENTRY_LT_TEAM_PAIR(Record) CV_PAIR_ENTRY(Record,
#define CV_PAIR_ENTRY(Record, name) std::make_tuple(PairModule<Record>{&PayloadTeamSection::name, #name}),
#define CV_TEAM_ENTRY_LT_TEAM_VIEW(MatchRecord, View, view) CV_VIEW_ENTRY(MatchRecord, View, view,
#define CV_VIEW_ENTRY(MatchRecord, View, view, name) \
  std::make_tuple(ViewModule<MatchRecord, View, &lumen_tally::view>{&PayloadTeamSection::name, #name}),
#define CV_TEAM_ENTRY_LT_NO_TEAM CV_NO_ENTRY(
#define CV_NO_ENTRY(name)
#define CV_TEAM_ENTRY(name, state, frame, flags, dispatch, builder, team, player) CV_TEAM_ENTRY_##team name)
constexpr auto kTeamModules = std::tuple_cat(LUMEN_TALLY_STATS_MODULES(CV_TEAM_ENTRY) std::tuple<>{});
#undef CV_TEAM_ENTRY
#undef CV_NO_ENTRY
#undef CV_TEAM_ENTRY_LT_NO_TEAM
#undef CV_VIEW_ENTRY
#undef CV_TEAM_ENTRY_LT_TEAM_VIEW
#undef CV_PAIR_ENTRY
#undef CV_TEAM_ENTRY_LT_TEAM_PAIR

}  // namespace

void write_team_section(std::string& out, const PayloadTeamSection& section) {
  ObjectWriter object{out};
  out += '{';
  for_each_module<kTeamModules>([&](const auto& m) {
    const auto& pair = section.*(m.member);
    write_module_key(object, m.key);
    out += "{\"teamZero\":";
    write_record(out, pair.team_zero);
    out += ",\"teamOne\":";
    write_record(out, pair.team_one);
    out += '}';
    return true;
  });
  out += '}';
}

void team_section_type_script(TypeScriptTypes& types, std::string& out, std::vector<std::string>& keys) {
  append_section_type_script<kTeamModules>(types, out, keys, [](TypeScriptTypes& t, std::string& o, const auto& m) {
    using Pair = std::remove_cvref_t<decltype(PayloadTeamSection{}.*(m.member))>;
    Codec<decltype(Pair::team_zero)>::type_script(t, o);
  });
}

}  // namespace payload_detail

PayloadTeamSection take_team_modules(lumen_tally::CollectedTeamRecords& records) {
  PayloadTeamSection section;
#define CV_TAKE_TEAM_LT_TEAM_PAIR(Record) CV_TAKE_PAIR(
#define CV_TAKE_PAIR(name) section.name = std::move(records.name);
#define CV_TAKE_TEAM_LT_TEAM_VIEW(MatchRecord, View, view) CV_TAKE_VIEW(view,
#define CV_TAKE_VIEW(view, name) \
  section.name = {lumen_tally::view(records.name, true), lumen_tally::view(records.name, false)};
#define CV_TAKE_TEAM_LT_NO_TEAM CV_TAKE_NONE(
#define CV_TAKE_NONE(name)
#define CV_TAKE_TEAM(name, state, frame, flags, dispatch, builder, team, player) CV_TAKE_TEAM_##team name)
  LUMEN_TALLY_STATS_MODULES(CV_TAKE_TEAM)
#undef CV_TAKE_TEAM
#undef CV_TAKE_NONE
#undef CV_TAKE_TEAM_LT_NO_TEAM
#undef CV_TAKE_VIEW
#undef CV_TAKE_TEAM_LT_TEAM_VIEW
#undef CV_TAKE_PAIR
#undef CV_TAKE_TEAM_LT_TEAM_PAIR
  return section;
}

PayloadRead<PayloadTeamSection> read_team_modules(const nlohmann::json& modules, ModuleRequirement required) {
  PayloadTeamSection section;
  if (auto status = payload_detail::read_section<payload_detail::kTeamModules>(modules, required, section); !status) {
    return trovine::unexpected(std::move(status).error());
  }
  return section;
}

}  // namespace corvane
