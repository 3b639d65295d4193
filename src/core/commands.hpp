#pragma once
// The pages' command dispatcher: 29 named commands, matched exactly. Synchronous commands run and
// answer inside dispatch_command (main thread); asynchronous ones answer from a worker of the async
// runtime: local work on its blocking workers, work that waits on the maker's service on its network
// lane, so that a slow server never holds up settings, characters, windows or quitting.
#include <memory>
#include <string>
#include <vector>

#include "core/core_state.hpp"

namespace vellora::core {

// Answers the request through `respond` and returns true when `request.command` is one of the
// commands; returns false without answering for any other name.
bool dispatch_command(const std::shared_ptr<Core>& core, shell::IpcRequest request, shell::IpcResponder respond);

// The error the application gives for a name that is not a command.
std::string unknown_command_error(const std::string& name);

// Where a command's body runs.
enum class Runs {
  Main,     // synchronous, inside dispatch_command
  Worker,   // asynchronous, on the runtime's blocking workers
  Network,  // asynchronous, on the runtime's network lane; refused at once when the lane is full
};

// Every command name, in table order, with where it runs.
struct CommandName {
  const char* name;
  Runs runs;
};
const std::vector<CommandName>& command_names();

}  // namespace vellora::core
