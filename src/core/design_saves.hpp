#pragma once
// A design an agent asks for, followed until it is saved. The avatar page builds the design, imports
// its model from the avatar window ("import_character" under "my.<slug>" and the design's name), then
// makes the settings choose it; the agent's call waits for that, for the import's refusal, for the
// page's report that the design failed, for the page to go (ended, crashed, or found hung), or for
// word that the design reached no listener on the page (answered as not ready). No clock ends the
// wait: only a page that keeps answering its heartbeat for a whole hang limit while the design makes
// no step has dropped it. One design is waited for at a time: each wait holds a thread of the
// servers' small pool.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/expected.hpp"
#include "mcp/design_tool.hpp"
#include "shell/shell.hpp"

namespace vellora::core {

struct Core;
class CommandArguments;

using mcp::kDesignBusy;
using mcp::kDesignNoAnswer;
using mcp::kDesignPageGone;
using mcp::kDesignPageNotReady;

class DesignSaves {
 public:
  // What the avatar page does. A report says it listens to commands; a page that starts, ends or
  // crashes listens to nothing until it reports again.
  void page_reported();
  void page_restarting();
  // It answered its heartbeat; `answers_to_give_up` answers in a row without a step of the design
  // end the wait (another load took its place, say).
  void page_answered(int answers_to_give_up);
  void import_started(const std::string& name);
  void import_ended(const std::string& id, const std::string& name, const std::optional<std::string>& error);
  // Its report that the saved design of this name failed, and why.
  void design_failed(const std::string& name, const std::string& error);
  void settings_saved();
  // The design of this name reached no listener on the page: a report that came in as the page
  // started again (sent by the page that went) made it look ready. It is answered as not ready.
  void command_not_taken(const std::string& name);

  // Sends the design with `send` and waits, holding no lock while `send` and `chosen_now` run.
  // Success once a model of that name was imported after the call began and `chosen_now` (the
  // character the settings choose) names its id.
  Expected<void> save(const std::string& name, const std::function<void()>& send,
                      const std::function<std::string()>& chosen_now);

 private:
  struct Waiting {
    std::string name;
    int answers_without_step = 0;
    std::optional<std::string> imported;  // the id, once stored
    std::optional<std::string> failure;
  };
  void changed();  // under the lock

  std::mutex mutex_;
  std::condition_variable wake_;
  bool page_listens_ = false;
  std::optional<Waiting> waiting_;
  std::uint64_t changes_ = 0;
};

// The steps of a design in the avatar page's commands: returns the responder to answer `request`
// with, which notes an import's or a settings change's end before it answers.
shell::IpcResponder follow_design_steps(const std::shared_ptr<Core>& core, const shell::IpcRequest& request,
                                        shell::IpcResponder respond);
void follow_avatar_page(Core& core, const std::string& label, shell::WindowEventKind event);
// A state report of the avatar page: with "design", it names the saved design whose failure its error is.
void follow_design_report(Core& core, const shell::IpcRequest& request, const CommandArguments& args,
                          const nlohmann::ordered_json& state);

// Sends the "design" command to the avatar page and waits for the design to be saved.
Expected<void> save_design(Core& core, const nlohmann::ordered_json& command, const std::string& name);

}  // namespace vellora::core
