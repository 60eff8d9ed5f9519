// The two sections of the payload: which module fills which member, how each
// module is read from the collected statistics and how each section is
// written. A module is one entry of a table below; the reading order, the
// writing order and the failure order all follow the tables.

#include <algorithm>
#include <array>
#include <tuple>

#include "corvane/payload/payload_readers.hpp"
#include "record_tables.hpp"

namespace corvane {

namespace {

// The modules whose calculators (and so whose collected output) exist in
// this build. Every other module is read when the document holds it and
// left at its zero value when it does not.
constexpr std::array<std::string_view, 1> kModulesWithCalculators = {"core"};

}  // namespace

// True for "core" and false for any other key. As the requirement of read_section it lets all
// other modules be absent.
bool module_required_in_this_build(std::string_view module_key) noexcept {
  return std::find(kModulesWithCalculators.begin(), kModulesWithCalculators.end(), module_key) !=
         kModulesWithCalculators.end();
}

// The strict requirement: with it read_section skips nothing, and an absent module is handed to
// its reader like a present one.
bool every_module_required(std::string_view) noexcept { return true; }

namespace payload_detail {
namespace {

// Turns a pointer to a section member into that member's type, so a table entry needs to name only
// the member.
template <auto Member>
using MemberType = typename MemberOf<decltype(Member)>::Type;

// A team module: its two records as the document holds them.
template <auto Member>
struct PairModule {
  // Static, so the section functions reach it through the entry's type; the key is the only thing
  // an entry stores.
  static constexpr auto member = Member;
  // Serves twice: as the module's name in the document and, through write_module_key, as the
  // source of its payload key.
  std::string_view key;
  using Record = MemberType<Member>;  // TeamPair<...>
  // The pair is read as one record, so a fault in either team's half fails the whole module.
  static ReadResult<Record> read(const Json& module) { return read_record<Record>(module); }
};

// A match-level module: one record made into two views.
template <auto Member, class MatchRecord, auto View>
struct ViewModule {
  // Plays the same part as in PairModule, so both kinds of entry can stand in one table and be
  // handled by the same generic code.
  static constexpr auto member = Member;
  std::string_view key;
  using Record = MemberType<Member>;
  // The document holds one record for the match, inside a stats wrapper. View is called on it
  // twice, first with true and then with false, to fill the two team halves.
  static ReadResult<Record> read(const Json& module) {
    auto wrapper = read_record<StatsPayload<MatchRecord>>(module);
    if (!wrapper) return fail(std::move(wrapper).error());
    return Record{View(wrapper->stats, true), View(wrapper->stats, false)};
  }
};

// A player module: its "player_stats" list.
template <auto Member>
struct PlayerModule {
  // Points at a whole list here, not at a pair of team records.
  static constexpr auto member = Member;
  std::string_view key;
  using Record = typename MemberType<Member>::value_type;  // PlayerStatsEntry<...>
  // The wrapper's type follows from the `stats` member of the list's entries, so a table entry
  // needn't name the record type.
  static ReadResult<MemberType<Member>> read(const Json& module) {
    auto wrapper = read_record<PlayerStatsPayload<decltype(Record::stats)>>(module);
    if (!wrapper) return fail(std::move(wrapper).error());
    // The explicit move is needed: a member of a local variable isn't moved by a plain return, and
    // the list would be copied.
    return std::move(wrapper->player_stats);
  }
};

using T = PayloadTeamSection;
// In alphabetical order of the keys. Moving an entry changes the key order of the written JSON,
// and also which of two broken modules gets reported. The view function of a ViewModule is part of
// its type, so a view that doesn't fit the match record is caught when compiling.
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

using P = PayloadPlayerSection;
// Alphabetical as well. Some match-level modules, such as ball_half, possession and rush, have no
// player list and so no entry, while fifty_fifty and kickoff appear in both tables.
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

// Reads every module of a section's table in order into `section`; the first
// failure is returned formatted with the module's key.
template <class Section, class Modules>
Status read_section(const Json& modules, ModuleRequirement required, const Modules& table, Section& section) {
  // Stays a success unless read_one replaces it, so a section whose modules are all skipped reads
  // as a success too.
  Status status;
  std::apply(
      [&](const auto&... module) {
        // Returns whether to go on. The fold over && below calls it in table order and stops at
        // the first false, so later modules aren't read after a failure.
        const auto read_one = [&](const auto& m) -> bool {
          // When `modules` isn't an object, as when the document has no such member, all modules
          // count as absent.
          const bool present = modules.is_object() && modules.contains(m.key);
          if (!present && !required(m.key)) return true;  // a module not built yet
          // An absent module gets this far only if it is required; its reader then receives what
          // member_or_null gives for a missing key. With an empty object and
          // module_required_in_this_build, air_dribble is skipped and core is read.
          auto value = m.read(member_or_null(modules, m.key));
          if (!value) {
            // A bad boost module, for instance, gives "couldn't parse boost stats: " followed by
            // the reader's own text.
            status = fail("couldn't parse " + std::string(m.key) + " stats: " + std::move(value).error());
            return false;
          }
          // `m` is a const reference, so its type must be stripped before the static member can be
          // named. Modules stored before a failure stay in the section, which is why the callers
          // discard it then.
          section.*(std::remove_cvref_t<decltype(m)>::member) = std::move(*value);
          return true;
        };
        (read_one(module) && ...);
      },
      table);
  return status;
}

// A module's payload key: its name in camel case with "Stats" appended.
void write_module_key(ObjectWriter& object, std::string_view module_key) {
  // "half_volley" becomes "halfVolleyStats": the underscore is dropped and sets `upper`, which
  // turns the v into V. "core" has no underscore and becomes "coreStats".
  std::string key;
  // Five more for "Stats". Underscores only make the result shorter, so the string never has to
  // grow.
  key.reserve(module_key.size() + 5);
  bool upper = false;
  for (const char c : module_key) {
    if (c == '_') {
      upper = true;
      continue;
    }
    // Only a lower-case ASCII letter is changed; a digit after an underscore is kept as it is. The
    // arithmetic doesn't depend on the locale, as toupper would.
    key += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  key += "Stats";
  object.key(key);
}

}  // namespace

// Writes every module in the table, including those the document lacked, which appear with their
// zero values. A reader of the JSON thus finds the same keys whichever modules were collected.
void write_team_section(std::string& out, const PayloadTeamSection& section) {
  // One writer serves the whole object; the braces around it are written by hand.
  ObjectWriter object{out};
  out += '{';
  std::apply(
      [&](const auto&... module) {
        const auto write_one = [&](const auto& m) {
          // The same member pointer read_section stored through, so a module can't be read into
          // one member and written from another.
          const auto& pair = section.*(std::remove_cvref_t<decltype(m)>::member);
          write_module_key(object, m.key);
          // The inner object has just these two keys, so they are written as fixed text; each half
          // then goes through the record writer.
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

// Like write_team_section, but each key holds a list directly instead of a teamZero and teamOne
// pair. A module that wasn't read still gets its key, with its empty list.
void write_player_section(std::string& out, const PayloadPlayerSection& section) {
  ObjectWriter object{out};
  out += '{';
  std::apply(
      [&](const auto&... module) {
        const auto write_one = [&](const auto& m) {
          const auto& list = section.*(std::remove_cvref_t<decltype(m)>::member);
          write_module_key(object, m.key);
          // The list's own type selects the Codec, so a new player module needs only a table entry
          // and no code here.
          Codec<std::remove_cvref_t<decltype(list)>>::write(out, list);
        };
        (write_one(module), ...);
      },
      kPlayerModules);
  out += '}';
}

}  // namespace payload_detail

// Starts from a section of zero values, which absent optional modules keep. After a failure only
// the error leaves this function, so callers never see a half-filled section.
PayloadRead<PayloadTeamSection> read_team_modules(const nlohmann::json& modules, ModuleRequirement required) {
  PayloadTeamSection section;
  if (auto status = payload_detail::read_section(modules, required, payload_detail::kTeamModules, section); !status) {
    return trovine::unexpected(std::move(status).error());
  }
  return section;
}

// The same steps as read_team_modules with the player table; lists of skipped modules stay empty.
PayloadRead<PayloadPlayerSection> read_player_modules(const nlohmann::json& modules, ModuleRequirement required) {
  PayloadPlayerSection section;
  if (auto status = payload_detail::read_section(modules, required, payload_detail::kPlayerModules, section);
      !status) {
    return trovine::unexpected(std::move(status).error());
  }
  return section;
}

// Offers the id reader by itself, so a caller can parse one player id without a roster around it.
PayloadRead<trovine::PlayerId> read_player_id(const nlohmann::json& value) {
  return payload_detail::read_player_id_value(value);
}

// Names its record type, so a caller needs no template argument. Errors come back as the record
// reader words them, without the module prefix read_section adds.
PayloadRead<LabeledCounts> read_labeled_counts(const nlohmann::json& value) {
  return payload_detail::read_record<LabeledCounts>(value);
}

PayloadRead<LabeledFloatSums> read_labeled_float_sums(const nlohmann::json& value) {
  return payload_detail::read_record<LabeledFloatSums>(value);
}

// Defined in this source file, so other sources can link only against the types instantiated
// below.
template <class Record>
PayloadRead<Record> read_payload_record(const nlohmann::json& value) {
  return payload_detail::Codec<Record>::read(value);
}

// Returns the record's JSON alone, without a module key or team wrapper. For a team record, that
// is what stands under teamZero or teamOne.
template <class Record>
std::string payload_record_json(const Record& record) {
  std::string out;
  payload_detail::Codec<Record>::write(out, record);
  return out;
}

// Emits the reader and the writer for one type. A type missing from the list compiles at the
// caller but doesn't link.
#define CV_PAYLOAD_RECORD(Type)                                                    \
  template PayloadRead<Type> read_payload_record<Type>(const nlohmann::json&); \
  template std::string payload_record_json<Type>(const Type&);
// Both the records as the document holds them, such as BallHalfStats, and the team views made from
// them, such as BallHalfTeamView, are listed, so each side of a view function can be read and
// written by itself.
CV_PAYLOAD_RECORD(AirDribbleStats)
CV_PAYLOAD_RECORD(BallCarryStats)
CV_PAYLOAD_RECORD(ControlledPlayStats)
CV_PAYLOAD_RECORD(BoostStats)
CV_PAYLOAD_RECORD(MovementStats)
CV_PAYLOAD_RECORD(PowerslideStats)
CV_PAYLOAD_RECORD(BackboardTeamStats)
CV_PAYLOAD_RECORD(DoubleTapTeamStats)
CV_PAYLOAD_RECORD(DemoTeamStats)
CV_PAYLOAD_RECORD(BumpTeamStats)
CV_PAYLOAD_RECORD(RotationTeamStats)
CV_PAYLOAD_RECORD(HalfVolleyTeamStats)
CV_PAYLOAD_RECORD(OneTimerTeamStats)
CV_PAYLOAD_RECORD(PassTeamStats)
CV_PAYLOAD_RECORD(PositioningTeamStats)
CV_PAYLOAD_RECORD(CenterTeamStats)
CV_PAYLOAD_RECORD(CoreTeamStats)
CV_PAYLOAD_RECORD(BallHalfStats)
CV_PAYLOAD_RECORD(BallThirdStats)
CV_PAYLOAD_RECORD(PossessionStats)
CV_PAYLOAD_RECORD(TerritorialPressureStats)
CV_PAYLOAD_RECORD(RushStats)
CV_PAYLOAD_RECORD(FiftyFiftyStats)
CV_PAYLOAD_RECORD(KickoffStats)
CV_PAYLOAD_RECORD(BallHalfTeamView)
CV_PAYLOAD_RECORD(BallThirdTeamView)
CV_PAYLOAD_RECORD(PossessionTeamView)
CV_PAYLOAD_RECORD(FiftyFiftyTeamView)
CV_PAYLOAD_RECORD(KickoffTeamView)
CV_PAYLOAD_RECORD(RushTeamView)
CV_PAYLOAD_RECORD(TerritorialPressureTeamView)
CV_PAYLOAD_RECORD(GoalContextPosition)
CV_PAYLOAD_RECORD(CorePlayerStats)
CV_PAYLOAD_RECORD(BackboardPlayerStats)
CV_PAYLOAD_RECORD(BumpPlayerStats)
CV_PAYLOAD_RECORD(CeilingShotStats)
CV_PAYLOAD_RECORD(CenterPlayerStats)
CV_PAYLOAD_RECORD(DemoPlayerStats)
CV_PAYLOAD_RECORD(DodgeResetStats)
CV_PAYLOAD_RECORD(DoubleTapPlayerStats)
CV_PAYLOAD_RECORD(FiftyFiftyPlayerStats)
CV_PAYLOAD_RECORD(FlickStats)
CV_PAYLOAD_RECORD(FlipResetStats)
CV_PAYLOAD_RECORD(HalfFlipStats)
CV_PAYLOAD_RECORD(HalfVolleyPlayerStats)
CV_PAYLOAD_RECORD(KickoffPlayerStats)
CV_PAYLOAD_RECORD(OneTimerPlayerStats)
CV_PAYLOAD_RECORD(PassPlayerStats)
CV_PAYLOAD_RECORD(PositioningStats)
CV_PAYLOAD_RECORD(RotationPlayerStats)
CV_PAYLOAD_RECORD(SpeedFlipStats)
CV_PAYLOAD_RECORD(TouchStats)
CV_PAYLOAD_RECORD(WallAerialStats)
CV_PAYLOAD_RECORD(WallAerialShotStats)
CV_PAYLOAD_RECORD(WavedashStats)
CV_PAYLOAD_RECORD(WhiffStats)
CV_PAYLOAD_RECORD(LabeledCounts)
CV_PAYLOAD_RECORD(LabeledFloatSums)
#undef CV_PAYLOAD_RECORD

}  // namespace corvane
