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

using T = PayloadTeamSection;
const auto kTeamModules = std::make_tuple(
    PairModule<&T::air_dribble>{"air_dribble"}, PairModule<&T::backboard>{"backboard"},
    PairModule<&T::ball_carry>{"ball_carry"},
    ViewModule<&T::ball_half, BallHalfStats, &lumen_tally::ball_half_team_view>{"ball_half"},
    ViewModule<&T::ball_third, BallThirdStats, &lumen_tally::ball_third_team_view>{"ball_third"},
    PairModule<&T::boost>{"boost"}, PairModule<&T::bump>{"bump"}, PairModule<&T::center>{"center"},
    PairModule<&T::controlled_play>{"controlled_play"}, PairModule<&T::core>{"core"},
    PairModule<&T::demo>{"demo"}, PairModule<&T::double_tap>{"double_tap"},
    ViewModule<&T::fifty_fifty, FiftyFiftyStats, &lumen_tally::fifty_fifty_team_view>{"fifty_fifty"},
    PairModule<&T::half_volley>{"half_volley"},
    ViewModule<&T::kickoff, KickoffStats, &lumen_tally::kickoff_team_view>{"kickoff"}, PairModule<&T::movement>{"movement"},
    PairModule<&T::one_timer>{"one_timer"}, PairModule<&T::pass>{"pass"},
    PairModule<&T::positioning>{"positioning"},
    ViewModule<&T::possession, PossessionStats, &lumen_tally::possession_team_view>{"possession"},
    PairModule<&T::powerslide>{"powerslide"}, PairModule<&T::rotation>{"rotation"},
    ViewModule<&T::rush, RushStats, &lumen_tally::rush_team_view>{"rush"},
    ViewModule<&T::territorial_pressure, TerritorialPressureStats, &lumen_tally::territorial_pressure_team_view>{
        "territorial_pressure"});

}  // namespace

void write_team_section(std::string& out, const PayloadTeamSection& section) {
  ObjectWriter object{out};
  out += '{';
  std::apply(
      [&](const auto&... module) {
        const auto write_one = [&](const auto& m) {
          const auto& pair = section.*(std::remove_cvref_t<decltype(m)>::member);
          write_module_key(object, m.key);
          out += "{\"teamZero\":";
          write_record(out, pair.team_zero);
          out += ",\"teamOne\":";
          write_record(out, pair.team_one);
          out += '}';
        };
        (write_one(module), ...);
      },
      kTeamModules);
  out += '}';
}

void team_section_type_script(TypeScriptTypes& types, std::string& out) {
  append_section_type_script(types, out, kTeamModules, [](TypeScriptTypes& t, std::string& o, const auto& m) {
    using Pair = typename std::remove_cvref_t<decltype(m)>::Record;
    Codec<decltype(Pair::team_zero)>::type_script(t, o);
  });
}

}  // namespace payload_detail

PayloadRead<PayloadTeamSection> read_team_modules(const nlohmann::json& modules, ModuleRequirement required) {
  PayloadTeamSection section;
  if (auto status = payload_detail::read_section(modules, required, payload_detail::kTeamModules, section); !status) {
    return trovine::unexpected(std::move(status).error());
  }
  return section;
}

}  // namespace corvane
