/*
 * Maps each IPC command name to a body and a lane. Each body reads its arguments through
 * CommandArguments and answers with an IpcReply. dispatch_command finds the request's entry. A
 * Main body runs at once on the calling thread, a Worker body is spawned on the runtime, and a
 * Network body goes to the network lane, which may refuse it. Spawned tasks hold the shared_ptr to
 * the core, so the core outlives them. command_names exposes the same table by name and lane.
 */
#include "core/commands.hpp"

#include <functional>

#include "core/avatar_page.hpp"
#include "core/command_arguments.hpp"
#include "core/design_saves.hpp"
#include "core/json_text.hpp"
#include "core/settings_store.hpp"
#include "core/tray_menu.hpp"
#include "core/trigger_event.hpp"
#include "shell/main_thread.hpp"

namespace vellora::core {
namespace {

using shell::IpcReply;
using Body = std::function<IpcReply(Core&, const shell::IpcRequest&, const CommandArguments&)>;

// A report whose compact text is longer than this is refused before anything is told of it, stored
// or emitted.
inline constexpr std::size_t kStateReportMaxBytes = 262144;

struct Command {
  const char* name;
  Runs runs;
  Body body;
};

IpcReply json_reply(const Json& value) { return IpcReply::json(compact_json(value)); }
IpcReply null_reply() { return IpcReply::json("null"); }
template <class T>
IpcReply error_reply(const Expected<T>& failed) { return IpcReply::error(failed.error()); }
// A result becomes either its compact JSON or its error text.
IpcReply from(const Expected<Json>& value) { return value ? json_reply(*value) : error_reply(value); }

// ---- Core command bodies ----

IpcReply get_config(Core& core, const shell::IpcRequest&, const CommandArguments&) {
  return json_reply(core.settings.with([](Settings& settings) { return settings.values; }));
}

IpcReply set_config(Core& core, const shell::IpcRequest&, const CommandArguments& args) {
  auto patch = args.any("patch");
  if (!patch) return error_reply(patch);
  // The patch may be any JSON value; patch_settings decides what it accepts, and its result or
  // error is the reply.
  return from(patch_settings(core, *patch));
}

IpcReply get_state(Core& core, const shell::IpcRequest&, const CommandArguments&) {
  return json_reply(core.reported_state.copy());
}

IpcReply report_state(Core& core, const shell::IpcRequest& request, const CommandArguments& args) {
  auto state = args.any("state");
  if (!state) return error_reply(state);
  // The size is checked first so that an oversized report leaves the watch, the design saves and
  // the stored state untouched. The same text is then emitted to every window.
  std::string text = compact_json(*state, kStateReportMaxBytes);
  if (text.size() > kStateReportMaxBytes) return IpcReply::error("state report is too large");
  on_state_reported(core, *state);
  follow_design_report(core, request, args, *state);
  // Stored only after on_state_reported and follow_design_report have seen it, so get_state
  // returns the new state from here on.
  core.reported_state.set(std::move(*state));
  core.shell.emit_all("vask://state", std::move(text));
  return null_reply();
}

IpcReply get_account(Core& core, const shell::IpcRequest&, const CommandArguments&) {
  return from(core.neighbours->account_info(core));
}

IpcReply trigger_event(Core& core, const shell::IpcRequest&, const CommandArguments& args) {
  auto event = args.any("event");
  if (!event) return error_reply(event);
  auto built = build_trigger_event(*event);
  if (!built) return error_reply(built);
  core.neighbours->send_live_event(core.live, std::move(*built));
  return null_reply();
}

IpcReply get_live_status(Core& core, const shell::IpcRequest&, const CommandArguments&) {
  return from(core.neighbours->live_status_snapshot(core.live));
}

IpcReply debug_log(Core&, const shell::IpcRequest&, const CommandArguments& args) {
  auto line = args.string("line");
  // The line is only checked to be a string; nothing is done with it.
  return line ? null_reply() : error_reply(line);
}

IpcReply open_service_page(Core& core, const char* page) {
  std::string address = core.neighbours->service_base_url();
  while (!address.empty() && address.back() == '/') address.pop_back();
  if (!core.shell.open_uri(address + page)) return IpcReply::error("Could not open your web browser.");
  return null_reply();
}

IpcReply get_mcp_info(Core& core, const shell::IpcRequest&, const CommandArguments&) {
  return from(core.neighbours->mcp_info(core));
}

IpcReply quit_app(Core& core, const shell::IpcRequest&, const CommandArguments&) {
  core.shell.request_exit(0);
  return null_reply();
}

IpcReply set_ui_language_command(Core& core, const shell::IpcRequest&, const CommandArguments& args) {
  auto lang = args.string("lang");
  if (!lang) return error_reply(lang);
  set_ui_language(core, *lang);
  return null_reply();
}

IpcReply open_settings(Core& core, const shell::IpcRequest&, const CommandArguments&) {
  // This body runs on a worker, so opening the window is handed to the main thread.
  shell::run_on_main(core.shell, [&core] { core.neighbours->open_settings_window(core.shell); });
  return null_reply();
}

// ---- The table ----

// A neighbour's command with one string argument.
Body with_id(IpcReply (Neighbours::*operation)(Core&, std::string)) {
  return [operation](Core& core, const shell::IpcRequest&, const CommandArguments& args) {
    auto id = args.string("id");
    if (!id) return error_reply(id);
    return ((*core.neighbours).*operation)(core, std::move(*id));
  };
}
Body without_args(IpcReply (Neighbours::*operation)(Core&)) {
  return [operation](Core& core, const shell::IpcRequest&, const CommandArguments&) {
    return ((*core.neighbours).*operation)(core);
  };
}
// "email" is read before "password", so a request lacking both reports the email.
Body with_credentials(IpcReply (Neighbours::*operation)(Core&, std::string, std::string)) {
  return [operation](Core& core, const shell::IpcRequest&, const CommandArguments& args) {
    auto email = args.string("email");
    if (!email) return error_reply(email);
    auto password = args.string("password");
    if (!password) return error_reply(password);
    return ((*core.neighbours).*operation)(core, std::move(*email), std::move(*password));
  };
}

const std::vector<Command>& commands() {
  // Built once, on first use. The lane given to each name decides where dispatch_command runs its
  // body: Main inline, Worker on the runtime, Network on the network lane.
  static const std::vector<Command> table = {
      {"get_config", Runs::Main, get_config},
      {"set_config", Runs::Worker, set_config},
      {"get_state", Runs::Main, get_state},
      {"report_state", Runs::Main, report_state},
      {"get_account", Runs::Main, get_account},
      {"trigger_event", Runs::Main, trigger_event},
      {"get_live_status", Runs::Main, get_live_status},
      {"debug_log", Runs::Main, debug_log},
      {"update_open_page", Runs::Main,
       [](Core& core, const shell::IpcRequest&, const CommandArguments&) { return open_service_page(core, "/download"); }},
      {"open_reset_page", Runs::Main,
       [](Core& core, const shell::IpcRequest&, const CommandArguments&) {
         return open_service_page(core, "/account#quen-mat-khau");
       }},
      {"get_mcp_info", Runs::Main, get_mcp_info},
      {"quit_app", Runs::Worker, quit_app},
      {"set_ui_language", Runs::Main, set_ui_language_command},
      {"list_characters", Runs::Main, without_args(&Neighbours::list_characters)},
      // Character files may be large: read and written off the main thread.
      {"read_character", Runs::Worker, with_id(&Neighbours::read_character)},
      {"import_character", Runs::Worker,
       [](Core& core, const shell::IpcRequest& request, const CommandArguments&) {
         return core.neighbours->import_character(core, request);
       }},
      {"remove_character", Runs::Main, with_id(&Neighbours::remove_character)},
      // Part pictures drawn by the painter program: seconds of its CPU time at worst.
      {"draw_pictures", Runs::Worker,
       [](Core& core, const shell::IpcRequest& request, const CommandArguments&) {
         return core.neighbours->draw_pictures(core, request);
       }},
      {"open_virtual_cable_page", Runs::Worker, without_args(&Neighbours::open_virtual_cable_page)},
      {"regenerate_mcp_token", Runs::Worker, without_args(&Neighbours::regenerate_mcp_token)},
      {"account_register", Runs::Network, with_credentials(&Neighbours::account_register)},
      {"account_login", Runs::Network, with_credentials(&Neighbours::account_login)},
      {"account_logout", Runs::Network, without_args(&Neighbours::account_logout)},
      {"store_list", Runs::Network, without_args(&Neighbours::store_list)},
      {"store_preview", Runs::Network, with_id(&Neighbours::store_preview)},
      {"store_gallery", Runs::Network,
       [](Core& core, const shell::IpcRequest&, const CommandArguments& args) {
         auto id = args.string("id");
         if (!id) return error_reply(id);
         // "id" is checked first. "index" must then be an unsigned 32-bit integer, e.g. 3; a
         // negative index or 2.0 is refused.
         auto index = args.integer("index");
         if (!index) return error_reply(index);
         return core.neighbours->store_gallery(core, std::move(*id), *index);
       }},
      {"update_check", Runs::Network, without_args(&Neighbours::update_check)},
      {"update_install", Runs::Network, without_args(&Neighbours::update_install)},
      {"open_settings", Runs::Worker, open_settings},
  };
  return table;
}

// The task of an asynchronous command: it reads the arguments, runs the body and answers.
std::function<void()> answer_later(const std::shared_ptr<Core>& core, const Command* command, shell::IpcRequest request,
                                   shell::IpcResponder respond) {
  // The request and responder move into the task. The arguments are parsed on the thread that runs
  // it, not on the caller's thread.
  return [core, command, request = std::move(request), respond = std::move(respond)] {
    CommandArguments args(command->name, request);
    respond(command->body(*core, request, args));
  };
}

}  // namespace

const std::vector<CommandName>& command_names() {
  // Built once from the table, in the table's order.
  static const std::vector<CommandName> names = [] {
    std::vector<CommandName> out;
    for (const auto& command : commands()) out.push_back({command.name, command.runs});
    return out;
  }();
  return names;
}

std::string unknown_command_error(const std::string& name) { return "unknown command " + name; }

bool dispatch_command(const std::shared_ptr<Core>& core, shell::IpcRequest request, shell::IpcResponder respond) {
  const Command* command = nullptr;
  // The scan goes on after a match, so the last entry with the name is the one used.
  for (const auto& candidate : commands()) {
    if (request.command == candidate.name) command = &candidate;
  }
  // For an unknown name, respond is never called and false is returned, leaving the answer to the
  // caller.
  if (!command) return false;
  // A Main body answers before dispatch_command returns.
  if (command->runs == Runs::Main) {
    CommandArguments args(command->name, request);
    respond(command->body(*core, request, args));
    return true;
  }
  if (command->runs == Runs::Worker) {
    core->runtime->spawn(answer_later(core, command, std::move(request), std::move(respond)));
    return true;
  }
  // respond is moved into the task, so this copy is taken beforehand to answer kNetworkBusy when
  // spawn_network returns false.
  shell::IpcResponder refused = respond;  // used only when the full lane turns the task away
  if (!core->runtime->spawn_network(answer_later(core, command, std::move(request), std::move(respond))))
    refused(IpcReply::error(kNetworkBusy));
  return true;
}

}  // namespace vellora::core
