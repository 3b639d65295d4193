#pragma once
// What the AI control page shows and hands to clients: the server's URL, the token and the event
// URL; and the replacement of the token.
#include <functional>
#include <memory>

#include "common/expected.hpp"
#include "live/live_hub.hpp"
#include "mcp/json.hpp"

namespace vellora::mcp {

// {"url", "token", "eventUrl"} for the port in the live status ("mcp"."port", else 47821).
Json mcp_info(live::LiveHub& hub);

// "regenerate_mcp_token": a new token saved to the token file (owner-only), made the hub's token,
// and the server restarted with it; then the new connection info. `read_settings` gives the whole
// settings document as it is when the live settings are re-applied. On a failed write the old token
// stays: "could not save the token: <reason>".
Expected<Json> regenerate_mcp_token(const std::shared_ptr<live::LiveHub>& hub,
                                    const std::function<Json()>& read_settings);

}  // namespace vellora::mcp
