// The crash-report server instance: serves its parent over the local socket
// and hands each dump of it to the sink.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "corvane/platform/files.hpp"
#include "crash/crash_dump_internal.hpp"

namespace corvane::crash {
namespace {

using Clock = std::chrono::steady_clock;

using platform::UniqueFd;

// Runs a message loop for one client, the process that started it. listen_on binds the socket,
// accept_parent admits only a peer with the parent's pid and our user, and the listener is closed
// before the first message is read. Scope messages update the tags and extras that go along with
// later dumps. A dump request is either written here by ptrace or answered with a request that the
// parent write the file, which a dump_file message can then name. The parent gets its answer
// before the sink runs, so delivery doesn't hold it up.
void answer(int fd, char ack) { ::send(fd, &ack, 1, MSG_NOSIGNAL); }

// Values that aren't strings are kept as their JSON text, so 3 becomes "3" and true becomes
// "true". Anything but an object gives an empty map.
std::map<std::string, std::string> string_map(const nlohmann::json& object) {
  std::map<std::string, std::string> out;
  if (!object.is_object()) return out;
  for (const auto& [key, value] : object.items())
    out[key] = value.is_string() ? value.get<std::string>() : value.dump();
  return out;
}

void apply_scope(std::string_view text, ScopeSnapshot& scope) {
  // With exceptions turned off, malformed text gives a discarded value, which is not an object, so
  // the previous scope stays in force.
  nlohmann::json body = nlohmann::json::parse(text, nullptr, false);
  if (!body.is_object()) return;
  // Each message replaces the whole map instead of merging into it; a missing key clears what was
  // there.
  scope.tags = body.contains("tags") ? string_map(body["tags"]) : decltype(scope.tags){};
  scope.extra = body.contains("extra") ? string_map(body["extra"]) : decltype(scope.extra){};
}

// Keeps room for one more dump: the oldest files beyond the bound go.
void prune_dump_folder(int folder) {
  // fdopendir takes over the descriptor and closedir closes it, so a duplicate is used to keep the
  // caller's folder open.
  int copy = ::dup(folder);
  if (copy < 0) return;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return;
  }
  // Modification time in nanoseconds comes first in the pair, so sorting puts the oldest first and
  // the name settles ties.
  std::vector<std::pair<std::int64_t, std::string>> dumps;
  while (dirent* entry = ::readdir(dir)) {
    struct stat st;
    if (is_dump_file_name(entry->d_name) && ::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode))
      dumps.emplace_back(std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec, entry->d_name);
  }
  ::closedir(dir);
  std::sort(dumps.begin(), dumps.end());
  // With a bound of 10 and 12 files, indexes 0 to 2 are removed and 9 remain, leaving room for the
  // dump about to be written.
  for (std::size_t i = 0; i + kMaxDumpFiles <= dumps.size(); ++i) ::unlinkat(folder, dumps[i].second.c_str(), 0);
}

// The file is deleted only when the sink returns true. If the sink is empty, fails or throws, it
// stays in the folder until pruning reaches it.
void deliver(const std::filesystem::path& file, const ScopeSnapshot& scope, const DumpSink& sink) {
  bool sent = false;
  try {
    sent = sink && sink(file, scope);
  } catch (...) {
    sent = false;
  }
  if (sent) ::unlink(file.c_str());
}

// A file the parent wrote itself: only a regular file of ours, by its
// "<uuid>.dmp" name, in the dump folder.
std::optional<std::filesystem::path> parent_dump_file(std::string_view name) {
  // The name comes from a message, so it is checked before it is joined to the folder.
  if (!is_dump_file_name(name)) return std::nullopt;
  std::filesystem::path folder = dump_folder();
  UniqueFd dir(open_dump_folder(folder, false));
  if (dir.get() < 0) return std::nullopt;
  struct stat st;
  std::string n(name);
  if (::fstatat(dir.get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      st.st_uid != ::geteuid())
    return std::nullopt;
  return folder / n;
}

// The listening socket; closing it removes the socket file and the private
// temp folder made for it.
struct Listener {
  std::optional<UniqueFd> fd;
  std::string path;
  Listener() = default;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener() { close(); }
  // May run twice, once when the parent is connected and again from the destructor; the cleared
  // path makes the second call do nothing.
  void close() {
    fd.reset();
    if (path.empty()) return;
    ::unlink(path.c_str());
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // Only a folder with this prefix is removed, and rmdir fails harmlessly if something else is
    // still in it.
    if (folder.filename().string().starts_with("corvane-crash-")) ::rmdir(folder.c_str());
    path.clear();
  }
};

bool listen_on(const std::string& path, Listener& listener, std::string& error) {
  // The length limit also guards the copy into sun_path below, which does no check of its own.
  if (path.empty() || path.front() != '/' || path.size() > kMaxSocketPath) {
    error = "crash socket path \"" + path + "\" is not usable";
    return false;
  }
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  UniqueFd dir(open_private_folder(folder.c_str()));
  if (dir.get() < 0) {
    error = "crash socket folder " + folder.string() + " is missing or not private";
    return false;
  }
  // SOCK_SEQPACKET keeps message boundaries, and the receive loop relies on one recv giving one
  // whole message.
  listener.fd.emplace(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!listener.fd->valid()) {
    error = "couldn't create the crash socket: " + platform::errno_text(errno);
    return false;
  }
  sockaddr_un addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  // The socket file is created without access for group or others. The mask is process-wide, so it
  // is put back right after bind.
  mode_t old_mask = ::umask(077);
  int rc = ::bind(listener.fd->get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int bind_errno = errno;
  ::umask(old_mask);
  if (rc != 0) {
    error = "couldn't bind the crash socket " + path + ": " + platform::errno_text(bind_errno);
    return false;
  }
  // Set only once bind has succeeded, so a failed bind never makes the listener unlink a file that
  // it didn't create.
  listener.path = path;
  if (::listen(listener.fd->get(), 4) != 0) {
    error = "couldn't listen on the crash socket " + path + ": " + platform::errno_text(errno);
    return false;
  }
  return true;
}

// Waits for the parent's own connection; any other peer is turned away.
int accept_parent(int listener, pid_t parent, Clock::time_point deadline) {
  // If the parent exits, this process gets a new parent and getppid changes, which ends the wait
  // early. The 100 ms poll sets how soon that is noticed.
  while (Clock::now() < deadline && ::getppid() == parent) {
    struct pollfd p = {listener, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ucred cred;
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::geteuid() &&
        cred.pid == parent)
      return fd;
    ::close(fd);
  }
  return -1;
}

}  // namespace

int run_crash_server(const std::string& socket_path, const DumpSink& sink, std::string& error) {
  return run_crash_server(socket_path, sink, error, ServerOptions{});
}

int run_crash_server(const std::string& socket_path, const DumpSink& sink, std::string& error,
                     const ServerOptions& options) {
  ::signal(SIGPIPE, SIG_IGN);
  // Taken before any waiting, as the fixed identity that the peer check and each dump request are
  // compared with.
  const pid_t parent = ::getppid();
  Listener listener;
  if (!listen_on(socket_path, listener, error)) return 1;
  UniqueFd conn(accept_parent(listener.fd->get(), parent, Clock::now() + options.connect_timeout));
  // One connection only: nobody else can reach the server from now on.
  listener.close();
  if (conn.get() < 0) return 0;  // the parent went away or gave up first

  ScopeSnapshot scope;
  std::vector<char> buffer(kMaxMessage);
  Clock::time_point last_heard = Clock::now();
  for (;;) {
    if (Clock::now() - last_heard > options.ping_timeout) return 0;
    struct pollfd p = {conn.get(), POLLIN, 0};
    int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) return 0;
    if (ready <= 0) continue;
    // MSG_TRUNC returns the real length of the message even when it exceeds the buffer, which is
    // how oversized ones are recognised below.
    ssize_t n = ::recv(conn.get(), buffer.data(), buffer.size(), MSG_TRUNC);
    if (n < 0 && errno == EINTR) continue;
    // Beyond this check n is at least 1, so buffer[0] exists and size - 1 can't wrap around.
    if (n <= 0) return 0;  // the parent disconnected
    // Any message counts as a sign of life, not just a ping, even one that is then dropped for its
    // size.
    last_heard = Clock::now();
    if (static_cast<std::size_t>(n) > buffer.size()) continue;  // too large: dropped
    const auto size = static_cast<std::size_t>(n);
    switch (static_cast<MessageKind>(buffer[0])) {
      case MessageKind::ping:
        break;
      case MessageKind::scope:
        apply_scope(std::string_view(buffer.data() + 1, size - 1), scope);
        break;
      case MessageKind::dump: {
        CrashRequest request;
        if (size != sizeof request) break;
        // Copied from byte 0 because the kind byte is part of the request structure; scope and
        // dump_file text starts at byte 1.
        std::memcpy(&request, buffer.data(), sizeof request);
        if (request.pid != parent) {
          answer(conn.get(), kAckDone);
          break;
        }
        // Turning ptrace off takes the same path as a refusal by the system.
        bool refused = !options.use_ptrace;
        std::optional<std::filesystem::path> file;
        if (!refused) file = write_ptrace_dump(parent, request, refused);
        if (refused) {
          // The parent writes it; make the folder ready and room in it.
          UniqueFd folder(prepare_dump_folder(dump_folder()));
          // The parent is asked to write only if the folder could be opened; otherwise it is told
          // that nothing is left to do.
          answer(conn.get(), folder.get() >= 0 ? kAckWriteIt : kAckDone);
          break;
        }
        answer(conn.get(), kAckDone);
        if (file) deliver(*file, scope, sink);
        break;
      }
      case MessageKind::dump_file: {
        std::optional<std::filesystem::path> file = parent_dump_file(std::string_view(buffer.data() + 1, size - 1));
        answer(conn.get(), kAckDone);
        if (file) deliver(*file, scope, sink);
        break;
      }
    }
  }
}

// The caller owns the returned descriptor and must close it; a negative value means the folder
// couldn't be opened.
int prepare_dump_folder(const std::filesystem::path& folder) {
  int fd = open_dump_folder(folder, true);
  if (fd >= 0) prune_dump_folder(fd);
  return fd;
}

}  // namespace corvane::crash
