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

T_Bounds Bounds_Of_Sectors() noexcept {
  T_Bounds B{};
  for (std::size_t k = 0; k < B.size(); k++) {
    const double Angle = -Pi + 2 * Pi * static_cast<double>(k) / Sector_Count;
    B[k] = Pseudo_Angle(std::cos(Angle), std::sin(Angle));
  }
  // The cut, whose sine is not quite 0, at the ends of the pseudo-angles.
  B.front() = -2.0;
  B.back() = 2.0;
  return B;
}

const T_Bounds Bounds = Bounds_Of_Sectors();

// The pseudo-angles from -2 to 2 in equal cells, each narrower than any
// sector (whose pseudo-angles span at least half its angle), so that a
// cell meets at most one bound: the sector where each begins. A
// direction's sector is its cell's or the next, one comparison that a
// branch seldom mispredicts.
constexpr std::size_t Cells = 1024;
using T_Cells = std::array<int, Cells>;

T_Cells Sectors_Of_Cells() noexcept {
  T_Cells First{};
  int k = 0;
  for (std::size_t c = 0; c < Cells; c++) {
    const double Low = -2.0 + 4.0 * static_cast<double>(c) / Cells;
    while (k < Sector_Count - 1 && Bounds[static_cast<std::size_t>(k) + 1] <= Low) k++;
    First[c] = k;
  }
  return First;
}

const T_Cells First_In_Cell = Sectors_Of_Cells();

}  // namespace

int Sector_Of_Angle(double Angle) {
  return std::min(Sector_Count - 1,
                  std::max(0, static_cast<int>((Angle + Pi) / (2 * Pi) *
                                               Sector_Count)));
}

int Sector_Of_Direction(double X, double Y) {
  const double p = Pseudo_Angle(X, Y);
  // (0, 0) and the cut, where the sign of a zero decides: atan2's to say.
  if (!(std::fabs(p) < 2)) return Sector_Of_Angle(std::atan2(Y, X));
  const auto Cell = std::min(
      static_cast<std::size_t>((p + 2) * (static_cast<double>(Cells) / 4)),
      Cells - 1);
  const int First = First_In_Cell[Cell];
  const auto At = [](int j) { return Bounds[static_cast<std::size_t>(j)]; };
  const int k = First + static_cast<int>(p >= At(First + 1));
  if (p - At(k) >= Near_Bound && At(k + 1) - p >= Near_Bound) return k;
  return Sector_Of_Angle(std::atan2(Y, X));
}
