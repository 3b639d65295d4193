#pragma once
// How long the chosen character has to show on the avatar page (StageWatch). The program users run
// always answers kStalledLoadLimit. The test program does too, except with test pages
// (VELLORA_TEST_PAGES): those stand in for the avatar page and report no character, so there the
// watch is off unless VELLORA_TEST_WATCH_STAGE is "1".
#include <chrono>
#include <optional>

namespace vellora::core {

std::optional<std::chrono::milliseconds> program_stalled_load_limit();

}  // namespace vellora::core
