// The real window over a small page table of its own, for the window tests:
// the same shell as the program's, with a command handler that answers a few
// commands. `--embedded` serves the program's embedded interface instead.
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "corvane/gui/shell_context.hpp"
#include "corvane/shell/desktop_shell.hpp"

namespace {

using corvane::shell::AssetSource;

// Taken during static initialisation, before `main` runs. It uses the wall clock because the page
// reports its times as milliseconds since the Unix epoch; a steady clock has another zero point
// and could not be subtracted from them.
const std::int64_t kStartedAtMs =
    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();

// The page's inline script: it records policy violations and the first
// frames, and marks that it ran (only its hash lets it).
constexpr std::string_view kInlineScript = R"(
      window.__cspViolations = [];
      document.addEventListener('securitypolicyviolation', (e) => {
        window.__cspViolations.push(e.violatedDirective + ' ' + e.blockedURI);
      });
      document.documentElement.dataset.prepaint = 'ran';
      requestAnimationFrame(() => requestAnimationFrame(() => {
        window.__firstFrameAt = performance.timeOrigin + performance.now();
      }));
      new PerformanceObserver((list, observer) => {
        const paint = list.getEntries()[0];
        observer.disconnect();
        window.__CORVANE_IPC__.invoke('window_probe_painted', {
          origin: performance.timeOrigin, paint: performance.timeOrigin + paint.startTime, name: paint.name });
      }).observe({ type: 'paint', buffered: true });
    )";

// Set in `main` before the shell starts and read when the page reports its first paint.
bool g_report_first_paint = false;

// Builds the quoted source expression that lets one inline script run under a content security
// policy. The hash covers the exact bytes, so a single changed space in the script gives another
// value and the browser blocks it.
std::string sha256_source(std::string_view text) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  guint8 digest[32];
  // Holds the buffer's size going in and the number of bytes written coming out.
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* base64 = g_base64_encode(digest, length);
  // The encoded text is copied into the string first, because GLib's buffer is freed on the next
  // line.
  std::string source = "'sha256-" + std::string(base64) + "'";
  g_free(base64);
  return source;
}

std::vector<std::uint8_t> brotli(std::string_view text) {
  // The buffer is sized for the worst case, as the one-shot encoder fails when its output does not
  // fit. `size` goes in as the capacity and comes back as the bytes used, to which the vector is
  // then cut.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, 22, BROTLI_MODE_GENERIC, text.size(),
                             reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data())) {
    std::fputs("window probe: brotli compression failed\n", stderr);
    std::exit(2);
  }
  out.resize(size);
  return out;
}

// The probe's pages, stored compressed and decoded on each request.
class ProbePages final : public AssetSource {
 public:
  ProbePages() {
    // The text between the script tags must be exactly `kInlineScript`, with its first line break
    // and trailing spaces, since the hash registered below is taken from that same constant. It
    // stands ahead of the other scripts so that its violation listener is in place first.
    const std::string index = std::string(R"(<!doctype html>
<html lang="en">
  <head>
    <script>)") + std::string(kInlineScript) + R"(</script>
    <meta charset="UTF-8" />
    <title>Corvane</title>
    <script type="module" crossorigin src="/assets/app.js"></script>
    <link rel="stylesheet" crossorigin href="/assets/app.css" />
  </head>
  <body><div id="root">corvane window test page</div></body>
</html>
)";
    add("/index.html", index);
    add("/assets/app.js", "document.getElementById('root').dataset.module = 'ran';\nwindow.__moduleRan = true;\n");
    add("/assets/app.css", "body { background: #102030; color: #e0f0f0; font: 24px sans-serif; }\n");
    // A file of its own and not inline, because `/blocked.html` has no script hash and still needs
    // a listener that runs.
    add("/assets/watch.js",
        "window.__cspViolations = [];\ndocument.addEventListener('securitypolicyviolation', (e) => "
        "window.__cspViolations.push(e.violatedDirective));\n");
    add("/frame.html", "<!doctype html><html><head><title>frame</title></head><body>frame</body></html>\n");
    // No hash is registered for this page, so `page_hashes` gives an empty list for it and nothing
    // there vouches for its inline script.
    add("/blocked.html",
        "<!doctype html><html><head><script src=\"/assets/watch.js\"></script>"
        "<script>window.__blockedRan = true;</script></head><body>blocked</body></html>\n");
    page_hashes_["/index.html"] = {sha256_source(kInlineScript)};
  }

  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
    auto it = stored_.find(std::string(key));
    if (it == stored_.end()) return std::nullopt;
    std::vector<std::uint8_t> out(it->second.plain_size);
    std::size_t size = out.size();
    // The decoder needs the full output buffer up front, which is why the plain size is stored
    // with each page. A decoding error or a different length gives no page at all instead of a
    // partial one.
    if (BrotliDecoderDecompress(it->second.body.size(), it->second.body.data(), &size, out.data()) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        size != out.size()) {
      return std::nullopt;
    }
    return out;
  }

  std::vector<std::string> page_hashes(std::string_view page_key) const override {
    auto it = page_hashes_.find(std::string(page_key));
    return it == page_hashes_.end() ? std::vector<std::string>{} : it->second;
  }

 private:
  struct Stored {
    std::vector<std::uint8_t> body;
    std::size_t plain_size;
  };
  void add(const std::string& key, std::string_view text) { stored_[key] = {brotli(text), text.size()}; }
  std::map<std::string, Stored> stored_;
  std::map<std::string, std::vector<std::string>> page_hashes_;
};

// Takes the request by value so that a branch can move the reply to another thread. It returns
// true for each name, because unknown commands are answered here as well, with a rejection.
bool answer_probe_command(corvane::shell::CommandRequest request) {
  if (request.name == "crash_reporting_enabled") {
    request.reply->resolve("false");
  } else if (request.name == "window_probe_echo") {
    request.reply->resolve(request.args_json);
  } else if (request.name == "window_probe_emit") {
    // From another thread, as the folder watcher emits.
    std::thread([app = request.app, args = request.args_json] { app->emit_event("probe-event", args); }).detach();
    // The answer does not wait for the event thread, so the page may see the two in either order.
    // That thread is detached and holds its own copies of the app and the arguments, as it can
    // outlive this request.
    request.reply->resolve("null");
  } else if (request.name == "window_probe_later") {
    // Answered from a worker thread, as the background commands answer.
    std::thread([reply = std::move(request.reply), args = request.args_json] {
      // The pause gives the handler time to return first, so the answer normally comes after the
      // call has ended. The thread owns the reply by then, and this branch must not touch
      // `request.reply` again.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      reply->resolve(args);
    }).detach();
  } else if (request.name == "window_probe_painted") {
    request.reply->resolve("null");
    if (g_report_first_paint) {
      // The figure, then the end of the run: the probe measures one start.
      auto args = nlohmann::json::parse(request.args_json, nullptr, false);
      // A field missing from the report counts as 0, and a paint time of 0 ends the run with exit
      // code 1.
      const double origin = args.value("origin", 0.0);
      const double paint = args.value("paint", 0.0);
      const std::string name = args.value("name", std::string("paint"));
      // All three times are on the same epoch scale. With a start at 1000, a load start at 1300
      // and a paint at 1450, it prints 450 in total, 300 to the load start and 150 from there to
      // the paint.
      std::printf("start-up to first paint: %.0f ms (to the page's load start %.0f ms, then to %s %.0f ms)\n",
                  paint - static_cast<double>(kStartedAtMs), origin - static_cast<double>(kStartedAtMs), name.c_str(),
                  paint - origin);
      // `_Exit` does not flush the stdio buffers, so without this the line could be lost when the
      // output is a pipe.
      std::fflush(stdout);
      std::_Exit(paint > 0 ? 0 : 1);
    }
  } else if (request.name == "window_probe_drop") {
    // Dropped unanswered: the page still gets an answer.
  } else {
    request.reply->reject({corvane::ErrorKind::UnknownCommand, "unknown command " + request.name});
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool embedded = false;
  for (int i = 1; i < argc; ++i) {
    embedded = embedded || std::strcmp(argv[i], "--embedded") == 0;
    g_report_first_paint = g_report_first_paint || std::strcmp(argv[i], "--report-first-paint") == 0;
    // Whether the program's embedded interface has its page (77: not yet).
    if (std::strcmp(argv[i], "--has-embedded-page") == 0) {
      // Answers and leaves before a window is opened. A context that cannot be built gives 77 as
      // well, the same as a missing page.
      auto context = corvane::shell::build_app_context();
      return context && (*context)->assets->get("/index.html") ? 0 : 77;
    }
  }
  auto context = embedded ? corvane::shell::build_app_context()
                          : corvane::shell::build_app_context_from(std::make_shared<ProbePages>());
  if (!context) {
    std::fprintf(stderr, "window probe: %s\n", context.error().c_str());
    return 101;
  }
  corvane::shell::DesktopShellConfig config;
  config.handler = answer_probe_command;
  config.context = *context;
  // The arguments are passed on whole, including the probe's own switches, and the shell's result
  // becomes the exit code.
  return corvane::shell::run_desktop_shell(std::move(config), argc, argv);
}
