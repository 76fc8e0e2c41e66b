// A sphere of known radius fitted to 10^3 to 10^6 points of a noisy full
// sphere, beside the circle of known radius fitted to as many points of a
// noisy full circle; a circle in space and a cylinder, for scale, and
// failing on the sphere's points; and the sphere's consensus fit among as
// many points of clutter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fit/circle/Fit.h"
#include "fit/space/Circle3.h"
#include "fit/space/Consensus3.h"
#include "fit/space/Cylinder.h"
#include "fit/space/Sphere.h"

namespace {

constexpr double Pi = 3.141592653589793;

std::vector<T_Point> Circle_Points(int64_t N) {
  std::mt19937 Random(12345);
  std::uniform_real_distribution<double> Angle(0.0, 2 * Pi);
  std::normal_distribution<double> Noise(0.0, 0.01);
  std::vector<T_Point> P;
  for (int64_t i = 0; i < N; i++) {
    const double a = Angle(Random);
    const double r = 25.0 + Noise(Random);
    P.push_back({103.25 + r * std::cos(a), -47.5 + r * std::sin(a)});
  }
  return P;
}

// Uniform on the sphere (or on a cylinder Length long when Length > 0),
// radius 25 with noise 0.01.
std::vector<T_Point3> Space_Points(int64_t N, double Length) {
  std::mt19937 Random(12345);
  std::uniform_real_distribution<double> Uniform(-1.0, 1.0);
  std::normal_distribution<double> Noise(0.0, 0.01);
  std::vector<T_Point3> P;
  for (int64_t i = 0; i < N; i++) {
    const double z = Uniform(Random);
    const double a = Pi * Uniform(Random);
    const double s = Length > 0 ? 1.0 : std::sqrt(1 - z * z);
    const double r = 25.0 + Noise(Random);
    P.push_back({103.25 + r * s * std::cos(a), -47.5 + r * s * std::sin(a),
                 12.0 + (Length > 0 ? Length * z : r * z)});
  }
  return P;
}

void BM_Circle(benchmark::State &State) {
  const std::vector<T_Point> P = Circle_Points(State.range(0));
  T_Fit_Options Options;
  Options.Radius = 25.0;
  T_Fit Fit;
  for (auto _ : State) {
    if (Fit_Circle(P, Options, &Fit) != Fit_Status::Fitted)
      State.SkipWithError(Fit.Error.c_str());
    benchmark::DoNotOptimize(Fit.Best.Centre);
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

using Space_Fit = Space_Status (*)(const std::vector<T_Point3> &,
                                   const T_Space_Options &, T_Space_Fit *);

// Fit_Of on P with the radius 25, which must end as Expected: else the
// run is skipped with the fit's error, or with Unexpected when given.
void Time_Space(benchmark::State &State, Space_Fit Fit_Of,
                const std::vector<T_Point3> &P, Space_Status Expected,
                const char *Unexpected = nullptr) {
  T_Space_Options Options;
  Options.Radius = 25.0;
  T_Space_Fit Fit;
  for (auto _ : State) {
    if (Fit_Of(P, Options, &Fit) != Expected)
      State.SkipWithError(Unexpected != nullptr ? Unexpected
                                                : Fit.Error.c_str());
    benchmark::DoNotOptimize(Fit.Best.Shape);
  }
  State.counters["passes"] = Fit.Best.Steps;
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

void BM_Sphere(benchmark::State &State) {
  Time_Space(State, Sphere_Fit, Space_Points(State.range(0), 0.0),
             Space_Status::Fitted);
}

void BM_Cylinder(benchmark::State &State) {
  Time_Space(State, Cylinder_Fit, Space_Points(State.range(0), 100.0),
             Space_Status::Fitted);
}

// A full circle tilted in space.
void BM_Circle3(benchmark::State &State) {
  const std::vector<T_Point> Flat = Circle_Points(State.range(0));
  std::vector<T_Point3> P;
  for (T_Point Q : Flat) P.push_back({Q.X, 0.6 * Q.Y, 0.8 * Q.Y});
  Time_Space(State, Circle3_Fit, P, Space_Status::Fitted);
}

// A circle in space and a cylinder of the sphere's radius on the sphere's
// points: no such shape fits, and the refinement stops once it could not
// end in time.
void Fail_On_Sphere(benchmark::State &State, Space_Fit Fit_Of) {
  Time_Space(State, Fit_Of, Space_Points(State.range(0), 0.0),
             Space_Status::Not_Converged, "a shape fitted a sphere's points");
}

void BM_Circle3_On_Sphere(benchmark::State &State) {
  Fail_On_Sphere(State, Circle3_Fit);
}

void BM_Cylinder_On_Sphere(benchmark::State &State) {
  Fail_On_Sphere(State, Cylinder_Fit);
}

// The consensus fit (--reject) of a sphere, half of the points on it, half
// spread through the cube of four radii about it.
void BM_Sphere_Reject(benchmark::State &State) {
  std::vector<T_Point3> P = Space_Points(State.range(0) / 2, 0.0);
  std::mt19937 Random(6789);
  std::uniform_real_distribution<double> Across(-50.0, 50.0);
  while (static_cast<int64_t>(P.size()) < State.range(0))
    P.push_back({103.25 + Across(Random), -47.5 + Across(Random),
                 12.0 + Across(Random)});
  T_Consensus3_Options Options;
  Options.Fit.Radius = 25.0;
  T_Consensus3 Found;
  std::string Error;
  for (auto _ : State) {
    if (Consensus3_Fit(Space_Kind::Sphere, P, Options, &Found, &Error) !=
        Space_Status::Fitted)
      State.SkipWithError(Error.c_str());
    benchmark::DoNotOptimize(Found.Fit.Best.Shape);
  }
  State.counters["samples"] = Found.Samples;
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

}  // namespace

BENCHMARK(BM_Circle)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sphere)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Circle3)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cylinder)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Circle3_On_Sphere)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cylinder_On_Sphere)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sphere_Reject)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
