// Both refinement steps, Arcfit_N_Points and Arcfit_N_Points_Geometric,
// with 0 to 64 points of any bits, any radius and centre: either the centre
// moves by exactly the returned length, or it stays and the result is NaN;
// a point on the centre leaves the orthogonal step undetermined. The steps
// without storage give the very same bits as these.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <arcfit/Arcfit.h>
#include "fuzz_support.h"

namespace {

using Step_Function = float (*)(const T_Point2D *, int32_t, float, T_Point2D *);

void Check(Step_Function Refine_Once, const std::vector<T_Point2D> &P, float R,
           T_Point2D Start) {
  const auto N = static_cast<int32_t>(P.size());
  T_Point2D Pc = Start;
  const float Length = Refine_Once(P.data(), N, R, &Pc);
  const bool Kept = Bits(Pc.X) == Bits(Start.X) && Bits(Pc.Y) == Bits(Start.Y);
  const float Moved = Distance_2_Points(Pc, Start);
  if (Bits(Length) != Bits(Moved)) {
    REQUIRE(Kept);
    REQUIRE(std::isnan(Length));
  }
  if (N < 1) REQUIRE(Kept && std::isnan(Length));

  // The same input gives the same step, bit for bit.
  T_Point2D Again = Start;
  const float Repeated = Refine_Once(P.data(), N, R, &Again);
  REQUIRE(Bits(Repeated) == Bits(Length));
  REQUIRE(Bits(Again.X) == Bits(Pc.X) && Bits(Again.Y) == Bits(Pc.Y));
}

void Same_Bits(Step_Function Reference, Step_Function Fused,
               const std::vector<T_Point2D> &P, float R, T_Point2D Start) {
  const auto N = static_cast<int32_t>(P.size());
  T_Point2D Expected = Start;
  T_Point2D Actual = Start;
  const float Length = Reference(P.data(), N, R, &Expected);
  REQUIRE(Bits(Fused(P.data(), N, R, &Actual)) == Bits(Length));
  REQUIRE(Bits(Actual.X) == Bits(Expected.X) &&
          Bits(Actual.Y) == Bits(Expected.Y));
}

bool On_Centre(const std::vector<T_Point2D> &P, T_Point2D C) {
  for (T_Point2D Point : P)
    if (Point.X == C.X && Point.Y == C.Y) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, std::size_t Size) {
  Reader In{Data, Size};
  const uint8_t Head = In.Byte();
  const int32_t N = Head % 65;
  const bool Raw = Head >= 128;
  const float R = In.Number(Raw);
  const T_Point2D Start{In.Number(Raw), In.Number(Raw)};
  std::vector<T_Point2D> P(static_cast<std::size_t>(N));
  for (T_Point2D &Point : P) Point = {In.Number(Raw), In.Number(Raw)};

  Check(Arcfit_N_Points, P, R, Start);
  Check(Arcfit_N_Points_Geometric, P, R, Start);
  Same_Bits(Arcfit_N_Points, Arcfit_N_Points_Fused, P, R, Start);
  Same_Bits(Arcfit_N_Points_Geometric, Arcfit_N_Points_Geometric_Fused, P, R,
            Start);
  if (On_Centre(P, Start)) {
    T_Point2D Pc = Start;
    REQUIRE(std::isnan(Arcfit_N_Points_Geometric(P.data(), N, R, &Pc)));
    REQUIRE(Bits(Pc.X) == Bits(Start.X) && Bits(Pc.Y) == Bits(Start.Y));
  }
  return 0;
}
