#include "drawing/draw_pictures.hpp"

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
  return run_painter(painter, job, *pictures, bounds);
}

}  // namespace vellora::drawing
