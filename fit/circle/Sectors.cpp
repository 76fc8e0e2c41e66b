#include "fit/circle/Sectors.h"

#include <algorithm>
#include <array>

namespace {

constexpr double Pi = 3.14159265358979323846;

// How near a bound's pseudo-angle a direction's must lie for its sector to
// be atan2's to decide. Either pseudo-angle is within a few units in the
// last place of 2 of its exact value, and a pseudo-angle grows no faster
// than the angle; atan2 and the sector's arithmetic are within 10^-14 of
// the exact angle: a thousand times further, every direction not as near
// is on the side of the bound that atan2 puts it.
constexpr double Near_Bound = 1e-11;

// The pseudo-angles of the sectors' bounds, from -pi to pi.
using T_Bounds = std::array<double, Sector_Count + 1>;

T_Bounds Bounds_Of_Sectors() {
  T_Bounds B{};
  for (int k = 0; k <= Sector_Count; k++) {
    const double Angle = -Pi + 2 * Pi * k / Sector_Count;
    B[static_cast<std::size_t>(k)] = Pseudo_Angle(std::cos(Angle), std::sin(Angle));
  }
  // The cut, whose sine is not quite 0, at the ends of the pseudo-angles.
  B.front() = -2.0;
  B.back() = 2.0;
  return B;
}

const T_Bounds Bounds = Bounds_Of_Sectors();

}  // namespace

int Sector_Of_Angle(double Angle) {
  return std::min(Sector_Count - 1,
                  std::max(0, static_cast<int>((Angle + Pi) / (2 * Pi) *
                                               Sector_Count)));
}

int Sector_Of_Direction(double X, double Y) {
  const double p = Pseudo_Angle(X, Y);
  // A pseudo-angle stays within a sector of the angle's own share of the
  // turn: a step either way from that share finds its sector. The steps
  // are taken as sums of comparisons, which no branch mispredicts.
  int k = static_cast<int>((p + 2) / 4 * Sector_Count);
  k = std::min(Sector_Count - 1, std::max(0, k));
  const auto At = [](int j) { return Bounds[static_cast<std::size_t>(j)]; };
  k += static_cast<int>(k < Sector_Count - 1 && p >= At(k + 1));
  k -= static_cast<int>(k > 0 && p < At(k));
  if (p - At(k) >= Near_Bound && At(k + 1) - p >= Near_Bound) return k;
  return Sector_Of_Angle(std::atan2(Y, X));
}
