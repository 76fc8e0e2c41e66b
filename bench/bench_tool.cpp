// The arcfit tool's reader and its whole fit, on a full circle of noisy
// points, at 10^3, 10^5 and 10^6 points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fit/Fit.h"
#include "fit/Reader.h"

namespace {

// Text as a measuring machine exports it: a header and five decimals.
std::string Circle_Text(int64_t N) {
  std::mt19937 Random(12345);
  std::uniform_real_distribution<double> Angle(0.0, 6.283185307179586);
  std::normal_distribution<double> Noise(0.0, 0.01);
  std::string Text = "x,y\n";
  char Line[64];
  for (int64_t i = 0; i < N; i++) {
    const double a = Angle(Random);
    const double r = 25.0 + Noise(Random);
    (void)std::snprintf(Line, sizeof Line, "%.5f,%.5f\n",
                        103.25 + r * std::cos(a), -47.5 + r * std::sin(a));
    Text += Line;
  }
  return Text;
}

// A fresh sample each time, so that no read finds the table of the last.
void BM_Read(benchmark::State &State) {
  const std::string Text = Circle_Text(State.range(0));
  std::string Error;
  for (auto _ : State) {
    T_Sample Sample;
    if (!Reader_Parse(Text, "bench", "", &Sample, &Error))
      State.SkipWithError(Error.c_str());
    benchmark::DoNotOptimize(Sample.Points.data());
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
  State.SetBytesProcessed(State.iterations() *
                          static_cast<int64_t>(Text.size()));
}

void BM_Fit(benchmark::State &State) {
  const std::string Text = Circle_Text(State.range(0));
  T_Sample Sample;
  std::string Error;
  if (!Reader_Parse(Text, "bench", "", &Sample, &Error))
    State.SkipWithError(Error.c_str());
  T_Fit_Options Options;
  Options.Radius = 25.0;
  T_Fit Fit;
  int32_t Iterations = 0;
  for (auto _ : State) {
    if (Fit_Circle(Sample.Points, Options, &Fit) != Fit_Status::Fitted)
      State.SkipWithError(Fit.Error.c_str());
    Iterations = Fit.Best.Algebraic_Steps + Fit.Best.Orthogonal_Steps;
    benchmark::DoNotOptimize(Fit.Best.Centre);
  }
  State.counters["iterations"] = Iterations;
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

// Reading and fitting, as the program does them.
void BM_Read_And_Fit(benchmark::State &State) {
  const std::string Text = Circle_Text(State.range(0));
  T_Fit_Options Options;
  Options.Radius = 25.0;
  for (auto _ : State) {
    T_Sample Sample;
    std::string Error;
    T_Fit Fit;
    if (!Reader_Parse(Text, "bench", "", &Sample, &Error) ||
        Fit_Circle(Sample.Points, Options, &Fit) != Fit_Status::Fitted)
      State.SkipWithError("cannot fit");
    benchmark::DoNotOptimize(Fit.Best.Centre);
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

BENCHMARK(BM_Read)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Fit)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Read_And_Fit)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
