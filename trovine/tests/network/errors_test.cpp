// Exact texts of the network errors and of the failure report, built from
// hand-made snapshots.

#include "network/errors.hpp"

#include <gtest/gtest.h>

#include <string>

namespace trovine {
namespace {

// Compares rendered error messages with literal strings, first for frame errors alone and then for
// errors that carry a snapshot of the decoder's state. Most cases take a copy of one base
// snapshot, add finished frames, known actors or the current frame's new and updated actors, and
// wrap it with an error before asking for the text. The error supplies the first part of the
// message. The snapshot supplies the names, the search by stream id and the closing report. The
// last case swaps the string for a sink that starts refusing writes, to check that output stops
// there.
std::optional<ObjectStreamTable> table_of(std::initializer_list<std::tuple<int, int, AttributeKind>> bindings) {
  ObjectStreamTable t;
  // Each tuple is stream id, property object id, kind. The first two are both bare ints here, so
  // swapping them would still compile.
  for (const auto& [stream, object, kind] : bindings) t.bind(StreamId{stream}, StreamBinding{ObjectId{object}, kind});
  return t;
}

// The object argument is the property's id, not that of the actor's own object: update(7, 0, 1,
// ...) is reported as attribute object id 1, while the actor's object is looked up in the
// snapshot's actors.
UpdatedAttribute update(int actor, int stream, int object, AttributeValue value) {
  return UpdatedAttribute{ActorId{actor}, StreamId{stream}, ObjectId{object}, std::move(value)};
}

// The actor lists stay empty, so such a frame counts as finished but gives a retrace nothing to
// show until a test fills them.
ReplayFrame frame(float time, float delta) {
  ReplayFrame f;
  f.time = time;
  f.delta = delta;
  return f;
}

// Objects and tables shared by the report cases. Stream 5 is bound on four
// tables to two unknown property names and one known one; stream 9 to an
// object id outside the list.
DecodeFailureSnapshot base_snapshot() {
  DecodeFailureSnapshot s;
  // The position in this list is the object id. Valid ids are therefore 0 to 5, and the tests use
  // 40, 42, 77 and 99 as ids outside it.
  s.objects = {"TAGame.Ball_TA",
               "TAGame.RBActor_TA:ReplicatedRBState",
               "TAGame.Ball_TA:Mystery",
               "Archetypes.Ball.Ball_Default",
               "TAGame.Car_TA:Weird",
               "Engine.PlayerReplicationInfo:Score"};
  // One slot per object, in the same order. Slots 1 and 2 are never filled, which gives the tests
  // an object that is in the list but has no table.
  s.stream_tables.resize(s.objects.size());
  s.stream_tables[0] = table_of({{0, 1, AttributeKind::RigidBody}, {5, 2, AttributeKind::NotImplemented}});
  // Repeats the binding of stream 5 to object 2 from table 0, so the search meets the same name
  // twice and has to print it once.
  s.stream_tables[3] = table_of({{0, 1, AttributeKind::RigidBody},
                                 {5, 2, AttributeKind::NotImplemented},
                                 {7, 5, AttributeKind::Int}});
  s.stream_tables[4] = table_of({{5, 5, AttributeKind::Int}});
  // Being the last table, it puts the second unknown name after the known one from table 4. A
  // listing in table order would then differ from the expected listing by name.
  s.stream_tables[5] = table_of({{5, 4, AttributeKind::NotImplemented}, {7, 5, AttributeKind::Int},
                                 {9, 99, AttributeKind::Int}});
  return s;
}

// The snapshot is taken by value, so a test can pass its local one, change it afterwards and build
// a second error without affecting the first.
NetworkParseError failed(FrameDecodeError error, DecodeFailureSnapshot snapshot) {
  return NetworkParseError(network_error::FrameDecodeFailed{
      std::move(error), std::make_shared<const DecodeFailureSnapshot>(std::move(snapshot))});
}

TEST(FrameErrorText, EveryVariant) {
  struct Case {
    FrameDecodeError error;
    std::string text;
  };
  // Small floats are expected in plain decimals, so 5e-11 appears with all its zeros and no
  // exponent. The unknown stream text ends in a newline because the snapshot's detail continues on
  // a line of its own.
  const Case cases[] = {
      {frame_error::DataExhausted{"Prop id"}, "not enough data to decode Prop id"},
      {frame_error::BadFrameTime{-0.5f}, "time is out of range: -0.5"},
      {frame_error::BadFrameDelta{5e-11f}, "delta is out of range: 0.00000000005"},
      {frame_error::SpawnObjectOutOfRange{ObjectId{-1}}, "new actor object id out of range: -1"},
      {frame_error::UpdateForUnknownActor{ActorId{12}}, "attribute update references unknown actor: 12"},
      {frame_error::ObjectWithoutAttributes{ActorId{3}, ObjectId{4}},
       "no known attributes found for actor id / object id: 3 / 4"},
      {frame_error::UnknownStream{ActorId{1}, ObjectId{2}, StreamId{3}},
       "attribute unknown or not implemented:\n----------\nactor id: 1\nactor object id: 2\nattribute stream id: 3\n"},
      {frame_error::AttributeFailure{ActorId{1}, ObjectId{2}, StreamId{3}, AttributeDecodeError::too_big_string(1025)},
       "attribute decoding error encountered: Unexpected size for string: 1025 for actor id / actor object id / "
       "attribute id: 1 / 2 / 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frame_error_text(c.error), c.text);
    EXPECT_EQ(c.error.to_string(), c.text);
  }
}

// These errors hold no snapshot, so their text has neither the frame decoding prefix nor a report.
TEST(FrameFailureText, SetupErrors) {
  EXPECT_EQ(NetworkParseError(network_error::StreamObjectOutOfRange{-2, 10}).to_string(),
            "Stream id of -2 references out of range object index: 10");
  EXPECT_EQ(NetworkParseError(network_error::FrameCountTooLarge{-5}).to_string(), "Too many frames to decode: -5");
}

TEST(FrameFailureText, DataEndsAtActorIdInFirstFrame) {
  // The space after the full stop is part of the text: it stands before the place where detail
  // such as an object name goes, and stays when there is none.
  EXPECT_EQ(failed(frame_error::DataExhausted{"Actor Id"}, base_snapshot()).to_string(),
            "Error decoding frame: not enough data to decode Actor Id. \n"
            "Current frame: 0 (time: 0 delta: 0)\n"
            "- No actor information decoded\n");
}

TEST(FrameFailureText, UnknownStreamOfANotImplementedBinding) {
  auto s = base_snapshot();
  // The current frame number is the count of finished frames, here 2, while the time and delta
  // shown are those of the last finished one, 1.5 and 0.5.
  s.frames = {frame(1.0f, 0.5f), frame(1.5f, 0.5f)};
  s.actors = {{ActorId{7}, ObjectId{0}}};
  s.updated_actors = {update(7, 0, 1, attr::Int{-3})};
  EXPECT_EQ(failed(frame_error::UnknownStream{ActorId{7}, ObjectId{0}, StreamId{5}}, s).to_string(),
            "Error decoding frame: attribute unknown or not implemented:\n"
            "----------\n"
            "actor id: 7\n"
            "actor object id: 0\n"
            "attribute stream id: 5\n"
            "attribute: TAGame.Ball_TA:Mystery\n"
            "\n"
            "Current frame: 2 (time: 1.5 delta: 0.5)\n"
            "\n"
            "Last actor update:\n"
            "------------------\n"
            "actor id: 7\n"
            "object id: 0\n"
            "object name: TAGame.Ball_TA\n"
            "attribute stream id: 0\n"
            "attribute object id: 1\n"
            "attribute object name: TAGame.RBActor_TA:ReplicatedRBState\n"
            "attribute: Int(-3)\n");

  // A NotImplemented binding whose property id lies outside the object list.
  s.stream_tables[0] = table_of({{5, 40, AttributeKind::NotImplemented}});
  const auto text = failed(frame_error::UnknownStream{ActorId{7}, ObjectId{0}, StreamId{5}}, s).to_string();
  // Matching through to the report heading also shows that no search text follows, since the
  // actor's own table did bind the stream.
  EXPECT_NE(text.find("attribute stream id: 5\nattribute: <unknown>\n\nCurrent frame"), std::string::npos) << text;
}

TEST(FrameFailureText, UnknownStreamSearchesEveryTable) {
  auto s = base_snapshot();
  ActorSpawn spawn;
  spawn.actor_id = ActorId{300};
  spawn.object_id = ObjectId{1};
  s.new_actors = {spawn};
  // Tables 0 and 3 give Mystery, table 4 gives Score and table 5 gives Weird. Duplicates collapse
  // and the names come out sorted, with only the NotImplemented ones in the first list.
  const std::string search =
      "searching all attributes with the same stream id, "
      "unknown attributes: [TAGame.Ball_TA:Mystery, TAGame.Car_TA:Weird], "
      "all attributes with that stream id: [(Engine.PlayerReplicationInfo:Score), (TAGame.Ball_TA:Mystery), "
      "(TAGame.Car_TA:Weird)]. \n";
  // Both errors below share this report because it is built from the spawn in the snapshot: object
  // 1 is shown even when the error names object 42.
  const std::string report =
      "Current frame: 0 (time: 0 delta: 0)\n"
      "\n"
      "Last new actor:\n"
      "---------------\n"
      "actor id: 300\n"
      "name id: <none>\n"
      "object id: 1\n"
      "object name: TAGame.RBActor_TA:ReplicatedRBState\n"
      "location: None\n"
      "rotation: None\n";
  // The actor's object outside the list.
  EXPECT_EQ(failed(frame_error::UnknownStream{ActorId{300}, ObjectId{42}, StreamId{5}}, s).to_string(),
            "Error decoding frame: attribute unknown or not implemented:\n"
            "----------\n"
            "actor id: 300\n"
            "actor object id: 42\n"
            "attribute stream id: 5\n"
            "did not find attribute id (5) on <none> in object hierarchy: " +
                search + report);
  // The actor's object inside the list but without a table.
  EXPECT_EQ(failed(frame_error::UnknownStream{ActorId{300}, ObjectId{1}, StreamId{5}}, s).to_string(),
            "Error decoding frame: attribute unknown or not implemented:\n"
            "----------\n"
            "actor id: 300\n"
            "actor object id: 1\n"
            "attribute stream id: 5\n"
            "did not find attribute id (5) on TAGame.RBActor_TA:ReplicatedRBState in object hierarchy: " +
                search + report);
  // Bindings to objects outside the list are left out of the search.
  const auto text = failed(frame_error::UnknownStream{ActorId{300}, ObjectId{3}, StreamId{9}}, s).to_string();
  // Object 3 has a table, but it does not bind stream 9. The only binding of that stream is table
  // 5's, to object 99, so both lists are empty.
  EXPECT_NE(text.find("did not find attribute id (9) on Archetypes.Ball.Ball_Default in object hierarchy: "
                      "searching all attributes with the same stream id, unknown attributes: [], "
                      "all attributes with that stream id: []. \nCurrent frame"),
            std::string::npos)
      << text;
}

TEST(FrameFailureText, AttributeFailureShowsTheLastOfTwoNewActors) {
  auto s = base_snapshot();
  s.frames = {frame(0.25f, 0.125f)};
  ActorSpawn first;
  first.actor_id = ActorId{7};
  first.object_id = ObjectId{0};
  ActorSpawn second;
  second.actor_id = ActorId{8};
  second.name_id = 12;
  second.object_id = ObjectId{3};
  second.initial_trajectory.location = Vector3i{1, -2, 3};
  // Only yaw is set, so the text must show a present rotation with absent parts, as distinct from
  // no rotation at all.
  second.initial_trajectory.rotation = Rotation{std::int8_t{3}, std::nullopt, std::nullopt};
  s.new_actors = {first, second};
  // Table 3 binds stream 7 as Int, so the kind is found directly, yet the search still follows.
  // Tables 3 and 5 both bind the stream to Score, which is listed once. The error concerns actor
  // 7, while the report shows actor 8, the last spawned.
  EXPECT_EQ(failed(frame_error::AttributeFailure{ActorId{7}, ObjectId{3}, StreamId{7},
                                                 AttributeDecodeError::not_enough_data_for("Int")},
                   s)
                .to_string(),
            "Error decoding frame: attribute decoding error encountered: Not enough data to decode attribute Int "
            "for actor id / actor object id / attribute id: 7 / 3 / 7. "
            "found attribute (Int) on Archetypes.Ball.Ball_Default in network cache data. "
            "searching all attributes with the same stream id, unknown attributes: [], "
            "all attributes with that stream id: [(Engine.PlayerReplicationInfo:Score)]. \n"
            "Current frame: 1 (time: 0.25 delta: 0.125)\n"
            "\n"
            "Last new actor:\n"
            "---------------\n"
            "actor id: 8\n"
            "name id: 12\n"
            "object id: 3\n"
            "object name: Archetypes.Ball.Ball_Default\n"
            "location: Some(Vector3i { x: 1, y: -2, z: 3 })\n"
            "rotation: Some(Rotation { yaw: Some(3), pitch: None, roll: None })\n");
}

TEST(FrameFailureText, RetraceToTheNewestFrameWithActorData) {
  auto s = base_snapshot();
  ActorSpawn spawn;
  spawn.actor_id = ActorId{9};
  spawn.object_id = ObjectId{0};
  // The current frame has no actor data, so the report walks back: frame 2 is empty and frame 1
  // has an update. Retrace numbers are zero-based indexes into this list.
  s.frames = {frame(0.5f, 0.5f), frame(1.0f, 0.5f), frame(1.5f, 0.5f)};
  s.frames[0].new_actors = {spawn};
  s.frames[1].updated_actors = {update(9, 0, 1, attr::Boolean{true})};
  // Actor 9 has been deleted since: its object is not known.
  EXPECT_EQ(failed(frame_error::DataExhausted{"Actor data"}, s).to_string(),
            "Error decoding frame: not enough data to decode Actor data. \n"
            "Current frame: 3 (time: 1.5 delta: 0.5)\n"
            "- No actor information decoded\n"
            "Retrace frame: 1 (time: 1, delta: 0.5)\n"
            "\n"
            "Last actor update:\n"
            "------------------\n"
            "actor id: 9\n"
            "object id: <none>\n"
            "attribute stream id: 0\n"
            "attribute object id: 1\n"
            "attribute object name: TAGame.RBActor_TA:ReplicatedRBState\n"
            "attribute: Boolean(true)\n");

  // A retrace to a frame with only new actors shows the last of them.
  s.frames[1].updated_actors.clear();
  std::string report;
  StringSink sink(report);
  // Calling the report writer directly leaves out the error's own line, so the expected text
  // starts at the current frame.
  ASSERT_TRUE(write_failure_report(s, sink));
  EXPECT_EQ(report,
            "Current frame: 3 (time: 1.5 delta: 0.5)\n"
            "- No actor information decoded\n"
            "Retrace frame: 0 (time: 0.5, delta: 0.5)\n"
            "\n"
            "Last new actor:\n"
            "---------------\n"
            "actor id: 9\n"
            "name id: <none>\n"
            "object id: 0\n"
            "object name: TAGame.Ball_TA\n"
            "location: None\n"
            "rotation: None\n");
}

TEST(FrameFailureText, ObjectWithoutAttributesNamesTheObject) {
  EXPECT_EQ(failed(frame_error::ObjectWithoutAttributes{ActorId{4}, ObjectId{0}}, base_snapshot()).to_string(),
            "Error decoding frame: no known attributes found for actor id / object id: 4 / 0. (TAGame.Ball_TA)\n"
            "Current frame: 0 (time: 0 delta: 0)\n"
            "- No actor information decoded\n");
  // Object 77 is outside the list, so the name in brackets is left out and the rest of the message
  // is unchanged.
  EXPECT_EQ(failed(frame_error::ObjectWithoutAttributes{ActorId{4}, ObjectId{77}}, base_snapshot()).to_string(),
            "Error decoding frame: no known attributes found for actor id / object id: 4 / 77. \n"
            "Current frame: 0 (time: 0 delta: 0)\n"
            "- No actor information decoded\n");
}

// A sink that accepts a fixed number of writes and then fails.
class FailingSink final : public TextSink {
 public:
  // The budget counts calls, not characters, and 0 refuses the very first write.
  explicit FailingSink(int writes) : left_(writes) {}
  bool write(std::string_view text) override {
    // The counter stays at zero once reached, so later writes are refused and counted too. A
    // writer that carried on after a failure would push the count above 1.
    if (left_ == 0) {
      ++refused_;
      return false;
    }
    --left_;
    out.append(text);
    return true;
  }
  std::string out;
  int refused_ = 0;

 private:
  int left_;
};

TEST(FrameFailureText, StopsAtTheFirstFailedWrite) {
  auto s = base_snapshot();
  s.updated_actors = {update(7, 0, 1, attr::Int{-3})};
  const auto error = failed(frame_error::UnknownStream{ActorId{7}, ObjectId{0}, StreamId{5}}, s);
  const std::string full = error.to_string();
  // The budgets stop the output at different depths. Each must be smaller than the number of
  // writes the full text takes, or the call would succeed and the case fail.
  for (int writes : {0, 1, 5, 20}) {
    FailingSink sink(writes);
    EXPECT_FALSE(frame_failure_text(error, sink)) << writes;
    EXPECT_EQ(sink.refused_, 1) << writes;  // nothing is tried after the failure
    EXPECT_TRUE(full.starts_with(sink.out)) << writes;
    // The full text is also a prefix of itself, so the length check is needed to show that
    // something was cut off.
    EXPECT_LT(sink.out.size(), full.size()) << writes;
  }
}

}  // namespace
}  // namespace trovine
