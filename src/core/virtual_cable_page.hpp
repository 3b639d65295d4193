#pragma once
// The help page of "open_virtual_cable_page": how to make a PipeWire or PulseAudio virtual sink
// that streaming software records as a microphone. It is written into the data folder and opened
// from there, so it works without a network and needs nothing installed beside the program.
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace vellora::core {

struct Core;

// The page itself: static HTML in English and Vietnamese, no scripts.
std::string_view virtual_cable_page_html();

// "file://" followed by the absolute path, each byte outside [A-Za-z0-9/._~-] percent-encoded.
std::string file_uri(const std::filesystem::path& path);

// Writes "virtual-cable.html" into the data folder and opens it in the default browser. Null, or
// "Could not open your web browser." (also when the page cannot be written).
shell::IpcReply show_virtual_cable_page(Core& core);

}  // namespace vellora::core
