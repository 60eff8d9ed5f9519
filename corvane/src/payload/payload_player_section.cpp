// The player section: one list of player entries per player module.

#include "section_modules.hpp"

namespace corvane {
namespace payload_detail {
namespace {

using P = PayloadPlayerSection;
const auto kPlayerModules = std::make_tuple(
    PlayerModule<&P::air_dribble>{"air_dribble"}, PlayerModule<&P::backboard>{"backboard"},
    PlayerModule<&P::ball_carry>{"ball_carry"}, PlayerModule<&P::boost>{"boost"}, PlayerModule<&P::bump>{"bump"},
    PlayerModule<&P::ceiling_shot>{"ceiling_shot"}, PlayerModule<&P::center>{"center"},
    PlayerModule<&P::controlled_play>{"controlled_play"}, PlayerModule<&P::core>{"core"},
    PlayerModule<&P::demo>{"demo"}, PlayerModule<&P::dodge_reset>{"dodge_reset"},
    PlayerModule<&P::double_tap>{"double_tap"}, PlayerModule<&P::fifty_fifty>{"fifty_fifty"},
    PlayerModule<&P::flick>{"flick"}, PlayerModule<&P::flip_reset>{"flip_reset"},
    PlayerModule<&P::half_flip>{"half_flip"}, PlayerModule<&P::half_volley>{"half_volley"},
    PlayerModule<&P::kickoff>{"kickoff"}, PlayerModule<&P::movement>{"movement"},
    PlayerModule<&P::one_timer>{"one_timer"}, PlayerModule<&P::pass>{"pass"},
    PlayerModule<&P::positioning>{"positioning"}, PlayerModule<&P::powerslide>{"powerslide"},
    PlayerModule<&P::rotation>{"rotation"}, PlayerModule<&P::speed_flip>{"speed_flip"},
    PlayerModule<&P::touch>{"touch"}, PlayerModule<&P::wall_aerial>{"wall_aerial"},
    PlayerModule<&P::wall_aerial_shot>{"wall_aerial_shot"}, PlayerModule<&P::wavedash>{"wavedash"},
    PlayerModule<&P::whiff>{"whiff"});

}  // namespace

void write_player_section(std::string& out, const PayloadPlayerSection& section) {
  ObjectWriter object{out};
  out += '{';
  std::apply(
      [&](const auto&... module) {
        const auto write_one = [&](const auto& m) {
          const auto& list = section.*(std::remove_cvref_t<decltype(m)>::member);
          write_module_key(object, m.key);
          Codec<std::remove_cvref_t<decltype(list)>>::write(out, list);
        };
        (write_one(module), ...);
      },
      kPlayerModules);
  out += '}';
}

void player_section_type_script(TypeScriptTypes& types, std::string& out) {
  append_section_type_script(types, out, kPlayerModules, [](TypeScriptTypes& t, std::string& o, const auto& m) {
    using Entry = typename std::remove_cvref_t<decltype(m)>::Record;
    Codec<decltype(Entry::stats)>::type_script(t, o);
  });
}

}  // namespace payload_detail

PayloadRead<PayloadPlayerSection> read_player_modules(const nlohmann::json& modules, ModuleRequirement required) {
  PayloadPlayerSection section;
  if (auto status = payload_detail::read_section(modules, required, payload_detail::kPlayerModules, section);
      !status) {
    return trovine::unexpected(std::move(status).error());
  }
  return section;
}

}  // namespace corvane
