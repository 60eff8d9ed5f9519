// The server instance's side of a crash dump: the dump file goes to the
// endpoint as an "event.minidump" attachment with the parent's scope, and a
// server that can't run reports why and ends with 1.
#include <gtest/gtest.h>

#include "corvane/crash/crash_start.hpp"
#include "crash_test_endpoint.hpp"

namespace {

using namespace corvane::crash;
using corvane::crash::testing::CrashTestEndpoint;

TEST(CrashDumpSink, SendsTheDumpAsAMinidumpAttachmentWithTheParentsScope) {
  CrashTestEndpoint endpoint;
  if (!endpoint.unavailable.empty()) GTEST_SKIP() << endpoint.unavailable;
  corvane::shell::testing::TempFolder folder;
  const auto dump = folder.path() / "2b9c6a1e-5d7f-4a43-9e0b-1c2d3e4f5a6b.dmp";
  std::string bytes = "MDMP";
  bytes.append("\x93\xa7\0\0", 4);
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i));
  std::ofstream(dump, std::ios::binary) << bytes;

  auto client = Client::create(endpoint.options());
  const ScopeSnapshot scope{{{"window", "main"}}, {{"replays", "3"}}};
  EXPECT_TRUE(send_crash_dump(*client, dump, scope));
  EXPECT_FALSE(send_crash_dump(*client, folder.path() / "missing.dmp", scope));

  auto got = endpoint.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  const auto* event = got[0].item("event");
  const auto* attachment = got[0].item("attachment");
  ASSERT_NE(event, nullptr);
  ASSERT_NE(attachment, nullptr);
  EXPECT_EQ(attachment->header.value("attachment_type", ""), "event.minidump");
  EXPECT_EQ(attachment->header.value("filename", ""), dump.filename().string());
  EXPECT_EQ(attachment->payload, bytes);
  const auto json = event->json();
  EXPECT_EQ(json["tags"].value("window", ""), "main");
  EXPECT_EQ(json["extra"].value("replays", ""), "3");
  EXPECT_EQ(json.value("level", ""), "fatal");
  EXPECT_FALSE(json.contains("server_name"));
  EXPECT_FALSE(json.contains("threads"));
}

TEST(CrashDumpSink, AServerThatCannotRunReportsWhyAndEndsWithOne) {
  CrashTestEndpoint endpoint;
  if (!endpoint.unavailable.empty()) GTEST_SKIP() << endpoint.unavailable;
  corvane::shell::testing::TempFolder folder;
  const std::string socket = (folder.path() / "no-such-folder" / "temp-socket-x").string();
  EXPECT_EQ(run_crash_report_server(socket, endpoint.options()), 1);
  auto got = endpoint.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  const auto json = got[0].item("event")->json();
  EXPECT_TRUE(json["message"].value("formatted", "").starts_with("the crash-report server could not run: "))
      << json.dump();
}

}  // namespace
