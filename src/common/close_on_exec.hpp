#pragma once
// Nothing this process holds may reach a program it starts (a web process, the opener's program):
// every descriptor of ours is made close-on-exec when it is made. Some libraries make a few of theirs
// without the flag where no option reaches them (libcurl's wake-up and resolver socket pairs, WebKit's
// own files); marking every descriptor just before a program can start covers those as well.

namespace vellora {

// Sets close-on-exec on every descriptor above standard error. Harmless for this process: a program
// that is handed a descriptor on purpose gets it through dup2, which clears the flag on the copy.
void close_on_exec_everywhere();

// Whether `fd` is open and closes when a program is started.
bool is_close_on_exec(int fd);

}  // namespace vellora
