#pragma once
// The avatar page's heartbeat as this program runs it. The program users run always answers the
// measured limits of HeartbeatLimits. The test program lets VELLORA_TEST_HANG_LIMIT_MS shorten the
// hang limit, VELLORA_TEST_PING_INTERVAL_MS the beat, and VELLORA_TEST_PING_LOG=1 write every
// answer's delay to standard error (for measuring a page's longest task).
#include "core/avatar_watch.hpp"

namespace vellora::core {

HeartbeatLimits program_heartbeat_limits();

}  // namespace vellora::core
