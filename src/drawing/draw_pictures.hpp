#pragma once
// "draw_pictures": the avatar and settings pages hand the back end a drawing job (picture_job.hpp) and
// get the drawn pixels back, drawn by the painter program in a process of its own. The job is checked
// before the painter starts; at most kPainters painters run at once, a job beyond them waits its turn
// on its worker, never on the main thread. Once a job has run, one painter is started ahead for the
// next, so that a change of character or size does not wait for a program to load (an idle painter
// waits on its input and uses no CPU time).
#include <filesystem>
#include <mutex>
#include <semaphore>
#include <string>
#include <string_view>

#include "common/expected.hpp"
#include "drawing/painter_run.hpp"

namespace vellora::drawing {

inline constexpr int kPainters = 2;

// The painter program beside the running one (vellora and vellora-test both sit beside it).
std::filesystem::path painter_beside_program();

class PictureDrawing {
 public:
  explicit PictureDrawing(std::filesystem::path painter = painter_beside_program(), PainterBounds bounds = {})
      : painter_(std::move(painter)), bounds_(bounds) {}

  // The painter's answer to `job`, or the error text for the page. Any thread.
  Expected<std::string> draw(std::string_view job);

 private:
  StartedPainter take_spare();
  void keep_spare(StartedPainter painter);

  const std::filesystem::path painter_;
  const PainterBounds bounds_;
  // Taken while a painter runs; each takes a core and up to its address-space bound.
  std::counting_semaphore<kPainters> turns_{kPainters};
  std::mutex spare_mutex_;
  StartedPainter spare_;  // the painter started ahead; ended with this object
};

}  // namespace vellora::drawing
