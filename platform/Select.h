// Descriptor selection over sockets, pipes, files and devices. Sets hold 2048
// descriptors (bit n = descriptor n, 32 bits per word, lowest bit first); the
// host itself has no limit, so a caller may pass larger arrays of words.
#pragma once

#include <cstdint>

#include "Types.h"

namespace Platform {

inline constexpr int kFdSetSize = Abi::kFdSetSize;

struct fd_set {
  std::uint32_t bits[kFdSetSize / 32];
};

struct timeval {
  long tv_sec;
  long tv_usec;
};
static_assert(sizeof(timeval) == sizeof(Abi::STimeVal));

inline void FdZero(fd_set* set) {
  for (auto& word : set->bits) word = 0;
}
inline void FdSet(int fd, fd_set* set) {
  if (fd >= 0 && fd < kFdSetSize) set->bits[fd / 32] |= (1u << (fd % 32));
}
inline void FdClr(int fd, fd_set* set) {
  if (fd >= 0 && fd < kFdSetSize) set->bits[fd / 32] &= ~(1u << (fd % 32));
}
inline bool FdIsSet(int fd, const fd_set* set) {
  return fd >= 0 && fd < kFdSetSize && (set->bits[fd / 32] & (1u << (fd % 32))) != 0;
}

// Waits until a descriptor of the sets (below width) is ready or the time-out
// (null: for ever) passes; rewrites the sets to the ready ones. Answers the
// number of ready descriptors, 0 on time-out, ERROR on failure.
int select(int width, fd_set* readFds, fd_set* writeFds, fd_set* exceptFds, timeval* timeout);

}  // namespace Platform
