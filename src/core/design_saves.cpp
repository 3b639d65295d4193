/*
 * Follows one design an agent waits for. save() registers the wait, runs `send` and then sleeps on
 * a condition variable. The follow_* hooks, fed by the avatar page's requests, window events and
 * state reports, pass what happens into DesignSaves, and most of its methods bump a change counter
 * that wakes the waiter. The wait ends on a recorded failure, or once an import of that name is
 * recorded and the settings' chosen character equals its id. settings_saved changes no state; it
 * only makes the waiter check the choice again.
 */
#include "core/design_saves.hpp"

#include "core/avatar_page.hpp"
#include "core/command_arguments.hpp"
#include "core/core_state.hpp"
#include "core/json_text.hpp"
#include "library/character_library.hpp"

namespace vellora::core {
namespace {

constexpr const char* kAvatar = "avatar";
constexpr std::string_view kDesignIdPrefix = "my.";

}  // namespace

// Callers hold mutex_. save() compares the counter with the value it read before waiting, so a
// spurious wake is told apart from a real change.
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
  // A failure already recorded is kept, so the waiter gets the first reason the wait ended.
  if (waiting_ && !waiting_->failure) waiting_->failure = kDesignPageGone;
  changed();
}

void DesignSaves::page_answered(int answers_to_give_up) {
  std::lock_guard lock(mutex_);
  // Counts heartbeat answers in a row; import_started and import_ended set the count back to zero.
  // With answers_to_give_up 3, the third answer after the last step fails the wait with
  // kDesignNoAnswer.
  if (!waiting_ || ++waiting_->answers_without_step < answers_to_give_up) return;
  if (!waiting_->failure) waiting_->failure = kDesignNoAnswer;
  changed();
}

void DesignSaves::import_started(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (!waiting_ || waiting_->name != name) return;
  waiting_->answers_without_step = 0;
  changed();
}

void DesignSaves::import_ended(const std::string& id, const std::string& name, const std::optional<std::string>& error) {
  std::lock_guard lock(mutex_);
  if (!waiting_ || waiting_->name != name) return;
  waiting_->answers_without_step = 0;
  // An import's error replaces any failure noted before. A success only records the id: the wait
  // still needs the settings to choose it.
  if (error) {
    waiting_->failure = *error;
  } else {
    waiting_->imported = id;
  }
  changed();
}

void DesignSaves::design_failed(const std::string& name, const std::string& error) {
  std::lock_guard lock(mutex_);
  if (!waiting_ || waiting_->name != name || waiting_->failure) return;
  waiting_->failure = error;
  changed();
}

void DesignSaves::command_not_taken(const std::string& name) {
  std::lock_guard lock(mutex_);
  // Cleared even when no wait matches, so every later save() is refused as not ready until the
  // page reports again.
  page_listens_ = false;
  if (!waiting_ || waiting_->name != name || waiting_->failure) return;
  waiting_->failure = kDesignPageNotReady;
  changed();
}

// Nothing in the waiting state changes. The wake makes save() call chosen_now again after a
// "set_config" succeeded.
void DesignSaves::settings_saved() {
  std::lock_guard lock(mutex_);
  changed();
}

Expected<void> DesignSaves::save(const std::string& name, const std::function<void()>& send,
                                 const std::function<std::string()>& chosen_now) {
  {
    std::lock_guard lock(mutex_);
    // A page that does not listen yet would drop the command without a word.
    if (!page_listens_) return fail(kDesignPageNotReady);
    if (waiting_) return fail(kDesignBusy);
    // Only one wait exists at a time; a second save() fails with kDesignBusy instead of queuing.
    waiting_ = Waiting{name, 0, std::nullopt, std::nullopt};
  }
  // However the call ends, the next design may be asked for.
  struct Done {
    DesignSaves& saves;
    ~Done() {
      std::lock_guard lock(saves.mutex_);
      saves.waiting_.reset();
    }
  } done{*this};
  // `send` runs with no lock held. The callback it installs in save_design calls
  // command_not_taken, which takes mutex_.
  send();
  std::unique_lock lock(mutex_);
  for (;;) {
    // The counter is read before the checks. A change made while chosen_now runs unlocked then
    // makes the wait below return at once instead of being missed.
    const std::uint64_t seen = changes_;
    if (waiting_->failure) return fail(*waiting_->failure);
    if (waiting_->imported) {
      const std::string id = *waiting_->imported;
      lock.unlock();
      // chosen_now takes the settings lock, so it runs outside mutex_ to keep to one lock at a
      // time. A mismatch waits for the next change, such as settings_saved.
      const bool chosen = chosen_now() == id;
      lock.lock();
      if (chosen) return {};
    }
    wake_.wait(lock, [&] { return changes_ != seen; });
  }
}

shell::IpcResponder follow_design_steps(const std::shared_ptr<Core>& core, const shell::IpcRequest& request,
                                        shell::IpcResponder respond) {
  // A "set_config" from any window is wrapped: a successful reply wakes the waiter to compare the
  // chosen character, and an error reply changes nothing.
  if (request.command == "set_config") {
    return [core, respond = std::move(respond)](shell::IpcReply reply) {
      if (reply.kind != shell::IpcReply::Kind::Error) core->design_saves.settings_saved();
      respond(std::move(reply));
    };
  }
  // Other requests matter only from the avatar window; for all others the responder is returned as
  // given.
  if (request.window_label != kAvatar) return respond;
  if (request.command == "report_state") {
    core->design_saves.page_reported();
    return respond;
  }
  if (request.command != "import_character") return respond;
  // The design's import: its id and name as the import reads them.
  const auto id = request.header("x-vask-id");
  const std::string name = library::decode_name_header(request.header("x-vask-name"));
  // Only ids under "my." with a non-empty decoded name count as design imports. Any other import
  // passes through untouched.
  if (!id || !id->starts_with(kDesignIdPrefix) || name.empty()) return respond;
  core->design_saves.import_started(name);
  return [core, id = std::string(*id), name, respond = std::move(respond)](shell::IpcReply reply) {
    std::optional<std::string> error;
    // The error reply's data becomes the failure text the waiting save() returns.
    if (reply.kind == shell::IpcReply::Kind::Error) error = reply.data;
    core->design_saves.import_ended(id, name, error);
    respond(std::move(reply));
  };
}

void follow_avatar_page(Core& core, const std::string& label, shell::WindowEventKind event) {
  if (label != kAvatar) return;
  // A start, end or crash of the avatar page stops it listening and fails a wait in progress with
  // kDesignPageGone.
  if (event == shell::WindowEventKind::PageStarted || event == shell::WindowEventKind::PageEnded ||
      event == shell::WindowEventKind::PageCrashed)
    core.design_saves.page_restarting();
}

void follow_design_report(Core& core, const shell::IpcRequest& request, const CommandArguments& args,
                          const nlohmann::ordered_json& state) {
  // Only a report from the avatar window with a string "design" argument and a string "error"
  // member fails the wait, and only when that name is the one waited for.
  if (request.window_label != kAvatar || !state.is_object()) return;
  const auto design = args.string("design");
  const auto error = state.find("error");
  if (design && error != state.end() && error->is_string()) core.design_saves.design_failed(*design, error->get<std::string>());
}

Expected<void> save_design(Core& core, const nlohmann::ordered_json& command, const std::string& name) {
  return core.design_saves.save(
      name,
      [&] {
        // The inner callback copies `name`, so the name stays valid even if the callback runs
        // after save_design has returned.
        core.shell.emit_to_checked(kAvatar, "vask://command", compact_json(command), [&core, name](bool listened) {
          if (!listened) core.design_saves.command_not_taken(name);
        });
      },
      [&] { return core.settings.with([](Settings& settings) { return chosen_character(settings.values); }); });
}

}  // namespace vellora::core
