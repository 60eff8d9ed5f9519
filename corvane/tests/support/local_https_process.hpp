#pragma once
// The start-up both local HTTPS test servers share: a self-signed
// certificate for 127.0.0.1 made by openssl (trusted only by the test's own
// client, through its CA-file option), then a Python server script started
// with `python3 SCRIPT FOLDER CERT KEY SECONDS`, which writes the port it
// listens on to FOLDER/port and stops by itself after SECONDS.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace corvane::testing {

class LocalHttpsProcess {
 public:
  // Why the server could not start (the test then skips); empty when it runs.
  std::string unavailable;

  // `files`: where the certificate, key and script go; `port_folder`: the
  // folder handed to the script, where it writes its port.
  LocalHttpsProcess(const std::filesystem::path& files, const std::filesystem::path& port_folder,
                    const char* script_text, double seconds) {
    cert_ = (files / "cert.pem").string();
    const std::string key = (files / "key.pem").string();
    const std::string make_cert = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                                  "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                  key + "' -out '" + cert_ + "' >/dev/null 2>&1";
    if (std::system(make_cert.c_str()) != 0) {
      unavailable = "openssl could not make a test certificate";
      return;
    }
    const std::string script = (files / "server.py").string();
    std::ofstream(script) << script_text;
    std::vector<std::string> args = {"python3", script, port_folder.string(), cert_, key, std::to_string(seconds)};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      unavailable = "python3 could not be started";
      return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(port_folder / "port")) {
      if (std::chrono::steady_clock::now() > until) {
        unavailable = "the test server did not start";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream(port_folder / "port") >> port_;
  }

  ~LocalHttpsProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  LocalHttpsProcess(const LocalHttpsProcess&) = delete;
  LocalHttpsProcess& operator=(const LocalHttpsProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // The certificate, for the client's CA-file option.
  const std::string& ca_file() const { return cert_; }

 private:
  std::string cert_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace corvane::testing
