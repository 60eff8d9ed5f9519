/*
 * Starts a recording server in a separate process and turns what it receives back into C++ values.
 * CrashTestEndpoint makes a records folder, launches the script and hands out client options aimed
 * at it. The script stores each post as a numbered body file with a metadata file beside it;
 * envelopes() reads these back through parse_recorded_envelope, and wait_for() polls it. A test
 * must check unavailable before it uses the endpoint. Apart from this, a helper lists the child
 * processes of the test itself.
 */
#pragma once
// A fake report endpoint for the crash tests: an HTTPS server on 127.0.0.1
// (Python's http.server behind ssl) with a self-signed certificate made for
// the test, trusted only through the test client's CA option. It records
// each envelope posted to it and stops by itself after a minute.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../shell/shell_test_support.hpp"
#include "../support/local_https_process.hpp"
#include "corvane/crash/crash_client.hpp"

namespace corvane::crash::testing {

// One item of a recorded envelope.
struct EnvelopeItem {
  nlohmann::json header;
  // Kept as raw bytes, since an attachment such as a minidump is not JSON.
  std::string payload;
  // Text that isn't valid JSON gives a discarded value instead of an exception, so callers can
  // test it with is_object().
  nlohmann::json json() const { return nlohmann::json::parse(payload, nullptr, false); }
};

struct RecordedEnvelope {
  std::string path;  // the request path
  std::string auth;  // the X-Sentry-Auth header
  std::string content_type;
  nlohmann::json header;
  std::vector<EnvelopeItem> items;
  std::string body;
  // The first item of `type`; a null header when there is none.
  const EnvelopeItem* item(std::string_view type) const {
    // The pointer returned refers into items, so it is good only while this envelope lives and its
    // items stay unchanged.
    for (const auto& item : items) {
      if (item.header.value("type", "") == type) return &item;
    }
    return nullptr;
  }
};

// Splits a body into its header line and then items, each a header line followed by a payload. For
// {} / {"length":2} / hi, each ending in a line break, the item header starts at 3, the payload at
// 16, and the loop ends at 19, the size of the body.
inline RecordedEnvelope parse_recorded_envelope(std::string body) {
  RecordedEnvelope envelope;
  envelope.body = body;
  std::size_t at = body.find('\n');
  envelope.header = nlohmann::json::parse(body.substr(0, at), nullptr, false);
  // Without a line break the whole body was the header, and moving to the end skips the loop.
  at = at == std::string::npos ? body.size() : at + 1;
  while (at < body.size()) {
    const std::size_t end = body.find('\n', at);
    EnvelopeItem item;
    item.header = nlohmann::json::parse(body.substr(at, end - at), nullptr, false);
    at = end == std::string::npos ? body.size() : end + 1;
    // The payload is cut by its stated length, not at the next line break, because binary data may
    // contain line breaks. A missing length counts as 0.
    const std::size_t length = item.header.is_object() ? item.header.value("length", std::size_t{0}) : 0;
    item.payload = body.substr(at, length);
    at += length;
    // The length may run past the end of a body cut short, so the bound is checked before the byte
    // is read. The break after a payload is optional.
    if (at < body.size() && body[at] == '\n') ++at;
    envelope.items.push_back(std::move(item));
  }
  return envelope;
}

// Requests run on threads of their own, and the lock gives each a distinct number. The metadata is
// written before the body is renamed to .envelope, so a reader that sees that name finds both
// files complete. The reply goes out last, so a client that has its 200 is already on record. The
// port, chosen by the system, is published by a rename for the same reason. The shutdown runs on a
// timer thread because serve_forever blocks the main one.
constexpr const char* kCrashEndpointScript = R"PY(
import http.server, json, os, ssl, sys, threading
folder, cert, key, seconds = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
lock = threading.Lock()
count = [0]
class Recorder(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with lock:
            count[0] += 1
            base = os.path.join(folder, "%04d" % count[0])
        with open(base + ".meta", "w") as f:
            json.dump({"path": self.path, "auth": self.headers.get("X-Sentry-Auth", ""),
                       "type": self.headers.get("Content-Type", "")}, f)
        with open(base + ".part", "wb") as f:
            f.write(body)
        os.rename(base + ".part", base + ".envelope")
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"{}")
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Recorder)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(os.path.join(folder, "port.part"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.part"), os.path.join(folder, "port"))
threading.Timer(seconds, server.shutdown).start()
server.serve_forever()
)PY";

class CrashTestEndpoint {
 public:
  // Why the endpoint could not start (the test then skips); empty when it runs.
  std::string unavailable;

  // records_ is made from folder_, which works because folder_ is declared, and so constructed,
  // before it.
  explicit CrashTestEndpoint(double seconds = 60) : records_(make_records(folder_)) {
    process_.emplace(folder_.path(), records_, kCrashEndpointScript, seconds);
    unavailable = process_->unavailable;
  }

  CrashTestEndpoint(const CrashTestEndpoint&) = delete;
  CrashTestEndpoint& operator=(const CrashTestEndpoint&) = delete;

  static constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
  std::string dsn() const {
    // The key stands in the user part and the project number ends the path, the usual shape of a
    // Sentry DSN. The port is known only once the server runs.
    return "https://" + std::string(kKey) + "@127.0.0.1:" + std::to_string(process_->port()) + "/42";
  }
  const std::string& ca_file() const { return process_->ca_file(); }
  pid_t pid() const { return process_->pid(); }

  // The program's options aimed at this endpoint.
  ClientOptions options() const {
    ClientOptions options = default_client_options();
    options.dsn = dsn();
    options.test_ca_file = process_->ca_file();
    return options;
  }

  // The envelopes recorded so far, in arrival order.
  std::vector<RecordedEnvelope> envelopes() const {
    // The folder is listed in no fixed order. The zero-padded numbers make sorting by name the
    // same as sorting by number, up to 9999.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(records_)) {
      // Passes over the metadata and any body still being written as .part.
      if (entry.path().extension() == ".envelope") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<RecordedEnvelope> out;
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      RecordedEnvelope envelope =
          parse_recorded_envelope(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
      auto meta = file;
      meta.replace_extension(".meta");
      std::ifstream meta_in(meta);
      auto json = nlohmann::json::parse(meta_in, nullptr, false);
      // If the metadata can't be read, the three request fields stay empty and the envelope is
      // still returned.
      if (json.is_object()) {
        envelope.path = json.value("path", "");
        envelope.auth = json.value("auth", "");
        envelope.content_type = json.value("type", "");
      }
      out.push_back(std::move(envelope));
    }
    return out;
  }

  // Waits until at least `count` envelopes arrived (at most `timeout`).
  std::vector<RecordedEnvelope> wait_for(std::size_t count,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto got = envelopes();
      // The folder is read before the clock is checked, so even a zero timeout looks once. On
      // timeout the result may hold fewer than count, and it may also hold more, so callers check
      // the size themselves.
      if (got.size() >= count || std::chrono::steady_clock::now() > until) return got;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  // Static because it runs while the endpoint is still being constructed; it uses only the folder
  // passed in.
  static std::filesystem::path make_records(const shell::testing::TempFolder& folder) {
    auto records = folder.path() / "records";
    std::filesystem::create_directories(records);
    return records;
  }

  // Members are destroyed in reverse order, so process_ goes before the folder it works in. Keep
  // this order.
  shell::testing::TempFolder folder_;
  std::filesystem::path records_;
  std::optional<corvane::testing::LocalHttpsProcess> process_;
};

// The process's child processes (none when crash reporting started nothing).
inline std::vector<std::string> crash_test_child_processes() {
  std::vector<std::string> children;
  // Linux lists children by the thread that created them, so the lists of all threads are joined.
  // A list that can't be opened adds nothing.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    std::string pid;
    while (in >> pid) children.push_back(pid);
  }
  return children;
}

}  // namespace corvane::crash::testing
