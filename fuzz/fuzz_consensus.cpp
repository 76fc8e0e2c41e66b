// The consensus fit with up to 160 points of any bits, any radius, band,
// seed, minimum and count of circles: it finds circles or says why not in
// one printable line; each circle holds at least the minimum of points,
// in ascending order, none taken twice, all within its band (the one
// given, when one was), its suspects among them; the same points
// reversed give the same circles, bit for bit.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fit/circle/Consensus.h"
#include "fit/circle/Statistics.h"
#include "fuzz_support.h"

namespace {

double Positive(Reader *In, bool Raw) {
  const double Value = std::fabs(static_cast<double>(In->Number(Raw)));
  return std::isfinite(Value) ? Value : 0.0;
}

void Check(const std::vector<T_Point> &Points, const T_Consensus_Options &O,
           Consensus_Status Status, const std::vector<T_Consensus> &Circles,
           const std::string &Error) {
  REQUIRE((Status == Consensus_Status::Found) == !Circles.empty());
  if (Circles.empty()) REQUIRE(One_Printable_Line(Error));
  if (O.Circles > 0)
    REQUIRE(Circles.size() <= static_cast<std::size_t>(O.Circles));
  std::vector<char> Taken(Points.size(), 0);
  const auto Least = static_cast<std::size_t>(std::max(O.Min_Points, 3));
  for (const T_Consensus &K : Circles) {
    REQUIRE(K.Inliers.size() >= Least);
    REQUIRE(std::is_sorted(K.Inliers.begin(), K.Inliers.end()));
    REQUIRE(std::isfinite(K.Band) && K.Band > 0);
    if (O.Band > 0) REQUIRE(K.Band == O.Band && K.Scale == 0.0);
    for (std::size_t i : K.Inliers) {
      REQUIRE(i < Points.size());
      REQUIRE(Taken[i] == 0);
      Taken[i] = 1;
      REQUIRE(std::fabs(Statistics_Deviation(Points[i], K.Fit.Best.Centre,
                                             O.Fit.Radius)) <= K.Band);
    }
    for (std::size_t i : K.Suspects.Indices)
      REQUIRE(std::binary_search(K.Inliers.begin(), K.Inliers.end(), i));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, std::size_t Size) {
  if (Size < 8) return 0;
  Reader In{Data, Size};
  const uint8_t Head = In.Byte();
  const bool Raw = (Head & 1) != 0;
  T_Consensus_Options O;
  O.Circles = (Head >> 1) % 4;  // 0: all there are
  O.Min_Points = 3 + (Head >> 3) % 6;
  O.Majority = O.Circles == 1;
  O.Seed = In.Word();
  O.Fit.Radius = Positive(&In, Raw);
  if (!(O.Fit.Radius > 0)) return 0;
  if ((In.Byte() & 3) == 0) O.Band = Positive(&In, Raw);
  const int N = In.Byte() % 161;
  std::vector<T_Point> Points;
  for (int i = 0; i < N && !In.Empty(); i++) {
    const double X = In.Number(Raw);
    const double Y = In.Number(Raw);
    if (std::isfinite(X) && std::isfinite(Y)) Points.push_back({X, Y});
  }
  std::vector<T_Consensus> Circles;
  std::string Error;
  std::vector<T_Consensus_Rejected> Rejected;
  const Consensus_Status Status =
      Consensus_Fit(Points, O, &Circles, &Error, &Rejected);
  Check(Points, O, Status, Circles, Error);
  // What was set aside has a reason, a band and its points, and is no
  // circle found.
  for (const T_Consensus_Rejected &R : Rejected) {
    REQUIRE(R.Reason != Consensus_Reason::None && !R.Why.empty());
    REQUIRE(R.Band > 0 && R.Points <= Points.size() && R.Tries >= 1);
    for (const T_Consensus &K : Circles)
      REQUIRE(std::hypot(R.Centre.X - K.Fit.Best.Centre.X,
                         R.Centre.Y - K.Fit.Best.Centre.Y) >
              std::max(R.Band, K.Band));
  }

  // The order of the points plays no part.
  std::vector<T_Point> Reversed(Points.rbegin(), Points.rend());
  std::vector<T_Consensus> Again;
  std::string Again_Error;
  std::vector<T_Consensus_Rejected> Again_Rejected;
  REQUIRE(Consensus_Fit(Reversed, O, &Again, &Again_Error, &Again_Rejected) ==
          Status);
  REQUIRE(Again_Rejected.size() == Rejected.size());
  REQUIRE(Again.size() == Circles.size());
  for (std::size_t k = 0; k < Circles.size(); k++) {
    REQUIRE(Again[k].Fit.Best.Centre.X == Circles[k].Fit.Best.Centre.X);
    REQUIRE(Again[k].Fit.Best.Centre.Y == Circles[k].Fit.Best.Centre.Y);
    REQUIRE(Again[k].Inliers.size() == Circles[k].Inliers.size());
  }
  return 0;
}
