#include "autosave/x11_backend.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include "autosave/auto_save_support.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace corvane::autosave {

struct X11Backend::Connection {
  Display* display = nullptr;
  Atom active_window = 0;
  Atom wm_pid = 0;
  std::atomic<bool> broken{false};
  KeyCode repeat_paused = 0;  // the held key whose repeat is off, or 0
};

namespace {

constexpr std::size_t kMaxImagePath = 4096;
constexpr std::uint16_t kVirtualKeyF1 = 112;
constexpr std::uint16_t kVirtualKeyF12 = 123;

// Xlib's error handlers are process-wide, and its defaults end the process:
// a protocol error (the active window went away between two requests) or a
// broken connection on one of our displays must end neither. Errors on the
// other displays of the process (the toolkit's) go to the handlers that were
// there before.
std::mutex g_displays_mutex;
std::vector<Display*> g_displays;
XErrorHandler g_previous_error = nullptr;
XIOErrorHandler g_previous_io_error = nullptr;

bool is_ours(Display* display) {
  std::lock_guard lock(g_displays_mutex);
  return std::find(g_displays.begin(), g_displays.end(), display) != g_displays.end();
}

int on_error(Display* display, XErrorEvent* event) {
  if (is_ours(display) || !g_previous_error) return 0;
  return g_previous_error(display, event);
}

// Returning lets Xlib go on to the display's exit handler below, which marks
// the connection broken instead of exiting.
int on_io_error(Display* display) {
  if (is_ours(display) || !g_previous_io_error) return 0;
  return g_previous_io_error(display);
}

void on_io_exit(Display*, void* connection) {
  static_cast<X11Backend::Connection*>(connection)->broken = true;
}

void install_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_previous_error = XSetErrorHandler(on_error);
    g_previous_io_error = XSetIOErrorHandler(on_io_error);
  });
}

// One entry only: a display closed on one thread may come back at the same
// address, opened on another, before its entry is gone.
void forget_display(Display* display) {
  std::lock_guard lock(g_displays_mutex);
  const auto found = std::find(g_displays.begin(), g_displays.end(), display);
  if (found != g_displays.end()) g_displays.erase(found);
}

// The first 32-bit item of a window property of the given type.
std::optional<unsigned long> read_property_item(Display* display, Window window, Atom property, Atom type) {
  Atom actual_type = 0;
  int actual_format = 0;
  unsigned long items = 0;
  unsigned long bytes_after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, property, 0, 1, False, type, &actual_type, &actual_format,
                                        &items, &bytes_after, &data);
  if (status != Success) return std::nullopt;
  std::optional<unsigned long> value;
  // Items of format 32 arrive as longs.
  if (data && actual_type == type && actual_format == 32 && items >= 1) {
    value = *reinterpret_cast<const unsigned long*>(data);
  }
  if (data) XFree(data);
  return value;
}

void set_key_repeat(Display* display, KeyCode code, int mode) {
  XKeyboardControl control{};
  control.key = code;
  control.auto_repeat_mode = mode;
  XChangeKeyboardControl(display, KBKey | KBAutoRepeatMode, &control);
}

}  // namespace

std::optional<std::string> process_image_path(std::int64_t pid) {
  if (pid <= 0 || pid > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  const std::string file = "/proc/" + std::to_string(pid) + "/cmdline";
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // argv[0] and one byte more tell whether it fits.
  std::string text(kMaxImagePath + 1, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
    if (text.find('\0', filled - static_cast<std::size_t>(got)) < filled) break;
  }
  ::close(fd);
  text.resize(filled);
  const std::size_t end = std::min(text.find('\0'), text.size());
  if (end == 0 || end > kMaxImagePath) return std::nullopt;
  text.resize(end);
  return text;
}

std::unique_ptr<X11Backend> X11Backend::open() {
  install_handlers();
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  {
    std::lock_guard lock(g_displays_mutex);
    g_displays.push_back(display);
  }
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    forget_display(display);
    XCloseDisplay(display);
    return nullptr;
  }
  auto connection = std::make_unique<Connection>();
  connection->display = display;
  XSetIOErrorExitHandler(display, on_io_exit, connection.get());
  connection->active_window = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  connection->wm_pid = XInternAtom(display, "_NET_WM_PID", False);
  return std::unique_ptr<X11Backend>(new X11Backend(std::move(connection)));
}

X11Backend::X11Backend(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

X11Backend::~X11Backend() {
  if (connection_->repeat_paused != 0 && !connection_->broken) {
    set_key_repeat(connection_->display, connection_->repeat_paused, AutoRepeatModeOn);
  }
  // A broken connection is closed too: Xlib only frees it then.
  XCloseDisplay(connection_->display);
  forget_display(connection_->display);
}

bool X11Backend::connected() const noexcept { return !connection_->broken; }

std::optional<std::string> X11Backend::foreground_image() {
  if (connection_->broken) return std::nullopt;
  Display* display = connection_->display;
  const auto window = read_property_item(display, DefaultRootWindow(display), connection_->active_window, XA_WINDOW);
  if (!window || *window == 0 || connection_->broken) return std::nullopt;
  const auto pid = read_property_item(display, static_cast<Window>(*window), connection_->wm_pid, XA_CARDINAL);
  if (!pid || *pid == 0 || connection_->broken) return std::nullopt;
  return process_image_path(static_cast<std::int64_t>(*pid & 0xFFFFFFFFu));
}

void X11Backend::send_key(std::uint16_t virtual_key, bool down) {
  if (connection_->broken || virtual_key < kVirtualKeyF1 || virtual_key > kVirtualKeyF12) return;
  Display* display = connection_->display;
  // The key's physical key code in the server's keymap, as the game reads a
  // scan code; a keymap without the key sends nothing.
  const KeyCode code = XKeysymToKeycode(display, static_cast<KeySym>(XK_F1 + (virtual_key - kVirtualKeyF1)));
  if (code == 0) return;
  // A key held through XTest repeats like any held key, and one press is
  // meant: the key's repeat is off while it is held and back on after it.
  if (down && !connection_->repeat_paused) {
    XKeyboardState keyboard{};
    XGetKeyboardControl(display, &keyboard);
    if (keyboard.auto_repeats[code / 8] & (1 << (code % 8))) {
      set_key_repeat(display, code, AutoRepeatModeOff);
      connection_->repeat_paused = code;
    }
  }
  XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
  if (!down && connection_->repeat_paused == code) {
    set_key_repeat(display, code, AutoRepeatModeOn);
    connection_->repeat_paused = 0;
  }
  XFlush(display);
}

void X11Backend::key_down(std::uint16_t virtual_key) { send_key(virtual_key, true); }
void X11Backend::key_up(std::uint16_t virtual_key) { send_key(virtual_key, false); }

bool auto_save_supported() { return X11Backend::open() != nullptr; }

ReconnectingX11::ReconnectingX11() = default;
ReconnectingX11::~ReconnectingX11() = default;

std::optional<std::string> ReconnectingX11::foreground_image() {
  if (!backend_ || !backend_->connected()) {
    backend_.reset();
    backend_ = X11Backend::open();
  }
  return backend_ ? backend_->foreground_image() : std::nullopt;
}

void ReconnectingX11::key_down(std::uint16_t virtual_key) {
  if (backend_) backend_->key_down(virtual_key);
}

void ReconnectingX11::key_up(std::uint16_t virtual_key) {
  if (backend_) backend_->key_up(virtual_key);
}

}  // namespace corvane::autosave
