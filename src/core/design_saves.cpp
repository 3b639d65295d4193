#include "core/design_saves.hpp"

#include "core/avatar_page.hpp"
#include "core/core_state.hpp"
#include "core/json_text.hpp"
#include "shell/ipc_router.hpp"

namespace vellora::core {
namespace {

constexpr const char* kAvatar = "avatar";
constexpr std::string_view kDesignIdPrefix = "my.";

std::optional<std::string> header_value(const shell::IpcRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

}  // namespace

void DesignSaves::changed() {
  ++changes_;
  wake_.notify_all();
}

void DesignSaves::page_reported() {
  std::lock_guard lock(mutex_);
  page_listens_ = true;
}

void DesignSaves::page_restarting() {
  std::lock_guard lock(mutex_);
  page_listens_ = false;
  if (waiting_ && !waiting_->failure) waiting_->failure = kDesignPageGone;
  changed();
}

void DesignSaves::import_started(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (!waiting_ || waiting_->name != name) return;
  waiting_->last_step = Clock::now();
  changed();
}

void DesignSaves::import_ended(const std::string& id, const std::string& name, const std::optional<std::string>& error) {
  std::lock_guard lock(mutex_);
  if (!waiting_ || waiting_->name != name) return;
  waiting_->last_step = Clock::now();
  if (error) {
    waiting_->failure = *error;
  } else {
    waiting_->imported = id;
  }
  changed();
}

void DesignSaves::settings_saved() {
  std::lock_guard lock(mutex_);
  changed();
}

Expected<void> DesignSaves::save(const std::string& name, const std::function<void()>& send,
                                 const std::function<std::string()>& chosen_now, Clock::duration step_limit) {
  {
    std::lock_guard lock(mutex_);
    // A page that does not listen yet would drop the command without a word.
    if (!page_listens_) return fail(kDesignPageNotReady);
    if (waiting_) return fail(kDesignBusy);
    waiting_ = Waiting{name, Clock::now(), std::nullopt, std::nullopt};
  }
  // However the call ends, the next design may be asked for.
  struct Done {
    DesignSaves& saves;
    ~Done() {
      std::lock_guard lock(saves.mutex_);
      saves.waiting_.reset();
    }
  } done{*this};
  send();
  std::unique_lock lock(mutex_);
  for (;;) {
    const std::uint64_t seen = changes_;
    if (waiting_->failure) return fail(*waiting_->failure);
    if (waiting_->imported) {
      const std::string id = *waiting_->imported;
      lock.unlock();
      const bool chosen = chosen_now() == id;
      lock.lock();
      if (chosen) return {};
    }
    const auto deadline = waiting_->last_step + step_limit;
    if (!wake_.wait_until(lock, deadline, [&] { return changes_ != seen; })) return fail(kDesignNoAnswer);
  }
}

shell::IpcResponder follow_design_steps(const std::shared_ptr<Core>& core, const shell::IpcRequest& request,
                                        shell::IpcResponder respond) {
  if (request.command == "set_config") {
    return [core, respond = std::move(respond)](shell::IpcReply reply) {
      if (reply.kind != shell::IpcReply::Kind::Error) core->design_saves.settings_saved();
      respond(std::move(reply));
    };
  }
  if (request.window_label != kAvatar) return respond;
  if (request.command == "report_state") {
    core->design_saves.page_reported();
    return respond;
  }
  if (request.command != "import_character") return respond;
  // The design's import: its id and name as the page sent them.
  auto id = header_value(request, "x-vask-id");
  auto encoded_name = header_value(request, "x-vask-name");
  auto name = encoded_name ? shell::percent_decode(*encoded_name) : std::nullopt;
  if (!id || !id->starts_with(kDesignIdPrefix) || !name) return respond;
  core->design_saves.import_started(*name);
  return [core, id = *id, name = *name, respond = std::move(respond)](shell::IpcReply reply) {
    std::optional<std::string> error;
    if (reply.kind == shell::IpcReply::Kind::Error) error = reply.data;
    core->design_saves.import_ended(id, name, error);
    respond(std::move(reply));
  };
}

void follow_avatar_page(Core& core, const std::string& label, shell::WindowEventKind event) {
  if (label != kAvatar) return;
  if (event == shell::WindowEventKind::PageStarted || event == shell::WindowEventKind::PageEnded)
    core.design_saves.page_restarting();
}

Expected<void> save_design(Core& core, const nlohmann::ordered_json& command, const std::string& name) {
  return core.design_saves.save(
      name, [&] { core.shell.emit_to(kAvatar, "vask://command", compact_json(command)); },
      [&] { return core.settings.with([](Settings& settings) { return chosen_character(settings.values); }); },
      kDesignStepLimit);
}

}  // namespace vellora::core
