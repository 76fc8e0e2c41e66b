// The arcfit tool's reader and its whole fit, on a full circle of noisy
// points, at 10^3, 10^5 and 10^6 points; the reading of a file of 10^6 and
// 10^7 points on 1 to 15 threads; and the consensus fit (--reject)
// beside a plain fit of the same points with 30 % of them clutter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fit/circle/Consensus.h"
#include "fit/circle/Fit.h"
#include "fit/read/Reader.h"
#include "tests/reading.h"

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

// A file of Circle_Text(N) in the temporary folder, removed at exit; the
// page cache holds it once it has been read.
std::string Circle_File(int64_t N) {
  char Path[] = "/tmp/bench_tool_XXXXXX";
  const int File = mkstemp(Path);
  if (File < 0) return "";
  const std::string Text = Circle_Text(N);
  FILE *Stream = fdopen(File, "wb");
  const bool Written = Stream != nullptr &&
                       std::fwrite(Text.data(), 1, Text.size(), Stream) ==
                           Text.size() &&
                       std::fclose(Stream) == 0;
  static std::vector<std::string> Made;
  if (Made.empty())
    (void)std::atexit([] {
      for (const std::string &Name : Made) (void)std::remove(Name.c_str());
    });
  Made.emplace_back(Path);
  return Written ? Made.back() : "";
}

// Reader_Read of a file of range(0) points on range(1) threads.
void BM_Read_File(benchmark::State &State) {
  static std::string Path;
  static int64_t Made_For = -1;
  if (Made_For != State.range(0)) {
    Path = Circle_File(State.range(0));
    Made_For = State.range(0);
  }
  T_Reader_Options Options;
  Options.Threads = static_cast<unsigned>(State.range(1));
  std::string Error;
  for (auto _ : State) {
    T_Sample Sample;
    if (!Reader_Read(Path, "bench", Options, &Sample, &Error))
      State.SkipWithError(Error.c_str());
    benchmark::DoNotOptimize(Sample.Points.data());
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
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

// The points of Circle_Text, 30 % of them replaced by points uniform over
// the circle's box: a plain fit of them and the consensus fit that leaves
// them out (--reject), for the ratio of the two.
std::vector<T_Point> Cluttered(int64_t N) {
  T_Sample Sample;
  std::string Error;
  (void)Reader_Parse(Circle_Text(N), "bench", "", &Sample, &Error);
  std::mt19937 Random(777);
  std::uniform_real_distribution<double> X(103.25 - 30, 103.25 + 30);
  std::uniform_real_distribution<double> Y(-47.5 - 30, -47.5 + 30);
  for (std::size_t i = 0; i < Sample.Points.size(); i += 10)
    for (std::size_t k = i; k < i + 3 && k < Sample.Points.size(); k++)
      Sample.Points[k] = {X(Random), Y(Random)};
  return Sample.Points;
}

void BM_Fit_Cluttered(benchmark::State &State) {
  const std::vector<T_Point> Points = Cluttered(State.range(0));
  T_Fit_Options Options;
  Options.Radius = 25.0;
  T_Fit Fit;
  for (auto _ : State) {
    (void)Fit_Circle(Points, Options, &Fit);
    benchmark::DoNotOptimize(Fit.Best.Centre);
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

void BM_Reject(benchmark::State &State) {
  const std::vector<T_Point> Points = Cluttered(State.range(0));
  T_Consensus_Options Options;
  Options.Fit.Radius = 25.0;
  Options.Majority = true;
  std::vector<T_Consensus> Found;
  std::string Error;
  for (auto _ : State) {
    if (Consensus_Fit(Points, Options, &Found, &Error) !=
        Consensus_Status::Found)
      State.SkipWithError(Error.c_str());
    benchmark::DoNotOptimize(Found.front().Fit.Best.Centre);
  }
  State.counters["samples"] = Found.empty() ? 0 : Found.front().Samples;
  State.counters["rounds"] = Found.empty() ? 0 : Found.front().Rounds;
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

BENCHMARK(BM_Fit_Cluttered)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reject)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Read)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Read_File)
    ->ArgsProduct({{1000000, 10000000}, {1, 2, 4, 8, 15}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Fit)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Read_And_Fit)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
