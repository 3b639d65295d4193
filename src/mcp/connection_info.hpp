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
// the running server stopped (its connections closed), and the live settings applied again so that
// the server starts with the new token; then the new connection info. On a failed write the old
// token stays: "could not save the token: <reason>".
// `reapply_live_settings` runs apply_live_settings with the settings as they are at that moment (not
// a copy taken earlier, which could undo a settings change made meanwhile); the core passes its own
// apply path, which serialises it with the other applies.
Expected<Json> regenerate_mcp_token(const std::shared_ptr<live::LiveHub>& hub,
                                    const std::function<void()>& reapply_live_settings);

}  // namespace vellora::mcp
