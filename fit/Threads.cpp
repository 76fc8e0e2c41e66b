#include "fit/Threads.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

unsigned Threads_Available() {
#if defined(__linux__)
  cpu_set_t Set;
  CPU_ZERO(&Set);
  // Fails on a machine of more cores than a cpu_set_t holds (1024).
  if (sched_getaffinity(0, sizeof Set, &Set) == 0) {
    const int Count = CPU_COUNT(&Set);
    if (Count > 0) return static_cast<unsigned>(Count);
  }
#endif
  return std::max(1U, std::thread::hardware_concurrency());
}
