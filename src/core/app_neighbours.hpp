#pragma once
// The neighbours as the application runs them: the live hub with its Twitch, YouTube and MCP tasks,
// the MCP commands, and the input capture threads. The plain Neighbours keep their inert bodies
// for unit tests, which must not open ports or read the real keyboard.
#include <memory>
#include <mutex>

#include "core/neighbours.hpp"
#include "input/emit.hpp"

namespace vellora::core {

class AppNeighbours : public Neighbours {
 public:
  AppNeighbours();

  Expected<std::shared_ptr<account::AccountStore>> build_account_store(const std::filesystem::path& data_folder,
                                                                       const HttpClientSettings& http) override;
  std::string service_base_url() override;
  void start_update_check(Core& core) override;
  IpcReply account_register(Core& core, std::string email, std::string password) override;
  IpcReply account_login(Core& core, std::string email, std::string password) override;
  IpcReply account_logout(Core& core) override;
  IpcReply store_list(Core& core) override;
  IpcReply store_preview(Core& core, std::string id) override;
  IpcReply store_gallery(Core& core, std::string id, std::uint32_t index) override;
  IpcReply update_check(Core& core) override;
  IpcReply update_install(Core& core) override;

  std::shared_ptr<live::LiveHub> build_live_hub(shell::Shell& shell, AsyncRuntime& runtime,
                                                const std::filesystem::path& token_path, std::string token) override;
  void core_ready(const std::shared_ptr<Core>& core) override;
  void apply_live_settings(const std::shared_ptr<live::LiveHub>& hub, const Json& settings) override;
  Expected<Json> live_status_snapshot(const std::shared_ptr<live::LiveHub>& hub) override;
  void send_live_event(const std::shared_ptr<live::LiveHub>& hub, live::LiveEvent event) override;

  Expected<Json> mcp_info(Core& core) override;
  IpcReply regenerate_mcp_token(Core& core) override;

  void run_raw_input_thread(shell::Shell& shell) override;
  void run_gamepad_thread(shell::Shell& shell) override;
  void emit_input_event(shell::Shell& shell, const input::InputEvent& event) override;

  HeartbeatLimits avatar_heartbeat() override;

 private:
  // One feed to the avatar page for both capture threads and the tray's reset, so that a reset is
  // never overtaken by records taken before it.
  const input::Emitter& avatar_input(shell::Shell& shell);
  std::once_flag avatar_input_once_;
  input::Emitter avatar_input_;
  // The hub is built before Core; its hooks reach Core through this once it exists.
  std::shared_ptr<std::weak_ptr<Core>> core_;
};

}  // namespace vellora::core
