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
#include <functional>
#include <type_traits>
#include <vector>

#include "fit/Cancel.h"

// A pass's loop over a chunk, compiled twice on x86-64 with glibc (for
// AVX2, four doubles a vector instruction, and for the baseline, two), the
// one the processor has chosen when the program starts; once elsewhere.
// Both give the same bits: each lane rounds as a scalar operation does,
// and no multiply-add is fused. What the loop calls must be inlined into
// it (PASSES_INLINE) to be compiled for AVX2 too.
#if defined(__x86_64__) && defined(__GLIBC__) && !defined(__clang_analyzer__)
#define PASSES_CLONED __attribute__((target_clones("avx2", "default")))
#else
#define PASSES_CLONED
#endif
#define PASSES_INLINE __attribute__((always_inline)) inline

// Points a chunk: a pass over fewer is one chunk, the serial sum itself.
constexpr std::size_t Passes_Chunk = std::size_t{1} << 14;

// Passes over fewer points than this stay on the calling thread, where
// starting threads would cost more than they save.
constexpr std::size_t Passes_Parallel_From = std::size_t{1} << 15;

// The cores the process may run on (sched_getaffinity), at least 1.
int32_t Passes_Cores();

// The threads a pass over Count points runs on: Asked when positive (a
// test's or a caller's choice), else Passes_Cores() from
// Passes_Parallel_From points on and 1 below.
int32_t Passes_Threads(int32_t Asked, std::size_t Count);

// Work() on the calling thread and on up to Helpers threads of a pool
// kept for the process, returning once every call has returned. The pool's
// threads are started when first wanted; those that cannot be started, or
// a pool busy with another caller's pass, leave the work to the calling
// thread, so Work must share it out itself (as Passes_Sum's chunks do).
void Passes_Run(int32_t Helpers, const std::function<void()> &Work);

// Sum(Begin, End) of each chunk of [0, Count), on Threads threads, and
// Add(&Total, Part) of them in chunk order from the first chunk's: the
// same value whatever Threads is, or however many of them run. Sum must
// not throw; T must not be bool, whose vector packs the chunks' results
// into shared words.
template <class T, class Sum_Function, class Add_Function>
T Passes_Sum(std::size_t Count, int32_t Threads, Sum_Function Sum,
             Add_Function Add) {
  static_assert(!std::is_same<T, bool>::value, "a vector of bool shares words");
  // One chunk is the serial sum itself: no storage for the chunks' sums
  // and no call through std::function, which a fit of a few points would
  // otherwise pay on every pass.
  if (Count <= Passes_Chunk) return Sum(std::size_t{0}, Count);
  // Many points: the calling thread's fit may be asked to stop here,
  // before the chunks begin, and not while they run.
  Cancel_Poll_Thread();
  const Cancel_Scope Quiet{T_Cancel()};
  const std::size_t Chunks =
      std::max<std::size_t>(1, (Count + Passes_Chunk - 1) / Passes_Chunk);
  std::vector<T> Parts(Chunks);
  std::atomic<std::size_t> Next{0};
  const std::function<void()> Work = [&] {
    for (std::size_t k = Next++; k < Chunks; k = Next++)
      Parts[k] = Sum(k * Passes_Chunk, std::min(Count, (k + 1) * Passes_Chunk));
  };
  const int32_t Helpers =
      std::min<int32_t>(
          Threads, static_cast<int32_t>(std::min<std::size_t>(Chunks, 1024))) -
      1;
  if (Helpers > 0)
    Passes_Run(Helpers, Work);
  else
    Work();
  T Total = Parts.front();
  for (std::size_t k = 1; k < Chunks; k++) Add(&Total, Parts[k]);
  return Total;
}

#endif
