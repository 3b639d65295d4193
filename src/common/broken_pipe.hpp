#pragma once
// A write to a pipe or socket whose reader has gone (a painter that ended before taking its whole
// job) must fail with EPIPE, not end the whole program with SIGPIPE.

namespace vellora {

// Ignores SIGPIPE for the process. Call it before any thread starts, so that none runs with the
// default. Programs it starts get the default back (posix_spawn with its signal defaults set, GLib's
// spawn), and the painter sets it itself.
void ignore_broken_pipes();

}  // namespace vellora
