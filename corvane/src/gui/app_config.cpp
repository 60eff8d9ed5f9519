// The configuration compiled into the program and the context built from it
// once at start.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "corvane/gui/shell_context.hpp"
#include "corvane/updater/minisign.hpp"
#include "window_icon_png.hpp"

#ifndef CORVANE_VERSION
#error "CORVANE_VERSION must be defined by the build"
#endif
#ifndef CORVANE_UPDATE_ORIGIN
#define CORVANE_UPDATE_ORIGIN ""
#endif
#ifndef CORVANE_UPDATE_PUBKEY
#define CORVANE_UPDATE_PUBKEY ""
#endif

namespace corvane::shell {
namespace {

// The page may load only its own files; styles may also be inline (the
// interface sets element styles), pictures may also be data URLs. Scripts get
// their `script-src` per page from the shell: its own origin and the hashes.
// The directives that default-src doesn't cover are closed too: injected
// markup can't move the page's base address (where its relative scripts load
// from), submit a form anywhere, or embed a plugin object.
constexpr std::string_view kPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; object-src 'none'";

bool parse_version(std::string_view text, SemanticVersion& out) {
  unsigned parts[3] = {0, 0, 0};
  std::size_t index = 0;
  bool digit_seen = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // Tested before the multiplication, so a part can reach at most 100000 * 10 + 9 = 1000009
      // and can't overflow.
      if (parts[index] > 100000) return false;
      parts[index] = parts[index] * 10 + static_cast<unsigned>(c - '0');
      digit_seen = true;
    } else if (c == '.' && digit_seen && index < 2) {
      ++index;
      digit_seen = false;
    } else {
      return false;
    }
  }
  // Refuses too few parts and a trailing dot, which leaves digit_seen false.
  if (index != 2 || !digit_seen) return false;
  out = {parts[0], parts[1], parts[2]};
  return true;
}

// Puts an AssetProvider behind the AssetSource interface that the shell context holds. It owns the
// provider, and both calls go straight to it.
class ProviderSource final : public AssetSource {
 public:
  // The member is prepared after the move, before the object can serve its first request.
  explicit ProviderSource(AssetProvider provider) : provider_(std::move(provider)) { provider_.prepare(); }
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override { return provider_.get(key); }
  std::vector<std::string> page_hashes(std::string_view page_key) const override {
    std::vector<std::string> sources;
    for (const auto& hash : provider_.page_hashes(page_key)) {
      // The hashes are meant for the page's script-src, so the style ones are left out.
      if (!hash.style) sources.emplace_back(hash.source);
    }
    return sources;
  }

 private:
  AssetProvider provider_;
};

// Whether the PNG's chunks run whole from the signature to the end chunk: the
// toolkit's loader shows a cut-off file as a part of the picture.
bool png_is_whole(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The size test comes first so that memcmp can't read past a short buffer.
  if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) return false;
  std::size_t at = sizeof kSignature;
  // A chunk has 12 bytes besides its data: length, type and checksum. `at` stays at or below the
  // size, so the subtraction can't wrap.
  while (size - at >= 12) {
    const std::uint32_t length = (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
                                 (std::uint32_t{data[at + 2]} << 8) | std::uint32_t{data[at + 3]};
    // Compared against what is left, so a huge length can't carry `at` past the end. A first chunk
    // with 13 data bytes moves it from 8 to 33.
    if (length > size - at - 12) return false;
    const bool end = std::memcmp(data + at + 4, "IEND", 4) == 0;
    at += 12 + std::size_t{length};
    // Bytes behind the end chunk make the file fail, as does running out of chunks before it.
    if (end) return at == size;
  }
  return false;
}

}  // namespace

// Without an endpoint the list is an empty array, not an array holding an empty string.
std::string UpdaterConfig::to_json() const {
  nlohmann::json endpoints = nlohmann::json::array();
  if (!endpoint.empty()) endpoints.push_back(endpoint);
  return nlohmann::json{{"endpoints", endpoints}, {"pubkey", pubkey}, {"windows", {{"installMode", install_mode}}}}
      .dump();
}

// Having no updater configured is not a fault. Otherwise the endpoint is tested before the key,
// and the first problem found is the one returned.
std::optional<std::string> UpdaterConfig::fault() const {
  if (!configured()) return std::nullopt;
  if (!endpoint.starts_with("https://")) return "the update endpoint " + endpoint + " is not https";
  if (auto key = updater::parse_public_key(pubkey); !key) return key.error();
  return std::nullopt;
}

std::shared_ptr<const AssetSource> provider_asset_source(AssetProvider provider) {
  return std::make_shared<ProviderSource>(std::move(provider));
}

AppConfig default_app_config() {
  AppConfig config;
  config.version = CORVANE_VERSION;
  config.csp = std::string(kPolicy);
  config.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                  "icons/icon.ico"};
  const std::string origin = CORVANE_UPDATE_ORIGIN;
  if (!origin.empty()) {
    // The parts in double braces stay literal text in the configuration. The origin is joined as
    // it stands, so it should come without a trailing slash.
    config.updater.endpoint = origin + "/updater?v={{current_version}}&target={{target}}&arch={{arch}}";
  }
  config.updater.pubkey = CORVANE_UPDATE_PUBKEY;
  return config;
}

// Returns 8-bit RGBA rows without padding, or nothing when any step fails. Opaque pictures are
// widened to four channels.
std::optional<WindowIcon> decode_png_icon(const std::uint8_t* data, std::size_t size) {
  if (!png_is_whole(data, size)) return std::nullopt;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return std::nullopt;
  std::optional<WindowIcon> icon;
  bool written = gdk_pixbuf_loader_write(loader, data, size, nullptr);
  // Runs even after a failed write, as GdkPixbuf wants a loader closed before it is released.
  // Closing can fail by itself when the data doesn't form a full picture.
  bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  // The picture belongs to the loader, so it is copied below before the loader is released and
  // needs no release of its own.
  GdkPixbuf* pixbuf = (written && closed) ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf != nullptr && gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
      gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    // Bounds the copy at 1024 * 1024 * 4 bytes, 4 MiB, and makes sure that the three or four bytes
    // read for a pixel exist.
    if (width > 0 && height > 0 && width <= 1024 && height <= 1024 && (channels == 3 || channels == 4)) {
      const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
      WindowIcon out{width, height, {}};
      out.rgba.reserve(static_cast<std::size_t>(width) * height * 4);
      for (int y = 0; y < height; ++y) {
        // Rows may be padded: a row of 5 RGB pixels has 15 bytes but may take 16, so each one is
        // found by its stride.
        const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
          const guchar* px = row + x * channels;
          // A picture without alpha gets 255, fully opaque; px[3] would already belong to the next
          // pixel.
          out.rgba.insert(out.rgba.end(), {px[0], px[1], px[2], alpha ? px[3] : guchar{255}});
        }
      }
      icon = std::move(out);
    }
  }
  g_object_unref(loader);
  return icon;
}

// Fills a context and returns it as a pointer to const, so holders share one that they can't
// change. A bad version or updater setting stops the start with an error before the icon is
// decoded.
trovine::Result<std::shared_ptr<const ShellContext>, std::string> build_app_context_from(
    std::shared_ptr<const AssetSource> assets) {
  auto context = std::make_shared<ShellContext>();
  context->config = default_app_config();
  SemanticVersion version;
  if (!parse_version(context->config.version, version)) {
    return trovine::unexpected("the package version " + context->config.version + " doesn't parse");
  }
  context->package = {"corvane", version, "Find out why you're hardstuck in Rocket League.", "corvane"};
  if (auto fault = context->config.updater.fault()) return trovine::unexpected("the updater settings: " + *fault);
  // A failed icon load leaves the window without one; nothing is reported.
  context->icon = decode_png_icon(kWindowIconPng, sizeof kWindowIconPng);
  // A plain pointer is enough, because the table is a static object that the context doesn't own.
  context->access = &AccessTable::compiled();
  context->assets = std::move(assets);
  return std::shared_ptr<const ShellContext>(std::move(context));
}

// The normal start, with the embedded files; the function above lets a caller bring another asset
// source under the same checks.
trovine::Result<std::shared_ptr<const ShellContext>, std::string> build_app_context() {
  return build_app_context_from(provider_asset_source(AssetProvider(embedded_asset_table())));
}

}  // namespace corvane::shell
