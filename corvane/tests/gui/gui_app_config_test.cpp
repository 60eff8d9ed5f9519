// The compiled-in configuration and the context built from it.
#include <gtest/gtest.h>

#include "../../src/gui/window_icon_png.hpp"
#include "corvane/gui/shell_context.hpp"

namespace {

using namespace corvane::shell;

TEST(GuiAppConfig, ContextHoldsTheWindowPolicyAndPackage) {
  auto context = build_app_context();
  ASSERT_TRUE(context);
  // The first star opens the result, the second follows the pointer inside it.
  const auto& c = **context;
  EXPECT_EQ(c.config.identifier, "dev.jasko.corvane");
  EXPECT_EQ(c.config.version, "0.1.36");
  EXPECT_EQ(c.config.window.label, "main");
  EXPECT_EQ(c.config.window.url, "index.html");
  EXPECT_EQ(c.config.window.title, "Corvane");
  EXPECT_EQ(c.config.window.width, 1024);
  EXPECT_EQ(c.config.window.height, 768);
  // There is no script-src here on purpose of the serving step: page_policy adds it with the
  // hashes of the page being served.
  EXPECT_EQ(c.config.csp,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'; "
            "base-uri 'none'; form-action 'none'; object-src 'none'");
  // The same version as the text above, in numbers; a new release has to change both.
  EXPECT_EQ(c.package.version.major, 0u);
  EXPECT_EQ(c.package.version.minor, 1u);
  EXPECT_EQ(c.package.version.patch, 36u);
  EXPECT_EQ(c.package.description, "Find out why you're hardstuck in Rocket League.");
  ASSERT_NE(c.access, nullptr);
  EXPECT_EQ(c.access->allowed().size(), 122u);
  ASSERT_TRUE(c.assets);
}

TEST(GuiAppConfig, UpdaterWithoutASourceOffersNothing) {
  const auto config = default_app_config();
  // With no endpoint and no key the updater counts as not configured, and its JSON still lists
  // both as empty.
  EXPECT_FALSE(config.updater.configured());
  EXPECT_EQ(config.updater.to_json(), R"({"endpoints":[],"pubkey":"","windows":{"installMode":"passive"}})");
  UpdaterConfig set{"https://updates.example/updater?v={{current_version}}", "a2V5", "passive"};
  EXPECT_TRUE(set.configured());
}

TEST(GuiAppConfig, WindowIconDecodesToRgbaWithItsCutCorner) {
  auto icon = decode_png_icon(kWindowIconPng, sizeof kWindowIconPng);
  ASSERT_TRUE(icon);
  ASSERT_EQ(icon->width, 64);
  ASSERT_EQ(icon->height, 64);
  ASSERT_EQ(icon->rgba.size(), 64u * 64 * 4);
  // Rows follow each other from the top without padding, four bytes a pixel with alpha last. For
  // (63, 0) the index is 63 * 4 + 3 = 255; for (63, 63) it is 4095 * 4 + 3 = 16383, the last byte.
  auto alpha = [&](int x, int y) { return icon->rgba[(static_cast<std::size_t>(y) * 64 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(63, 0), 0);     // the cut corner
  EXPECT_EQ(alpha(0, 0), 255);    // the panel
  EXPECT_EQ(alpha(63, 63), 255);
  const std::uint8_t damaged[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_FALSE(decode_png_icon(damaged, sizeof damaged));
  // Half the file still has a good beginning, so the decoder must refuse a picture that breaks off
  // instead of returning the rows it has.
  EXPECT_FALSE(decode_png_icon(kWindowIconPng, sizeof kWindowIconPng / 2));
}

}  // namespace
