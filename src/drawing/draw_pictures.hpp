#pragma once
// "draw_pictures": the avatar and settings pages hand the back end a drawing job (picture_job.hpp) and
// get the drawn pixels back, drawn by the painter program in a process of its own. The job is checked
// before the painter starts; at most kPainters painters run at once, a job beyond them waits its turn
// on its worker, never on the main thread. Once a character has been drawn, one painter is started
// ahead for the next job, so that a change of character or size does not wait for a program to load
// (an idle painter waits on its input and uses no CPU).
#include <filesystem>
#include <string>
#include <string_view>

#include "common/expected.hpp"
#include "drawing/painter_run.hpp"

namespace vellora::drawing {

inline constexpr int kPainters = 2;

// The painter program beside the running one (vellora and vellora-test both sit beside it).
std::filesystem::path painter_beside_program();

// The painter's answer to `job`, or the error text for the page.
Expected<std::string> draw_pictures(std::string_view job, const std::filesystem::path& painter = painter_beside_program(),
                                    const PainterBounds& bounds = {});

}  // namespace vellora::drawing
