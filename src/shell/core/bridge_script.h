#pragma once

#include <string>
#include <string_view>

namespace km::shell {

// The page's global: a frozen object with invoke(cmd, args) -> Promise, listen(event, handler)
// -> Promise of an unlisten function, and platform ("linux").
inline constexpr std::string_view kBridgeGlobal = "__KESTRIMONDAL__";

// The one initialisation script injected into the top frame of every app: page at document
// start: the bridge, link interception for the opener, and alert/confirm through the dialog
// plug-in.
std::string bridge_init_script(std::string_view platform);

// The JavaScript that delivers `payload_json` to the page's listeners of `event`.
std::string event_delivery_script(std::string_view event, std::string_view payload_json);

}  // namespace km::shell
