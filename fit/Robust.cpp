#include "fit/Robust.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The fixed-point scale loop: the map from a scale to the next never
// decreases and changes by less each step near its fixed point; a
// relative change below Settled_Change lies far inside any scale's own
// scatter (1 / sqrt(2N) for N points), and Most_Settling_Steps, ten times
// what any set met in testing needed, only guards against a cycle between
// two neighbouring doubles.
constexpr int Most_Settling_Steps = 200;
constexpr double Settled_Change = 1e-9;

// The standard deviation of normal errors within +-3 sigma, in sigmas:
// sqrt(1 - 6 phi(3) / (2 Phi(3) - 1)).
constexpr double Truncated_Sigma = 0.98658;
static_assert(Robust_Band_Factor == 3.0, "Truncated_Sigma is for +-3 sigma");

// A free radius agrees with the radius within this many of its standard
// uncertainties, for many degrees of freedom: a clean shape fails it
// once in 10^5.
constexpr double Radius_Agreement = 4.5;

// Normal noise cut at three scales puts 68.3 / 99.7 of its points within
// one scale; points spread evenly across the band, a third. The length of
// noise of two dimensions (a Rayleigh distance, whose settled scale is
// sqrt(2) sigma / Truncated_Sigma, all but 10^-4 of it within three)
// puts 1 - exp(-(1.43342)^2 / 2) = 64.2 % there; spread evenly through
// the tube of the band, a ninth. Inliers are taken for clutter when fewer
// lie within one scale than Evenness standard deviations of their count
// below what noise puts there (which it does once in 700 shapes).
constexpr double Within_One_Scale[2] = {0.6827 / 0.9973, 0.6420};
constexpr double Evenness = 3.0;

}  // namespace

double Robust_Log_Tail(double n, double k, double p) {
  if (!(n > 0) || k <= n * p || p >= 1.0) return 0.0;
  if (!(p > 0)) return -std::numeric_limits<double>::infinity();
  const double q = k / n;
  double Divergence = q * std::log(q / p);
  if (q < 1.0) Divergence += (1 - q) * std::log((1 - q) / (1 - p));
  return -n * Divergence;
}

// The map never decreases, so from above it stops at the largest scale
// that holds, that of the shape's noise; every point within the band
// counts, so a few that lie closer by chance make no scale of their own.
// Starting at the band where the points stand out most from the density
// about them, clutter within the band cannot carry it upwards.
namespace {

// The digits of a radix sort of 64 bits: six of 11 bits, counts that stay
// in the first level of the cache.
constexpr int Digit_Bits = 11;
constexpr int Digits = (64 + Digit_Bits - 1) / Digit_Bits;
constexpr std::size_t Buckets = std::size_t{1} << Digit_Bits;
// Fewer magnitudes than this are sorted by comparison, which costs less.
constexpr std::size_t Radix_From = 1024;

uint64_t Bits_Of(double Value) {
  uint64_t U = 0;
  std::memcpy(&U, &Value, sizeof U);
  return U;
}

std::size_t Digit_Of(uint64_t Key, int d) {
  return static_cast<std::size_t>(Key >> (d * Digit_Bits)) & (Buckets - 1);
}

}  // namespace

void Robust_Sort_Magnitudes(std::vector<double> *E) {
  const std::size_t N = E->size();
  const bool Plain = std::all_of(E->begin(), E->end(), [](double e) {
    return (Bits_Of(e) >> 63) == 0 && !std::isnan(e);
  });
  if (N < Radix_From || !Plain) {
    std::sort(E->begin(), E->end());
    return;
  }
  std::vector<uint64_t> Keys(N);
  std::vector<uint64_t> Other(N);
  std::vector<std::size_t> Count(Digits * Buckets, 0);
  for (std::size_t i = 0; i < N; i++) {
    Keys[i] = Bits_Of((*E)[i]);
    for (int d = 0; d < Digits; d++) Count[d * Buckets + Digit_Of(Keys[i], d)]++;
  }
  for (int d = 0; d < Digits; d++) {
    std::size_t *C = &Count[d * Buckets];
    // A digit the same in every key orders nothing.
    if (C[Digit_Of(Keys[0], d)] == N) continue;
    std::size_t Start = 0;
    for (std::size_t b = 0; b < Buckets; b++) {
      const std::size_t Held = C[b];
      C[b] = Start;
      Start += Held;
    }
    for (std::size_t i = 0; i < N; i++) Other[C[Digit_Of(Keys[i], d)]++] = Keys[i];
    Keys.swap(Other);
  }
  for (std::size_t i = 0; i < N; i++) std::memcpy(&(*E)[i], &Keys[i], sizeof Keys[i]);
}

double Robust_Settled_Scale(const std::vector<double> &E, double Sigma,
                            double Floor, std::size_t Spent) {
  std::vector<double> Squares(E.size() + 1, 0.0);  // of E[0 .. i - 1]
  for (std::size_t i = 0; i < E.size(); i++)
    Squares[i + 1] = Squares[i] + E[i] * E[i];
  const double From = Sigma;
  for (int i = 0; i < Most_Settling_Steps; i++) {
    const auto In = static_cast<std::size_t>(
        std::upper_bound(E.begin(), E.end(), Robust_Band_Factor * Sigma) -
        E.begin());
    if (In == 0) break;
    // The deviations are about a shape the same points placed (through a
    // few of them, or fitted to them all): on a hole of ten points the two
    // degrees of freedom its centre spent make the scale a tenth too small.
    const double Freedoms = static_cast<double>(In > Spent ? In - Spent : In);
    const double Next = std::min(
        From, std::max(std::sqrt(Squares[In] / Freedoms) / Truncated_Sigma,
                       Floor));
    const bool Still = std::fabs(Next - Sigma) <= Settled_Change * Sigma;
    Sigma = Next;
    if (Still) break;
  }
  return Sigma;
}

// Cornish-Fisher to the third order, within a few per cent from three
// degrees of freedom on.
double Robust_Agreement(double Freedoms) {
  const double z = Radius_Agreement;
  const double z2 = z * z;
  const double v = Freedoms;
  return z + z * (z2 + 1) / (4 * v) +
         z * (5 * z2 * z2 + 16 * z2 + 3) / (96 * v * v) +
         z * (3 * z2 * z2 * z2 + 19 * z2 * z2 + 17 * z2 - 15) /
             (384 * v * v * v);
}

bool Robust_Evenly_Spread(double Close, double Count, int Dimensions) {
  const double p = Within_One_Scale[Dimensions == 2 ? 1 : 0];
  return Close < Count * p - Evenness * std::sqrt(Count * p * (1 - p));
}
