/*
 * Answers the permission table's two questions: which framework grant a window may use, and
 * whether a window may call an application command.
 */
#include "shell/page_permissions.hpp"

#include <algorithm>

namespace vellora::shell {

const FrameworkGrant* granted_operation(std::string_view name, std::string_view window_label) {
  if (std::find(GRANTED_WINDOWS.begin(), GRANTED_WINDOWS.end(), window_label) == GRANTED_WINDOWS.end()) return nullptr;
  for (const auto& grant : FRAMEWORK_GRANTS)
    if (grant.name == name) return &grant;
  return nullptr;
}

bool command_allowed(std::string_view name, std::string_view window_label) {
  for (const auto& kept : COMMAND_WINDOWS)
    if (kept.command == name) return std::find(kept.windows.begin(), kept.windows.end(), window_label) != kept.windows.end();
  // A command absent from COMMAND_WINDOWS is open to every window, even one with an empty label.
  return true;
}

std::string refusal_text(std::string_view name) { return std::string(name) + " not allowed"; }

}  // namespace vellora::shell
