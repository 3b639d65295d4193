#pragma once
// Reads a command's JSON arguments by key, with errors in the command layer's own wording.
#include <cstdint>
#include <string>

#include "common/expected.hpp"
#include "core/core_state.hpp"

namespace vellora::core {

class CommandArguments {
 public:
  // A body that is not a JSON object carries no arguments; one nested too deeply refuses every key.
  CommandArguments(std::string command, const shell::IpcRequest& request);

  Expected<Json> any(const std::string& key) const;
  Expected<std::string> string(const std::string& key) const;
  Expected<std::uint32_t> integer(const std::string& key) const;  // 0 .. 4,294,967,295

 private:
  Expected<Json> find(const std::string& key) const;
  Unexpected<std::string> invalid(const std::string& key, const std::string& reason) const;

  std::string command_;
  Json values_;
  bool too_deep_ = false;
};

}  // namespace vellora::core
