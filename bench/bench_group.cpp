// --group over many small features: 10^5 groups of 20 points, fitted on 1,
// 2, 4, 8 and all the cores the process may use; the speed-up is the ratio of the times.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fit/Group.h"
#include "fit/Threads.h"
#include "fit/read/Reader.h"

namespace {

constexpr int Groups = 100000;
constexpr int Points_Each = 20;

// Bores on a plate, each probed at 20 points over 270 degrees, the
// features' points interleaved as a program that probes in passes writes
// them.
const T_Sample &Plate() {
  static const T_Sample Sample = [] {
    std::mt19937 Random(2024);
    std::normal_distribution<double> Noise(0.0, 0.002);
    T_Sample S;
    for (int g = 0; g < Groups; g++)
      S.Group_Names.push_back("bore " + std::to_string(g));
    for (int k = 0; k < Points_Each; k++)
      for (int g = 0; g < Groups; g++) {
        const double a = 0.01 * g + 4.71238898 * k / (Points_Each - 1);
        const double r = 5.0 + Noise(Random);
        S.Points.push_back({20.0 * (g % 300) + r * std::cos(a),
                            20.0 * (g / 300) + r * std::sin(a)});
        S.Lines.push_back(static_cast<uint32_t>(S.Lines.size() + 2));
        S.Group_Of.push_back(static_cast<uint32_t>(g));
      }
    return S;
  }();
  return Sample;
}

// The allocator as the tool sets it for --group.
void BM_Group_Fit(benchmark::State &State) {
  Group_Keep_Storage();
  const T_Sample &Sample = Plate();
  const auto Threads = static_cast<std::size_t>(State.range(0));
  T_Fit_Options Options;
  Options.Radius = 5.0;
  for (auto _ : State) {
    const T_Group_Index Index = Group_Index(Sample);
    const std::vector<T_Group_Fit> Fits =
        Group_Fit_All(Sample, Index, Options, Threads, Group_Fit_Circle);
    if (Fits.back().Status != Fit_Status::Fitted)
      State.SkipWithError(Fits.back().Fit.Error.c_str());
    benchmark::DoNotOptimize(Fits.data());
  }
  State.counters["threads"] =
      static_cast<double>(Group_Threads(Threads, Groups));
  State.SetItemsProcessed(State.iterations() * Groups);
}

void Thread_Counts(benchmark::internal::Benchmark *B) {
  for (const int64_t t : {1, 2, 4, 8}) B->Arg(t);
  B->Arg(Threads_Available());
}

BENCHMARK(BM_Group_Fit)
    ->Apply(Thread_Counts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
