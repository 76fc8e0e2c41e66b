// The consensus fits on planted sets: the circle found among clutter,
// the planted outliers named, several circles told apart, the suspect
// points of a plain fit, and the runs repeated exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "circles.h"
#include "fit/circle/Consensus.h"
#include "fit/circle/Fit.h"
#include "fit/circle/Outlying.h"
#include "fit/read/Reader.h"
#include "planted.h"
#include "reading.h"

namespace {

constexpr double R = 10.0;
constexpr double Noise = 0.01;

T_Consensus_Options Options_For(int32_t Circles = 1) {
  T_Consensus_Options O;
  O.Fit.Radius = R;
  O.Circles = Circles;
  return O;
}

struct Case {
  const char *Name;
  std::function<T_Planted(std::mt19937 *)> Make;
};

T_Planted Uniform_Outliers(std::mt19937 *Random, int Inliers, int Outliers) {
  T_Planted Set;
  Plant_Circle(&Set, {3, 4}, R, Inliers, Noise, Random, 0);
  Plant_Uniform(&Set, {3, 4}, 2.6 * R, Outliers, Random);
  Shuffle(&Set, Random);
  return Set;
}

const Case Rejecting[] = {
    {"Clean", [](std::mt19937 *G) { return Uniform_Outliers(G, 1000, 0); }},
    {"TenPercent",
     [](std::mt19937 *G) { return Uniform_Outliers(G, 180, 20); }},
    {"ThirtyPercent",
     [](std::mt19937 *G) { return Uniform_Outliers(G, 140, 60); }},
    {"FiftyPercent",
     [](std::mt19937 *G) { return Uniform_Outliers(G, 100, 100); }},
    {"ALineAcross",
     [](std::mt19937 *G) {
       T_Planted Set;
       Plant_Circle(&Set, {3, 4}, R, 120, Noise, G, 0);
       Plant_Line(&Set, {-9, -4}, {15, 8}, 80);
       Shuffle(&Set, G);
       return Set;
     }},
    {"ACircleOfSevenTenthsCrossing",
     [](std::mt19937 *G) {
       T_Planted Set;
       Plant_Circle(&Set, {3, 4}, R, 120, Noise, G, 0);
       Plant_Circle(&Set, {10, 4}, 0.7 * R, 100, Noise, G, -1);
       Shuffle(&Set, G);
       return Set;
     }},
};

// Whether point i is a planted outlier well off the circle: within a few
// noise widths of it, one cannot be told from an inlier.
bool Far_Off(const T_Planted &Set, std::size_t i) {
  const T_Point C = Set.Centres[0];
  return Set.Owner[i] < 0 &&
         std::fabs(std::hypot(Set.Points[i].X - C.X, Set.Points[i].Y - C.Y) -
                   R) > 6 * Noise;
}

TEST(Consensus, FindsTheCircleAmongClutterAndNamesTheOutliers) {
  for (const Case &K : Rejecting)
    for (uint32_t Seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(K.Name) + ", set " + std::to_string(Seed));
      std::mt19937 Random(Seed);
      const T_Planted Set = K.Make(&Random);
      std::vector<T_Consensus> Found;
      std::string Error;
      T_Consensus_Options O = Options_For();
      O.Majority = true;
      ASSERT_EQ(Consensus_Fit(Set.Points, O, &Found, &Error),
                Consensus_Status::Found)
          << Error;
      ASSERT_EQ(Found.size(), 1u);
      const T_Consensus &C = Found[0];
      // Within three standard uncertainties of the fit of the planted
      // inliers alone.
      const reference::Circle Clean = Reference_Fixed(Planted_On(Set, 0), R);
      const T_Statistics &S = C.Fit.Statistics;
      ASSERT_TRUE(S.Has_Uncertainty);
      EXPECT_LT(std::fabs(C.Fit.Best.Centre.X - Clean.X), 3 * S.U_X);
      EXPECT_LT(std::fabs(C.Fit.Best.Centre.Y - Clean.Y), 3 * S.U_Y);
      std::vector<bool> In(Set.Points.size(), false);
      for (std::size_t i : C.Inliers) In[i] = true;
      std::size_t Inliers = 0, Lost = 0;
      for (std::size_t i = 0; i < Set.Points.size(); i++) {
        if (Far_Off(Set, i)) {
          EXPECT_FALSE(In[i]) << "point " << i;
        }
        if (Set.Owner[i] != 0) continue;
        Inliers++;
        if (!In[i]) Lost++;
      }
      EXPECT_LE(Lost, std::max<std::size_t>(1, Inliers / 100))
          << "of " << Inliers;
      EXPECT_TRUE(C.Settled);
      // The scale is the noise's, and the band holds nearly every point
      // the noise puts about the circle.
      EXPECT_NEAR(C.Scale, Noise, 0.25 * Noise);
      EXPECT_GT(C.Band, 2.5 * Noise);
      EXPECT_LT(C.Band, 4 * Noise);
    }
}

// Three circles of one radius: apart, touching at one point, and
// overlapping so that many points of one lie near another.
const Case Several[] = {
    {"Apart",
     [](std::mt19937 *G) {
       T_Planted Set;
       Plant_Circle(&Set, {0, 0}, R, 60, Noise, G, 0);
       Plant_Circle(&Set, {25, 0}, R, 60, Noise, G, 1);
       Plant_Circle(&Set, {12, 22}, R, 60, Noise, G, 2);
       Shuffle(&Set, G);
       return Set;
     }},
    {"TouchingAtAPoint",
     [](std::mt19937 *G) {
       T_Planted Set;
       Plant_Circle(&Set, {0, 0}, R, 60, Noise, G, 0);
       Plant_Circle(&Set, {2 * R, 0}, R, 60, Noise, G, 1);
       Plant_Circle(&Set, {R, -std::sqrt(3.0) * R}, R, 60, Noise, G, 2);
       Set.Points.push_back({R, 0});  // on the first two
       Set.Owner.push_back(0);
       Shuffle(&Set, G);
       return Set;
     }},
    {"OverlappingWithClutter",
     [](std::mt19937 *G) {
       T_Planted Set;
       Plant_Circle(&Set, {0, 0}, R, 80, Noise, G, 0);
       Plant_Circle(&Set, {R, 0}, R, 80, Noise, G, 1);
       Plant_Circle(&Set, {0.5 * R, 0.8 * R}, R, 80, Noise, G, 2);
       Plant_Uniform(&Set, {0.5 * R, 0.3 * R}, 3 * R, 40, G);
       Shuffle(&Set, G);
       return Set;
     }},
};

TEST(Consensus, AllCirclesFindsExactlyThePlantedOnes) {
  for (const Case &K : Several)
    for (uint32_t Seed : {1u, 2u}) {
      SCOPED_TRACE(std::string(K.Name) + ", set " + std::to_string(Seed));
      std::mt19937 Random(Seed);
      const T_Planted Set = K.Make(&Random);
      std::vector<T_Consensus> Found;
      std::string Error;
      ASSERT_EQ(Consensus_Fit(Set.Points, Options_For(0), &Found, &Error),
                Consensus_Status::Found)
          << Error;
      ASSERT_EQ(Found.size(), 3u);
      std::vector<bool> Matched(3, false);
      for (const T_Consensus &C : Found) {
        const T_Point P = C.Fit.Best.Centre;
        int Nearest = 0;
        for (int k = 1; k < 3; k++)
          if (std::hypot(P.X - Set.Centres[k].X, P.Y - Set.Centres[k].Y) <
              std::hypot(P.X - Set.Centres[Nearest].X,
                         P.Y - Set.Centres[Nearest].Y))
            Nearest = k;
        EXPECT_FALSE(Matched[Nearest]) << "circle " << Nearest << " twice";
        Matched[Nearest] = true;
        // A point on two circles goes to the first found, so the clean fit
        // is of the points this circle took that were planted on it.
        std::vector<T_Point> Own;
        for (std::size_t i : C.Inliers)
          if (Set.Owner[i] == Nearest) Own.push_back(Set.Points[i]);
        EXPECT_GE(Own.size() + 3, Planted_On(Set, Nearest).size() * 9 / 10);
        const reference::Circle Clean = Reference_Fixed(Own, R);
        const T_Statistics &S = C.Fit.Statistics;
        EXPECT_LT(std::fabs(P.X - Clean.X), 3 * S.U_X + 1e-9);
        EXPECT_LT(std::fabs(P.Y - Clean.Y), 3 * S.U_Y + 1e-9);
      }
    }
}

TEST(Consensus, CirclesStopsAtTheCountAskedForAndAtTooFewInliers) {
  std::mt19937 Random(4);
  const T_Planted Set = Several[0].Make(&Random);
  std::vector<T_Consensus> Found;
  std::string Error;
  ASSERT_EQ(Consensus_Fit(Set.Points, Options_For(2), &Found, &Error),
            Consensus_Status::Found);
  EXPECT_EQ(Found.size(), 2u);
  // No circle of 60 points reaches 61.
  T_Consensus_Options Many = Options_For(0);
  Many.Min_Points = 61;
  EXPECT_EQ(Consensus_Fit(Set.Points, Many, &Found, &Error),
            Consensus_Status::None);
  EXPECT_TRUE(Found.empty());
  // The message gives the best candidate's inliers and band, and why.
  EXPECT_EQ(Error.rfind("no circle of radius 10 with at least 61 points "
                        "among the 180 points: the best candidate, at ",
                        0),
            0u)
      << Error;
  // Its 60 points, or all but one at the edge of its noise.
  EXPECT_TRUE(Error.find(", holds 60 points within 0.0") != std::string::npos ||
              Error.find(", holds 59 points within 0.0") != std::string::npos)
      << Error;
  EXPECT_NE(Error.find(" of it, and a circle needs 61"), std::string::npos)
      << Error;
  // Points spread evenly hold no circle.
  T_Planted Clutter;
  Plant_Uniform(&Clutter, {0, 0}, 4 * R, 300, &Random);
  EXPECT_EQ(Consensus_Fit(Clutter.Points, Options_For(0), &Found, &Error),
            Consensus_Status::None);
}

TEST(Consensus, AGivenBandIsKept) {
  std::mt19937 Random(5);
  const T_Planted Set = Uniform_Outliers(&Random, 150, 50);
  T_Consensus_Options O = Options_For();
  O.Band = 0.05;
  std::vector<T_Consensus> Found;
  std::string Error;
  ASSERT_EQ(Consensus_Fit(Set.Points, O, &Found, &Error),
            Consensus_Status::Found);
  EXPECT_EQ(Found[0].Band, 0.05);
  EXPECT_EQ(Found[0].Scale, 0.0);
  for (std::size_t i = 0; i < Set.Points.size(); i++) {
    const bool In =
        std::binary_search(Found[0].Inliers.begin(), Found[0].Inliers.end(), i);
    EXPECT_EQ(In, std::fabs(Statistics_Deviation(Set.Points[i],
                                          Found[0].Fit.Best.Centre, R)) <= 0.05)
        << "point " << i;
  }
}

TEST(Consensus, TheSameSeedRepeatsTheRunAndAnotherFindsTheSameCircle) {
  std::mt19937 Random(6);
  const T_Planted Set = Uniform_Outliers(&Random, 140, 60);
  auto Run = [&Set](uint64_t Seed) {
    T_Consensus_Options O = Options_For();
    O.Seed = Seed;
    std::vector<T_Consensus> Found;
    std::string Error;
    EXPECT_EQ(Consensus_Fit(Set.Points, O, &Found, &Error),
              Consensus_Status::Found);
    return Found.at(0);
  };
  const T_Consensus A = Run(1), B = Run(1), C = Run(987654321);
  EXPECT_EQ(A.Samples, B.Samples);
  EXPECT_EQ(A.Band, B.Band);
  EXPECT_EQ(A.Fit.Best.Centre.X, B.Fit.Best.Centre.X);
  EXPECT_EQ(A.Fit.Best.Centre.Y, B.Fit.Best.Centre.Y);
  // Easy data: the other seed draws other pairs but settles on the same
  // inliers, so the same fit.
  EXPECT_EQ(A.Inliers, C.Inliers);
  EXPECT_NEAR(A.Fit.Best.Centre.X, C.Fit.Best.Centre.X, 1e-4 * Noise);
  EXPECT_NEAR(A.Fit.Best.Centre.Y, C.Fit.Best.Centre.Y, 1e-4 * Noise);
}

TEST(Consensus, TheGeneratorIsSplitmix64) {
  // The first outputs for seed 0, as the generator's authors publish them.
  T_Random G;
  EXPECT_EQ(Random_Next(&G), 0xe220a8397b1dcdafu);
  EXPECT_EQ(Random_Next(&G), 0x6e789e6aa1b965f4u);
  EXPECT_EQ(Random_Next(&G), 0x06c45d188009454fu);
}

/* the faults of a consensus fit on real data, each on a fixture of its own */

// The circles found, and how far each lies from the nearest planted centre.
struct T_Found {
  Consensus_Status Status;
  std::vector<T_Consensus> Circles;
  std::string Error;
  std::vector<T_Consensus_Rejected> Rejected;
};

T_Found Consensus_Of(const std::vector<T_Point> &Points, double Radius,
            int32_t Circles, uint64_t Seed = 1, double Band = 0.0) {
  T_Consensus_Options O;
  O.Fit.Radius = Radius;
  O.Circles = Circles;
  O.Seed = Seed;
  O.Band = Band;
  T_Found F;
  F.Status = Consensus_Fit(Points, O, &F.Circles, &F.Error, &F.Rejected);
  return F;
}

double Nearest(const std::vector<T_Point> &Centres, T_Point P) {
  double Least = INFINITY;
  for (T_Point C : Centres)
    Least = std::min(Least, std::hypot(P.X - C.X, P.Y - C.Y));
  return Least;
}

// Every planted circle found once, within Within of where it was planted,
// and nothing else.
void Expect_Exactly(const T_Found &F, const std::vector<T_Point> &Centres,
                    double Within) {
  ASSERT_EQ(F.Status, Consensus_Status::Found) << F.Error;
  EXPECT_EQ(F.Circles.size(), Centres.size());
  std::vector<int> Hits(Centres.size(), 0);
  for (const T_Consensus &K : F.Circles) {
    const T_Point P = K.Fit.Best.Centre;
    std::size_t k = 0;
    for (std::size_t j = 1; j < Centres.size(); j++)
      if (std::hypot(P.X - Centres[j].X, P.Y - Centres[j].Y) <
          std::hypot(P.X - Centres[k].X, P.Y - Centres[k].Y))
        k = j;
    Hits[k]++;
    EXPECT_LT(Nearest(Centres, P), Within)
        << "a circle at " << P.X << ", " << P.Y << " of "
        << K.Inliers.size() << " points";
  }
  for (std::size_t k = 0; k < Centres.size(); k++)
    EXPECT_EQ(Hits[k], 1) << "planted circle " << k;
}

TEST(ConsensusFaults, ALineAndASmallerCircleDoNotDefeatTheScale) {
  // 50 points on 230 degrees of R = 10, a line of 50 across it, a circle
  // of 40 of radius 7: a scale from all the points was the clutter's.
  for (uint32_t Seed : {1u, 2u, 3u}) {
    std::mt19937 Random(Seed);
    T_Planted Set;
    Plant_Arc(&Set, {0, 0}, 10, 10, 230, 50, 0.001, &Random, 0);
    Plant_Line(&Set, {-14, -3}, {13, 6}, 50);
    Plant_Circle(&Set, {4, 2}, 7, 40, 0.001, &Random, -1);
    Shuffle(&Set, &Random);
    const T_Found F = Consensus_Of(Set.Points, 10, 1, Seed);
    Expect_Exactly(F, Set.Centres, 1e-3);
    if (F.Circles.empty()) continue;
    EXPECT_GE(F.Circles[0].Inliers.size(), 48u);
    EXPECT_LT(F.Circles[0].Band, 0.01);
  }
}

// Rims as an edge detector gives them: points at random angles, a
// fraction of a pixel off the rim.
std::vector<T_Point> Rims(const std::vector<T_Point> &Centres,
                          const std::vector<double> &Radii,
                          const std::vector<double> &Noise, int Each,
                          std::mt19937 *Random) {
  T_Planted Set;
  for (std::size_t k = 0; k < Centres.size(); k++)
    Plant_Circle(&Set, Centres[k], Radii[k], Each, Noise[k], Random, -1);
  Shuffle(&Set, Random);
  return Set.Points;
}

TEST(ConsensusFaults, EachRimHasItsOwnBand) {
  // Four rims of r = 18.5, each as noisy as its edges: a band from the
  // first cut the noisier ones in pieces that were taken for circles.
  std::mt19937 Random(11);
  const std::vector<T_Point> Centres = {{30, 30}, {80, 30}, {30, 80}, {80, 80}};
  const std::vector<T_Point> Points =
      Rims(Centres, {18.5, 18.5, 18.5, 18.5}, {0.1, 0.25, 0.5, 0.7}, 135,
           &Random);
  for (uint64_t Seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(Seed);
    const T_Found F = Consensus_Of(Points, 18.5, 0, Seed);
    Expect_Exactly(F, Centres, 0.3);
    for (const T_Consensus &K : F.Circles) EXPECT_GE(K.Inliers.size(), 128u);
  }
}

TEST(ConsensusFaults, AllCirclesAmongThousandsOfPoints) {
  // Four rims of r = 18.5 among 26 rims of other sizes, 4050 points: a
  // search that scored 2048 points at random missed them all.
  std::mt19937 Random(12);
  std::vector<T_Point> Centres, Others;
  std::vector<double> Radii, Noise;
  for (int k = 0; k < 30; k++) {
    const T_Point C{60.0 * (k % 6), 60.0 * (k / 6)};
    const bool Wanted = k % 7 == 3;
    (Wanted ? Centres : Others).push_back(C);
    Radii.push_back(Wanted ? 18.5 : 10.0 + (k % 5) * 3.0 + (k % 3) * 5.1);
    Noise.push_back(0.3);
  }
  std::vector<T_Point> All;
  for (int k = 0; k < 30; k++) {
    const T_Point C{60.0 * (k % 6), 60.0 * (k / 6)};
    All.push_back(C);
  }
  const std::vector<T_Point> Points = Rims(All, Radii, Noise, 135, &Random);
  ASSERT_EQ(Points.size(), 4050u);
  ASSERT_EQ(Centres.size(), 4u);
  Expect_Exactly(Consensus_Of(Points, 18.5, 0), Centres, 0.3);
}

TEST(ConsensusFaults, NoCircleOfARadiusNoRimHas) {
  // Rims of radii 18.5 to 24.6 and none of 23: arcs of the nearest rims
  // hug a circle of 23 for a while, and their free radius says they are
  // not one; for every seed and order.
  std::mt19937 Random(13);
  std::vector<T_Point> Points =
      Rims({{30, 30}, {90, 30}, {30, 90}, {90, 90}, {150, 60}},
           {18.5, 20.2, 21.7, 24.6, 22.1}, {0.3, 0.3, 0.3, 0.3, 0.3}, 140,
           &Random);
  for (uint64_t Seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(Seed);
    const T_Found F = Consensus_Of(Points, 23, 0, Seed);
    EXPECT_EQ(F.Status, Consensus_Status::None) << F.Circles.size() << " circles";
    // What was tried is listed, once each, and the message counts it.
    ASSERT_FALSE(F.Rejected.empty());
    EXPECT_NE(F.Error.find("; set aside: " + std::to_string(F.Rejected.size()) +
                           " candidates ("),
              std::string::npos)
        << F.Error;
    for (std::size_t k = 0; k < F.Rejected.size(); k++) {
      const T_Consensus_Rejected &R = F.Rejected[k];
      EXPECT_NE(R.Reason, Consensus_Reason::None);
      EXPECT_FALSE(R.Why.empty());
      EXPECT_GT(R.Band, 0.0);
      EXPECT_GE(R.Points, 5u);
      for (std::size_t j = 0; j < k; j++)
        EXPECT_GT(std::hypot(R.Centre.X - F.Rejected[j].Centre.X,
                             R.Centre.Y - F.Rejected[j].Centre.Y),
                  std::max(R.Band, F.Rejected[j].Band));
      if (k > 0) {
        EXPECT_LE(R.Points, F.Rejected[k - 1].Points);
      }
    }
    // The three rims nearest the radius, all their points, for their free
    // radius.
    int Radii = 0;
    for (const T_Consensus_Rejected &R : F.Rejected)
      if (R.Reason == Consensus_Reason::Radius && R.Points >= 135) Radii++;
    EXPECT_GE(Radii, 2);
    std::shuffle(Points.begin(), Points.end(), Random);
  }
}

TEST(ConsensusFaults, ACircleFoundIsNotAlsoSetAside) {
  // Holes of radius 2 and of 2.2 side by side: the one found, the other
  // set aside for its free radius, and nothing set aside about the first.
  for (uint64_t Seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(Seed);
    std::mt19937 Random(20 + Seed);
    T_Planted Set;
    Plant_Circle(&Set, {0, 0}, 2, 40, 0.001, &Random, 0);
    Plant_Circle(&Set, {10, 0}, 2.2, 60, 0.001, &Random, -1);
    Shuffle(&Set, &Random);
    const T_Found F = Consensus_Of(Set.Points, 2, 0, Seed);
    Expect_Exactly(F, Set.Centres, 1e-3);
    ASSERT_EQ(F.Rejected.size(), 1u);
    EXPECT_EQ(F.Rejected[0].Reason, Consensus_Reason::Radius);
    EXPECT_EQ(F.Rejected[0].Points, 60u);
    EXPECT_LT(Nearest({{10, 0}}, F.Rejected[0].Centre), 0.1);
    EXPECT_EQ(Consensus_Set_Aside_Text(F.Rejected),
              "set aside: 1 candidate (1 free radius off)");
  }
}

TEST(ConsensusFaults, ACircleRefusedFromEveryPointIsNotRefinedFromEach) {
  // 2000 points of a hole of radius 2.2 where the radius is 2: every
  // point's candidate comes to the same refused circle (its free radius
  // off, or its points spread across the band), and refining each
  // (a selection over all the points a round) cost the square of the
  // points. The refinements that come again to it are bounded, by 16 and
  // by 32 times the points looked at, whatever lies about it; a hole of
  // the radius beside it is still found, for every seed.
  struct T_Case {
    const char *Name;
    int Clutter;       // points scattered over the refused hole
    bool With_A_Hole;  // of the radius, 40 points, beside it
  };
  const T_Case Cases[] = {
      {"alone", 0, false},
      {"among clutter", 2000, false},
      {"beside a hole of the radius", 0, true},
  };
  for (const T_Case &C : Cases)
    for (uint64_t Seed : {1u, 2u, 3u, 4u}) {
      SCOPED_TRACE(std::string(C.Name) + ", seed " + std::to_string(Seed));
      std::mt19937 Random(40 + Seed);
      T_Planted Set;
      Plant_Circle(&Set, {10, 0}, 2.2, 2000, 0.001, &Random, -1);
      Plant_Uniform(&Set, {10, 0}, 6.0, C.Clutter, &Random);
      if (C.With_A_Hole) Plant_Circle(&Set, {0, 0}, 2, 40, 0.001, &Random, 0);
      Shuffle(&Set, &Random);
      const T_Found F = Consensus_Of(Set.Points, 2, 0, Seed);
      if (C.With_A_Hole) {
        Expect_Exactly(F, Set.Centres, 1e-3);
      } else if (C.Clutter == 0) {
        // It says why: where the best candidate stood, and what failed.
        EXPECT_EQ(F.Status, Consensus_Status::None);
        EXPECT_NE(F.Error.find(": the best candidate, at "), std::string::npos)
            << F.Error;
      }
      const auto Refused = std::find_if(
          F.Rejected.begin(), F.Rejected.end(), [](const auto &R) {
            return Nearest({{10, 0}}, R.Centre) < 0.1;
          });
      ASSERT_NE(Refused, F.Rejected.end());
      EXPECT_FALSE(Refused->Why.empty());
      // The first refusal, and at most one past the budget's bound.
      EXPECT_GE(Refused->Tries, 2);
      EXPECT_LE(Refused->Tries, 1 + 32 + 1);
    }
}

TEST(ConsensusFaults, ThousandsOfPointsOfAnArcAreNotTakenForClutter) {
  // 20000 points of 90 and 360 degrees of R = 25, noise 0.01: the band's
  // scale, from a sample of the points, came out a few per cent small,
  // and the share of the inliers within it fell below what the clutter
  // test allows on so many; the arc was refused from every point.
  for (double Span : {90.0, 360.0}) {
    SCOPED_TRACE(Span);
    std::mt19937 Random(60);
    T_Planted Set;
    Plant_Arc(&Set, {3, -2}, 25, 0, Span, 20000, 0.01, &Random, 0);
    const T_Found F = Consensus_Of(Set.Points, 25, 1);
    Expect_Exactly(F, Set.Centres, 1e-3);
    EXPECT_TRUE(F.Rejected.empty());
  }
}

// The largest standard uncertainty of the centre of a circle of the
// radius fitted to the points from (X, Y) by the reference solver: the
// centre and the semi-axis of its covariance s^2 (J^T J)^-1.
struct T_Reference_Centre {
  T_Point Centre;
  double Uncertainty;
};

T_Reference_Centre Reference_Centre(const std::vector<T_Point> &Points,
                                    T_Point From, double Radius) {
  const reference::Circle C = reference::Fit(Reference_Points(Points), From.X,
                                             From.Y, Radius, false);
  double A = 0;
  double B = 0;
  double D = 0;
  for (const T_Point &P : Points) {
    const double dx = C.X - P.X;
    const double dy = C.Y - P.Y;
    const double r = std::hypot(dx, dy);
    A += dx * dx / (r * r);
    B += dx * dy / (r * r);
    D += dy * dy / (r * r);
  }
  const double s2 = C.Cost / static_cast<double>(Points.size() - 2);
  // The larger eigenvalue of the inverse is 1 / the smaller of J^T J's.
  const double Least = (A + D) / 2 - std::sqrt((A - D) * (A - D) / 4 + B * B);
  return {{C.X, C.Y}, std::sqrt(s2 / Least)};
}

// N points along the segment from A to B at random places, moved across
// it by normal noise.
void Plant_Noisy_Line(T_Planted *Set, T_Point A, T_Point B, int N,
                      double Noise, std::mt19937 *Random) {
  const double Pi = 3.14159265358979323846;
  const double L = std::hypot(B.X - A.X, B.Y - A.Y);
  for (int i = 0; i < N; i++) {
    const double t = Unit(Random);
    const double u = 1.0 - Unit(Random);
    const double n = Noise * std::sqrt(-2 * std::log(u)) *
                     std::cos(2 * Pi * Unit(Random));
    Set->Points.push_back({A.X + t * (B.X - A.X) - n * (B.Y - A.Y) / L,
                           A.Y + t * (B.Y - A.Y) + n * (B.X - A.X) / L});
    Set->Owner.push_back(-1);
  }
}

TEST(ConsensusFaults, NoisyArcsAreFoundWhereTheirPointsResolveThem) {
  // Each of these was refused from every point, or found far off:
  // - a short arc whose noise is a large part of what it rises off its
  //   chord rises less than the two bands that points along a line
  //   within the band may, however well its many points resolve its
  //   curvature;
  // - a short arc among clutter took in the clutter all round its band,
  //   which outweighed its own points along the arc and let the centre
  //   wander there (thousands of its uncertainties off, or its mirror
  //   image across the arc);
  // - clutter within a circle's band, more of it on the side where the
  //   square of clutter reaches further, pulls the free radius off by
  //   more than its standard uncertainty allows.
  // The centre lies within three standard uncertainties of the reference
  // solver's fit of the arc's own points.
  struct T_Case {
    const char *Name;
    double Radius, Span, Noise;
    int On_Arc, Clutter;
    double Side;  // of the clutter's square about the centre
  };
  const T_Case Cases[] = {
      {"10 degrees, noise 0.4 % of R", 25, 10, 0.1, 2000, 0, 0},
      {"30 degrees, noise 4 % of R", 25, 30, 1, 2000, 0, 0},
      {"10 degrees among 30 % clutter", 25, 10, 0.1, 2800, 1200, 60},
      {"30 degrees among as much clutter", 25, 30, 0.3, 2000, 2000, 60},
      {"a circle among as much clutter", 5, 360, 0.5, 5000, 5000, 11},
  };
  const T_Point Centre{3, -2};
  for (const T_Case &C : Cases)
    for (uint32_t Seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(C.Name) + ", seed " + std::to_string(Seed));
      std::mt19937 Random(70 + Seed);
      T_Planted Set;
      Plant_Arc(&Set, Centre, C.Radius, 0, C.Span, C.On_Arc, C.Noise, &Random, 0);
      Plant_Uniform(&Set, Centre, C.Side, C.Clutter, &Random);
      Shuffle(&Set, &Random);
      const T_Found F = Consensus_Of(Set.Points, C.Radius, 1, Seed);
      if (F.Status != Consensus_Status::Found) {
        ADD_FAILURE() << F.Error;
        continue;
      }
      const T_Reference_Centre Clean =
          Reference_Centre(Planted_On(Set, 0), Centre, C.Radius);
      const T_Point P = F.Circles[0].Fit.Best.Centre;
      EXPECT_LT(std::hypot(P.X - Clean.Centre.X, P.Y - Clean.Centre.Y),
                3 * Clean.Uncertainty)
          << P.X << ", " << P.Y << " against " << Clean.Centre.X << ", "
          << Clean.Centre.Y;
      EXPECT_GE(F.Circles[0].Inliers.size(),
                static_cast<std::size_t>(0.95 * C.On_Arc));
    }
}

TEST(ConsensusFaults, NoisyLinesAreNoArcs) {
  // Segments as long and as noisy as the short arcs above: no circle, as
  // their points curve no more than a line may. Among clutter the circle
  // of the radius tangent to a segment was found: its band took in a few
  // clutter points far along it, which widened the arc its points cover
  // (to 30 degrees and more) and carried its curvature, and clutter spread
  // across a band wider than the segment's noise made the curvature that
  // noise gives a line seem as large as the circle's. The clutter is
  // uniform over a square of side Side about the arcs' centre, as theirs,
  // or about the segment.
  struct T_Case {
    const char *Name;
    double Length, Noise;
    int Clutter;
    double Side;
    bool About_Segment;
  };
  const T_Case Cases[] = {
      {"as the 10-degree arc", 4.36, 0.1, 0, 60, false},
      {"as the 30-degree arc", 12.9, 1, 0, 60, false},
      {"as the 30-degree arc, closer about the line", 12.9, 0.3, 0, 60, false},
      {"as the 10-degree arc among its clutter", 4.36, 0.1, 1200, 60, false},
      {"as the 10-degree arc, 300 points close about it", 4.36, 0.1, 300, 20,
       true},
      {"as the 30-degree arc among as much clutter", 12.9, 0.3, 2000, 60,
       false},
      {"as the 30-degree arc, 1000 points close about it", 12.9, 1, 1000, 20,
       true},
  };
  const T_Point Segment{28, -2};
  for (const T_Case &C : Cases)
    for (uint32_t Seed : {1u, 2u, 3u, 4u, 5u}) {
      SCOPED_TRACE(std::string(C.Name) + ", seed " + std::to_string(Seed));
      std::mt19937 Random(80 + Seed);
      T_Planted Set;
      Plant_Noisy_Line(&Set, {Segment.X, Segment.Y - C.Length / 2},
                       {Segment.X, Segment.Y + C.Length / 2}, 2000, C.Noise,
                       &Random);
      Plant_Uniform(&Set, C.About_Segment ? Segment : T_Point{3, -2}, C.Side,
                    C.Clutter, &Random);
      Shuffle(&Set, &Random);
      const T_Found F = Consensus_Of(Set.Points, 25, 1, Seed);
      EXPECT_EQ(F.Status, Consensus_Status::None);
      for (const T_Consensus &K : F.Circles)
        ADD_FAILURE() << "a circle at " << K.Fit.Best.Centre.X << ", "
                      << K.Fit.Best.Centre.Y << " of " << K.Inliers.size()
                      << " points, covering "
                      << K.Fit.Statistics.Coverage_Degrees << " degrees";
      // Refused for what they are: noise across a line, seen from the
      // centre, bends them towards it a little, which is no circle's
      // curvature either. Among clutter other candidates are refused for
      // other reasons too.
      EXPECT_FALSE(F.Rejected.empty());
      if (C.Clutter == 0) {
        for (const T_Consensus_Rejected &R : F.Rejected)
          EXPECT_EQ(R.Reason, Consensus_Reason::Coverage) << R.Why;
      }
    }
}

TEST(ConsensusFaults, ScatteredPointsMakeNoCircle) {
  // Two circles among 3000 scattered points: two circles, none of clutter.
  std::mt19937 Random(14);
  T_Planted Set;
  Plant_Circle(&Set, {20, 20}, R, 100, Noise, &Random, 0);
  Plant_Circle(&Set, {60, 50}, R, 100, Noise, &Random, 1);
  Plant_Uniform(&Set, {40, 40}, 100, 3000, &Random);
  Shuffle(&Set, &Random);
  for (uint64_t Seed : {1u, 2u, 3u})
    Expect_Exactly(Consensus_Of(Set.Points, R, 0, Seed), Set.Centres, 0.01);
  // Scattered points alone, with the band given or not.
  T_Planted Clutter;
  Plant_Uniform(&Clutter, {0, 0}, 200, 20000, &Random);
  for (double Band : {0.0, 1.0}) {
    const T_Found F = Consensus_Of(Clutter.Points, 1, 0, 1, Band);
    EXPECT_EQ(F.Status, Consensus_Status::None) << F.Circles.size();
  }
}

TEST(ConsensusFaults, ABandTooNarrowForAnyPointFindsNothing) {
  const std::vector<T_Point> Points = {
      {0, 1}, {1, 0}, {2, 1}, {1, 2}, {1.7071067811865475, 1.7071067811865475}};
  for (int32_t Circles : {1, 5}) {
    const T_Found F = Consensus_Of(Points, 1, Circles, 1, 1e-300);
    EXPECT_EQ(F.Status, Consensus_Status::None);
    EXPECT_TRUE(F.Circles.empty());
    EXPECT_NE(F.Error.find("a circle needs 5"), std::string::npos) << F.Error;
  }
  // The same points with the band estimated: exact, all five.
  const T_Found F = Consensus_Of(Points, 1, 1);
  ASSERT_EQ(F.Status, Consensus_Status::Found) << F.Error;
  EXPECT_EQ(F.Circles[0].Inliers.size(), 5u);
}

TEST(ConsensusFaults, HolesOnAGrid) {
  // Holes of radius 1 on a grid of pitch 5, ten points each: every hole,
  // every point, with the band estimated and given. 34 holes once found
  // none, and ten bands of 1.3 to 1.7 noise widths that left points out.
  for (int Holes : {10, 34, 1000}) {
    std::mt19937 Random(15);
    T_Planted Set;
    for (int k = 0; k < Holes; k++)
      Plant_Circle(&Set, {5.0 * (k % 40), 5.0 * (k / 40)}, 1, 10, 1e-3,
                   &Random, k);
    Shuffle(&Set, &Random);
    for (double Band : {0.0, 0.003, 0.005}) {
      SCOPED_TRACE(std::to_string(Holes) + " holes, band " +
                   std::to_string(Band));
      const T_Found F = Consensus_Of(Set.Points, 1, 0, 1, Band);
      ASSERT_EQ(F.Status, Consensus_Status::Found) << F.Error;
      EXPECT_EQ(F.Circles.size(), static_cast<std::size_t>(Holes));
      std::size_t Taken = 0;
      std::vector<double> Bands;  // in noise widths
      for (const T_Consensus &K : F.Circles) {
        Taken += K.Inliers.size();
        if (Band == 0.0) Bands.push_back(K.Band / 1e-3);
        // The fit of the hole's points, which on a few random angles can
        // lie some noise widths from where it was planted.
        const int Hole = Set.Owner[K.Inliers[0]];
        const std::vector<T_Point> Own = Planted_On(Set, Hole);
        const reference::Circle Clean = Reference_Fixed(Own, 1);
        if (K.Inliers.size() != Own.size()) continue;
        EXPECT_NEAR(K.Fit.Best.Centre.X, Clean.X, 1e-7) << Hole;
        EXPECT_NEAR(K.Fit.Best.Centre.Y, Clean.Y, 1e-7) << Hole;
      }
      // 0.3 % of normal noise lies beyond 3 sigma
      EXPECT_GE(Taken, static_cast<std::size_t>(Holes) * 99 / 10);
      // Each hole's band from its own ten points: as scattered as so few
      // make it, and three noise widths in the middle, as the deviations
      // about a centre they placed themselves are counted for what they
      // have spent (2.6 widths without).
      if (Holes == 1000 && Band == 0.0) {
        std::sort(Bands.begin(), Bands.end());
        EXPECT_NEAR(Bands[Bands.size() / 2], 3.0, 0.2);
      }
    }
  }
}

TEST(ConsensusFaults, RejectNeverFailsOnEasyGroups) {
  // Groups of 20 points, 16 on the circle: the first scale collapsed to
  // its floor in one group of two hundred.
  int Failed = 0;
  for (uint32_t g = 0; g < 600; g++) {
    std::mt19937 Random(1000 + g);
    const T_Planted Set = Uniform_Outliers(&Random, 16, 4);
    T_Consensus_Options O = Options_For();
    O.Majority = true;
    std::vector<T_Consensus> Found;
    std::string Error;
    if (Consensus_Fit(Set.Points, O, &Found, &Error) !=
        Consensus_Status::Found) {
      Failed++;
      ADD_FAILURE() << "group " << g << ": " << Error;
      continue;
    }
    EXPECT_GE(Found[0].Inliers.size(), 14u) << "group " << g;
  }
  EXPECT_EQ(Failed, 0);
}

TEST(ConsensusFaults, ThirtyPercentOnTheCircleIsAlwaysFound) {
  // 30 % of the points on the circle, the rest clutter of every kind.
  for (uint32_t Seed = 1; Seed <= 20; Seed++) {
    SCOPED_TRACE(Seed);
    std::mt19937 Random(Seed);
    T_Planted Set;
    Plant_Arc(&Set, {3, 4}, R, 0, 200, 60, Noise, &Random, 0);
    Plant_Uniform(&Set, {3, 4}, 3 * R, 80, &Random);
    Plant_Line(&Set, {-10, -5}, {14, 12}, 30);
    Plant_Circle(&Set, {8, 1}, 0.6 * R, 30, Noise, &Random, -1);
    Shuffle(&Set, &Random);
    const T_Found F = Consensus_Of(Set.Points, R, 1, Seed);
    Expect_Exactly(F, Set.Centres, 0.01);
    for (const T_Consensus &K : F.Circles) EXPECT_GE(K.Inliers.size(), 5u);
  }
}

TEST(ConsensusFaults, SixtyToNinetyFivePercentClutter) {
  // 100 points on the circle among scattered points that outnumber them
  // up to 19 to 1: the circle, and nothing else, for every seed.
  for (double Clutter : {0.6, 0.8, 0.9, 0.95})
    for (uint32_t Seed = 1; Seed <= 5; Seed++) {
      SCOPED_TRACE(std::to_string(Clutter) + ", set " + std::to_string(Seed));
      std::mt19937 Random(Seed);
      T_Planted Set;
      Plant_Circle(&Set, {0, 0}, R, 100, Noise, &Random, 0);
      Plant_Uniform(&Set, {0, 0}, 3 * R,
                    static_cast<int>(100 * Clutter / (1 - Clutter) + 0.5),
                    &Random);
      Shuffle(&Set, &Random);
      Expect_Exactly(Consensus_Of(Set.Points, R, 0, Seed), Set.Centres, 0.01);
    }
}

// The points' indices in a random order, and the points in that order.
std::vector<std::size_t> Shuffled_Order(std::size_t Count, std::mt19937 *Random) {
  std::vector<std::size_t> Order(Count);
  for (std::size_t i = 0; i < Order.size(); i++) Order[i] = i;
  std::shuffle(Order.begin(), Order.end(), *Random);
  return Order;
}

std::vector<T_Point> In_Order(const std::vector<T_Point> &Points,
                              const std::vector<std::size_t> &Order) {
  std::vector<T_Point> Out;
  for (std::size_t i : Order) Out.push_back(Points[i]);
  return Out;
}

// B, found on the points in Order, is A to the bit, its inliers the same
// once mapped through the order.
void Expect_Same_Circle(const T_Consensus &A, const T_Consensus &B,
                        const std::vector<std::size_t> &Order) {
  EXPECT_EQ(A.Fit.Best.Centre.X, B.Fit.Best.Centre.X);
  EXPECT_EQ(A.Fit.Best.Centre.Y, B.Fit.Best.Centre.Y);
  EXPECT_EQ(A.Band, B.Band);
  std::vector<std::size_t> Mapped;
  for (std::size_t i : B.Inliers) Mapped.push_back(Order[i]);
  std::sort(Mapped.begin(), Mapped.end());
  EXPECT_EQ(Mapped, A.Inliers);
}

TEST(ConsensusFaults, TheOrderOfThePointsPlaysNoPart) {
  std::mt19937 Random(16);
  T_Planted Set = Several[2].Make(&Random);
  Plant_Uniform(&Set, {0, 0}, 40, 200, &Random);
  const T_Found First = Consensus_Of(Set.Points, R, 0);
  ASSERT_EQ(First.Status, Consensus_Status::Found);
  for (int Round = 0; Round < 4; Round++) {
    // The same points in another order: the same circles, to the bit,
    // and the same inliers once mapped through the order.
    const std::vector<std::size_t> Order = Shuffled_Order(Set.Points.size(), &Random);
    const T_Found Again = Consensus_Of(In_Order(Set.Points, Order), R, 0);
    ASSERT_EQ(Again.Circles.size(), First.Circles.size());
    for (std::size_t k = 0; k < First.Circles.size(); k++)
      Expect_Same_Circle(First.Circles[k], Again.Circles[k], Order);
    ASSERT_EQ(Again.Rejected.size(), First.Rejected.size());
    for (std::size_t k = 0; k < First.Rejected.size(); k++) {
      EXPECT_EQ(Again.Rejected[k].Centre.X, First.Rejected[k].Centre.X);
      EXPECT_EQ(Again.Rejected[k].Centre.Y, First.Rejected[k].Centre.Y);
      EXPECT_EQ(Again.Rejected[k].Reason, First.Rejected[k].Reason);
    }
  }
}

TEST(ConsensusFaults, PointsOfTheSameFloatsTakeTheirOrderFromTheirDoubles) {
  // Points whose coordinates differ below a float's resolution, some of
  // them twice over, among more than a chunk of the canonical order: where
  // the cells and the floats tie, the doubles and then the input's order
  // decide, so that the order they are given in plays no part.
  std::mt19937 Random(23);
  T_Planted Set;
  Plant_Circle(&Set, {3, 4}, R, 16000, Noise, &Random, 0);
  Plant_Uniform(&Set, {3, 4}, 2.6 * R, 6000, &Random);
  const std::size_t Planted = Set.Points.size();
  for (std::size_t i = 0; i < Planted; i += 3) {
    const T_Point P = Set.Points[i];
    Set.Points.push_back({P.X + 1e-11, P.Y});
    Set.Points.push_back({P.X, P.Y - 1e-11});
    if (i % 2 == 0) Set.Points.push_back(P);
  }
  T_Consensus_Options O = Options_For();
  O.Majority = true;
  const auto Fit_Of = [&O](const std::vector<T_Point> &Points) {
    T_Found F;
    F.Status = Consensus_Fit(Points, O, &F.Circles, &F.Error);
    return F;
  };
  const T_Found First = Fit_Of(Set.Points);
  ASSERT_EQ(First.Status, Consensus_Status::Found) << First.Error;
  for (int Round = 0; Round < 3; Round++) {
    const std::vector<std::size_t> Order = Shuffled_Order(Set.Points.size(), &Random);
    const T_Found Again = Fit_Of(In_Order(Set.Points, Order));
    ASSERT_EQ(Again.Status, Consensus_Status::Found) << Again.Error;
    Expect_Same_Circle(First.Circles[0], Again.Circles[0], Order);
    EXPECT_EQ(First.Circles[0].Samples, Again.Circles[0].Samples);
  }
}

TEST(ConsensusFaults, ManyPointsGiveTheSameCircleInAnyOrderOnAnyThreads) {
  // Enough points that the canonical order is sorted in chunks and merged,
  // and the selections and polishing run in chunks on threads: the same
  // circle, to the bit, in another order and on one thread or several.
  std::mt19937 Random(19);
  T_Planted Set;
  Plant_Circle(&Set, {3, 4}, R, 28000, Noise, &Random, 0);
  Plant_Uniform(&Set, {3, 4}, 2.6 * R, 12000, &Random);
  Shuffle(&Set, &Random);
  T_Consensus_Options O = Options_For();
  O.Majority = true;
  const auto Fit_Of = [&O](const std::vector<T_Point> &Points, int32_t Threads) {
    T_Consensus_Options On = O;
    On.Fit.Threads = Threads;
    T_Found F;
    F.Status = Consensus_Fit(Points, On, &F.Circles, &F.Error);
    return F;
  };
  const T_Found First = Fit_Of(Set.Points, 1);
  ASSERT_EQ(First.Status, Consensus_Status::Found) << First.Error;
  EXPECT_LT(Nearest(Set.Centres, First.Circles[0].Fit.Best.Centre), 1e-3);
  const std::vector<std::size_t> Order = Shuffled_Order(Set.Points.size(), &Random);
  const std::vector<T_Point> Shuffled = In_Order(Set.Points, Order);
  for (int32_t Threads : {1, 3, 8}) {
    SCOPED_TRACE(Threads);
    const T_Found Again = Fit_Of(Shuffled, Threads);
    ASSERT_EQ(Again.Status, Consensus_Status::Found) << Again.Error;
    Expect_Same_Circle(First.Circles[0], Again.Circles[0], Order);
  }
}

TEST(ConsensusFaults, ExactlyMinPointsAndExactPoints) {
  // A hole probed with exactly --min-points points, and exact points.
  for (int N : {4, 5, 7}) {
    T_Consensus_Options O = Options_For();
    O.Min_Points = N;
    const std::vector<T_Point> Points = Arc({2, 3}, R, 10, 300, N, 0.0);
    std::vector<T_Consensus> Found;
    std::string Error;
    ASSERT_EQ(Consensus_Fit(Points, O, &Found, &Error),
              Consensus_Status::Found)
        << N << ": " << Error;
    EXPECT_EQ(Found[0].Inliers.size(), static_cast<std::size_t>(N));
    EXPECT_NEAR(Found[0].Fit.Best.Centre.X, 2, 1e-6);
    EXPECT_NEAR(Found[0].Fit.Best.Centre.Y, 3, 1e-6);
  }
}

TEST(ConsensusFaults, SuspectsAreNamedByTheirIndexInThePoints) {
  // A wide band takes in a hit the inliers' spread names: by its index
  // among all the points, not among the inliers.
  std::mt19937 Random(17);
  T_Planted Set;
  Plant_Circle(&Set, {0, 0}, 12.5, 40, 0.004, &Random, 0);
  for (T_Point Far : {T_Point{0, 0}, T_Point{30, 2}, T_Point{-4, 3}}) {
    Set.Points.push_back(Far);
    Set.Owner.push_back(-1);
  }
  Set.Points.push_back({12.5 + 0.3, 0.0});
  Set.Owner.push_back(-2);
  Shuffle(&Set, &Random);
  const std::size_t Hit = static_cast<std::size_t>(
      std::find(Set.Owner.begin(), Set.Owner.end(), -2) - Set.Owner.begin());
  const T_Found F = Consensus_Of(Set.Points, 12.5, 1, 1, 0.5);
  ASSERT_EQ(F.Status, Consensus_Status::Found) << F.Error;
  EXPECT_EQ(F.Circles[0].Suspects.Indices, std::vector<std::size_t>{Hit});
  EXPECT_EQ(F.Circles[0].Scale, 0.0);  // the band was given
}

// Edge points of two coins of a photograph (tests/data/coin_edges.py):
// the rim among its texture and its neighbours' edges, 30 to 70 % of the
// points. The reference is scipy's fit, the radius held, of the points
// within 1.5 px of it. The rims are not round to a pixel: their points lie
// up to 1.8 px off any circle of the radius, in lobes, and the centre moves
// by 0.1 px with the band that cuts the lobes (0.11 for 1.2 px, 0.14 for
// 1.8 px and more, which takes in the whole rim up to the gap beyond it),
// as much as the centre's own standard uncertainty. The band of each rim's
// own is checked by the fit of the inliers it takes, and the centre
// against the reference within what that uncertainty allows.
TEST(ConsensusFaults, CoinRimsInAnEdgeMap) {
  const struct {
    const char *File;
    double Radius;
    T_Point Reference;
  } Cases[] = {{"coin-top.txt", 23.2, {215.231316, 52.130282}},
               {"coin-bottom.txt", 23.5, {244.127438, 263.352240}}};
  for (const auto &K : Cases) {
    SCOPED_TRACE(K.File);
    std::string Text, Error;
    ASSERT_TRUE(Reader_Load(std::string(ARCFIT_TEST_DATA) + "/" + K.File,
                            &Text, &Error))
        << Error;
    T_Sample Sample;
    ASSERT_TRUE(Reader_Parse(Text, K.File, "", &Sample, &Error)) << Error;
    std::vector<T_Point> Points = Sample.Points;
    std::mt19937 Random(18);
    for (uint64_t Seed : {1u, 2u, 3u, 4u}) {
      // The band of the reference: its centre, or that of a set of one
      // point more or less that settles as well.
      const T_Found Given = Consensus_Of(Points, K.Radius, 1, Seed, 1.5);
      ASSERT_EQ(Given.Status, Consensus_Status::Found) << Given.Error;
      EXPECT_LT(Nearest({K.Reference}, Given.Circles[0].Fit.Best.Centre), 0.05);
      // Its own band: the rim alone, fitted as an independent solver fits
      // the same inliers, and where the reference is within two standard
      // uncertainties of the centre.
      const T_Found Own = Consensus_Of(Points, K.Radius, 0, Seed);
      ASSERT_EQ(Own.Status, Consensus_Status::Found) << Own.Error;
      ASSERT_EQ(Own.Circles.size(), 1u);
      const T_Consensus &C = Own.Circles[0];
      std::vector<T_Point> Inliers;
      for (std::size_t i : C.Inliers) Inliers.push_back(Points[i]);
      const reference::Circle Same = Reference_Fixed(Inliers, K.Radius);
      EXPECT_NEAR(C.Fit.Best.Centre.X, Same.X, 1e-6);
      EXPECT_NEAR(C.Fit.Best.Centre.Y, Same.Y, 1e-6);
      const T_Statistics &U = C.Fit.Statistics;
      ASSERT_TRUE(U.Has_Uncertainty);
      EXPECT_LT(Nearest({K.Reference}, C.Fit.Best.Centre),
                2 * std::hypot(U.U_X, U.U_Y));
      EXPECT_GT(C.Inliers.size(), 120u);
      std::shuffle(Points.begin(), Points.end(), Random);
    }
    // No circle of a radius no coin has.
    EXPECT_EQ(Consensus_Of(Points, 0.7 * K.Radius, 0).Status,
              Consensus_Status::None);
  }
  // The top rim, whose lobes are smaller, to a tenth of a pixel.
  std::string Text, Error;
  ASSERT_TRUE(Reader_Load(std::string(ARCFIT_TEST_DATA) + "/coin-top.txt",
                          &Text, &Error));
  T_Sample Sample;
  ASSERT_TRUE(Reader_Parse(Text, "coin-top.txt", "", &Sample, &Error));
  const T_Found Top = Consensus_Of(Sample.Points, 23.2, 0);
  ASSERT_EQ(Top.Status, Consensus_Status::Found) << Top.Error;
  EXPECT_LT(Nearest({Cases[0].Reference}, Top.Circles[0].Fit.Best.Centre), 0.1);
}

/* suspect points */

std::vector<std::size_t> Outlying_Of(const std::vector<T_Point> &Points,
                                     double Radius) {
  const T_Fit Fit = Fitted(Points, Radius);
  return Outlying_Find(Points, Fit.Best.Centre, Radius, Fit.Resolution).Indices;
}

TEST(Suspects, OnePlantedHitIsNamed) {
  // 20 points probed over 120 degrees, one a 1.5 mm spurious hit.
  std::vector<T_Point> Points = Arc({40.2, -17.3}, 12.5, 10, 120, 20, 0.004, 3);
  Points[7].X += 1.5 * std::cos(0.8);
  Points[7].Y += 1.5 * std::sin(0.8);
  EXPECT_EQ(Outlying_Of(Points, 12.5), std::vector<std::size_t>{7});
}

TEST(Suspects, NoneOnCleanOrExactData) {
  const struct {
    const char *Name;
    std::vector<T_Point> Points;
    double Radius;
  } Cases[] = {
      {"noisy arc", Arc({40.2, -17.3}, 12.5, 10, 120, 25, 0.004, 1), 12.5},
      {"noisy circle", Arc({0, 0}, 1, 0, 360, 500, 1e-3, 2), 1},
      {"exact circle", Arc({0, 0}, 1, 0, 360, 64, 0), 1},
      {"exact survey arc", Arc({589634.2898, 6102345.7711}, 250, 5, 40, 16, 0),
       250},
      {"exact micrometres", Arc({1e-3, 2e-3}, 5e-6, 0, 200, 30, 0), 5e-6},
  };
  for (const auto &K : Cases)
    EXPECT_TRUE(Outlying_Of(K.Points, K.Radius).empty()) << K.Name;
}

// Clean sets of the sizes probing gives, each fitted: about one set in a
// hundred may name a point, as normal noise puts one so far; a bound
// that ignored the scatter of a scale from so few deviations would name
// one in five sets of 5 points and one in twenty of 10 to 20.
TEST(Suspects, FewOnCleanSetsOfAnySize) {
  const int Sets = 400;
  for (int N : {5, 6, 7, 8, 10, 13, 20, 29, 30, 31, 45, 80, 200}) {
    SCOPED_TRACE(N);
    int Named = 0;
    for (int k = 0; k < Sets; k++) {
      const auto Seed = static_cast<uint32_t>(1000 * N + k);
      Named +=
          Outlying_Of(Arc({3.0, -2.0}, 12.5, 15, 150, N, 0.004, Seed), 12.5)
                  .empty()
              ? 0
              : 1;
    }
    // 1 % expected; 4 % lies far out in the binomial tail of 400 sets.
    EXPECT_LE(Named, Sets / 25) << Named << " of " << Sets << " sets";
  }
}

// The bound in robust scales for a set of Count points: the simulated
// table to 30 points, the normal tail from 31 on (scipy's norm.isf(0.005 /
// Count), never below 4.0) widened by 1.2 / sqrt(Count).
TEST(Suspects, TheBoundIsTheTablesOrTheTailsWidened) {
  const struct {
    int Count;
    double Factor;
  } Cases[] = {{5, 18.5}, {9, 8.3}, {30, 4.6},
               {40, 4.0 * (1 + 1.2 / std::sqrt(40.0))},
               {100, 4.0 * 1.12},
               {10000, 4.891638475698591 * 1.012}};
  for (const auto &K : Cases) {
    // Deviations 0, +-1, -+2, ... thousandths about a circle of radius
    // 100: their median is 0.
    std::vector<T_Point> Points;
    for (int i = 0; i < K.Count; i++) {
      const double e = 0.001 * ((i % 2 == 0 ? 1 : -1) * ((i + 1) / 2));
      const double a = 6.283185307179586 * i / K.Count;
      Points.push_back({(100 + e) * std::cos(a), (100 + e) * std::sin(a)});
    }
    const T_Suspects S = Outlying_Find(Points, {0, 0}, 100, 0.0);
    EXPECT_NEAR(S.Bound / S.Scale, K.Factor, 2e-3 * K.Factor) << K.Count;
  }
}

TEST(Suspects, SpreadIsMeasuredAboutTheMedianDeviation) {
  // A bore of 12.55 probed and fitted at 12.5: every deviation is near
  // 0.05; a hit 0.08 farther is named by its distance from that median,
  // which a spread measured about zero would hide.
  std::vector<T_Point> Points = Arc({0, 0}, 12.55, 0, 360, 24, 0.002, 9);
  Points[5].X *= (12.55 + 0.08) / 12.55;
  Points[5].Y *= (12.55 + 0.08) / 12.55;
  EXPECT_EQ(Outlying_Of(Points, 12.5), std::vector<std::size_t>{5});
}

TEST(Suspects, FivePointsAreEnough) {
  // The fewest points a warning is given for: a hit among five is named,
  // among four nothing is.
  std::vector<T_Point> Points = Arc({0, 0}, 10, 0, 300, 5, 0.001, 4);
  Points[2].X *= 1.1;
  Points[2].Y *= 1.1;
  EXPECT_EQ(Outlying_Find(Points, {0, 0}, 10, 0.0).Indices,
            std::vector<std::size_t>{2});
  Points.pop_back();
  EXPECT_TRUE(Outlying_Find(Points, {0, 0}, 10, 0.0).Indices.empty());
}

TEST(Suspects, TheWarningCountsAllAndListsAFew) {
  T_Suspects S;
  S.Indices = {0, 2, 3, 5, 6, 8, 9};
  S.Bound = 0.04;
  S.Median = 0.001;
  S.Scale = 0.01;
  const std::vector<uint32_t> Lines = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  EXPECT_EQ(Outlying_Warning(S, Lines),
            "7 points lie farther from the circle than the others' spread "
            "explains (more than 0.04 from the median deviation 0.001; "
            "robust scale 0.01): lines 2, 4, 5, 7, 8 and 2 more; --reject "
            "leaves such points out");
  EXPECT_EQ(Outlying_Lines(S, Lines),
            (std::vector<uint32_t>{2, 4, 5, 7, 8, 10, 11}));
  EXPECT_EQ(Outlying_Warning(T_Suspects{}, Lines), "");
}

}  // namespace
