#pragma once
// Which framework operations a page may call, and from which windows. The application's own commands
// are answered for every window, but for the few kept to some windows in COMMAND_WINDOWS.
#include <array>
#include <string>
#include <string_view>

namespace vellora::shell {

// The only origin whose pages may call anything at all.
inline constexpr std::string_view PAGE_ORIGIN = "vellora://localhost";

enum class FrameworkOperation { Listen, Unlisten, Emit, StartDragging };

struct FrameworkGrant {
  std::string_view name;  // as the page sends it
  FrameworkOperation operation;
};

// Every framework operation the shell offers, each granted to every window of GRANTED_WINDOWS.
inline constexpr std::array<FrameworkGrant, 4> FRAMEWORK_GRANTS{{
    {"plugin:event|listen", FrameworkOperation::Listen},
    {"plugin:event|unlisten", FrameworkOperation::Unlisten},
    {"plugin:event|emit", FrameworkOperation::Emit},
    {"plugin:window|start_dragging", FrameworkOperation::StartDragging},
}};

// Window labels are compared exactly (no patterns, no case folding).
inline constexpr std::array<std::string_view, 3> GRANTED_WINDOWS{"avatar", "settings", "tracker"};

// Application commands that only some windows may call.
struct CommandWindows {
  std::string_view command;
  std::array<std::string_view, 2> windows;
};
inline constexpr std::array<CommandWindows, 1> COMMAND_WINDOWS{{
    // Starts a program of its own per call: only the pages that show characters draw them.
    {"draw_pictures", {"avatar", "settings"}},
}};

// Whether the window `window_label` may call the application command `name`.
bool command_allowed(std::string_view name, std::string_view window_label);

inline constexpr std::string_view FRAMEWORK_PREFIX = "plugin:";

inline bool is_framework_name(std::string_view name) { return name.substr(0, FRAMEWORK_PREFIX.size()) == FRAMEWORK_PREFIX; }

// The grant for `name` when `window_label` may call it; nullptr when the call is refused.
const FrameworkGrant* granted_operation(std::string_view name, std::string_view window_label);

// The refusal error, naming the operation or command exactly as the page sent it.
std::string refusal_text(std::string_view name);

}  // namespace vellora::shell
