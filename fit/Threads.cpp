#include "fit/Threads.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

// The calling thread's bound; 0 outside any scope.
thread_local unsigned Most_Threads = 0;

unsigned Cores_Available() {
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

}  // namespace

unsigned Threads_Available() {
  const unsigned Cores = Cores_Available();
  return Most_Threads != 0 ? std::min(Cores, Most_Threads) : Cores;
}

Threads_Scope::Threads_Scope(unsigned Most) : Was_(Most_Threads) {
  Most_Threads = Most;
}

Threads_Scope::~Threads_Scope() { Most_Threads = Was_; }

unsigned Threads_Most() { return Most_Threads; }
