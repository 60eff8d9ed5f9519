// The single-record readers and writers offered to callers and tests.

#include "corvane/payload/payload_readers.hpp"
#include "record_tables.hpp"

namespace corvane {

// A player id has a reader of its own instead of going through read_record.
PayloadRead<trovine::PlayerId> read_player_id(const nlohmann::json& value) {
  return payload_detail::read_player_id_value(value);
}

// Goes to read_record directly, whereas read_payload_record picks the reader by way of Codec.
PayloadRead<LabeledCounts> read_labeled_counts(const nlohmann::json& value) {
  return payload_detail::read_record<LabeledCounts>(value);
}

// The counterpart of read_labeled_counts for float sums, with failures passed on unchanged in the
// result.
PayloadRead<LabeledFloatSums> read_labeled_float_sums(const nlohmann::json& value) {
  return payload_detail::read_record<LabeledFloatSums>(value);
}

// The body is in this source file, so other sources can use it only for the types instantiated at
// the end. A test can read one record with it, without building a whole section.
template <class Record>
PayloadRead<Record> read_payload_record(const nlohmann::json& value) {
  return payload_detail::Codec<Record>::read(value);
}

// Writes with the same Codec the sections use for their lists, so a record can be compared on its
// own with what a payload would hold. It begins with an empty string and returns the record's text
// alone, without a module key around it.
template <class Record>
std::string payload_record_json(const Record& record) {
  std::string out;
  payload_detail::Codec<Record>::write(out, record);
  return out;
}

// Instantiates the reader and the writer together, so a listed type has both. A type left out
// still compiles at the caller, which sees only the declarations, but fails to link.
#define CV_PAYLOAD_RECORD(Type)                                                    \
  template PayloadRead<Type> read_payload_record<Type>(const nlohmann::json&); \
  template std::string payload_record_json<Type>(const Type&);
// A type that goes by two names is listed under one of them, because instantiating the same
// specialisation twice is an error. The notes beside such entries name the second use. The order
// of the list has no effect; a new record type needs just one more line.
CV_PAYLOAD_RECORD(AirDribbleStats)
CV_PAYLOAD_RECORD(BallCarryStats)
CV_PAYLOAD_RECORD(ControlledPlayStats)
CV_PAYLOAD_RECORD(BoostStats)
CV_PAYLOAD_RECORD(MovementStats)
CV_PAYLOAD_RECORD(PowerslideStats)
CV_PAYLOAD_RECORD(BackboardTeamStats)  // the double-tap team record too
CV_PAYLOAD_RECORD(DemoTeamStats)
CV_PAYLOAD_RECORD(BumpTeamStats)
CV_PAYLOAD_RECORD(RotationTeamStats)
CV_PAYLOAD_RECORD(OneTimerTeamStats)  // the half-volley team record too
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
