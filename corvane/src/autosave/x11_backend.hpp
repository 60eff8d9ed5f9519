#pragma once
// Auto-save on an X server (an X11 session, or XWayland): the foreground
// window is the root's `_NET_ACTIVE_WINDOW`, its process the window's
// `_NET_WM_PID`, and keys are pressed through the XTest extension.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "autosave/auto_save_cycle.hpp"

namespace corvane::autosave {

class X11Backend final : public ForegroundProbe, public KeySender {
 public:
  // A connection to the X server that DISPLAY names; none when there is no
  // such server or it lacks XTest.
  static std::unique_ptr<X11Backend> open();
  ~X11Backend() override;
  X11Backend(const X11Backend&) = delete;
  X11Backend& operator=(const X11Backend&) = delete;

  std::optional<std::string> foreground_image() override;
  void key_down(std::uint16_t virtual_key) override;
  void key_up(std::uint16_t virtual_key) override;

  // False once the connection to the server broke; the object then answers
  // no foreground window and sends nothing.
  bool connected() const noexcept;

  struct Connection;

 private:
  explicit X11Backend(std::unique_ptr<Connection> connection);
  void send_key(std::uint16_t virtual_key, bool down);
  std::unique_ptr<Connection> connection_;
};

// argv[0] of a process, from /proc/<pid>/cmdline; none when the process is
// gone, can't be read or its argv[0] is empty or longer than 4 KiB.
std::optional<std::string> process_image_path(std::int64_t pid);

// Opens the X server when first needed and again after a broken connection,
// so an X server that comes later is used too; with none it answers no
// foreground window and presses nothing.
class ReconnectingX11 final : public ForegroundProbe, public KeySender {
 public:
  ReconnectingX11();
  ~ReconnectingX11() override;
  std::optional<std::string> foreground_image() override;
  void key_down(std::uint16_t virtual_key) override;
  void key_up(std::uint16_t virtual_key) override;

 private:
  std::unique_ptr<X11Backend> backend_;
};

}  // namespace corvane::autosave
