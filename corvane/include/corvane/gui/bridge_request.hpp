#pragma once
// One message of the page's bridge, checked: it must begin with the run's
// secret (known only to the bridge's own script world in the app's top frame,
// see bridge_script.hpp) while the web view shows a page of the app's own
// origin.

#include <string>
#include <string_view>

#include "trovine/result.hpp"

namespace corvane::shell {

inline constexpr std::string_view kAppScheme = "corvane";
inline constexpr std::string_view kAppOrigin = "corvane://localhost";

// Whether a URI lies in the app's own origin.
bool is_app_uri(std::string_view uri);

struct BridgeRequest {
  std::string command;
  std::string args_json;  // always a JSON object
};

inline constexpr std::string_view kForeignSenderText = "the request did not come from the app's own page";
inline constexpr std::size_t kMaxBridgeMessageBytes = 64u << 20;

// `message`: the secret, a blank, then the JSON object {"cmd", "args"}.
trovine::Result<BridgeRequest, std::string> read_bridge_request(std::string_view message, std::string_view token,
                                                                std::string_view page_uri);

// A fresh secret of 32 hex digits from the system's random source.
std::string new_bridge_token();

}  // namespace corvane::shell
