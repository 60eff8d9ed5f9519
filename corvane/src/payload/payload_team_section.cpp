// The team section: one pair of records (or of per-team views of a
// match-level record) per team module.

#include <algorithm>
#include <array>
#include <iterator>

#include "section_modules.hpp"

namespace corvane {

namespace {

// The modules whose calculators (and so whose collected output) exist in
// this build. Every other module is read when the document holds it and
// left at its zero value when it does not.
// One module per line, in the registry's order.
constexpr std::string_view kModulesWithCalculators[] = {
    "core",
    "fifty_fifty",
    "bump",
    "demo",
    "rotation",
    "positioning",
};

}  // namespace

bool module_required_in_this_build(std::string_view module_key) noexcept {
  return std::find(std::begin(kModulesWithCalculators), std::end(kModulesWithCalculators), module_key) !=
         std::end(kModulesWithCalculators);
}

bool every_module_required(std::string_view) noexcept { return true; }

namespace payload_detail {
namespace {

using T = PayloadTeamSection;
const auto kTeamModules = std::make_tuple(
    PairModule<&T::air_dribble>{"air_dribble"}, PairModule<&T::backboard>{"backboard"},
    PairModule<&T::ball_carry>{"ball_carry"},
    ViewModule<&T::ball_half, BallHalfStats, &ball_half_team_view>{"ball_half"},
    ViewModule<&T::ball_third, BallThirdStats, &ball_third_team_view>{"ball_third"},
    PairModule<&T::boost>{"boost"}, PairModule<&T::bump>{"bump"}, PairModule<&T::center>{"center"},
    PairModule<&T::controlled_play>{"controlled_play"}, PairModule<&T::core>{"core"},
    PairModule<&T::demo>{"demo"}, PairModule<&T::double_tap>{"double_tap"},
    ViewModule<&T::fifty_fifty, FiftyFiftyStats, &fifty_fifty_team_view>{"fifty_fifty"},
    PairModule<&T::half_volley>{"half_volley"},
    ViewModule<&T::kickoff, KickoffStats, &kickoff_team_view>{"kickoff"}, PairModule<&T::movement>{"movement"},
    PairModule<&T::one_timer>{"one_timer"}, PairModule<&T::pass>{"pass"},
    PairModule<&T::positioning>{"positioning"},
    ViewModule<&T::possession, PossessionStats, &possession_team_view>{"possession"},
    PairModule<&T::powerslide>{"powerslide"}, PairModule<&T::rotation>{"rotation"},
    ViewModule<&T::rush, RushStats, &rush_team_view>{"rush"},
    ViewModule<&T::territorial_pressure, TerritorialPressureStats, &territorial_pressure_team_view>{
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

}  // namespace payload_detail

PayloadRead<PayloadTeamSection> read_team_modules(const nlohmann::json& modules, ModuleRequirement required) {
  PayloadTeamSection section;
  if (auto status = payload_detail::read_section(modules, required, payload_detail::kTeamModules, section); !status) {
    return trovine::unexpected(std::move(status).error());
  }
  return section;
}

}  // namespace corvane
