// Replay summaries from header properties and their JSON, parse_replay and
// the header dump.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "corvane/library/library_commands.hpp"
#include "corvane/library/replay_summary.hpp"
#include "library_test_support.hpp"

namespace corvane::library {
namespace {

namespace prop = trovine::prop;
using trovine::HeaderProperty;
using trovine::PropertyList;
namespace fs = std::filesystem;

// Keeps the items in the order given and repeated keys as they are, which the cases below depend
// on: which of two properties of one name comes first decides the result.
PropertyList summary_props(std::initializer_list<std::pair<const char*, HeaderProperty>> items) {
  PropertyList list;
  for (const auto& [key, value] : items) list.push_back(trovine::Property{key, value});
  return list;
}

// Folds both outcomes into one string, "error: " and the reason or the JSON itself, so a table of
// cases can compare either with a single expected text.
std::string summary_json(const PropertyList& list) {
  auto summary = summary_from_properties(list);
  if (!summary) return "error: " + summary.error();
  std::string out;
  serialize_replay_summary(out, *summary);
  return out;
}

// The twelve fields between "id" and "players", all null. It starts just after the comma that
// follows the id and ends with a comma of its own, so a case can put "players" straight behind it.
// The comparisons are on text, so the order of the keys is checked as well.
constexpr const char* kSummaryNulls =
    R"("replay_name":null,"map_name":null,"match_type":null,"team_size":null,"team0_score":null,"team1_score":null,)"
    R"("date":null,"num_frames":null,"record_fps":null,"total_seconds_played":null,"winning_team":null,"forfeit":null,)";
// The six player fields between "name" and "platform", for players that set none of them. The
// cases write the name and the three identity fields themselves.
constexpr const char* kPlayerNulls = R"("team":null,"score":null,"goals":null,"assists":null,"saves":null,"shots":null,)";

// The first property of a name decides even when its kind is wrong; a later one of the right kind
// is not a fallback. So an Int Id before a Str Id is an error, and an Int MapName before a Str one
// gives null.
TEST(LibrarySummary, FieldsFollowTheFirstPropertyOfEachName) {
  const HeaderProperty id = prop::Str{"ABC"};
  struct Case {
    const char* what;
    PropertyList list;
    std::string expected;
  };
  // Text fields take Str or Name alike, but numbers are not converted: a Byte "3" is no team size,
  // a Float no score and an Int 30 no frame rate. A NaN comes out as null, having no JSON form,
  // and a PlayerStats that is no array gives an empty list rather than an error.
  const std::vector<Case> cases = {
      {"only an id", summary_props({{"Id", id}}), std::string(R"({"id":"ABC",)") + kSummaryNulls + R"("players":[]})"},
      {"first Id not a text", summary_props({{"Id", prop::Int{5}}, {"Id", id}}), "error: replay header has no Id"},
      {"no Id", summary_props({{"MapName", prop::Name{"Park_P"}}}), "error: replay header has no Id"},
      {"Id as a name", summary_props({{"Id", prop::Name{"N"}}}),
       std::string(R"({"id":"N",)") + kSummaryNulls + R"("players":[]})"},
      {"every top-level field",
       summary_props({{"Id", id},
                      {"ReplayName", prop::Str{"My \"game\""}},
                      {"MapName", prop::Name{"Stadium_P"}},
                      {"MapName", prop::Name{"later"}},
                      {"MatchType", prop::Name{"Online"}},
                      {"TeamSize", prop::Int{3}},
                      {"Team0Score", prop::Int{-1}},
                      {"Team1Score", prop::Int{4}},
                      {"Date", prop::Str{"2020-01-02 03-04-05"}},
                      {"NumFrames", prop::Int{9000}},
                      {"RecordFPS", prop::Float{30.0f}},
                      {"TotalSecondsPlayed", prop::Float{312.5f}},
                      {"WinningTeam", prop::Int{1}},
                      {"bForfeit", prop::Bool{true}}}),
       R"({"id":"ABC","replay_name":"My \"game\"","map_name":"Stadium_P","match_type":"Online","team_size":3,)"
       R"("team0_score":-1,"team1_score":4,"date":"2020-01-02 03-04-05","num_frames":9000,"record_fps":30.0,)"
       R"("total_seconds_played":312.5,"winning_team":1,"forfeit":true,"players":[]})"},
      {"wrong kinds leave fields null",
       summary_props({{"Id", id},
                      {"TeamSize", prop::Byte{"k", "3"}},
                      {"Team0Score", prop::Float{1}},
                      {"RecordFPS", prop::Int{30}},
                      {"TotalSecondsPlayed", prop::Float{std::nanf("")}},
                      {"MapName", prop::Int{1}},
                      {"MapName", prop::Str{"later"}},
                      {"PlayerStats", prop::Int{2}}}),
       std::string(R"({"id":"ABC",)") + kSummaryNulls + R"("players":[]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(summary_json(c.list), c.expected) << c.what;
}

TEST(LibrarySummary, PlayersAndTheirIdentities) {
  prop::Array players;
  // The full player. The platform is the Byte's value, not its type name, and the Epic id is found
  // one level down, inside PlayerID. The largest 64-bit OnlineID must come out digit for digit, as
  // a JSON string, since readers that hold numbers as doubles lose whole values above 2^53.
  players.lists.push_back(summary_props({{"Name", prop::Str{"Ana"}},
                                         {"Team", prop::Int{-2}},
                                         {"Score", prop::Int{100}},
                                         {"Goals", prop::Int{1}},
                                         {"Assists", prop::Int{0}},
                                         {"Saves", prop::Int{2}},
                                         {"Shots", prop::Int{3}},
                                         {"Platform", prop::Byte{"OnlinePlatform", "OnlinePlatform_Steam"}},
                                         {"OnlineID", prop::QWord{std::numeric_limits<std::uint64_t>::max()}},
                                         {"PlayerID", prop::Struct{"UniqueNetId", summary_props({{"EpicAccountId",
                                                                                                  prop::Str{"e1"}}})}}}));
  // Present but empty identities: a Byte without a value and a PlayerID without properties give
  // null, while an OnlineID of 0 is still a value and is written as "0".
  players.lists.push_back(summary_props({{"Platform", prop::Byte{"OnlinePlatform", std::nullopt}},
                                         {"OnlineID", prop::QWord{0}},
                                         {"PlayerID", prop::Struct{"UniqueNetId", {}}}}));
  // Identities of the wrong kind: an Int OnlineID is null, unlike the QWord 0 above. The player
  // keeps its place in the list although no field of it could be read.
  players.lists.push_back(summary_props({{"Name", prop::Int{1}},
                                         {"OnlineID", prop::Int{7}},
                                         {"PlayerID", prop::Struct{"U", summary_props({{"EpicAccountId",
                                                                                        prop::Int{1}}})}}}));
  const auto json = summary_json(summary_props({{"Id", prop::Str{"X"}}, {"PlayerStats", players}}));
  EXPECT_EQ(json, std::string(R"({"id":"X",)") + kSummaryNulls + R"("players":[)" +
                      R"({"name":"Ana","team":-2,"score":100,"goals":1,"assists":0,"saves":2,"shots":3,)"
                      R"("platform":"OnlinePlatform_Steam","online_id":"18446744073709551615","epic_account_id":"e1"},)" +
                      R"({"name":null,)" + kPlayerNulls + R"("platform":null,"online_id":"0","epic_account_id":null},)" +
                      R"({"name":null,)" + kPlayerNulls + R"("platform":null,"online_id":null,"epic_account_id":null}]})");
}

// The shortest form is that of the float, not of the double it widens to: 0.1f must give 0.1, not
// 0.10000000149011612. A whole value keeps its ".0", and infinity becomes null.
TEST(LibrarySummary, FloatsKeepTheirShortestFormAndCopiesAreIndependent) {
  for (const auto& [value, text] : std::vector<std::pair<float, std::string>>{
           {0.0f, "0.0"}, {1e20f, "1e+20"}, {1.5e-7f, "1.5e-7"}, {0.1f, "0.1"}, {INFINITY, "null"}}) {
    const auto json = summary_json(summary_props({{"Id", prop::Str{"X"}}, {"RecordFPS", prop::Float{value}}}));
    // The comma at the end of the searched text makes the match exact; without it "0.1" would also
    // be found at the start of a longer number.
    EXPECT_NE(json.find("\"record_fps\":" + text + ","), std::string::npos) << json;
  }
  auto summary = summary_from_properties(summary_props({{"Id", prop::Str{"X"}}, {"MapName", prop::Str{"m"}}}));
  ASSERT_TRUE(summary);
  ReplaySummary copy = clone_replay_summary(*summary);
  // The original is changed after the copy was made, so text shared between the two would show up
  // in the copy.
  summary->map_name->append("changed");
  EXPECT_EQ(copy.map_name, "m");
}

TEST(LibrarySummary, FileErrorsAreClearAndNothingBlocks) {
  testing::TempFolder temp;
  testing::write_file(temp / "junk.replay", "not a replay at all");
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
  // here.
  ASSERT_EQ(::mkfifo((temp / "pipe.replay").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string reason;
  };
  // Each names the file; one that isn't a replay says so rather than quote
  // its first bytes as a header size.
  const auto named = [](const std::string& what, const std::string& path) { return what + " \"" + path + "\": "; };
  for (const auto& c : std::vector<Case>{
           {(temp / "missing.replay").string(), "No such file or directory (os error 2)"},
           {(temp / "pipe.replay").string(), "not a regular file"},
           {temp.path().string(), "Is a directory (os error 21)"},
           {(temp / "junk.replay").string(), "it isn't a replay file"}}) {
    // Only the junk file gets as far as being parsed; the other three fail while being read. The
    // wording chosen here also settles the error kind expected below.
    const std::string what = c.reason == "it isn't a replay file" ? "couldn't parse replay" : "couldn't read file";
    // Both commands must refuse a path with the same message and kind.
    for (const auto& result : {parse_replay_job(c.path), dump_replay_header_job(c.path)}) {
      ASSERT_FALSE(result) << c.path;
      EXPECT_EQ(result.error().message, named(what, c.path) + c.reason);
      EXPECT_EQ(result.error().kind, what == "couldn't parse replay" ? ErrorKind::NotAReplay : ErrorKind::Io);
    }
  }
  // A header without an Id names the file too.
  auto contents = trovine::test::sample_replay_contents();
  // The Id is removed before the replay is written, so the file is still well formed and the
  // failure comes from the summary, not from the parser.
  std::erase_if(contents.properties, [](const trovine::Property& p) { return p.key == "Id"; });
  const auto bytes = trovine::test::write_replay(contents);
  testing::write_file(temp / "no-id.replay", std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(parse_replay_job((temp / "no-id.replay").string()).error(),
            (CommandError{ErrorKind::NotAReplay,
                                 "replay header of \"" + (temp / "no-id.replay").string() + "\" has no Id"}));
}

// The listing's summary, read from the header section with only the
// summary's keys kept, against the plain one: the whole file read and its
// header's every property summarised.
void expect_listing_summary_is_the_plain_one(const fs::path& file) {
  SCOPED_TRACE(file.filename().string());
  const auto listed = build_replay_summary_at(AT_FDCWD, file.c_str(), file.string());
  const auto whole = read_replay_file_header(file.string());
  // The plain reading is the reference, so it has to succeed before a comparison means anything.
  ASSERT_TRUE(whole) << whole.error().message;
  const auto plain = summary_from_properties(whole->properties);
  // Both ways must succeed or both fail. When both fail the check ends there, and their messages
  // are not compared.
  ASSERT_EQ(static_cast<bool>(listed), static_cast<bool>(plain)) << (listed ? "" : listed.error().message);
  if (!plain) return;
  std::string listed_json, plain_json;
  serialize_replay_summary(listed_json, *listed);
  serialize_replay_summary(plain_json, *plain);
  EXPECT_EQ(listed_json, plain_json);
  // The JSON alone can't tell NaN from infinity, as both are written as null, so the summaries are
  // compared directly too.
  EXPECT_TRUE(*listed == *plain);  // floats bit for bit
}

TEST(LibrarySummary, ListingReadsOnlyTheSummarysPropertiesYetSummarisesAlike) {
  using namespace trovine::test;
  // The summary's keys where the summary does not look, or in kinds it
  // refuses, beside those it takes: only the first of each name in the list
  // it reads may decide.
  auto contents = sample_replay_contents();
  // These go in front of the sample's own properties. A reader that matched keys at any depth
  // would take the Id and MapName inside the struct, and the Int ReplayName must win over every
  // later text. The top-level Goals array shares its name with a player's field.
  contents.properties.insert(
      contents.properties.begin(),
      {struct_prop("Inner", "S", {str_prop("Id", "not the header's"), str_prop("MapName", "nor this")}),
       int_prop("ReplayName", 4), array_prop("Goals", {{str_prop("PlayerName", "alpha"), int_prop("Team", 1)}})});
  contents.properties.push_back(str_prop("ReplayName", "second, not taken"));
  // A second PlayerStats must neither replace the first list nor add to it.
  contents.properties.push_back(array_prop(
      "PlayerStats", {{str_prop("Name", "later list, not taken")}}));
  // Looked up only after the insertions above, since a growing list may move its elements and
  // leave the reference dangling. The search stops at the first match, the sample's own list,
  // which must exist and hold at least two players for the lines below.
  auto& players = std::get<trovine::prop::Array>(
      std::find_if(contents.properties.begin(), contents.properties.end(),
                   [](const trovine::Property& p) { return p.key == "PlayerStats" && p.value.index() == 0; })
          ->value);
  // The same traps inside a player: a nested Name, and an Int ahead of the text for both Name and
  // EpicAccountId.
  players.lists[0].insert(players.lists[0].begin(),
                          {struct_prop("PlayerID", "UniqueNetId",
                                       {int_prop("EpicAccountId", 1), str_prop("EpicAccountId", "e"),
                                        str_prop("Name", "not the player's")}),
                           int_prop("Name", 3), byte_prop("Platform", "OnlinePlatform", "OnlinePlatform_Epic")});
  // Appended this time, so that PlayerID is met after the player's other properties.
  players.lists[1].push_back(struct_prop("PlayerID", "UniqueNetId", {str_prop("EpicAccountId", "b")}));
  testing::TempFolder temp;
  const auto bytes = write_replay(contents);
  testing::write_file(temp / "crafted.replay", std::string(bytes.begin(), bytes.end()));
  expect_listing_summary_is_the_plain_one(temp / "crafted.replay");

  for (const auto& file : testing::shared_replays()) expect_listing_summary_is_the_plain_one(file);
  // The crafted header has been checked by now; the skip only records that no real replay was.
  if (testing::shared_replays().empty()) GTEST_SKIP() << "crafted header only: no shared replays at " << CORVANE_REPLAY_DIR;
}

TEST(LibrarySummary, SharedReplaysSummariseAndDumpTheirHeaders) {
  const auto files = testing::shared_replays();
  if (files.empty()) GTEST_SKIP() << "no shared replays at " << CORVANE_REPLAY_DIR;
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const auto summary = parse_replay_job(file.string());
    ASSERT_TRUE(summary) << summary.error().message;
    const auto meta = nlohmann::json::parse(*summary);
    const auto dumped = dump_replay_header_job(file.string());
    ASSERT_TRUE(dumped) << dumped.error().message;
    const auto dump = nlohmann::json::parse(*dumped);
    // The dump has its full set of keys even though only the header was read; the network frames
    // are there as null.
    ASSERT_EQ(dump.size(), 19u);
    EXPECT_TRUE(dump["network_frames"].is_null());
    EXPECT_TRUE(dump["properties"].is_object());
    // The two views of one header agree (the first of a repeated name in the
    // summary, the last in the dump; the game writes each name once).
    const auto& props = dump["properties"];
    // Needs no check for presence, because parse_replay_job fails on a header without an Id.
    EXPECT_EQ(meta["id"], props["Id"]);
    for (const auto& [header_key, summary_key] : std::vector<std::pair<const char*, const char*>>{
             {"MapName", "map_name"}, {"Date", "date"}, {"ReplayName", "replay_name"}, {"Team0Score", "team0_score"}}) {
      // Indexing a const JSON object with a key it lacks is undefined in nlohmann::json, so each
      // optional property is tested for first. The summary needs no such test, as it writes absent
      // fields as null.
      if (props.contains(header_key)) {
        EXPECT_EQ(meta[summary_key], props[header_key]) << header_key;
      }
    }
    if (props.contains("PlayerStats")) {
      // The sizes must agree before the loop uses one index for both lists.
      ASSERT_EQ(meta["players"].size(), props["PlayerStats"].size());
      for (std::size_t i = 0; i < meta["players"].size(); ++i) {
        const auto& from_dump = props["PlayerStats"][i];
        if (from_dump.contains("Name")) {
        EXPECT_EQ(meta["players"][i]["name"], from_dump["Name"]);
      }
        if (from_dump.contains("Goals")) {
        EXPECT_EQ(meta["players"][i]["goals"], from_dump["Goals"]);
      }
        // A JSON string never equals a number, so this also holds the dump to writing the 64-bit
        // id as text, as the summary does.
        if (from_dump.contains("OnlineID")) {
        EXPECT_EQ(meta["players"][i]["online_id"], from_dump["OnlineID"]);
      }
      }
    }
  }
}

}  // namespace
}  // namespace corvane::library
