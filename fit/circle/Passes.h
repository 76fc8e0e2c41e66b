// Passes over many points on the cores the process may use, with the same
// digits on any number of them: the points are cut into chunks whose
// boundaries depend on the count alone, each chunk is summed on its own,
// and the chunks' sums are added in their order.
#ifndef ARCFIT_FIT_PASSES_H
#define ARCFIT_FIT_PASSES_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

// Points a chunk: a pass over fewer is one chunk, the serial sum itself.
constexpr std::size_t Passes_Chunk = std::size_t{1} << 16;

// Passes over fewer points than this stay on the calling thread, where
// starting threads would cost more than they save.
constexpr std::size_t Passes_Parallel_From = std::size_t{1} << 17;

// The cores the process may run on (sched_getaffinity), at least 1.
int32_t Passes_Cores();

// The threads a pass over Count points runs on: Asked when positive (a
// test's or a caller's choice), else Passes_Cores() from
// Passes_Parallel_From points on and 1 below.
int32_t Passes_Threads(int32_t Asked, std::size_t Count);

// Sum(Begin, End) of each chunk of [0, Count), on Threads threads, and
// Add(&Total, Part) of them in chunk order from the first chunk's: the
// same value whatever Threads is. Sum must not throw; T must not be bool,
// whose vector packs the chunks' results into shared words. Threads that cannot
// be started leave their chunks to the others.
template <class T, class Sum_Function, class Add_Function>
T Passes_Sum(std::size_t Count, int32_t Threads, Sum_Function Sum,
             Add_Function Add) {
  static_assert(!std::is_same<T, bool>::value, "a vector of bool shares words");
  const std::size_t Chunks = std::max<std::size_t>(
      1, (Count + Passes_Chunk - 1) / Passes_Chunk);
  std::vector<T> Parts(Chunks);
  std::atomic<std::size_t> Next{0};
  auto Work = [&] {
    for (std::size_t k = Next++; k < Chunks; k = Next++)
      Parts[k] = Sum(k * Passes_Chunk, std::min(Count, (k + 1) * Passes_Chunk));
  };
  const auto Helpers = static_cast<std::size_t>(std::max(
      0, std::min<int32_t>(Threads, static_cast<int32_t>(Chunks)) - 1));
  std::vector<std::thread> Pool;
  Pool.reserve(Helpers);
  for (std::size_t i = 0; i < Helpers; i++) {
    try {
      Pool.emplace_back(Work);
    } catch (const std::system_error &) {
      break;  // the threads started, and this one, do the rest
    }
  }
  Work();
  for (std::thread &Helper : Pool) Helper.join();
  T Total = Parts.front();
  for (std::size_t k = 1; k < Chunks; k++) Add(&Total, Parts[k]);
  return Total;
}

#endif
