#include "drawing/draw_pictures.hpp"

#include "painter/picture_job.hpp"

namespace vellora::drawing {
namespace {

// A painter's turn, given back however its job ends.
class Turn {
 public:
  explicit Turn(std::counting_semaphore<kPainters>& turns) : turns_(turns) { turns_.acquire(); }
  ~Turn() { turns_.release(); }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

 private:
  std::counting_semaphore<kPainters>& turns_;
};

}  // namespace

std::filesystem::path painter_beside_program() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (error ? std::filesystem::path() : self.parent_path()) / "vellora-painter";
}

StartedPainter PictureDrawing::take_spare() {
  StartedPainter spare;
  {
    std::lock_guard lock(spare_mutex_);
    spare = std::move(spare_);
  }
  // One ended meanwhile is reaped here, outside the lock.
  return spare && spare->waiting() ? std::move(spare) : nullptr;
}

void PictureDrawing::keep_spare(StartedPainter painter) {
  {
    std::lock_guard lock(spare_mutex_);
    std::swap(spare_, painter);
  }
  // A spare kept by another job meanwhile is ended here, outside the lock.
}

Expected<std::string> PictureDrawing::draw(std::string_view job) {
  auto pictures = painter::read_job(job);
  if (!pictures) return fail(pictures.error());
  Expected<std::string> drawn = fail("");
  {
    Turn turn(turns_);
    StartedPainter ready = take_spare();
    drawn = ready ? run_painter(std::move(ready), job, *pictures, bounds_) : run_painter(painter_, job, *pictures, bounds_);
  }
  if (auto next = start_painter(painter_)) keep_spare(std::move(*next));
  return drawn;
}

}  // namespace vellora::drawing
