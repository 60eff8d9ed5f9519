/*
 * Checks how the settings file is read, how the crash-reporting choice is made from it, and how
 * the compact JSON writer formats a store. The reading tests write a file into a temporary folder
 * and look at the status and value that come back. The crash tests first pass the variable and the
 * settings in directly, then run the start-up step against a real environment and file. That last
 * test changes one file and one variable step by step, so its order matters.
 */
#include <string>

#include <gtest/gtest.h>

#include "shell/crash_switch.hpp"
#include "shell/settings_file.hpp"
#include "shell_test_support.hpp"

namespace corvane::shell {
namespace {

using Status = SettingsRead::Status;
using nlohmann::json;
using testing::TempFolder;
using testing::write_text;

// The temporary folder lasts only for this call; the caller gets the status and parsed value, not
// the file.
SettingsRead settings_read_of(const std::string& text) {
  TempFolder temp;
  write_text(temp.path() / "settings.json", text);
  return read_settings_file_at(temp.path() / "settings.json");
}

// Builds balanced brackets: a depth of 2 gives `[[]]`. The cases below use it on both sides of the
// limit, with 128 levels accepted and 129 refused.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(SettingsFileRead, WhatCountsAsReadable) {
  struct Case {
    std::string text;
    Status status;
  };
  // Read means that the whole file is one JSON value, not that it is an object: `[]` and a bare
  // string count. A leading byte order mark, a second value after the first or a byte that isn't
  // UTF-8 makes the file unusable.
  const Case cases[] = {
      {"", Status::Unusable},
      {" \n\t\r ", Status::Unusable},
      {"[]", Status::Read},
      {"\xEF\xBB\xBF{}", Status::Unusable},
      {"{} {}", Status::Unusable},
      {"{\"a\":1} x", Status::Unusable},
      {"{\"a\":", Status::Unusable},  // partly written
      {" {\"a\":\"\\u00e9\"}\n", Status::Read},
      {"{\"a\":\"\xFF\"}", Status::Unusable},
      {nested_arrays(128), Status::Read},
      {nested_arrays(129), Status::Unusable},
      {"\"[[[[\"", Status::Read},  // brackets inside a string don't nest
  };
  for (const auto& c : cases) {
    // The label is cut to 40 characters because the nested cases are over 250 long.
    EXPECT_EQ(settings_read_of(c.text).status, c.status) << c.text.substr(0, 40);
  }
}

TEST(SettingsFileRead, MissingFolderAndFileKinds) {
  TempFolder temp;
  EXPECT_EQ(read_settings_file_at(temp.path() / "settings.json").status, Status::Missing);
  // A folder takes the file's name: something is there, so the status must change from Missing to
  // Unusable. The crash switch treats these two differently.
  std::filesystem::create_directories(temp.path() / "settings.json");
  EXPECT_EQ(read_settings_file_at(temp.path() / "settings.json").status, Status::Unusable);
}

TEST(SettingsFileRead, IndentedAndCompactFormsReadAlikeAndLastDuplicateWins) {
  const json pretty = settings_read_of("{\n  \"theme\": \"dark\",\n  \"widgets\": [\n    1\n  ]\n}\n").value;
  const json compact = settings_read_of("{\"theme\":\"dark\",\"widgets\":[1]}").value;
  EXPECT_EQ(pretty, compact);
  EXPECT_EQ(settings_read_of("{\"k\":1,\"k\":2}").value, json({{"k", 2}}));
}

TEST(SettingsFileRead, ReadsThePerUserConfigFolder) {
  TempFolder temp;
  testing::ScopedVariable config("XDG_CONFIG_HOME", temp.path().string());
  EXPECT_EQ(read_settings_file(), std::nullopt);
  write_text(temp.path() / "dev.jasko.corvane" / "settings.json", R"({"replayFolder":"","hackerMode":"yes"})");
  // An empty text is a value of its own and must not be confused with an absent key, which gives
  // nullopt.
  EXPECT_EQ(read_setting_text("replayFolder"), std::string());
  EXPECT_EQ(read_setting_text("hackerMode"), "yes");
  EXPECT_EQ(read_setting_text("absent"), std::nullopt);
  // Valid JSON with an array at the top: the file itself still reads, but a lookup by key finds
  // nothing, even though the array holds that very word.
  write_text(temp.path() / "dev.jasko.corvane" / "settings.json", R"(["replayFolder"])");
  EXPECT_EQ(read_settings_file(), json::array({"replayFolder"}));
  EXPECT_EQ(read_setting_text("replayFolder"), std::nullopt);
}

TEST(CrashSwitch, VariableDecidesAloneWhenSet) {
  const SettingsRead settings_off{Status::Read, json{{"crashReporting", false}}};
  struct Case {
    const char* value;
    bool on;
  };
  // Case and surrounding white space are ignored, including spaces outside ASCII, but the rest
  // must be exactly off, false or 0. Thus `00`, `no` and an empty value leave reporting on.
  const Case cases[] = {
      {" Off ", false}, {"FALSE", false}, {"0", false}, {"oFf", false}, {"\t\xE2\x80\x83" "false\xC2\xA0\n", false},
      {"00", true},     {"no", true},     {"disabled", true}, {"1", true}, {"", true}, {"o ff", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_crash_reporting_from(std::string_view(c.value), SettingsRead{}), c.on) << '"' << c.value << '"';
  }
  // The settings say false here, so a true result shows that they aren't consulted once the
  // variable is set.
  EXPECT_TRUE(decide_crash_reporting_from(std::string_view("1"), settings_off));
}

TEST(CrashSwitch, SettingsDecideWithoutTheVariable) {
  struct Case {
    SettingsRead settings;
    bool on;
  };
  // Only a real boolean false switches reporting off; the text "false", null, a missing key or an
  // array at the top leaves it on.
  const Case cases[] = {
      {{Status::Read, json{{"crashReporting", false}}}, false},
      {{Status::Read, json{{"crashReporting", true}}}, true},
      {{Status::Read, json{{"crashReporting", "false"}}}, true},
      {{Status::Read, json{{"crashReporting", nullptr}}}, true},
      {{Status::Read, json{{"theme", "dark"}}}, true},
      {{Status::Read, json::array({false})}, true},
      {{Status::Missing, {}}, true},
      // A file that is there but can't be read or parsed: consent fails closed.
      {{Status::Unusable, {}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_crash_reporting_from(std::nullopt, c.settings), c.on) << c.settings.value.dump();
  }
}

TEST(CrashSwitch, StartUpStepReadsTheEnvironmentThenTheFile) {
  TempFolder temp;
  testing::ScopedVariable config("XDG_CONFIG_HOME", temp.path().string());
  // Starts without the variable, as a value inherited from the surrounding environment would
  // decide before the file is looked at.
  testing::ScopedVariable variable("CORVANE_CRASH_REPORTING", std::nullopt);
  const auto file = temp.path() / "dev.jasko.corvane" / "settings.json";
  EXPECT_TRUE(decide_crash_reporting());
  // The text says true, but the byte order mark makes the file unusable, so the answer is off.
  // With no file at all, just above, it was on.
  write_text(file, "\xEF\xBB\xBF{\"crashReporting\":true}");
  EXPECT_FALSE(decide_crash_reporting());
  write_text(file, R"({"crashReporting":false})");
  EXPECT_FALSE(decide_crash_reporting());
  ::setenv("CORVANE_CRASH_REPORTING", "on", 1);
  EXPECT_TRUE(decide_crash_reporting());
  ::setenv("CORVANE_CRASH_REPORTING", "\xFF", 1);  // not UTF-8: as if absent
  // The file still holds false from the step before, and with the variable ignored that decides.
  EXPECT_FALSE(decide_crash_reporting());
}

TEST(CompactSerializer, Forms) {
  struct Case {
    json::object_t store;
    std::string expected;
  };
  // Keys come out sorted because the object type is an ordered map: z is given first but written
  // after a. Control characters below 0x20 are escaped, while the slash, 0x7f and non-ASCII text
  // pass through unchanged. The large number is the highest unsigned 64-bit value and must not
  // turn into a floating-point form.
  const Case cases[] = {
      {{}, "{}"},
      {{{"k", "say \"hi\""}}, R"({"k":"say \"hi\""})"},
      {{{"z", 1}, {"a", json{{"b", 1}, {"a", json::array({true, nullptr, -3, 1.5})}}}},
       R"({"a":{"a":[true,null,-3,1.5],"b":1},"z":1})"},
      {{{"s", std::string("\b\t\n\f\r\x01\x1f/\\\x7f\xC3\xA9\xE2\x82\xAC")}},
       "{\"s\":\"\\b\\t\\n\\f\\r\\u0001\\u001f/\\\\\x7f\xC3\xA9\xE2\x82\xAC\"}"},
      {{{"n", 0.1}, {"big", 18446744073709551615u}}, R"({"big":18446744073709551615,"n":0.1})"},
  };
  for (const auto& c : cases) {
    const auto bytes = compact_json_serializer(c.store);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), c.expected);
  }
  // A text that isn't UTF-8 has no JSON form: the writer's error comes back.
  EXPECT_FALSE(compact_json_serializer({{"k", std::string("\xFF")}}));
}

}  // namespace
}  // namespace corvane::shell
