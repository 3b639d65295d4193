// The one place where the core meets the other subsystems. A subsystem that lands replaces its
// stubs here with the real call.
#include "core/neighbours.hpp"

#include "app/settings_window.hpp"

#include "account/account_service.hpp"
#include "core/core_state.hpp"
#include "core/json_text.hpp"
#include "core/virtual_cable_page.hpp"
#include "drawing/draw_pictures.hpp"
#include "input/emit.hpp"
#include "library/character_library.hpp"
#include "shell/request_body.hpp"

namespace vellora::core {
namespace {

IpcReply not_available(const char* what) { return IpcReply::error(std::string(what) + " not available yet."); }

IpcReply null_or_error(const Expected<void>& done) { return done ? IpcReply::json("null") : IpcReply::error(done.error()); }

}  // namespace

// ---- Online services ----

Expected<std::shared_ptr<account::AccountStore>> Neighbours::build_account_store(const std::filesystem::path&,
                                                                                 const HttpClientSettings&) {
  return std::shared_ptr<account::AccountStore>{};  // stub: no account store yet
}
Expected<Json> Neighbours::account_info(Core& core) {
  if (!core.account) return fail("Accounts are not available yet.");
  return account::account_info(*core.account);
}
std::string Neighbours::service_base_url() { return "https://vellora.app"; }
void Neighbours::start_update_check(Core&) {}  // stub: inert
IpcReply Neighbours::account_register(Core&, std::string, std::string) { return not_available("Accounts are"); }
IpcReply Neighbours::account_login(Core&, std::string, std::string) { return not_available("Accounts are"); }
IpcReply Neighbours::account_logout(Core&) { return not_available("Accounts are"); }
IpcReply Neighbours::store_list(Core&) { return not_available("The catalogue is"); }
IpcReply Neighbours::store_preview(Core&, std::string) { return not_available("The catalogue is"); }
IpcReply Neighbours::store_gallery(Core&, std::string, std::uint32_t) { return not_available("The catalogue is"); }
IpcReply Neighbours::update_check(Core&) { return not_available("Updates are"); }
IpcReply Neighbours::update_install(Core&) { return not_available("Updates are"); }

// ---- Live-stream events and rules ----

std::shared_ptr<live::LiveHub> Neighbours::build_live_hub(shell::Shell&, AsyncRuntime&, const std::filesystem::path&,
                                                          std::string) {
  return nullptr;  // stub: no hub, no live-events task yet
}
void Neighbours::core_ready(const std::shared_ptr<Core>&) {}
void Neighbours::apply_live_settings(const std::shared_ptr<live::LiveHub>&, const Json&) {}  // stub: inert
Expected<Json> Neighbours::live_status_snapshot(const std::shared_ptr<live::LiveHub>&) {
  return fail("Live services are not available yet.");
}
void Neighbours::send_live_event(const std::shared_ptr<live::LiveHub>&, live::LiveEvent) {
  // stub: no live-events task to receive it; the event is dropped as with an ended task
}

// ---- MCP server ----

Expected<Json> Neighbours::mcp_info(Core&) { return fail("The MCP server is not available yet."); }
IpcReply Neighbours::regenerate_mcp_token(Core&) { return not_available("The MCP server is"); }

// ---- Input and tracking ----

void Neighbours::run_raw_input_thread(shell::Shell&) {}  // stub: the thread ends at once
void Neighbours::run_gamepad_thread(shell::Shell&) {}    // stub: the thread ends at once
void Neighbours::emit_input_event(shell::Shell& shell, const input::InputEvent& event) {
  input::emit_input_event(shell, event);
}
IpcReply Neighbours::open_virtual_cable_page(Core& core) { return show_virtual_cable_page(core); }

// ---- Character stage ----

std::function<void(std::string_view, std::string)> emit_to_every_window(Core& core) {
  return [&shell = core.shell](std::string_view event, std::string payload) { shell.emit_all(event, std::move(payload)); };
}

HeartbeatLimits Neighbours::avatar_heartbeat() { return {}; }

IpcReply Neighbours::list_characters(Core& core) {
  if (!core.account) return not_available("The character library is");
  return IpcReply::json(compact_json(library::list_characters(*core.account)));
}
// Without the library no imported, designed or downloaded characters exist: every id is a built-in
// one, which the pages load from the assets on this answer.
IpcReply Neighbours::read_character(Core& core, std::string id) {
  if (!core.account) return IpcReply::error("not-ours");
  auto bytes = library::read_character(*core.account, id);
  return bytes ? IpcReply::bytes(std::move(*bytes)) : IpcReply::error(bytes.error());
}
IpcReply Neighbours::import_character(Core& core, const shell::IpcRequest& request) {
  if (!core.account) return not_available("The character library is");
  library::ImportRequest import{request.raw, request.body, request.header("x-vask-id"), request.header("x-vask-name"),
                               std::nullopt};
  if (request.spooled) import.body_file = library::BodyFile{request.spooled->fd(), request.spooled->size()};
  return null_or_error(library::import_character(*core.account, import, emit_to_every_window(core)));
}
IpcReply Neighbours::remove_character(Core& core, std::string id) {
  if (!core.account) return not_available("The character library is");
  return null_or_error(library::remove_character(*core.account, id, emit_to_every_window(core)));
}

IpcReply Neighbours::draw_pictures(Core&, const shell::IpcRequest& request) {
  std::string spooled;
  std::string_view job = request.body;
  if (request.spooled) {
    // Looked at before it is read: a job never takes more than this.
    if (request.spooled->size() > painter::JobLimits{}.job_bytes) return IpcReply::error("The pictures to draw are too large.");
    spooled = request.spooled->read(0, std::size_t(request.spooled->size()));
    job = spooled;
  }
  // One for the program: its painter turns and the painter started ahead are shared by every page.
  static drawing::PictureDrawing painter;
  auto drawn = painter.draw(job);
  return drawn ? IpcReply::bytes(std::move(*drawn)) : IpcReply::error(drawn.error());
}

// ---- Settings window ----

void Neighbours::open_settings_window(shell::Shell& shell) { app::open_settings_window(shell); }

}  // namespace vellora::core
