// A window that stands in for the game: it sets its _NET_WM_PID, prints
// "window <id>" once mapped, then one line per key event it receives
// ("press F8", "release F8") until it is killed or the server goes away.
#include <unistd.h>

#include <cstdio>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "key window: no X display\n");
    return 2;
  }
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
  const unsigned long pid = static_cast<unsigned long>(::getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  XMapWindow(display, window);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) {
      std::printf("window %lu\n", static_cast<unsigned long>(window));
    } else if (event.type == KeyPress || event.type == KeyRelease) {
      const KeySym sym = XLookupKeysym(&event.xkey, 0);
      const char* name = sym == NoSymbol ? nullptr : XKeysymToString(sym);
      std::printf("%s %s\n", event.type == KeyPress ? "press" : "release", name ? name : "?");
    }
    std::fflush(stdout);
  }
}
