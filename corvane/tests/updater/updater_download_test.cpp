// The update check and install against a local HTTPS server, with a test key
// and signatures made by the minisign tool: an update downloads with
// progress, verifies and replaces a temporary copy of the program; anything
// that doesn't hold up fails and leaves the copy as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "../support/https_test_server.hpp"
#include "corvane/updater/updater.hpp"
#include "updater_test_support.hpp"

namespace {

using namespace corvane::updater;
using namespace corvane::updater::testing;
using corvane::testing::HttpsRoute;
using corvane::testing::HttpsTestServer;
using Json = nlohmann::json;
namespace fs = std::filesystem;

// Starts with the head of the running test binary, so the result passes for a program of this
// machine, and ends with a tail that tells versions apart. substr stops at the binary's end, so a
// smaller binary simply gives fewer bytes.
std::string program_bytes(std::size_t count, std::string_view tail) {
  std::string bytes = read_text("/proc/self/exe").substr(0, count);
  bytes.append(tail);
  return bytes;
}

// Each test gets a fresh server, key and install folder, built before SetUp runs. The served files
// live in the server's folder, while the installed copy sits alone in install_folder_, so that
// anything an install leaves behind shows up.
class UpdaterDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server and the key record a failed start instead of throwing. Skipping here also keeps
    // the test body from running, which would otherwise use a server without a port.
    if (!server_.unavailable.empty()) GTEST_SKIP() << server_.unavailable;
    if (!key_.unavailable.empty()) GTEST_SKIP() << key_.unavailable;
    // Large enough for several progress events: with a test binary of at least 300 KiB this is
    // 307200 + 13 = 307213 bytes, which the server writes in 19 pieces of up to 16384 bytes.
    artefact_ = program_bytes(300 * 1024, "version 0.2.0");
    artefact_file_ = server_.folder() / "corvane-0.2.0";
    write_text(artefact_file_, artefact_);
    old_program_ = program_bytes(8192, "version 0.1.36");
    target_ = install_folder_.path() / "corvane";
    write_text(target_, old_program_);
    ::chmod(target_.c_str(), 0755);
  }

  // Returned by value, so a test can spoil one setting and leave the rest good. The placeholders
  // in the endpoint are for the updater to fill in, and the CA file is what lets it accept the
  // server's self-signed certificate.
  UpdaterSettings settings() const {
    UpdaterSettings s;
    s.endpoint = server_.url("/updater?v={{current_version}}&target={{target}}&arch={{arch}}");
    s.public_key = key_.public_base64();
    s.current_version = "0.1.36";
    s.arch = "x86_64";
    s.test_ca_file = server_.ca_file();
    s.install_path = target_;
    return s;
  }

  // Serves `manifest` as the update server's answer.
  void serve_manifest(const Json& manifest) {
    // A new file for each manifest: the one being served is never rewritten, and the route moves
    // to the new file only once that is written.
    const auto file = server_.folder() / ("manifest-" + std::to_string(++manifests_) + ".json");
    write_text(file, manifest.dump());
    server_.route("/updater", HttpsRoute::serve(file, true, "application/json"));
  }
  Json manifest(const std::string& version, const std::string& url, const std::string& signature) const {
    // The platform key has to match the updater's target and the arch in settings(), here linux
    // and x86_64, or the offer wouldn't apply to this program.
    return Json{{"version", version},
                {"notes", "Faster kickoffs.\n"},
                {"pub_date", "2026-12-01T10:00:00Z"},
                {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
  }
  // The usual offer: version 0.2.0 at /download, signed by the test key.
  void offer_update(bool legacy = false) {
    // Sets up only the manifest; the test must route /download itself. The signature covers
    // artefact_file_ whatever that route serves, which is how tests pair a good signature with a
    // wrong download.
    serve_manifest(manifest("0.2.0", server_.url("/download"), base64_of(key_.sign(artefact_file_, legacy))));
  }

  void expect_untouched() const {
    EXPECT_EQ(read_text(target_), old_program_);
    // The one entry allowed is the program itself, so a temporary file left by a refused install
    // makes the count 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(install_folder_.path()), fs::directory_iterator()), 1)
        << "a stray file beside the program";
  }
  bool downloaded() const {
    for (const auto& request : server_.requests()) {
      if (request.starts_with("/download")) return true;
    }
    return false;
  }

  HttpsTestServer server_;
  MinisignKey key_{"release"};
  ScratchFolder install_folder_;
  std::string artefact_;
  fs::path artefact_file_;
  std::string old_program_;
  fs::path target_;
  int manifests_ = 0;
};

TEST_F(UpdaterDownload, NoUpdateOrTheRunningVersionAnswersNone) {
  Updater updater(settings());
  // The server looks up routes without the query, so this one route answers the endpoint whatever
  // its parameters are.
  server_.route("/updater", HttpsRoute::answer(204));
  auto none = updater.check();
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(*none);
  ASSERT_FALSE(server_.requests().empty());
  EXPECT_EQ(server_.requests().back(), "/updater?v=0.1.36&target=linux&arch=x86_64");

  // A leading "v" and the build suffix after "+" don't make a version newer: this equals the
  // running 0.1.36, so the check answers none rather than an update or an error.
  serve_manifest(manifest("v0.1.36+rebuilt", server_.url("/download"), "c2ln"));
  auto same = updater.check();
  ASSERT_TRUE(same) << same.error();
  EXPECT_FALSE(*same);
}

TEST_F(UpdaterDownload, AnUpdateAnswersItsHandle) {
  offer_update();
  Updater updater(settings());
  auto found = updater.check();
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(*found);
  // The handle is read back from its JSON form, so the key names such as currentVersion and
  // rawJson are tested along with the values.
  const Json handle = Json::parse((*found)->to_json());
  EXPECT_GT(handle["rid"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(handle["currentVersion"], "0.1.36");
  EXPECT_EQ(handle["version"], "0.2.0");
  EXPECT_EQ(handle["date"], "2026-12-01T10:00:00Z");
  EXPECT_EQ(handle["body"], "Faster kickoffs.\n");
  EXPECT_EQ(handle["rawJson"]["platforms"]["linux-x86_64"]["url"], server_.url("/download"));
  // Each check is its own pending update.
  auto again = updater.check();
  ASSERT_TRUE(again && *again);
  EXPECT_NE((*again)->rid, (*found)->rid);
}

TEST_F(UpdaterDownload, DownloadsWithProgressVerifiesAndInstalls) {
  struct Case {
    bool content_length;
    bool legacy;
  };
  // Two runs cover both values of each flag: a known length with a prehashed signature, then a
  // chunked body with a legacy one.
  for (const Case& c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(c.content_length ? "with Content-Length, prehashed" : "chunked, legacy signature");
    // The first run leaves the new version in place, so the old program is put back for the
    // second. Rewriting the file in place keeps its mode.
    write_text(target_, old_program_);
    offer_update(c.legacy);
    server_.route("/download", HttpsRoute::serve(artefact_file_, c.content_length));
    Updater updater(settings());
    auto found = updater.check();
    ASSERT_TRUE(found && *found) << (found ? "no update" : found.error());

    std::vector<DownloadEvent> events;
    auto installed = updater.download_and_install((*found)->rid, [&](const DownloadEvent& e) { events.push_back(e); });
    ASSERT_TRUE(installed) << installed.error();
    // The updater reports the resolved path, which differs from target_ when the temporary folder
    // is reached through a link.
    EXPECT_EQ(*installed, fs::canonical(target_));
    EXPECT_EQ(read_text(target_), artefact_);
    struct stat info {};
    ASSERT_EQ(::stat(target_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(updater.installed_file(), fs::canonical(target_));

    // At least started, two progress events and finished, so a download reported in a single piece
    // fails here.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front().kind, DownloadEvent::Kind::started);
    if (c.content_length) {
      EXPECT_EQ(events.front().content_length, artefact_.size());
    } else {
      EXPECT_FALSE(events.front().content_length);
    }
    EXPECT_EQ(events.back().kind, DownloadEvent::Kind::finished);
    std::uint64_t total = 0;
    // Leaves out the first and last events, which aren't progress. chunk_length is the size of one
    // piece and not a running total, so the sum must come to the whole artefact.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, DownloadEvent::Kind::progress);
      total += events[i].chunk_length;
    }
    EXPECT_EQ(total, artefact_.size());
    EXPECT_EQ(Json::parse(events.front().to_json())["event"], "Started");
    EXPECT_EQ(Json::parse(events[1].to_json())["data"]["chunkLength"], events[1].chunk_length);

    // Installed once: the handle is no longer pending.
    auto twice = updater.download_and_install((*found)->rid, {});
    // A successful install uses up the handle; a failed one keeps it, as
    // AFailedInstallStaysPendingAndCanBeTriedAgain shows.
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error(), "no pending update " + std::to_string((*found)->rid));
  }
}

// Each case spoils one thing in the server's answer or in the settings, and check() itself must
// refuse it, before there is any handle to install.
TEST_F(UpdaterDownload, ACheckThatDoesntHoldUpFails) {
  MinisignKey other("other");
  ASSERT_TRUE(other.unavailable.empty());
  struct Case {
    const char* name;
    std::function<void(UpdaterSettings&)> arrange;
    const char* error;  // a part of the error text
  };
  const std::vector<Case> cases = {
      {"downgrade",
       [&](UpdaterSettings&) { serve_manifest(manifest("0.1.35", server_.url("/download"), "c2ln")); },
       "the update server offers version 0.1.35, older than this 0.1.36"},
      {"http download",
       [&](UpdaterSettings&) {
         // The signature is a real one for the artefact, so the http address is the only reason
         // left to refuse. The check refuses it without a download, so nothing needs to listen on
         // that port.
         serve_manifest(manifest("0.2.0", "http://127.0.0.1:1/download", base64_of(key_.sign(artefact_file_))));
       },
       "is not https"},
      {"missing signature",
       [&](UpdaterSettings&) { serve_manifest(manifest("0.2.0", server_.url("/download"), "")); },
       "the update's download is not signed"},
      {"server failure", [&](UpdaterSettings&) { server_.route("/updater", HttpsRoute::answer(500)); }, "the server answered 500"},
      {"untrusted certificate",
       [&](UpdaterSettings& s) {
         // The offer is good in every other way; without the test's CA file the self-signed
         // certificate is what fails.
         offer_update();
         s.test_ca_file.clear();
       },
       "couldn't check for updates"},
      {"http endpoint", [&](UpdaterSettings& s) { s.endpoint = "http://127.0.0.1:1/updater"; }, "is not https"},
      {"bad key", [&](UpdaterSettings& s) { s.public_key = "bm90IGEga2V5"; }, "not a minisign public key"},
  };
  // Routes carry over from case to case here. The last two cases set none and find the good offer
  // of "untrusted certificate" still in place, so a change to the order can change what a case
  // tests.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterSettings s = settings();
    c.arrange(s);
    Updater updater(s);
    auto found = updater.check();
    ASSERT_FALSE(found);
    EXPECT_NE(found.error().find(c.error), std::string::npos) << found.error();
    // A failed check leaves nothing pending, so an install with a made-up handle must fail too.
    EXPECT_FALSE(updater.download_and_install(1, {}));
    expect_untouched();
  }
}

// Here check() must succeed each time and the install must refuse. The cases also fix when that
// happens: what the signature's key id or the install path already shows is refused before the
// download is requested.
TEST_F(UpdaterDownload, AnInstallThatDoesntHoldUpFailsAndInstallsNothing) {
  MinisignKey other("other");
  ASSERT_TRUE(other.unavailable.empty());
  const std::string tampered_bytes = [&] {
    std::string t = artefact_;
    // One flipped bit in the middle keeps the length and the program header intact, so only the
    // signature can catch it.
    t[t.size() / 2] ^= 0x01;
    return t;
  }();
  const auto tampered_file = server_.folder() / "tampered";
  write_text(tampered_file, tampered_bytes);
  const auto text_file = server_.folder() / "notes.txt";
  // Signed with the right key in its case below, so it passes verification and is refused only for
  // not being a program.
  write_text(text_file, std::string(70000, 'n'));

  struct Case {
    const char* name;
    std::function<void(UpdaterSettings&)> arrange;
    const char* error;
    bool downloads;  // whether the download is fetched before the refusal
  };
  const std::vector<Case> cases = {
      {"tampered artefact",
       [&](UpdaterSettings&) {
         offer_update();
         server_.route("/download", HttpsRoute::serve(tampered_file));
       },
       "the update's signature doesn't match its download", true},
      {"another key",
       [&](UpdaterSettings&) {
         serve_manifest(manifest("0.2.0", server_.url("/download"), base64_of(other.sign(artefact_file_))));
       },
       "the update is signed with key", false},
      {"redirect to http",
       [&](UpdaterSettings&) {
         // The first request reaches the server and is logged before the redirect is answered, so
         // this case counts as downloading although no artefact arrives.
         offer_update();
         server_.route("/download", HttpsRoute::answer(302, "http://127.0.0.1:1/download"));
       },
       "couldn't download the update", true},
      {"larger than allowed",
       [&](UpdaterSettings& s) {
         offer_update();
         // Far below the artefact's size, so the limit is passed early in the body.
         s.max_download_bytes = 1000;
       },
       "the update's download is larger than 1000 bytes", true},
      {"not a program",
       [&](UpdaterSettings&) {
         serve_manifest(manifest("0.2.0", server_.url("/download"), base64_of(key_.sign(text_file))));
         server_.route("/download", HttpsRoute::serve(text_file));
       },
       "the update's download is not a program for this machine", true},
      {"installed by the system",
       [&](UpdaterSettings& s) {
         offer_update();
         s.install_path = "/usr/bin/env";
       },
       "the update must come from the system's package manager", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a good /download and no manifest, then arranges its own fault, so
    // cases here don't depend on their order.
    server_.clear_routes();
    server_.route("/download", HttpsRoute::serve(artefact_file_));
    UpdaterSettings s = settings();
    c.arrange(s);
    Updater updater(s);
    auto found = updater.check();
    ASSERT_TRUE(found && *found) << (found ? "no update" : found.error());
    // Counted after the check, whose own request is already in the log, so any growth comes from
    // the install.
    const auto before = server_.requests().size();
    bool finished = false;
    auto installed = updater.download_and_install(
        (*found)->rid, [&](const DownloadEvent& e) { finished |= e.kind == DownloadEvent::Kind::finished; });
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().find(c.error), std::string::npos) << installed.error();
    EXPECT_EQ(server_.requests().size() > before, c.downloads);
    EXPECT_FALSE(updater.installed_file());
    expect_untouched();
  }
}

TEST_F(UpdaterDownload, AFailedInstallStaysPendingAndCanBeTriedAgain) {
  const auto cut_file = server_.folder() / "cut";
  // One byte short, but the server announces the shortened length. The transfer itself therefore
  // completes, and it is the verification that fails.
  write_text(cut_file, artefact_.substr(0, artefact_.size() - 1));
  offer_update();
  server_.route("/download", HttpsRoute::serve(cut_file));
  Updater updater(settings());
  auto found = updater.check();
  ASSERT_TRUE(found && *found);
  EXPECT_FALSE(updater.download_and_install((*found)->rid, {}));
  expect_untouched();
  server_.route("/download", HttpsRoute::serve(artefact_file_));
  // The same handle works without a second check, because the failed attempt left it pending.
  auto installed = updater.download_and_install((*found)->rid, {});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_text(target_), artefact_);
  EXPECT_FALSE(updater.download_and_install(12345, {}));
}

}  // namespace
