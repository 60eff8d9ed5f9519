#pragma once
// A small HTTPS server on 127.0.0.1 for tests: Python's http.server behind
// ssl, with a self-signed certificate that openssl makes for the test and
// that only the test's client trusts (through its CA-file option). It serves
// GET routes that the test sets and changes while it runs (a file with or
// without Content-Length, a status, a redirect), logs each request's target,
// and stops by itself after a time limit.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "local_https_process.hpp"

namespace corvane::testing {

struct HttpsRoute {
  std::filesystem::path file;  // the body; none: an empty body
  int status = 200;
  bool content_length = true;  // false: sent in chunks without a length
  std::string location;        // a Location header (for redirects)
  std::string type = "application/octet-stream";
  std::size_t chunk = 16 * 1024;  // bytes written at a time

  // A file, with or without its length announced.
  static HttpsRoute serve(std::filesystem::path file, bool content_length = true,
                          std::string type = "application/octet-stream") {
    HttpsRoute route;
    route.file = std::move(file);
    route.content_length = content_length;
    route.type = std::move(type);
    return route;
  }
  // A bare status, with a Location header when one is given.
  static HttpsRoute answer(int status, std::string location = {}) {
    HttpsRoute route;
    route.status = status;
    route.location = std::move(location);
    return route;
  }
};

inline constexpr const char* kHttpsTestServerScript = R"PY(
import http.server, json, os, ssl, sys, threading
folder, cert, key, seconds = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
routes_file = os.path.join(folder, "routes.json")
log_file = os.path.join(folder, "requests.log")
lock = threading.Lock()
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        with lock:
            with open(log_file, "a") as f:
                f.write(self.path + "\n")
        try:
            with open(routes_file) as f:
                routes = json.load(f)
        except Exception:
            routes = {}
        route = routes.get(self.path.split("?", 1)[0])
        self.close_connection = True
        if route is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            return
        body = b""
        if route.get("file"):
            with open(route["file"], "rb") as f:
                body = f.read()
        status = route.get("status", 200)
        self.send_response(status)
        self.send_header("Connection", "close")
        self.send_header("Content-Type", route.get("type", "application/octet-stream"))
        if route.get("location"):
            self.send_header("Location", route["location"])
        chunk = max(1, route.get("chunk", 16384))
        if status == 204 or status == 304:
            self.end_headers()
            return
        if route.get("length", True):
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            for at in range(0, len(body), chunk):
                self.wfile.write(body[at:at + chunk])
                self.wfile.flush()
        else:
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for at in range(0, len(body), chunk):
                piece = body[at:at + chunk]
                self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
    def log_message(self, *args):
        pass
class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # a client that hangs up early (a refused download) is expected
server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(os.path.join(folder, "port.part"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.part"), os.path.join(folder, "port"))
threading.Timer(seconds, server.shutdown).start()
server.serve_forever()
)PY";

class HttpsTestServer {
 public:
  // Why the server could not start (the test then skips); empty when it runs.
  std::string unavailable;

  explicit HttpsTestServer(double seconds = 120) : folder_(make_folder()) {
    write_routes();
    process_.emplace(folder_, folder_, kHttpsTestServerScript, seconds);
    unavailable = process_->unavailable;
  }

  ~HttpsTestServer() {
    process_.reset();
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  // Serves `route` at `path` from now on (replacing what was there).
  void route(const std::string& path, HttpsRoute route) {
    routes_[path] = std::move(route);
    write_routes();
  }
  void clear_routes() {
    routes_.clear();
    write_routes();
  }

  std::string origin() const { return "https://127.0.0.1:" + std::to_string(process_->port()); }
  std::string url(const std::string& path) const { return origin() + path; }
  // The certificate, for the client's CA-file option.
  const std::string& ca_file() const { return process_->ca_file(); }
  // A folder for the test's own files; removed with the server.
  std::filesystem::path folder() const { return folder_; }

  // The request targets (path and query) so far, in arrival order.
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    std::ifstream in(folder_ / "requests.log");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  static std::filesystem::path make_folder() {
    std::random_device random;
    auto folder = std::filesystem::temp_directory_path() /
                  ("corvane-https-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    return folder;
  }

  void write_routes() const {
    nlohmann::json routes = nlohmann::json::object();
    for (const auto& [path, r] : routes_) {
      routes[path] = {{"file", r.file.string()}, {"status", r.status},   {"length", r.content_length},
                      {"location", r.location},  {"type", r.type},       {"chunk", r.chunk}};
    }
    const auto part = folder_ / "routes.part";
    std::ofstream(part) << routes.dump();
    std::filesystem::rename(part, folder_ / "routes.json");
  }

  std::filesystem::path folder_;
  std::map<std::string, HttpsRoute> routes_;
  std::optional<LocalHttpsProcess> process_;
};

}  // namespace corvane::testing
