// Timeline event buffer, event-kind labels, payload classes, and the static
// definition and output tables that refer to each other.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/node_outputs.hpp"
#include "lumen_tally/stats/stat_definition.hpp"
#include "lumen_tally/stats/timeline_event.hpp"

namespace {

using namespace lumen_tally;

// Checks how timeline events get their ids, labels and classes, how the log keeps its current
// entries, and whether the static tables agree with each other. The buffer tests push events and
// read the records back, while the log test feeds taken entries through upserts and removals and
// then moves the log. The table tests walk the payload kinds, definitions and node outputs and
// compare names, classes and counts. `Probe` is the payload record that the pushed events carry,
// so a test can see whether its contents survive.
struct Probe {
  std::string note;
};

// The kind is passed separately from the record, so the same `Probe` type can travel under
// whichever payload kind a test needs.
TimelineEventPayload probe(TimelinePayloadKind kind, std::string note = {}) {
  return TimelineEventPayload(kind, Probe{std::move(note)});
}

// Leaves the six optional fields empty. The kind text and the payload kind are independent
// arguments, so a caller that relies on the default pushes a Touch payload under another kind's
// text.
void push(TimelineEventBuffer& buffer, std::string_view kind, std::uint64_t frame, TimelineEventTiming timing,
          TimelinePayloadKind payload = TimelinePayloadKind::Touch) {
  buffer.push_timeline_event(kind, frame, TimelineEventStatus::Confirmed, timing, probe(payload), std::nullopt,
                             std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

// The last part of an id counts earlier pushes with the same kind text and frame. The touches at
// 500 get 0, 1 and 2 although other kinds come between them, and frame 501 starts again at 0.
// "ball_carry" and "air_dribble" share a payload kind yet count separately, so the counter follows
// the text.
TEST(TimelineEventBuffer, IdsCountPerKindAndFrameInPushOrder) {
  TimelineEventBuffer buffer;
  push(buffer, "touch", 500, TimelineAt{1.0f, 500});
  push(buffer, "touch", 500, TimelineAt{1.0f, 500});
  push(buffer, "ball_carry", 500, TimelineRange{1.0f, 2.0f, 500, 560}, TimelinePayloadKind::BallCarry);
  push(buffer, "air_dribble", 500, TimelineRange{1.0f, 2.0f, 500, 530}, TimelinePayloadKind::BallCarry);
  push(buffer, "touch", 500, TimelineAt{1.0f, 500});
  push(buffer, "touch", 501, TimelineAt{1.1f, 501});
  push(buffer, "ball_carry", 500, TimelineRange{1.5f, 2.5f, 500, 600}, TimelinePayloadKind::BallCarry);
  std::vector<std::string> ids;
  for (const auto& e : buffer.entries()) ids.push_back(e.record.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"touch:500:0", "touch:500:1", "ball_carry:500:0", "air_dribble:500:0",
                                           "touch:500:2", "touch:501:0", "ball_carry:500:1"}));
  EXPECT_EQ(buffer.entries()[2].record.timing, (TimelineEventTiming{TimelineRange{1.0f, 2.0f, 500, 560}}));

  // Taking hands over the seven entries and leaves the buffer empty.
  const auto taken = buffer.take_entries();
  EXPECT_EQ(taken.size(), 7u);
  EXPECT_TRUE(buffer.entries().empty());
}

TEST(TimelineEventBuffer, PushCopiesTheFieldsAndDerivesClassAndLabel) {
  TimelineEventBuffer buffer;
  const PlayerId passer = PlayerId::epic("abc");
  const PlayerId receiver = PlayerId::steam(42);
  // The two positions are neighbouring optionals of the same type. Filling the player's and
  // leaving the ball's empty makes a swap of the two visible below.
  buffer.push_timeline_event("pass", 7, TimelineEventStatus::Finalized, TimelineAt{0.5f, 7},
                             probe(TimelinePayloadKind::Possession, "payload"), passer, receiver, true,
                             Vector3f{1.0f, 2.0f, 3.0f}, std::nullopt, 0.75f);
  const TimelineEventRecord& r = buffer.entries()[0].record;
  EXPECT_EQ(r.kind, "pass");
  EXPECT_EQ(r.label, "Pass");
  EXPECT_TRUE(r.details.empty());
  EXPECT_EQ(r.event_class, 1) << "from the payload variant (possession), not the kind text";
  EXPECT_EQ(r.player, passer);
  EXPECT_EQ(r.other_player, receiver);
  EXPECT_EQ(r.is_team_0, true);
  ASSERT_TRUE(r.player_position);
  EXPECT_EQ(r.player_position->z, 3.0f);
  EXPECT_FALSE(r.ball_position);
  EXPECT_EQ(r.confidence, 0.75f);
  EXPECT_EQ(r.status, TimelineEventStatus::Finalized);
  EXPECT_EQ(timeline_event_status_text(r.status), "Finalized");
  EXPECT_EQ(buffer.entries()[0].payload.get<Probe>()->note, "payload");
  EXPECT_EQ(buffer.entries()[0].payload.get<int>(), nullptr) << "a payload only narrows to its own record type";
}

TEST(TimelineEventBuffer, CloneIsDeep) {
  TimelineEventBuffer buffer;
  buffer.push_timeline_event("touch", 1, TimelineEventStatus::Confirmed, TimelineAt{0.0f, 1},
                             probe(TimelinePayloadKind::Touch, "note"), PlayerId::epic("p"), std::nullopt,
                             std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  std::vector<TimelineEventEntry> original = buffer.take_entries();
  // A pushed record starts without details, so one is added by hand to give the clone a nested
  // value to copy.
  original[0].record.details.push_back({"label", std::string("value")});
  TimelineEventEntry copy = clone_timeline_event_entry(original[0]);
  const Probe* from = original[0].payload.get<Probe>();
  const Probe* to = copy.payload.get<Probe>();
  ASSERT_NE(to, nullptr);
  EXPECT_NE(from, to);
  EXPECT_EQ(to->note, "note");
  // Destroying the originals before reading the copy again shows that the copy owns its id,
  // details and payload.
  original.clear();
  EXPECT_EQ(copy.record.id, "touch:1:0");
  EXPECT_EQ(copy.record.player, PlayerId::epic("p"));
  EXPECT_EQ(copy.record.details.size(), 1u);
  EXPECT_EQ(copy.payload.get<Probe>()->note, "note");
}

TEST(TimelineLog, CurrentEntriesFollowTheTransactionsAndSurviveGrowthAndMoves) {
  // Short ids (held inside their strings) and long ones, more than a few
  // blocks of the list, so that entries found early are still found late.
  TimelineEventBuffer buffer;
  // Even frames push "touch" and odd ones "territorial_pressure". Each of these 300 pushes has its
  // own frame, so its id ends in 0 and its index in the list equals its frame.
  for (std::uint64_t frame = 0; frame < 300; ++frame) {
    push(buffer, frame % 2 == 0 ? "touch" : "territorial_pressure", frame, TimelineAt{0.0f, frame});
  }
  push(buffer, "touch", 4, TimelineAt{9.0f, 4});  // "touch:4:1"
  std::vector<TimelineEventEntry> entries = buffer.take_entries();
  TimelineEventEntry replacement = clone_timeline_event_entry(entries[4]);  // "touch:4:0"
  replacement.record.label = "replaced";

  TimelineLog log;
  // Far fewer than the 304 transactions that follow, so the log has to grow while it already holds
  // entries.
  log.reserve(2);
  for (TimelineEventEntry& entry : entries) log.upsert(std::move(entry));
  // Carries the id "touch:4:0" again: it adds a transaction but no new current entry.
  log.upsert(std::move(replacement));
  log.remove("territorial_pressure:7:0");
  log.remove("no such id");
  // Moved after the updates, so the lookups below go through whatever links from ids to entries
  // the move carried over.
  TimelineLog moved = std::move(log);

  // 301 upserts from the list, one replacement and two removals make 304, so removing an unknown
  // id is recorded too.
  EXPECT_EQ(moved.transactions().size(), 304u);
  for (std::size_t i = 0; i < moved.transactions().size(); ++i) EXPECT_EQ(moved.transactions()[i].sequence, i);
  ASSERT_EQ(moved.current().size(), 300u);  // 301 ids, one removed
  // A short id's characters live inside its string object and move with it, so each key is
  // compared with the id of the entry it leads to.
  for (const auto& [id, entry] : moved.current()) EXPECT_EQ(id, entry->record.id);
  EXPECT_EQ(moved.current().count("territorial_pressure:7:0"), 0u);
  EXPECT_EQ(moved.current().at("touch:4:0")->record.label, "replaced");
  EXPECT_EQ(moved.current().at("touch:4:1")->record.timing, (TimelineEventTiming{TimelineAt{9.0f, 4}}));
  EXPECT_EQ(moved.current().at("territorial_pressure:299:0")->record.kind, "territorial_pressure");
  EXPECT_EQ(moved.current().at("touch:0:0")->record.label, "Touch");

  moved.clear();
  EXPECT_TRUE(moved.transactions().empty());
  EXPECT_TRUE(moved.current().empty());
}

TEST(TimelineLabels, CatalogueRowsAndFallback) {
  // "ball_depth" gives "Ball depth" where the fallback would give "Ball Depth", which shows that
  // the catalogue is asked first. In the fallback, empty pieces are kept: "a__b" splits into "a",
  // "" and "b", hence two spaces. One literal is split before its final "a" because a hex escape
  // would otherwise swallow that letter as another digit.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"ball_half", "Ball Half"},           {"ball_third", "Ball Third"},
      {"ball_depth", "Ball depth"},         {"boost_pickups", "Boost pickup"},
      {"boost_respawn", "Respawn"},         {"wall_aerial_shot", "Wall shot"},
      {"fifty_fifty", "50/50"},             {"half_volley", "Half-volley"},
      {"first_man_change", "First-man change"},
      // Fallback: pieces split at "_", first character upper-cased.
      {"loose_possession", "Loose Possession"}, {"kickoff_goal_x", "Kickoff Goal X"},
      {"", ""},                             {"Pass", "Pass"},
      {"a__b", "A  B"},                     {"_x_", " X "},
      {"9lives", "9lives"},                 {"\xC3\xA9t\xC3\xA9_\xC3\x9F" "a", "\xC3\x89t\xC3\xA9 SSa"},
      {"\xE1\xBE\xB3", "\xCE\x91\xCE\x99"},  // ᾳ -> ΑΙ (full upper-casing)
      {"\xFF_x", "\xFF X"},                  // malformed UTF-8 kept as is
  };
  for (auto [kind, label] : cases) EXPECT_EQ(timeline_event_label(kind), label) << kind;

  // Every kind pushed by a node has a label; only loose_possession falls back.
  std::size_t without_row = 0;
  for (std::size_t k = 0; k < kTimelinePayloadKindCount; ++k) {
    const std::string_view kind = timeline_payload_kind_name(static_cast<TimelinePayloadKind>(k));
    if (!timeline_catalogue_label(kind)) {
      ++without_row;
      EXPECT_EQ(kind, "loose_possession");
    }
  }
  EXPECT_EQ(without_row, 1u);
  EXPECT_TRUE(timeline_catalogue_label("air_dribble"));
}

// The definition that documents a payload variant's kind.
std::string_view documenting_definition(std::string_view kind) {
  // Two payload names differ from the name of the definition that documents them; the rest are
  // looked up unchanged.
  if (kind == "core_player") return "core_player_scoreboard";
  if (kind == "backboard") return "backboard_bounce";
  return kind;  // the ball-carry variant's name is already "ball_carry"
}

TEST(TimelineTables, EventClassOfEveryVariantEqualsItsDefinitionsCodeB) {
  std::set<std::string_view> names;
  for (std::size_t k = 0; k < kTimelinePayloadKindCount; ++k) {
    const auto kind = static_cast<TimelinePayloadKind>(k);
    const std::string_view name = timeline_payload_kind_name(kind);
    names.insert(name);
    const StatDefinition* definition = find_stat_definition(documenting_definition(name));
    // Stops here on an unknown name, since the next check reads through the pointer.
    ASSERT_NE(definition, nullptr) << name;
    EXPECT_EQ(timeline_event_class(kind), definition->code_b) << name;
  }
  // A set drops duplicates, so the sizes match only if no two variants share a name.
  EXPECT_EQ(names.size(), kTimelinePayloadKindCount);
  EXPECT_EQ(timeline_payload_kind_name(TimelinePayloadKind::Demolition), "demolition");
}

TEST(TimelineTables, DefinitionsAndOutputsAgree) {
  EXPECT_EQ(stat_definitions().size(), 56u);
  std::map<std::string_view, int> uses;
  std::set<std::string_view> output_nodes;
  for (const NodeOutput& output : all_builtin_node_outputs()) {
    ASSERT_NE(output.definition, nullptr) << output.node_name;
    ++uses[output.definition->name];
    output_nodes.insert(output.node_name);
    if (output.stream && output.stream->kind != 0) {
      EXPECT_EQ(output.stream->parameter, 0.0f) << output.stream->name;
    }
    EXPECT_TRUE(output.extras.empty());
  }
  // Follows from the expected uses below: of 56 definitions 6 have no output, 2 have two and 48
  // have one, so 48 + 4 = 52.
  EXPECT_EQ(all_builtin_node_outputs().size(), 52u);
  EXPECT_EQ(output_nodes.size(), 41u);
  for (const StatDefinition& d : stat_definitions()) {
    const bool unused = d.name == "goal" || d.name == "save" || d.name == "shot" || d.name == "assist" ||
                        d.name == "event" || d.name == "air_dribble";
    const int expected = unused ? 0 : (d.name == "ball_carry" || d.name == "backboard_bounce") ? 2 : 1;
    // Indexing the map gives 0 for a definition that no output named, which is what the unused
    // ones expect.
    EXPECT_EQ(uses[d.name], expected) << d.name;
  }
  EXPECT_EQ(find_stat_definition("boost_pickups")->value_labels.size(), 1u);
  EXPECT_EQ(find_stat_definition("pass")->rules.size(), 3u);
}

TEST(TimelineTables, EveryKindANodePushesIsDeclaredByThatNode) {
  const std::map<std::string_view, std::vector<std::string_view>> pushes = {
      {"match_stats", {"timeline", "core_player"}},
      {"positioning",
       {"player_activity", "field_third", "field_half", "ball_depth", "depth_role", "ball_proximity", "shadow_defense"}},
      {"rotation", {"rotation_role", "first_man_change"}},
      {"boost", {"boost_pickups", "boost_respawn"}},
      {"dodge_reset", {"dodge_reset", "flip_reset"}},
      {"demo", {"demolition"}},
      {"goal_context", {"goal_context"}},
      {"loose_possession", {"loose_possession"}},
      {"dodge", {"dodge"}},
  };
  const std::vector<std::string_view> own_name = {
      "backboard", "ceiling_shot", "center", "controlled_play", "double_tap", "fifty_fifty", "kickoff",
      "player_possession", "possession", "ball_half", "ball_third", "territorial_pressure", "rush", "touch",
      "wall_aerial", "wall_aerial_shot", "whiff", "beaten_to_ball", "wavedash", "speed_flip", "half_flip",
      "half_volley", "flick", "one_timer", "pass", "ball_carry", "air_dribble", "bump", "movement", "powerslide"};
  auto all = pushes;
  // Assignment replaces an existing row, so a node listed in `pushes` must not be repeated in
  // `own_name`, or its kinds there would be lost.
  for (std::string_view node : own_name) all[node] = {node};
  std::size_t kinds = 0;
  for (const auto& [node, pushed] : all) {
    const auto outputs = builtin_node_outputs(node);
    for (std::string_view kind : pushed) {
      ++kinds;
      bool declared = false;
      // Matches on the stream's name, not the definition's; an output without a stream declares
      // nothing.
      for (const NodeOutput& o : outputs) declared = declared || (o.stream && o.stream->name == kind);
      EXPECT_TRUE(declared) << node << " pushes " << kind;
    }
  }
  // 19 kinds from the table plus 30 nodes that push their own name. A new pushed kind has to be
  // added to one of the lists and to this total.
  EXPECT_EQ(kinds, 49u);
  EXPECT_TRUE(builtin_node_outputs("stats_timeline_events").empty());
  EXPECT_EQ(builtin_node_outputs("expected_goals").size(), 2u);
  // The node type and the calculator are columns of their own and need not resemble the node's
  // name.
  EXPECT_EQ(builtin_node_outputs("dodge")[0].node_type, "FlipImpulseNode");
  EXPECT_EQ(builtin_node_outputs("goal_context")[0].calculator, "MatchStatsCalculator");
}

}  // namespace
