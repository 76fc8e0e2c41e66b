#include "fit/circle/Passes.h"

#include <sched.h>

int32_t Passes_Cores() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (sched_getaffinity(0, sizeof Set, &Set) != 0) {
    const unsigned Hardware = std::thread::hardware_concurrency();
    return Hardware == 0 ? 1 : static_cast<int32_t>(Hardware);
  }
  return std::max(1, CPU_COUNT(&Set));
}

int32_t Passes_Threads(int32_t Asked, std::size_t Count) {
  if (Asked > 0) return Asked;
  return Count < Passes_Parallel_From ? 1 : Passes_Cores();
}
