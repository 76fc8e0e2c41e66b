// Arcfit_2_Points with any bits: codes, untouched outputs, symmetry; -2
// exactly when no circle of the radius passes through both points, up to
// rounding; centres that lie at the radius from both points, and that are
// not finite only where the exact centre is beyond single precision.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include <arcfit/Arcfit.h>
#include "fuzz_support.h"

namespace {

constexpr double Unit = 0x1p-24;        // relative rounding to float
constexpr double Subnormal = 0x1p-149;  // absolute rounding near zero
// The least magnitude that rounds to an infinite float.
constexpr long double Overflow = 0x1p128L - 0x1p103L;

bool Finite(T_Point2D P) { return std::isfinite(P.X) && std::isfinite(P.Y); }

// Equal values: a centre coordinate that comes out as 0 may carry either
// sign, since x - y is +0 for equal x and y in both orders.
bool SamePoint(T_Point2D A, T_Point2D B) {
  return Equal(A.X, B.X) && Equal(A.Y, B.Y);
}

bool Identical(T_Point2D A, T_Point2D B) {
  return Bits(A.X) == Bits(B.X) && Bits(A.Y) == Bits(B.Y);
}

// The exact construction, in long double: half the chord, the distance L
// of the centres from the midpoint, and the centres, Pc1 left of P1 -> P2.
struct Exact {
  long double Half;
  long double L;
  long double X[2];
  long double Y[2];
};

Exact Construct(T_Point2D P1, T_Point2D P2, float Radius) {
  const long double Vx = static_cast<long double>(P1.X) - P2.X;
  const long double Vy = static_cast<long double>(P1.Y) - P2.Y;
  const long double Chord = std::sqrt(Vx * Vx + Vy * Vy);
  const long double R = std::fabs(static_cast<long double>(Radius));
  Exact E{};
  E.Half = Chord / 2;
  E.L = std::sqrt(std::fmax(R * R - E.Half * E.Half, 0.0L));
  const long double Mx = (static_cast<long double>(P1.X) + P2.X) / 2;
  const long double My = (static_cast<long double>(P1.Y) + P2.Y) / 2;
  for (int k = 0; k < 2; k++) {
    const long double Sign = k == 0 ? 1 : -1;
    E.X[k] = Mx + Sign * Vy * E.L / Chord;
    E.Y[k] = My - Sign * Vx * E.L / Chord;
  }
  return E;
}

// How far a computed centre may lie from the exact one: the midpoint and
// the centre, half a unit of each coordinate; the chord vector and its
// length, 2.5 units of the normal's direction, times L (more when the
// length is subnormal); L^2 and L, 2 units of R along the radius.
double Displacement(T_Point2D P1, T_Point2D P2, float Radius, double Centre) {
  const double R = std::fabs(static_cast<double>(Radius));
  const double Vx = static_cast<double>(P1.X) - static_cast<double>(P2.X);
  const double Vy = static_cast<double>(P1.Y) - static_cast<double>(P2.Y);
  const double Chord = std::sqrt(Vx * Vx + Vy * Vy);
  const double Mx = (static_cast<double>(P1.X) + static_cast<double>(P2.X)) / 2;
  const double My = (static_cast<double>(P1.Y) + static_cast<double>(P2.Y)) / 2;
  const double L = std::sqrt(std::fmax(R * R - Chord * Chord / 4, 0.0));
  const double Mid = std::fmax(std::fabs(Mx), std::fabs(My));
  return 1.1 * Unit * (2 * R + 3 * L + 2 * Mid + 2 * Centre) + 4 * Subnormal +
         L * Subnormal / Chord;
}

// |C - P| against |R|, on squares so that an underflowing L^2 is bounded
// too.
void Check_Radius(T_Point2D P1, T_Point2D P2, float Radius, T_Point2D C) {
  const double R = std::fabs(static_cast<double>(Radius));
  const double Centre = std::fmax(std::fabs(static_cast<double>(C.X)),
                                  std::fabs(static_cast<double>(C.Y)));
  const double Linear = Displacement(P1, P2, Radius, Centre);
  const double Bound = (2 * R + Linear) * Linear + 2 * Subnormal;
  if (!std::isfinite(Bound)) return;
  for (T_Point2D P : {P1, P2}) {
    const double dx = static_cast<double>(C.X) - static_cast<double>(P.X);
    const double dy = static_cast<double>(C.Y) - static_cast<double>(P.Y);
    REQUIRE(std::fabs(dx * dx + dy * dy - R * R) <= Bound);
  }
}

// A coordinate that is not finite is infinite, and the exact one lies at
// or beyond the float range, give or take the displacement above.
void Check_Range(T_Point2D P1, T_Point2D P2, float Radius, float Computed,
                 long double Exact_Value) {
  if (std::isfinite(Computed)) return;
  REQUIRE(std::isinf(Computed));
  const long double Magnitude = std::fabs(Exact_Value);
  const long double Slack =
      Displacement(P1, P2, Radius, static_cast<double>(Magnitude));
  REQUIRE(Magnitude + Slack >= Overflow);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, std::size_t Size) {
  Reader In{Data, Size};
  const bool Raw = (In.Byte() & 1) != 0;
  const T_Point2D P1{In.Number(Raw), In.Number(Raw)};
  const T_Point2D P2{In.Number(Raw), In.Number(Raw)};
  const float Radius = In.Number(Raw);
  const T_Point2D Mark{In.Float(), In.Float()};

  T_Point2D Pc1 = Mark;
  T_Point2D Pc2 = Mark;
  const int8_t Code = Arcfit_2_Points(P1, P2, Radius, &Pc1, &Pc2);
  REQUIRE(Code == 0 || Code == -1 || Code == -2);
  REQUIRE((Code == -1) == (P1.X == P2.X && P1.Y == P2.Y));
  if (Code != 0) {
    REQUIRE(Identical(Pc1, Mark) && Identical(Pc2, Mark));
  }

  // Swapping the points swaps the centres exactly.
  T_Point2D Qc1 = Mark;
  T_Point2D Qc2 = Mark;
  REQUIRE(Arcfit_2_Points(P2, P1, Radius, &Qc1, &Qc2) == Code);
  REQUIRE(SamePoint(Qc1, Pc2) && SamePoint(Qc2, Pc1));

  // One output for both ends up holding the second centre.
  T_Point2D Both = Mark;
  REQUIRE(Arcfit_2_Points(P1, P2, Radius, &Both, &Both) == Code);
  REQUIRE(SamePoint(Both, Pc2));

  // -2 only for a radius shorter than half the chord, and 0 only for one
  // at least as long, each up to the rounding of the chord's length to
  // single precision and of R^2 - (chord / 2)^2. Any input may take part:
  // an infinite chord is longer than any finite radius, and a NaN makes
  // neither comparison true.
  const Exact E = Construct(P1, P2, Radius);
  const long double R = std::fabs(static_cast<long double>(Radius));
  if (Code == -2) REQUIRE(!(R > E.Half * (1 + 4 * Unit) + Subnormal));
  const bool Inputs_Finite = Finite(P1) && Finite(P2) && std::isfinite(Radius);
  if (Code != 0 || !Inputs_Finite) return 0;
  REQUIRE(!(R * R < E.Half * E.Half * (1 - 8 * Unit) - 4 * Subnormal));
  const T_Point2D Centres[2] = {Pc1, Pc2};
  for (int k = 0; k < 2; k++) {
    if (Finite(Centres[k])) Check_Radius(P1, P2, Radius, Centres[k]);
    Check_Range(P1, P2, Radius, Centres[k].X, E.X[k]);
    Check_Range(P1, P2, Radius, Centres[k].Y, E.Y[k]);
  }
  return 0;
}
