#include "drawing/draw_pictures.hpp"

#include <mutex>
#include <semaphore>

#include "painter/picture_job.hpp"

namespace vellora::drawing {
namespace {

// Taken while a painter runs; each takes a core and up to its address-space bound.
class PainterTurn {
 public:
  PainterTurn() { turns().acquire(); }
  ~PainterTurn() { turns().release(); }
  PainterTurn(const PainterTurn&) = delete;
  PainterTurn& operator=(const PainterTurn&) = delete;

 private:
  static std::counting_semaphore<kPainters>& turns() {
    static std::counting_semaphore<kPainters> semaphore(kPainters);
    return semaphore;
  }
};

// The painter started ahead for the next job, and which program it is.
class SparePainter {
 public:
  StartedPainter take(const std::filesystem::path& program) {
    std::lock_guard lock(mutex_);
    StartedPainter spare = std::move(spare_);
    return spare && program_ == program && spare->waiting() ? std::move(spare) : nullptr;
  }
  void keep(const std::filesystem::path& program, StartedPainter painter) {
    std::lock_guard lock(mutex_);
    program_ = program;
    spare_ = std::move(painter);
  }

 private:
  std::mutex mutex_;
  std::filesystem::path program_;
  StartedPainter spare_;
};

SparePainter& spare() {
  static SparePainter kept;
  return kept;
}

}  // namespace

std::filesystem::path painter_beside_program() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (error ? std::filesystem::path() : self.parent_path()) / "vellora-painter";
}

Expected<std::string> draw_pictures(std::string_view job, const std::filesystem::path& painter, const PainterBounds& bounds) {
  auto pictures = painter::read_job(job);
  if (!pictures) return fail(pictures.error());
  PainterTurn turn;
  StartedPainter ready = spare().take(painter);
  auto drawn = ready ? run_painter(std::move(ready), job, *pictures, bounds) : run_painter(painter, job, *pictures, bounds);
  if (auto next = start_painter(painter)) spare().keep(painter, std::move(*next));
  return drawn;
}

}  // namespace vellora::drawing
