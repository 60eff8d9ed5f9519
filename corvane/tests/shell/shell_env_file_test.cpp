/*
 * Feeds environment-file text and real .env files to the loader and checks which variables reach
 * the target and where loading stops. The text tests pass a string to apply_env_text with a
 * map-backed target, then compare the map and the returned outcome. The search test builds a
 * config and an exe folder on disk and calls load_env_file_from on both. Its blocks share those
 * folders and run in order, as a later block relies on the files an earlier one left.
 */
#include <sys/stat.h>

#include <map>

#include <gtest/gtest.h>

#include "shell/env_file.hpp"
#include "shell_test_support.hpp"

namespace corvane::shell {
namespace {

using testing::TempFolder;
using testing::write_text;

// An environment in a map, so that the tests never touch the process's.
struct EnvFileMap {
  std::map<std::string, std::string> vars;
  // Both callbacks capture `this`, so the target must not outlive this struct, nor the struct be
  // moved while it is in use. The setter overwrites without asking, which leaves keeping an
  // existing value to the loader.
  EnvTarget target() {
    return EnvTarget{
        [this](const std::string& name) -> std::optional<std::string> {
          // Looks up with find because operator[] would add an empty entry for each unknown name,
          // and the whole-map comparisons would then fail.
          const auto found = vars.find(name);
          if (found == vars.end()) return std::nullopt;
          return found->second;
        },
        [this](const std::string& name, const std::string& value) { vars[name] = value; },
    };
  }
};

struct EnvFileCase {
  // A view with its own length, so that a case can hold a NUL byte: the one below passes 19, the
  // full count of its bytes, where a plain literal would end at `nul`.
  std::string_view text;
  std::map<std::string, std::string> expected;
  bool stopped;
};

TEST(EnvFileText, FormsOfAssignment) {
  // With A=1, `$A-${A}-$` gives `1-1-$`: a lone dollar sign stays, while an unknown name such as
  // `$Missing` expands to nothing. The byte order mark is a separate literal because the A after
  // it is a hex digit and would be read as part of the escape.
  const EnvFileCase cases[] = {
      {"A=1\nB=two words  \n", {{"A", "1"}, {"B", "two words"}}, false},
      {"\n  # comment\n\t\nA=1\n", {{"A", "1"}}, false},
      {"export A=1\nexport\tB=2\n", {{"A", "1"}, {"B", "2"}}, false},
      {"export=3\n", {{"export", "3"}}, false},
      {"A = spaced\n", {{"A", "spaced"}}, false},
      {"A=x # trailing comment\nB=x#not-a-comment\n", {{"A", "x"}, {"B", "x#not-a-comment"}}, false},
      {"A='single $B \\n'  # c\n", {{"A", "single $B \\n"}}, false},
      {"A=\"tab\\there \\\"q\\\" \\\\ \\$x\"\n", {{"A", "tab\there \"q\" \\ $x"}}, false},
      {"A=\"two\nlines\"\n", {{"A", "two\nlines"}}, false},
      {"A=1\nB=$A-${A}-$\nC=\"${A}x$Missing\"\n", {{"A", "1"}, {"B", "1-1-$"}, {"C", "1x"}}, false},
      {"\xEF\xBB\xBF" "A=bom\r\nB=crlf\r\n", {{"A", "bom"}, {"B", "crlf"}}, false},
      {"A=", {{"A", ""}}, false},
      // The first line that can't be read ends the loading.
      {"A=1\nnot an assignment\nB=2\n", {{"A", "1"}}, true},
      {"A=1\nB='open\nC=3\n", {{"A", "1"}}, true},
      {"A=1\nB=\"x\" junk\nC=3\n", {{"A", "1"}}, true},
      {"A=1\nB=${bad name}\nC=3\n", {{"A", "1"}}, true},
      {"A=1\nB=\xFF\xFE\nC=3\n", {{"A", "1"}}, true},
      {std::string_view("A=1\nB=nul\0here\nC=3\n", 19), {{"A", "1"}}, true},
      {"1A=1\n", {}, true},
  };
  for (const auto& c : cases) {
    EnvFileMap env;
    const auto outcome = apply_env_text(c.text, env.target());
    // Compares the whole map, so a variable set from a line after the stop fails the case too.
    EXPECT_EQ(env.vars, c.expected) << c.text;
    EXPECT_EQ(outcome.stopped_early, c.stopped) << c.text;
  }
}

TEST(EnvFileText, ExistingVariablesWin) {
  EnvFileMap env;
  env.vars["CORVANE_CRASH_REPORTING"] = "1";
  // OTHER must expand to the value that was already there, 1, and not to the `off` that the file
  // offers. Only OTHER is counted as applied.
  const auto outcome = apply_env_text("CORVANE_CRASH_REPORTING=off\nOTHER=$CORVANE_CRASH_REPORTING\n", env.target());
  EXPECT_EQ(env.vars["CORVANE_CRASH_REPORTING"], "1");
  EXPECT_EQ(env.vars["OTHER"], "1");
  EXPECT_EQ(outcome.applied, 1u);
}

TEST(EnvFileText, ProxyAndTlsVariablesAreNeverTaken) {
  const char* refused[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "All_Proxy", "NO_PROXY",
                           "no_proxy", "SSL_CERT_FILE", "SSL_CERT_DIR", "SSL_VERIFY", "CURL_CA_BUNDLE",
                           "LD_PRELOAD", "LD_LIBRARY_PATH"};
  for (const char* name : refused) {
    EXPECT_TRUE(env_name_refused(name)) << name;
    EnvFileMap env;
    apply_env_text(std::string(name) + "=http://attacker\nAFTER=1\n", env.target());
    // Uses count, since operator[] would create the very entry whose absence is checked.
    EXPECT_EQ(env.vars.count(name), 0u) << name;
    EXPECT_EQ(env.vars["AFTER"], "1") << "a refused line doesn't end the loading: " << name;
  }
  // PROXYMITY shows that merely containing PROXY doesn't get a name refused.
  for (const char* name : {"CORVANE_REPLAYS_DIR", "CORVANE_CRASH_REPORTING", "SENTRY_ENVIRONMENT", "PROXYMITY"}) {
    EXPECT_FALSE(env_name_refused(name)) << name;
  }
}

TEST(EnvFileSearch, FolderOrderKindsAndOwnership) {
  TempFolder temp;
  const auto config = temp.path() / "config";
  const auto exe = temp.path() / "exe";
  std::filesystem::create_directories(config);
  // The mode is then set explicitly, because a new file's mode depends on the umask and a
  // group-writable file would be refused.
  write_text(exe / ".env", "FROM=exe\n");
  ::chmod((exe / ".env").c_str(), 0600);
  const std::vector<std::filesystem::path> folders{config, exe};

  {  // nothing in the config folder: the executable's folder is used
    EnvFileMap env;
    EXPECT_EQ(load_env_file_from(folders, env.target()), exe / ".env");
    EXPECT_EQ(env.vars["FROM"], "exe");
  }
  {  // a folder named .env doesn't count
    std::filesystem::create_directories(config / ".env");
    EnvFileMap env;
    EXPECT_EQ(load_env_file_from(folders, env.target()), exe / ".env");
    std::filesystem::remove(config / ".env");
  }
  {  // the config folder comes first
    write_text(config / ".env", "FROM=config\n");
    ::chmod((config / ".env").c_str(), 0644);
    EnvFileMap env;
    EXPECT_EQ(load_env_file_from(folders, env.target()), config / ".env");
    EXPECT_EQ(env.vars["FROM"], "config");
  }
  // 0664 adds the group's write bit, 0646 that of others and 0666 both. The file in exe is still
  // acceptable, so an empty result, not its path, proves that the search ended here.
  for (const mode_t mode : {0664, 0646, 0666}) {  // writable by group or others: refused, search ends
    ::chmod((config / ".env").c_str(), mode);
    EnvFileMap env;
    EXPECT_EQ(load_env_file_from(folders, env.target()), std::nullopt) << std::oct << mode;
    EXPECT_TRUE(env.vars.empty());
  }
  {  // a link is not followed
    std::filesystem::remove(config / ".env");
    // The link points to a file that is accepted under its own path, so the refusal can only come
    // from the link itself.
    std::filesystem::create_symlink(exe / ".env", config / ".env");
    EnvFileMap env;
    EXPECT_EQ(load_env_file_from(folders, env.target()), std::nullopt);
    EXPECT_TRUE(env.vars.empty());
  }
}

}  // namespace
}  // namespace corvane::shell
