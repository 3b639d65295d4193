#include "drawing/painter_run.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <optional>

#include "common/file_descriptor.hpp"
#include "drawing/process_cpu.hpp"
#include "painter/exit_codes.hpp"

extern char** environ;

namespace vellora::drawing {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// How often a running painter's CPU time is looked at: the most a picture runs past its bound.
constexpr milliseconds kLook{20};

Unexpected<std::string> not_started(int error) { return fail(std::string("The pictures could not be drawn: ") + strerror(error)); }

bool set_nonblocking(int fd) { return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0; }

}  // namespace

Expected<StartedPainter> start_painter(const std::filesystem::path& program) {
  int pipes[3][2];
  if (pipe2(pipes[0], O_CLOEXEC) != 0) return not_started(errno);
  FileDescriptor stdin_read(pipes[0][0]), stdin_write(pipes[0][1]);
  if (pipe2(pipes[1], O_CLOEXEC) != 0) return not_started(errno);
  FileDescriptor stdout_read(pipes[1][0]), stdout_write(pipes[1][1]);
  if (pipe2(pipes[2], O_CLOEXEC) != 0) return not_started(errno);
  FileDescriptor stderr_read(pipes[2][0]), stderr_write(pipes[2][1]);

  // Its standard streams are the pipes. dup2 leaves the copies open across exec; every other
  // descriptor of ours closes there.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdin_read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, stdout_write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, stderr_write.get(), STDERR_FILENO);
  // Signals as a new program expects them, whatever this thread blocked or ignored.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // The painter ends with this thread, and checks that we were still there when it began to.
  std::string path = program.string(), parent = std::to_string(getpid());
  char* argv[] = {path.data(), parent.data(), nullptr};
  pid_t pid = 0;
  const int started = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (started != 0) return not_started(started);
  auto painter = std::make_unique<Painter>(pid, stdin_write.release(), stdout_read.release(), stderr_read.release());
  for (int fd : {painter->input(), painter->output(), painter->errors()})
    if (!set_nonblocking(fd)) return not_started(errno);
  return painter;
}

Painter::~Painter() {
  if (!reaped_) {
    end();
    wait();
  }
}

void Painter::close_input() { FileDescriptor(in_.release()); }

void Painter::end() { kill(pid_, SIGKILL); }

int Painter::wait() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  return status;
}

bool Painter::waiting() {
  if (reaped_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == 0) return true;
  reaped_ = true;  // it ended on its own: nothing is left to reap
  return false;
}

namespace {

// Follows the painter's answer byte by byte: which picture it is on, and whether it keeps to the format.
class AnswerProgress {
 public:
  explicit AnswerProgress(const std::vector<painter::JobPicture>& pictures) : pictures_(pictures) { next(); }

  // False when the bytes break the format (a status byte that is none, more bytes than asked for).
  bool take(std::string_view bytes) {
    while (!bytes.empty()) {
      if (done()) return false;
      if (awaiting_status_) {
        const auto status = std::uint8_t(bytes.front());
        if (status != painter::kDrawn && status != painter::kNotReadable) return false;
        bytes.remove_prefix(1);
        awaiting_status_ = false;
        remaining_ = status == painter::kDrawn ? painter::drawn_answer_bytes(pictures_[current_]) - 1 : 0;
      } else {
        const std::size_t used = std::size_t(std::min<std::uint64_t>(remaining_, bytes.size()));
        remaining_ -= used;
        bytes.remove_prefix(used);
      }
      if (!awaiting_status_ && remaining_ == 0) {
        ++current_;
        next();
      }
    }
    return true;
  }
  bool done() const { return current_ >= pictures_.size(); }
  std::size_t current() const { return current_; }

 private:
  void next() { awaiting_status_ = !done(); }

  const std::vector<painter::JobPicture>& pictures_;
  std::size_t current_ = 0;
  bool awaiting_status_ = true;
  std::uint64_t remaining_ = 0;
};

// The package checks' own first line (a dictionary key of the pages); each line after it is one fault.
constexpr std::string_view kInvalidPackage = "Character package is invalid:";

std::string refusal(std::string_view name, std::string_view why) {
  std::string text(kInvalidPackage);
  text.append("\n").append(name).append(" ").append(why);
  return text;
}

// What the painter said on standard error, its last kKeptErrors bytes: why it ended, when it did.
constexpr std::size_t kKeptErrors = 4096;

// Why a painter that ended before its answer was whole did not finish its picture.
// Our own kills are told apart before this: a SIGKILL here came from elsewhere (the OOM killer, a
// user), which says nothing about what the picture costs.
std::string_view ended_because(int status, std::string_view said) {
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) return kTooLong;  // its own CPU limit
  if (WIFEXITED(status) && WEXITSTATUS(status) == painter::kNotDrawable) return kNotDrawn;
  if (WIFEXITED(status) && WEXITSTATUS(status) == painter::kOutOfMemory) return kTooMuchMemory;
  // An allocation that fails under its address-space limit aborts in librsvg (Rust) and GLib alike.
  if (said.find("memory allocation of") != std::string_view::npos || said.find("failed to allocate") != std::string_view::npos)
    return kTooMuchMemory;
  return kNotDrawn;
}

// Its first line: where a failure says what went wrong (a panic, an allocation that failed).
std::string_view first_line(std::string_view text) {
  while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
  return text.substr(0, text.find('\n'));
}

// Reads what is there to read without waiting; false once the writer has closed its end.
template <class Take>
bool drain(int fd, Take take) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      if (!take(std::string_view(buffer, std::size_t(got)))) return true;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got != 0;
  }
}

}  // namespace

Expected<std::string> run_painter(const std::filesystem::path& program, std::string_view job,
                                  const std::vector<painter::JobPicture>& pictures, const PainterBounds& bounds) {
  auto started = start_painter(program);
  if (!started) return fail(started.error());
  return run_painter(std::move(*started), job, pictures, bounds);
}

Expected<std::string> run_painter(StartedPainter started, std::string_view job, const std::vector<painter::JobPicture>& pictures,
                                  const PainterBounds& bounds) {
  Painter& painter = *started;

  std::uint64_t expected = 0;
  for (const auto& picture : pictures) expected += painter::drawn_answer_bytes(picture);
  std::string answer, said;
  answer.reserve(std::size_t(expected));
  AnswerProgress progress(pictures);

  enum class Ended { No, Finished, Broken, OverCpu, Stuck } ended = Ended::No;
  // What it used before its job (a painter started ahead of it) is not the job's.
  const milliseconds began = process_cpu_time(painter.pid()).value_or(milliseconds(0));
  milliseconds cpu = began, picture_began = began;
  std::size_t picture = 0;
  auto last_change = Clock::now();
  while (ended == Ended::No) {
    const bool writing = !job.empty();
    pollfd fds[3] = {{painter.output(), POLLIN, 0}, {painter.errors(), POLLIN, 0}, {painter.input(), POLLOUT, 0}};
    if (poll(fds, writing ? 3 : 2, int(kLook.count())) < 0 && errno != EINTR) break;
    bool moved = false;
    if (writing && fds[2].revents != 0) {
      const ssize_t put = write(painter.input(), job.data(), std::min<std::size_t>(job.size(), 1 << 16));
      if (put > 0) {
        job.remove_prefix(std::size_t(put));
        moved = true;
      } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
        job = {};  // it stopped reading: it has ended or will
      }
      if (job.empty()) painter.close_input();
    }
    if (fds[1].revents != 0)
      drain(painter.errors(), [&](std::string_view bytes) {
        said.append(bytes);
        if (said.size() > kKeptErrors) said.erase(0, said.size() - kKeptErrors);
        return true;
      });
    if (fds[0].revents != 0) {
      const bool open = drain(painter.output(), [&](std::string_view bytes) {
        moved = true;
        if (!progress.take(bytes)) return (ended = Ended::Broken), false;
        answer.append(bytes);
        return true;
      });
      if (!open && ended == Ended::No) ended = Ended::Finished;
    }
    if (auto now = process_cpu_time(painter.pid()); now && *now != cpu) {
      cpu = *now;
      moved = true;
    }
    if (progress.current() != picture) {
      picture = progress.current();
      picture_began = cpu;
    }
    if (moved) last_change = Clock::now();
    if (ended != Ended::No) break;
    const auto picture_bound = picture < pictures.size() && pictures[picture].kind != painter::PictureKind::Svg ? bounds.raster_picture_cpu
                                                                                                            : bounds.svg_picture_cpu;
    if (cpu - picture_began > picture_bound || cpu - began > bounds.job_cpu) ended = Ended::OverCpu;
    if (Clock::now() - last_change > bounds.stuck) ended = Ended::Stuck;
  }
  if (ended != Ended::Finished || !progress.done()) painter.end();
  const int status = painter.wait();
  drain(painter.errors(), [&](std::string_view bytes) {
    said.append(bytes.substr(0, kKeptErrors));
    return said.size() < 2 * kKeptErrors;
  });
  // A whole answer is the drawings, whatever the painter did after it (a sanitizer's leak report).
  if (ended == Ended::Finished && progress.done()) return answer;
  if (!said.empty()) std::cerr << "vask: the painter said: " << first_line(said) << std::endl;
  if (WIFEXITED(status) && WEXITSTATUS(status) == painter::kBadJob) return fail("The pictures to draw are invalid.");
  const std::string_view name = picture < pictures.size() ? pictures[picture].name : std::string_view("a picture");
  switch (ended) {
    case Ended::OverCpu:
      return fail(refusal(name, kTooLong));
    case Ended::Broken:
    case Ended::Stuck:
      return fail(refusal(name, kNotDrawn));
    default:
      return fail(refusal(name, ended_because(status, said)));
  }
}

}  // namespace vellora::drawing
