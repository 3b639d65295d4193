#pragma once
// Page request bodies as they arrive: small ones in memory, large ones spooled to an unnamed file
// on the disk, so that a large import is never held in memory twice.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace vellora::shell {

// A body spooled to an unnamed file; the file goes when the last owner lets go.
class SpooledBody {
 public:
  SpooledBody(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~SpooledBody();
  SpooledBody(const SpooledBody&) = delete;
  SpooledBody& operator=(const SpooledBody&) = delete;

  int fd() const { return fd_; }  // for reading with pread; the position is not shared state
  std::uint64_t size() const { return size_; }
  // Up to `count` bytes from `offset` (fewer at the end); empty when they cannot be read.
  std::string read(std::uint64_t offset, std::size_t count) const;

 private:
  int fd_;
  std::uint64_t size_;
};

// Collects a body piece by piece: in memory up to `memory_limit` bytes, beyond that in an unnamed file
// in `spool_dir` (created owner-only when missing). Without a spool folder, or when no file can be
// made there, the body stays in memory.
class BodyCollector {
 public:
  BodyCollector(std::string spool_dir, std::size_t memory_limit);
  ~BodyCollector();
  BodyCollector(const BodyCollector&) = delete;
  BodyCollector& operator=(const BodyCollector&) = delete;

  Expected<void> append(std::string_view piece);
  // The body: in `memory`, or, when it was spooled, in the returned file (and `memory` empty).
  std::shared_ptr<const SpooledBody> finish(std::string& memory);

 private:
  std::string spool_dir_;
  std::size_t memory_limit_;
  std::string memory_;
  int fd_ = -1;
  std::uint64_t spooled_ = 0;
};

}  // namespace vellora::shell
