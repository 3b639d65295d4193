#include "mcp/connection_info.hpp"

#include <mutex>

#include "common/atomic_file.hpp"
#include "common/token.hpp"
#include "mcp/request_guard.hpp"

namespace vellora::mcp {

Json mcp_info(live::LiveHub& hub) {
  const Json status = live::live_status_snapshot(hub);
  std::uint64_t port = live::kDefaultMcpPort;
  if (auto mcp = status.find("mcp"); mcp != status.end() && mcp->is_object()) {
    if (auto value = mcp->find("port"); value != mcp->end() && value->is_number_integer() &&
        (value->is_number_unsigned() || value->get<std::int64_t>() >= 0)) {
      port = value->get<std::uint64_t>();
    }
  }
  const std::string token = live::read_mcp_token(hub);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  Json info = Json::object();
  info["url"] = base + "/mcp";
  info["token"] = token;
  info["eventUrl"] = base + "/event?key=" + event_key(token);
  return info;
}

Expected<Json> regenerate_mcp_token(const std::shared_ptr<live::LiveHub>& hub,
                                    const std::function<void()>& reapply_live_settings) {
  // Two regenerations at once would write the same temporary file; one at a time.
  static std::mutex regenerating;
  {
    std::lock_guard lock(regenerating);
    std::string token = make_token_hex();
    if (auto saved = write_file_atomic(hub->token_path, token, 0600); !saved) {
      return fail("could not save the token: " + saved.error());
    }
    live::replace_mcp_token(*hub, std::move(token));
  }
  // Stop the running server (closing its connections) so the next apply starts it with the new token.
  live::clear_service_slot(*hub, live::Service::Mcp);
  reapply_live_settings();
  return mcp_info(*hub);
}

}  // namespace vellora::mcp
