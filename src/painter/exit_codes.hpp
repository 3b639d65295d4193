#pragma once
// How the painter ends when it cannot answer its whole job: the back end tells these apart.

namespace vellora::painter {

inline constexpr int kBadJob = 2;
inline constexpr int kOutOfMemory = 3;
inline constexpr int kParentGone = 4;
// A picture it can read but cannot draw (larger on a side than a drawing surface can be).
inline constexpr int kNotDrawable = 5;

}  // namespace vellora::painter
