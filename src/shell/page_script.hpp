#pragma once
// The page-side IPC object window.__VELLORA_IPC__, injected at document start into our origin's pages.
#include <string>
#include <string_view>

namespace vellora::shell {

std::string_view page_ipc_script();

// The script that delivers one event to a page: calls __VELLORA_IPC__.__dispatch with the event name
// and the payload kept as a JSON string (so the page parses it once and key order survives).
std::string dispatch_script(std::string_view event, std::string_view payload_json);

}  // namespace vellora::shell
